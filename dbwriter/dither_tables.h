// Builders of the ordered-dither plane table "HTDTM000" and generators of
// threshold matrices for it. Thresholds are in sixteenths of an input level
// (0..4080), as the tone curves are.
#pragma once

#include <cstdint>
#include <vector>

#include "halftone_node_writer.h"

namespace dbw {

constexpr int32_t kDitherHighest = 4080;
// Adjust flag: values of 2048 or more are read 16 lower.
constexpr uint32_t kDitherAdjustUpperHalf = 0x80000000u;

// "HTDTM000": width, height, count, adjust flags, 0, 4080, then each matrix
// of width x height signed 16-bit thresholds, row after row.
HtNode DitherMatrixNode(int32_t width, int32_t height,
                        const std::vector<std::vector<int16_t>> &matrices,
                        uint32_t adjustFlags = 0);

// Thresholds of a matrix from the order in which its cells turn on: rank r
// of n cells gets the middle of its share, (2r + 1) x 4080 / 2n, so input 0
// prints nothing and input 255 prints every cell.
std::vector<int16_t> ThresholdsFromRanks(const std::vector<int32_t> &ranks);

// The recursive dispersed-dot order of a side x side matrix; side is a
// power of two from 1 to 256.
std::vector<int32_t> BayerRanks(int32_t side);

// A blue-noise order of a width x height tile (toroidal), found by the
// void-and-cluster search with a Gaussian filter; `seed` picks the initial
// pattern, so equal arguments give equal matrices.
std::vector<int32_t> VoidAndClusterRanks(int32_t width, int32_t height, uint32_t seed,
                                         double sigma = 1.5);

}  // namespace dbw
