// Seeds for fuzz_halftone_setup: four dot-history planes of each depth on a
// node table, a compact table and a scrambled one, with and without the
// component set-up, doubled width and bands.
#include <cstdio>

#include "halftone_tables.h"
#include "seed_output.h"

namespace {

dbw::HistoryTables SeedTables() {
    dbw::HistoryTables tables;
    tables.noiseWidth = 5;
    tables.noiseHeight = 3;
    tables.noise = dbw::WhiteNoiseMatrix(5, 3, 1, -30, 30);
    for (int h = 0; h < 256; ++h) {
        tables.thresholdLeftToRight[h] = static_cast<int16_t>(h % 11 - 5);
        tables.gateRightToLeft[h] = static_cast<int16_t>(h % 2);
    }
    return tables;
}

// Header, then three blobs of equal length (the node is padded to match).
dbw::Bytes Input(uint8_t flags, uint8_t kind, uint8_t table, const dbw::Bytes &blob) {
    dbw::Bytes input = {flags};
    for (int p = 0; p < 8; ++p) input.push_back(p < 4 ? kind : 0);
    for (int p = 0; p < 8; ++p) input.push_back(p < 4 ? table : 0);
    for (int k = 0; k < 3; ++k) input.insert(input.end(), blob.begin(), blob.end());
    return input;
}

}  // namespace

int main(int argc, char **argv) {
    SeedOutput out(argc, argv);
    if (!out.Usable()) {
        std::fprintf(stderr, "usage: seed_halftone_setup DIRECTORY\n");
        return 2;
    }
    const dbw::Bytes node = dbw::HistoryDiffusionNode(SeedTables()).Serialize();
    const dbw::Bytes compact = dbw::CompactHistoryTables(SeedTables());
    const dbw::Bytes scrambled = dbw::HistoryDiffusionNode(SeedTables()).Serialize(true);
    // kind: type index 0 (dot history), depth index in bits 3-5, levels in 6-7.
    out.Add("one-bit", Input(0x00, 0x08, 0x01, node));
    out.Add("two-bit-component", Input(0x01, 0x10 | 0x40, 0x02, node));
    out.Add("four-bit-bands", Input(0x40, 0x18 | 0x80, 0x03, compact));
    out.Add("doubled-single-sub-dot", Input(0x20, 0x10, 0x01 | 0x04, scrambled));
    out.Add("matrix-output", Input(0x08 | 0x04, 0x08, 0x01, node));
    return out.Status();
}
