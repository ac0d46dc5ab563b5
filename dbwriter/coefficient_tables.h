// Builders of the plane table of coefficient-table error diffusion:
// "HTEDCOFTBL000" with its children "HTNOISE000" (signed bytes),
// "HTEDCOF000" (weight sets and the set of each level) and "HTTHRESHOLD001".
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "halftone_node_writer.h"

namespace dbw {

// Weights of the pixel to the right, below, below-left and two below-left
// (mirrored on right-to-left lines); every set sums to the same power of two.
using WeightSet = std::array<uint8_t, 4>;

struct CoefficientTable {
    int32_t noiseWidth = 1;
    int32_t noiseHeight = 1;
    std::vector<int8_t> noise = {0};  // noiseWidth x noiseHeight, row after row
    std::vector<WeightSet> weightSets = {{7, 5, 3, 1}};
    std::array<uint8_t, 256> levelToSet{};  // weight set of each input level
    std::array<int8_t, 256> thresholds{};   // per input level
};

HtNode ByteNoiseNode(int32_t width, int32_t height, const std::vector<int8_t> &values);
HtNode CoefficientWeightsNode(const std::vector<WeightSet> &weightSets,
                              const std::array<uint8_t, 256> &levelToSet);
HtNode LevelThresholdNode(const std::array<int8_t, 256> &thresholds);
HtNode CoefficientTableNode(const CoefficientTable &table);

// --- Generators ----------------------------------------------------------

// Real-valued weights of next, below, below-back and two below-back.
using RealWeights = std::array<double, 4>;

struct WeightPoint {
    int32_t level;  // 0..255
    RealWeights weights;
};

// The weights scaled to sum 2^shift (shift 1..8), rounded so the sum is
// exact: the units left over go to the largest remainders.
WeightSet RoundWeightSet(const RealWeights &weights, int32_t shift);
// Linear between points of increasing level, the first at 0, the last at 255.
std::vector<RealWeights> InterpolateWeights(const std::vector<WeightPoint> &points);
// Published rows of (right, below-left, below, divisor) per level: right is
// the next pixel, below-left the pixel below and back; nothing goes two back.
std::vector<RealWeights> WeightsFromPublishedRows(const std::vector<std::array<int32_t, 4>> &rows);
// A weight set for each of the 256 levels, equal sets stored once.
void SetWeightsPerLevel(const std::vector<RealWeights> &perLevel, int32_t shift,
                        CoefficientTable *table);
// A noise tile of signed bytes from 16-bit values within -128..127.
std::vector<int8_t> ByteNoise(const std::vector<int16_t> &values);

}  // namespace dbw
