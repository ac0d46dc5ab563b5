// Generators of the dot-history diffusion tables ("HTMDTBL000"):
//
//   {"generator": "blueNoiseTile", "width": 128, "height": 128,
//    "low": -24, "high": 24, "seed": 1, "sigma": 1.5}
//   {"generator": "historyThresholds", "direction": "leftToRight",
//    "bitsPerDot": 1, "levels": 2, "base": -8, "weights": [24, 12, 6]}
//
// The tile is void-and-cluster on the torus with a cut Gaussian and integer
// energies, so a 256 × 256 tile builds in a fraction of a second and every
// host builds the same bytes. The thresholds rise with the ink of the last
// dots of the line, read from the history byte as the method keeps it for
// the given direction.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "array_generator.h"
#include "det_math.h"
#include "json_fields.h"
#include "section.h"

namespace inkdb {

namespace {

constexpr int64_t kMaxTileCells = 256 * 256;
// Kernel weights in units of 2^-24 of the centre weight.
constexpr double kKernelScale = 16777216.0;

uint32_t NextRandom(uint32_t &state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The Gaussian-filtered density of a binary pattern on the torus, with the
// best cell of each row cached so that a search costs a row per kernel row
// plus one pass over the rows.
class DotField {
  public:
    DotField(int32_t width, int32_t height, double sigma)
        : width_(width),
          height_(height),
          radius_(KernelRadius(width, height, sigma)),
          pattern_(static_cast<size_t>(width) * height, 0),
          energy_(pattern_.size(), 0),
          rowCluster_(height, 0),
          rowVoid_(height, 0) {
        const int32_t side = 2 * radius_ + 1;
        kernel_.resize(static_cast<size_t>(side) * side);
        for (int32_t dy = -radius_; dy <= radius_; ++dy)
            for (int32_t dx = -radius_; dx <= radius_; ++dx) {
                const double d2 = dx * dx + dy * dy;
                const double w = kKernelScale * pm::det::Exp(-d2 / (2 * sigma * sigma));
                kernel_[KernelIndex(dx, dy)] = static_cast<int64_t>(w + 0.5);
            }
        for (int32_t y = 0; y < height_; ++y) RefreshRow(y);
    }

    bool Dot(size_t cell) const { return pattern_[cell] != 0; }

    // Puts a dot into (add) or takes it out of the cell, updating energies.
    void Set(size_t cell, bool add) {
        pattern_[cell] = add ? 1 : 0;
        const int32_t cx = static_cast<int32_t>(cell % static_cast<size_t>(width_));
        const int32_t cy = static_cast<int32_t>(cell / static_cast<size_t>(width_));
        const int64_t sign = add ? 1 : -1;
        for (int32_t dy = -radius_; dy <= radius_; ++dy) {
            const int32_t y = Wrap(cy + dy, height_);
            for (int32_t dx = -radius_; dx <= radius_; ++dx)
                energy_[Index(Wrap(cx + dx, width_), y)] += sign * kernel_[KernelIndex(dx, dy)];
        }
        for (int32_t dy = -radius_; dy <= radius_; ++dy) RefreshRow(Wrap(cy + dy, height_));
    }

    // The dot with the most energy (the tightest cluster); the first in
    // row order wins ties.
    size_t TightestCluster() const { return Best(rowCluster_, true); }
    // The empty cell with the least energy (the largest void).
    size_t LargestVoid() const { return Best(rowVoid_, false); }

  private:
    static int32_t KernelRadius(int32_t width, int32_t height, double sigma) {
        const auto reach = static_cast<int32_t>(3 * sigma + 1);
        return std::max(0, std::min({reach, (width - 1) / 2, (height - 1) / 2}));
    }
    static int32_t Wrap(int32_t v, int32_t n) { return ((v % n) + n) % n; }
    size_t Index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * width_ + x; }
    size_t KernelIndex(int32_t dx, int32_t dy) const {
        return static_cast<size_t>(dy + radius_) * (2 * radius_ + 1) + (dx + radius_);
    }
    static constexpr size_t kNone = SIZE_MAX;

    // Caches the row's best dot and best empty cell (kNone when none).
    void RefreshRow(int32_t y) {
        size_t cluster = kNone, hole = kNone;
        for (int32_t x = 0; x < width_; ++x) {
            const size_t i = Index(x, y);
            if (pattern_[i]) {
                if (cluster == kNone || energy_[i] > energy_[cluster]) cluster = i;
            } else if (hole == kNone || energy_[i] < energy_[hole]) {
                hole = i;
            }
        }
        rowCluster_[y] = cluster;
        rowVoid_[y] = hole;
    }

    size_t Best(const std::vector<size_t> &rows, bool highest) const {
        size_t best = kNone;
        for (size_t i : rows) {
            if (i == kNone) continue;
            if (best == kNone ||
                (highest ? energy_[i] > energy_[best] : energy_[i] < energy_[best]))
                best = i;
        }
        return best;
    }

    int32_t width_, height_, radius_;
    std::vector<uint8_t> pattern_;
    std::vector<int64_t> energy_;
    std::vector<int64_t> kernel_;
    std::vector<size_t> rowCluster_, rowVoid_;
};

// A random tenth of the cells, relaxed until the tightest cluster's dot is
// the one that would fill the largest void.
void PlaceInitialDots(DotField &field, size_t cells, uint32_t seed, size_t dots) {
    uint32_t state = seed ? seed : 0x9E3779B9u;
    for (size_t placed = 0; placed < dots;) {
        const size_t cell = NextRandom(state) % cells;
        if (field.Dot(cell)) continue;
        field.Set(cell, true);
        ++placed;
    }
    for (size_t guard = 0; guard < cells; ++guard) {
        const size_t cluster = field.TightestCluster();
        field.Set(cluster, false);
        const size_t hole = field.LargestVoid();
        field.Set(hole, true);
        if (hole == cluster) break;
    }
}

// Void-and-cluster ranks 0..cells-1. Filling the largest void of the dots
// is the same as removing the tightest cluster of the empty cells, so one
// field serves every phase.
std::vector<int32_t> TileRanks(int32_t width, int32_t height, uint32_t seed, double sigma) {
    const size_t cells = static_cast<size_t>(width) * height;
    const size_t dots = std::max<size_t>(1, cells / 10);
    DotField prototype(width, height, sigma);
    PlaceInitialDots(prototype, cells, seed, dots);
    std::vector<int32_t> ranks(cells, -1);
    DotField field = prototype;
    for (size_t rank = dots; rank-- > 0;) {
        const size_t cell = field.TightestCluster();
        field.Set(cell, false);
        ranks[cell] = static_cast<int32_t>(rank);
    }
    field = prototype;
    for (size_t rank = dots; rank < cells; ++rank) {
        const size_t cell = field.LargestVoid();
        field.Set(cell, true);
        ranks[cell] = static_cast<int32_t>(rank);
    }
    return ranks;
}

double PositiveNumber(const json &recipe, const char *key, double fallback,
                      const std::string &where) {
    if (!recipe.contains(key)) return fallback;
    const json &v = recipe.at(key);
    if (!v.is_number() || !(v.get<double>() > 0) || v.get<double>() > 16)
        throw DescriptionError(where + "." + key + ": expected a number in (0, 16]");
    return v.get<double>();
}

std::vector<int64_t> BlueNoiseTile(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "width", "height", "low", "high", "seed", "sigma"});
    const auto width = static_cast<int32_t>(RequiredIntField(recipe, "width", 1, 256, where));
    const auto height = static_cast<int32_t>(RequiredIntField(recipe, "height", 1, 256, where));
    const int64_t low = RequiredIntField(recipe, "low", INT16_MIN, INT16_MAX, where);
    const int64_t high = RequiredIntField(recipe, "high", low, INT16_MAX, where);
    const auto seed = static_cast<uint32_t>(IntField(recipe, "seed", 0, UINT32_MAX, 1, where));
    const double sigma = PositiveNumber(recipe, "sigma", 1.5, where);
    if (int64_t{width} * height > kMaxTileCells)
        throw DescriptionError(where + ": a blue-noise tile is at most 65536 cells");
    const std::vector<int32_t> ranks = TileRanks(width, height, seed, sigma);
    const int64_t last = static_cast<int64_t>(ranks.size()) - 1;
    std::vector<int64_t> values;
    values.reserve(ranks.size());
    for (int32_t rank : ranks)
        values.push_back(low + (last == 0 ? 0 : (rank * (high - low) * 2 + last) / (2 * last)));
    return values;
}

// Rounds num / den (den > 0) to the nearest integer, halves away from zero.
int64_t RoundedQuotient(int64_t num, int64_t den) {
    return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

// How the method keeps the history byte for one direction: the latest dot
// in the lowest field left to right, in the highest right to left.
struct HistoryShape {
    bool leftToRight;
    int64_t bits, levels, dots;

    // The code of the k-th latest dot (k = 0 the latest), capped at the
    // plane's top level.
    int64_t Code(int64_t history, int64_t k) const {
        const int64_t shift = leftToRight ? k * bits : 8 - (k + 1) * bits;
        return std::min((history >> shift) & ((int64_t{1} << bits) - 1), levels - 1);
    }
};

HistoryShape HistoryShapeOf(const json &recipe, const std::string &where) {
    const char *directions = ": expected \"leftToRight\" or \"rightToLeft\"";
    if (!recipe.contains("direction") || !recipe.at("direction").is_string())
        throw DescriptionError(where + ".direction" + directions);
    const std::string direction = recipe.at("direction").get<std::string>();
    if (direction != "leftToRight" && direction != "rightToLeft")
        throw DescriptionError(where + ".direction" + directions);
    HistoryShape shape;
    shape.leftToRight = direction == "leftToRight";
    shape.bits = RequiredIntField(recipe, "bitsPerDot", 1, 4, where);
    if (shape.bits == 3) throw DescriptionError(where + ".bitsPerDot: expected 1, 2 or 4");
    shape.levels = RequiredIntField(recipe, "levels", 2, int64_t{1} << shape.bits, where);
    shape.dots = 8 / shape.bits;
    return shape;
}

std::vector<int64_t> HistoryThresholds(const json &recipe, const std::string &where) {
    RequireObject(recipe, where,
                  {"generator", "direction", "bitsPerDot", "levels", "base", "weights"});
    const HistoryShape shape = HistoryShapeOf(recipe, where);
    const int64_t base = RequiredIntField(recipe, "base", -255, 255, where);
    const json &weightList = ArrayField(recipe, "weights", where);
    if (static_cast<int64_t>(weightList.size()) > shape.dots)
        throw DescriptionError(where + ".weights: at most one weight per dot of the history byte");
    std::vector<int64_t> weights;
    for (size_t k = 0; k < weightList.size(); ++k) {
        if (!weightList[k].is_number_integer())
            throw DescriptionError(Indexed(where, "weights", k) + ": expected an integer");
        weights.push_back(weightList[k].get<int64_t>());
    }
    // T = base + sum of w_k (ink_k - 1/2), ink_k = code / (levels - 1) of the
    // k-th latest dot; kept in units of 1 / (2 (levels - 1)).
    const int64_t top = shape.levels - 1;
    std::vector<int64_t> thresholds(256);
    for (int64_t h = 0; h < 256; ++h) {
        int64_t num = 0;
        for (size_t k = 0; k < weights.size(); ++k)
            num += weights[k] * (2 * shape.Code(h, static_cast<int64_t>(k)) - top);
        thresholds[static_cast<size_t>(h)] = base + RoundedQuotient(num, 2 * top);
    }
    return thresholds;
}

// Gates by dot history: noise (gate 0) where the codes of the latest `span`
// dots add up to between noiseFrom and noiseTo, the bare threshold (gate 1)
// elsewhere; so runs of paper or of full ink, the history of highlights and
// shadows, can be left without noise.
std::vector<int64_t> HistoryGates(const json &recipe, const std::string &where) {
    RequireObject(
        recipe, where,
        {"generator", "direction", "bitsPerDot", "levels", "span", "noiseFrom", "noiseTo"});
    const HistoryShape shape = HistoryShapeOf(recipe, where);
    const int64_t span = RequiredIntField(recipe, "span", 1, shape.dots, where);
    const int64_t from = RequiredIntField(recipe, "noiseFrom", 0, 255, where);
    const int64_t to = RequiredIntField(recipe, "noiseTo", 0, 255, where);
    std::vector<int64_t> gates(256);
    for (int64_t h = 0; h < 256; ++h) {
        int64_t sum = 0;
        for (int64_t k = 0; k < span; ++k) sum += shape.Code(h, k);
        gates[static_cast<size_t>(h)] = from <= sum && sum <= to ? 0 : 1;
    }
    return gates;
}

}  // namespace

ArrayGenerator HistoryGatesGenerator() { return {"historyGates", HistoryGates}; }
ArrayGenerator BlueNoiseTileGenerator() { return {"blueNoiseTile", BlueNoiseTile}; }
ArrayGenerator HistoryThresholdsGenerator() { return {"historyThresholds", HistoryThresholds}; }

}  // namespace inkdb
