// Dither orders chosen by what a flat patch of every level looks like. An
// ordered dither prints, at each input level, the cells whose rank is below
// some count, so every prefix of the order is a pattern that tiles the page.
// This search scores each prefix in the terms a print is judged by — how
// unevenly its power spreads around each frequency ring (lines show as power
// in a few directions), how much power sits at low frequencies, and the
// error an eye-like low-pass leaves — and swaps ranks until the worst levels
// are as even as they can be. The arithmetic uses IEEE basic operations only
// and a seeded integer generator, so every host finds the same order.
#pragma once

#include <cstdint>
#include <vector>

namespace inkdb {

// Figures of one level's pattern, tiled over a 64 x 64 transform.
struct DitherLevelScore {
    double anisotropy = 0;    // mean over rings 1..32 with power of variance / mean²
    double lowFrequency = 0;  // mean ring power below half the principal frequency
    double texture = 0;       // RMS of the error after a Gaussian of sigma 2, in levels
};

struct DitherOrderRecipe {
    int32_t width = 8;   // a divisor of 64
    int32_t height = 8;  // a divisor of 64
    uint32_t seed = 1;
    int32_t sweeps = 100;  // search steps per pair of cells
};

// The figures of the pattern of the cells ranked below k, k = 1 .. n - 1.
std::vector<DitherLevelScore> ScoreDitherOrder(const std::vector<int32_t> &ranks, int32_t width,
                                               int32_t height);

// The order found by the search: a permutation of 0 .. width x height - 1.
std::vector<int32_t> IsotropicDitherRanks(const DitherOrderRecipe &recipe);

}  // namespace inkdb
