/*
 * Builds the node tree of a coefficient error-diffusion table and generates the weights it holds.
 * Real-valued weights for 256 levels come from interpolated points or published rows;
 * SetWeightsPerLevel rounds them to bytes and links each level to its set in a CoefficientTable.
 * CoefficientTableNode then nests the noise, weight and threshold nodes under one parent, so the
 * table must be filled before that call. Input the generators cannot use makes them throw
 * std::invalid_argument.
 */
#include "coefficient_tables.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace dbw {

HtNode ByteNoiseNode(int32_t width, int32_t height, const std::vector<int8_t> &values) {
    HtNode node("HTNOISE000");
    node.Int(width).Int(height).Int(0).ArrayI8(values);
    return node;
}

HtNode CoefficientWeightsNode(const std::vector<WeightSet> &weightSets,
                              const std::array<uint8_t, 256> &levelToSet) {
    // Neighbour offsets (dx, dy) in the order of the weights of a set.
    const std::vector<int8_t> neighbours = {1, 0, 0, 1, -1, 1, -2, 1};
    std::vector<uint8_t> weights;
    // Sets are laid end to end, so weight k of set s lands at 4 · s + k, and levelToSet counts in
    // sets, not bytes.
    for (const WeightSet &set : weightSets) weights.insert(weights.end(), set.begin(), set.end());
    HtNode node("HTEDCOF000");
    node.Int(4).Int(0).ArrayI8(neighbours).ArrayU8(weights);
    node.ArrayU8(std::vector<uint8_t>(levelToSet.begin(), levelToSet.end()));
    return node;
}

HtNode LevelThresholdNode(const std::array<int8_t, 256> &thresholds) {
    HtNode node("HTTHRESHOLD001");
    node.Int(0).ArrayI8(std::vector<int8_t>(thresholds.begin(), thresholds.end()));
    return node;
}

HtNode CoefficientTableNode(const CoefficientTable &table) {
    HtNode node("HTEDCOFTBL000");
    node.Child(ByteNoiseNode(table.noiseWidth, table.noiseHeight, table.noise));
    node.Child(CoefficientWeightsNode(table.weightSets, table.levelToSet));
    node.Child(LevelThresholdNode(table.thresholds));
    return node;
}

// Scales to the total, rounds down, then hands out the missing units by largest remainder. Weights
// 7, 5, 3, 1 with shift 3 scale to 3.5, 2.5, 1.5, 0.5 and round down to 3, 2, 1, 0; the two units
// left go to the first two, giving 4, 3, 1, 0.
WeightSet RoundWeightSet(const RealWeights &weights, int32_t shift) {
    if (shift < 1 || shift > 8) throw std::invalid_argument("weight shift must be 1..8");
    const double sum = weights[0] + weights[1] + weights[2] + weights[3];
    // Written as !(sum > 0) so that a NaN sum is refused too; sum <= 0 would let it through.
    if (!(sum > 0) || *std::min_element(weights.begin(), weights.end()) < 0) {
        throw std::invalid_argument("weights must be non-negative with a positive sum");
    }
    const int32_t total = 1 << shift;
    std::array<int32_t, 4> units{};
    std::array<double, 4> remainders{};
    for (size_t k = 0; k < 4; ++k) {
        const double scaled = weights[k] / sum * total;
        units[k] = static_cast<int32_t>(std::floor(scaled));
        remainders[k] = scaled - units[k];
    }
    std::array<size_t, 4> order = {0, 1, 2, 3};
    // The stable sort lets the earlier weight win when remainders are equal, which keeps the
    // result the same on every platform's library.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return remainders[a] > remainders[b]; });
    int32_t left = total - (units[0] + units[1] + units[2] + units[3]);
    for (size_t k = 0; left > 0; k = (k + 1) % 4, --left) ++units[order[k]];
    WeightSet set{};
    for (size_t k = 0; k < 4; ++k) {
        // Only shift 8 can get here: a weight that holds the whole sum becomes 256.
        if (units[k] > 255) throw std::invalid_argument("a weight does not fit a byte");
        set[k] = static_cast<uint8_t>(units[k]);
    }
    return set;
}

std::vector<RealWeights> InterpolateWeights(const std::vector<WeightPoint> &points) {
    // The two end levels differ, so passing this test also means there are at least two points.
    if (points.empty() || points.front().level != 0 || points.back().level != 255) {
        throw std::invalid_argument("weight points must run from level 0 to level 255");
    }
    std::vector<RealWeights> perLevel(256);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const WeightPoint &a = points[i], &b = points[i + 1];
        if (b.level <= a.level) throw std::invalid_argument("weight points must increase");
        // Both ends are included, so an inner point is written twice; the later segment, with t =
        // 0, leaves exactly its own weights. Halfway between levels 0 and 128, at 64, t is 0.5.
        for (int32_t level = a.level; level <= b.level; ++level) {
            const double t = static_cast<double>(level - a.level) / (b.level - a.level);
            for (size_t k = 0; k < 4; ++k) {
                perLevel[level][k] = a.weights[k] + t * (b.weights[k] - a.weights[k]);
            }
        }
    }
    return perLevel;
}

std::vector<RealWeights> WeightsFromPublishedRows(const std::vector<std::array<int32_t, 4>> &rows) {
    if (rows.size() != 256) throw std::invalid_argument("published weights need 256 rows");
    std::vector<RealWeights> perLevel;
    for (const auto &row : rows) {
        const double divisor = row[3];
        if (divisor <= 0) throw std::invalid_argument("a published row has no divisor");
        // Columns 1 and 2 change places because a RealWeights has below before below-left. A row
        // 4, 1, 3, 8 becomes 0.5, 0.375, 0.125, 0.
        perLevel.push_back({row[0] / divisor, row[2] / divisor, row[1] / divisor, 0.0});
    }
    return perLevel;
}

void SetWeightsPerLevel(const std::vector<RealWeights> &perLevel, int32_t shift,
                        CoefficientTable *table) {
    if (perLevel.size() != 256) throw std::invalid_argument("weights for 256 levels expected");
    table->weightSets.clear();
    for (size_t level = 0; level < 256; ++level) {
        // Sets are compared after rounding, so levels whose real weights differ slightly can still
        // share one.
        const WeightSet set = RoundWeightSet(perLevel[level], shift);
        auto found = std::find(table->weightSets.begin(), table->weightSets.end(), set);
        if (found == table->weightSets.end()) {
            if (table->weightSets.size() == 256)
                throw std::invalid_argument("too many weight sets");
            // The insertion may move the vector's storage, so found has to be taken from its
            // return value.
            found = table->weightSets.insert(table->weightSets.end(), set);
        }
        table->levelToSet[level] = static_cast<uint8_t>(found - table->weightSets.begin());
    }
}

std::vector<int8_t> ByteNoise(const std::vector<int16_t> &values) {
    std::vector<int8_t> bytes;
    for (int16_t v : values) {
        // The check comes before the cast, which would otherwise turn 128 into -128 unnoticed.
        if (v < -128 || v > 127) throw std::invalid_argument("noise value outside a signed byte");
        bytes.push_back(static_cast<int8_t>(v));
    }
    return bytes;
}

}  // namespace dbw
