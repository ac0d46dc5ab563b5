// Seeds for fuzz_ordered_dither: matrix nodes and compact matrix sets for
// each kernel and export mode, each followed by the four option bytes.
#include <cstdio>
#include <string>

#include "dither_tables.h"
#include "halftone_node_writer.h"
#include "seed_output.h"

namespace {

// Appends the options in the order flags, variant, depth, widthChange; the order of the arguments
// is the order of the bytes.
dbw::Bytes WithOptions(dbw::Bytes table, uint8_t flags, uint8_t variant, uint8_t depth,
                       uint8_t widthChange) {
    table.insert(table.end(), {flags, variant, depth, widthChange});
    return table;
}

}  // namespace

int main(int argc, char **argv) {
    SeedOutput out(argc, argv);
    if (!out.Usable()) {
        std::fprintf(stderr, "usage: seed_ordered_dither DIRECTORY\n");
        return 2;
    }
    // One 8 by 8 threshold matrix, 64 values, goes into both the node and the compact set, so the
    // two layouts carry the same thresholds. The node also asks for the upper-half adjustment,
    // which the scrambled seed below leaves at its default.
    const std::vector<int16_t> bayer = dbw::ThresholdsFromRanks(dbw::BayerRanks(8));
    const dbw::Bytes node =
        dbw::DitherMatrixNode(8, 8, {bayer}, dbw::kDitherAdjustUpperHalf).Serialize();
    const dbw::Bytes compact = dbw::CompactMatrixSet(8, 8, {bayer});
    // Two flat matrices of 4 * 2 = 8 entries each. The second holds 300, which does not fit a
    // byte, so its entries need the full 16 bits.
    const dbw::Bytes pair =
        dbw::DitherMatrixNode(4, 2, {std::vector<int16_t>(8, 9), std::vector<int16_t>(8, 300)})
            .Serialize();
    out.Add("plain", WithOptions(node, 0, 0, 0, 0));
    out.Add("single-sub-dot", WithOptions(node, 1, 0, 3, 0));
    out.Add("paired", WithOptions(compact, 0, 1, 3, 0));
    out.Add("export-hs", WithOptions(node, 2, 0, 0, 0));
    // Flags 4 | 8 give 12, combining the plain export bit with a second one.
    out.Add("export-plain-inverted", WithOptions(compact, 4 | 8, 0, 0, 0xFF));
    out.Add("two-matrices", WithOptions(pair, 4, 0, 0, 1));
    out.Add("scrambled",
            WithOptions(dbw::DitherMatrixNode(8, 8, {bayer}).Serialize(true), 4, 0, 0, 0));
    return out.Status();
}
