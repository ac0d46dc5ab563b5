#include "dither_tables.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace dbw {

HtNode DitherMatrixNode(int32_t width, int32_t height,
                        const std::vector<std::vector<int16_t>> &matrices, uint32_t adjustFlags) {
    HtNode node("HTDTM000");
    node.Int(width).Int(height).Int(static_cast<int32_t>(matrices.size()));
    node.Int(static_cast<int32_t>(adjustFlags)).Int(0).Int(kDitherHighest);
    for (const auto &matrix : matrices) {
        if (matrix.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
            throw std::invalid_argument("a dither matrix has width x height thresholds");
        node.ArrayI16(matrix);
    }
    return node;
}

std::vector<int16_t> ThresholdsFromRanks(const std::vector<int32_t> &ranks) {
    const int64_t n = static_cast<int64_t>(ranks.size());
    std::vector<int16_t> thresholds;
    thresholds.reserve(ranks.size());
    for (int32_t rank : ranks) {
        if (rank < 0 || rank >= n) throw std::invalid_argument("rank outside the matrix");
        thresholds.push_back(static_cast<int16_t>((2 * rank + 1) * kDitherHighest / (2 * n)));
    }
    return thresholds;
}

std::vector<int32_t> BayerRanks(int32_t side) {
    if (side < 1 || side > 256 || (side & (side - 1)) != 0)
        throw std::invalid_argument("a Bayer matrix side is a power of two up to 256");
    // Each doubling places the four copies of the smaller order at 4r + 0,
    // 4r + 2, 4r + 3, 4r + 1 (top-left, top-right, bottom-left, bottom-right).
    std::vector<int32_t> ranks = {0};
    for (int32_t n = 1; n < side; n *= 2) {
        std::vector<int32_t> next(static_cast<size_t>(4 * n * n));
        const int32_t quadrant[2][2] = {{0, 2}, {3, 1}};
        for (int32_t y = 0; y < 2 * n; ++y)
            for (int32_t x = 0; x < 2 * n; ++x)
                next[static_cast<size_t>(y * 2 * n + x)] =
                    4 * ranks[static_cast<size_t>((y % n) * n + x % n)] + quadrant[y / n][x / n];
        ranks.swap(next);
    }
    return ranks;
}

namespace {

// The filtered density of a binary pattern on the torus, kept up to date
// one cell at a time.
class EnergyField {
  public:
    EnergyField(int32_t width, int32_t height, double sigma)
        : width_(width), height_(height), energy_(static_cast<size_t>(width) * height, 0.0) {
        kernel_.resize(energy_.size());
        for (int32_t dy = 0; dy < height; ++dy)
            for (int32_t dx = 0; dx < width; ++dx) {
                const int32_t ex = std::min(dx, width - dx);
                const int32_t ey = std::min(dy, height - dy);
                kernel_[Index(dx, dy)] = std::exp(-(ex * ex + ey * ey) / (2 * sigma * sigma));
            }
    }

    // Adds (sign 1) or removes (sign -1) one dot's contribution.
    void Apply(size_t cell, double sign) {
        const int32_t cx = static_cast<int32_t>(cell) % width_;
        const int32_t cy = static_cast<int32_t>(cell) / width_;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                energy_[Index(x, y)] +=
                    sign * kernel_[Index((x - cx + width_) % width_, (y - cy + height_) % height_)];
    }

    // The cell with the highest (most clustered) or lowest (largest void)
    // energy among the cells whose pattern value is `value`; the first one
    // wins ties, so the search is deterministic.
    size_t Extreme(const std::vector<uint8_t> &pattern, uint8_t value, bool highest) const {
        size_t best = energy_.size();
        for (size_t i = 0; i < energy_.size(); ++i) {
            if (pattern[i] != value) continue;
            if (best == energy_.size() ||
                (highest ? energy_[i] > energy_[best] : energy_[i] < energy_[best]))
                best = i;
        }
        return best;
    }

  private:
    size_t Index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * width_ + x; }

    int32_t width_;
    int32_t height_;
    std::vector<double> energy_;
    std::vector<double> kernel_;
};

uint32_t NextRandom(uint32_t &state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

EnergyField FieldOf(const std::vector<uint8_t> &pattern, uint8_t value, int32_t width,
                    int32_t height, double sigma) {
    EnergyField field(width, height, sigma);
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == value) field.Apply(i, 1.0);
    return field;
}

// A random pattern of about a tenth of the cells, relaxed until moving the
// tightest cluster's dot into the largest void changes nothing.
std::vector<uint8_t> InitialPattern(int32_t width, int32_t height, uint32_t seed, double sigma,
                                    size_t *ones) {
    const size_t cells = static_cast<size_t>(width) * height;
    std::vector<uint8_t> pattern(cells, 0);
    uint32_t state = seed ? seed : 0x9E3779B9u;
    *ones = std::max<size_t>(1, cells / 10);
    for (size_t placed = 0; placed < *ones;) {
        const size_t cell = NextRandom(state) % cells;
        if (pattern[cell]) continue;
        pattern[cell] = 1;
        ++placed;
    }
    EnergyField field = FieldOf(pattern, 1, width, height, sigma);
    for (size_t guard = 0; guard < cells * cells; ++guard) {
        const size_t cluster = field.Extreme(pattern, 1, true);
        pattern[cluster] = 0;
        field.Apply(cluster, -1.0);
        const size_t voidCell = field.Extreme(pattern, 0, false);
        pattern[voidCell] = 1;
        field.Apply(voidCell, 1.0);
        if (voidCell == cluster) break;
    }
    return pattern;
}

}  // namespace

std::vector<int32_t> VoidAndClusterRanks(int32_t width, int32_t height, uint32_t seed,
                                         double sigma) {
    if (width < 1 || height < 1 || width > 256 || height > 256 || !(sigma > 0))
        throw std::invalid_argument("a void-and-cluster matrix needs 1..256 cells a side");
    const size_t cells = static_cast<size_t>(width) * height;
    std::vector<int32_t> ranks(cells, -1);
    size_t ones = 0;
    const std::vector<uint8_t> prototype = InitialPattern(width, height, seed, sigma, &ones);

    // Ranks below the prototype's dot count: remove the tightest cluster.
    std::vector<uint8_t> pattern = prototype;
    EnergyField field = FieldOf(pattern, 1, width, height, sigma);
    for (size_t rank = ones; rank-- > 0;) {
        const size_t cell = field.Extreme(pattern, 1, true);
        pattern[cell] = 0;
        field.Apply(cell, -1.0);
        ranks[cell] = static_cast<int32_t>(rank);
    }
    // Up to half the cells: fill the largest void.
    pattern = prototype;
    field = FieldOf(pattern, 1, width, height, sigma);
    size_t rank = ones;
    for (; rank < cells / 2; ++rank) {
        const size_t cell = field.Extreme(pattern, 0, false);
        pattern[cell] = 1;
        field.Apply(cell, 1.0);
        ranks[cell] = static_cast<int32_t>(rank);
    }
    // Beyond half the empty cells are the minority: turn on the one where
    // they cluster most.
    field = FieldOf(pattern, 0, width, height, sigma);
    for (; rank < cells; ++rank) {
        const size_t cell = field.Extreme(pattern, 0, true);
        pattern[cell] = 1;
        field.Apply(cell, -1.0);
        ranks[cell] = static_cast<int32_t>(rank);
    }
    return ranks;
}

}  // namespace dbw
