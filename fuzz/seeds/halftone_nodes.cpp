// Seeds for fuzz_halftone_nodes: every named node of the framework and the
// dot-history method, plain and scrambled, and the three compact layouts,
// each followed by its option byte.
#include <cstdio>

#include "halftone_tables.h"
#include "seed_output.h"

namespace {

// The option goes last, after the blob, so the blob's own offsets do not move. The blob is a copy,
// which lets curveSet and history be serialised again for other seeds.
dbw::Bytes WithOption(dbw::Bytes blob, uint8_t option) {
    blob.push_back(option);
    return blob;
}

// The noise list holds 4 * 2 = 8 values. Gates alternate 0 and 1 with h, and only the
// left-to-right gates are set; the other tables keep their defaults.
dbw::HistoryTables SeedTables() {
    dbw::HistoryTables tables;
    tables.noiseWidth = 4;
    tables.noiseHeight = 2;
    tables.noise = {5, -3, 0, 9, -8, 2, 1, -1};
    for (int h = 0; h < 256; ++h) tables.gateLeftToRight[h] = static_cast<int16_t>(h % 2);
    return tables;
}

}  // namespace

int main(int argc, char **argv) {
    SeedOutput out(argc, argv);
    if (!out.Usable()) {
        std::fprintf(stderr, "usage: seed_halftone_nodes DIRECTORY\n");
        return 2;
    }
    // The same two curves feed the node and the compact layout, so those seeds differ in form and
    // not in content.
    const std::vector<dbw::ToneCurve> curves = {dbw::LinearToneCurve(), dbw::GammaToneCurve(1.8)};
    const dbw::HtNode curveSet = dbw::ToneCurveSetNode(curves);
    const dbw::HtNode history = dbw::HistoryDiffusionNode(SeedTables());
    out.Add("curve-set", WithOption(curveSet.Serialize(), 0));
    out.Add("curve-set-scrambled", WithOption(curveSet.Serialize(true, 0x51ED), 0));
    out.Add("history", WithOption(history.Serialize(), 0));
    out.Add("history-scrambled", WithOption(history.Serialize(true), 4));
    out.Add("plain-curves", WithOption(dbw::CompactCurveSet(curves), 1));
    // A 4 by 2 matrix needs eight thresholds, here 0 to 9 without 1 and 8.
    out.Add("compact-matrix",
            WithOption(dbw::CompactMatrixSet(4, 2, {{0, 9, 2, 7, 4, 5, 6, 3}}), 2));
    out.Add("compact-md", WithOption(dbw::CompactHistoryTables(SeedTables()), 2));
    out.Add("unscramble", WithOption(history.Serialize(true, 0x1234), 3));
    return out.Status();
}
