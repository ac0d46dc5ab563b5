// Seeds for fuzz_error_diffusion: coefficient plane tables for each dot
// width and the doubled-width forms, each followed by the four option bytes.
#include <cstdio>

#include "coefficient_tables.h"
#include "seed_output.h"

namespace {

// The bits argument is an exponent, not a width: the seeds pass 0, 1 and 2 for one, two and four
// bits.
dbw::Bytes WithOptions(dbw::Bytes table, uint8_t bits, uint8_t levels, uint8_t mode,
                       uint8_t firstX) {
    table.insert(table.end(), {bits, levels, mode, firstX});
    return table;
}

dbw::CoefficientTable SeedTable() {
    dbw::CoefficientTable table;
    // The noise list must hold width times height values, here 4 * 3 = 12.
    table.noiseWidth = 4;
    table.noiseHeight = 3;
    table.noise = {-9, 4, 0, 7, 3, -2, 8, -6, 1, 0, -4, 5};
    // Both sets sum to 16. Levels 0 to 127 select the first and 128 to 255 the second, so both are
    // in use.
    table.weightSets = {{7, 5, 3, 1}, {8, 4, 4, 0}};
    for (size_t level = 0; level < 256; ++level) {
        table.levelToSet[level] = static_cast<uint8_t>(level >= 128);
        // The cast to int keeps the subtraction signed. Thresholds cycle from -4 to 4: level 0
        // gives -4, level 8 gives 4 and level 9 starts again at -4.
        table.thresholds[level] = static_cast<int8_t>(static_cast<int>(level % 9) - 4);
    }
    return table;
}

}  // namespace

int main(int argc, char **argv) {
    SeedOutput out(argc, argv);
    if (!out.Usable()) {
        std::fprintf(stderr, "usage: seed_error_diffusion DIRECTORY\n");
        return 2;
    }
    const dbw::Bytes node = dbw::CoefficientTableNode(SeedTable()).Serialize();
    out.Add("one-bit", WithOptions(node, 0, 2, 0, 0));
    out.Add("two-bit", WithOptions(node, 1, 4, 4, 3));
    out.Add("four-bit", WithOptions(node, 2, 16, 8, 11));
    out.Add("doubled", WithOptions(node, 0, 2, 1, 5));
    // Levels is one byte, so 255 is the largest count it can carry; 256 would wrap to 0. The mode
    // 3 | 12 is 15, all four low bits set.
    out.Add("single-sub-dot", WithOptions(node, 3, 255, 3 | 12, 1));
    out.Add("scrambled",
            WithOptions(dbw::CoefficientTableNode(SeedTable()).Serialize(true), 1, 3, 0, 7));
    return out.Status();
}
