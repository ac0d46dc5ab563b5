/*
 * Scores a dither order level by level and searches for a good one by simulated annealing.
 * PrefixSpectra holds the Fourier transform of the first m cells for each m, LatticeOf places the
 * tile's frequencies on the rings of the 64 x 64 transform, and ScoreOn joins the two into one
 * level's figures. The search starts from a seeded shuffle, swaps two ranks at a time and rescores
 * just the prefixes that the swap touches. Transforms, costs, ranks and the inverse of the ranks
 * must describe the same order after each step, so a refused swap is taken back.
 */
#include "isotropic_dither.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "det_math.h"

namespace inkdb {

namespace {

constexpr int kGrid = 64;  // the transform the patterns are judged on
// The corner (-32, -32) has radius 45.25 and falls on ring 45, so rings 0 to 45 cover the whole
// transform.
constexpr int kRings = 46;
constexpr int kAnisotropyRings = 32;
constexpr double kPi = 3.14159265358979323846;
constexpr double kEyeSigma = 2.0;
// Rounding can leave specks of power on a ring that should be empty; below this mean a ring is
// skipped, which also avoids dividing by a zero sum.
constexpr double kNoPower = 1e-9;
constexpr double kLowWeight = 4, kTextureWeight = 1.0;

// The ring of a frequency (u, v): the nearest integer to its radius, found
// without a square root (a radius is never exactly halfway).
int RingOf(int u, int v) {
    // Both sides are scaled by 4 to stay in integers: the loop runs while ring + 1/2 is below the
    // radius. For (3, 2) the right side is 52; 1, 9, 25 and 49 are below it and 81 is not, so the
    // ring is 4.
    const int64_t r2 = int64_t(u) * u + int64_t(v) * v;
    int ring = 0;
    while (4 * int64_t(ring + 1) * (ring + 1) - 4 * (ring + 1) + 1 < 4 * r2) ++ring;
    return ring;
}

// Transform index to signed frequency, the upper half being negative: with period 8, index 3 stays
// 3, 4 becomes -4 and 7 becomes -1.
int Signed(int k, int period) { return k < (period + 1) / 2 ? k : k - period; }

std::array<int, kRings> RingSizes() {
    std::array<int, kRings> sizes{};
    for (int v = 0; v < kGrid; ++v)
        for (int u = 0; u < kGrid; ++u) ++sizes[RingOf(Signed(u, kGrid), Signed(v, kGrid))];
    return sizes;
}

// cos and sin of 2 pi k / 64 by the angle-sum rule from the half-angle
// chain of a right angle: basic operations only.
struct Phases {
    std::array<double, kGrid> cosine{}, sine{};
    Phases() {
        double c = 0;  // cos(pi / 2), halved down to cos(pi / 32)
        for (int i = 0; i < 4; ++i) c = std::sqrt((1 + c) / 2);
        // The factored form of 1 - c * c loses less to rounding when c is near 1, as it is here.
        const double s = std::sqrt((1 - c) * (1 + c));
        cosine[0] = 1;
        for (int k = 1; k < kGrid; ++k) {
            cosine[k] = cosine[k - 1] * c - sine[k - 1] * s;
            sine[k] = sine[k - 1] * c + cosine[k - 1] * s;
        }
    }
};

// One frequency of a tiled pattern's transform.
struct LatticePoint {
    int frequency;     // index into the tile's transform
    int ring;          // on the 64 x 64 transform
    double eyeWeight;  // squared transfer of the Gaussian low-pass
};

// The frequencies of a pattern that repeats every width x height cells.
struct Lattice {
    std::vector<LatticePoint> points;
    int cells = 0;
};

// Frequencies are in cycles per cell, so tiles of different sizes are weighted alike. One cycle in
// 8 cells along one axis gives exp(-2.47), about 0.085.
double EyeWeight(int a, int periodX, int b, int periodY) {
    const double fx = double(Signed(a, periodX)) / periodX,
                 fy = double(Signed(b, periodY)) / periodY;
    return pm::det::Exp(-4 * kPi * kPi * kEyeSigma * kEyeSigma * (fx * fx + fy * fy));
}

// A repeated tile has power only at multiples of 64 / width and 64 / height. In an 8-wide tile a =
// 7 means -1 and lands at u = -8. The zero frequency is left out, as it holds the amount of ink
// and not its arrangement.
Lattice LatticeOf(int width, int height) {
    Lattice lattice;
    lattice.cells = width * height;
    for (int b = 0; b < height; ++b) {
        for (int a = 0; a < width; ++a) {
            if (a == 0 && b == 0) continue;
            const int u = Signed(a, width) * (kGrid / width);
            const int v = Signed(b, height) * (kGrid / height);
            lattice.points.push_back({b * width + a, RingOf(u, v), EyeWeight(a, width, b, height)});
        }
    }
    return lattice;
}

// The transform of every prefix of the order, kept as cells are swapped.
class PrefixSpectra {
  public:
    // Needs ranks to be a permutation of 0 .. cells - 1, since they are used as indices. Row 0,
    // the empty prefix, stays zero; row m is row m - 1 plus the cell of rank m - 1.
    PrefixSpectra(const std::vector<int32_t> &ranks, int width, int height)
        : width_(width),
          height_(height),
          cells_(width * height),
          re_(size_t(cells_) * cells_, 0.0),
          im_(size_t(cells_) * cells_, 0.0) {
        std::vector<int> cellOfRank(static_cast<size_t>(cells_));
        for (int c = 0; c < cells_; ++c) cellOfRank[size_t(ranks[size_t(c)])] = c;
        for (int m = 1; m < cells_; ++m) {
            std::copy_n(&re_[size_t(m - 1) * cells_], cells_, &re_[size_t(m) * cells_]);
            std::copy_n(&im_[size_t(m - 1) * cells_], cells_, &im_[size_t(m) * cells_]);
            AddCell(m, cellOfRank[size_t(m - 1)], 1.0);
        }
    }

    // Prefix m (m cells on) gains `sign` times cell c.
    void AddCell(int m, int c, double sign) {
        const int x = c % width_, y = c / width_;
        double *re = &re_[size_t(m) * cells_], *im = &im_[size_t(m) * cells_];
        for (int b = 0; b < height_; ++b) {
            for (int a = 0; a < width_; ++a) {
                // The phase is a whole number of 64ths of a turn because both sides divide 64, so
                // the table needs no interpolation: a = 1, x = 3 in an 8-wide tile gives 24.
                const int k = (a * x * (kGrid / width_) + b * y * (kGrid / height_)) % kGrid;
                re[b * width_ + a] += sign * phases_.cosine[size_t(k)];
                im[b * width_ + a] -= sign * phases_.sine[size_t(k)];
            }
        }
    }

    double Power(int m, int f) const {
        const double re = re_[size_t(m) * cells_ + f], im = im_[size_t(m) * cells_ + f];
        return re * re + im * im;
    }
    int Cells() const { return cells_; }

  private:
    Phases phases_;
    // Must stay declared before re_ and im_, whose sizes are computed from cells_ during
    // construction.
    int width_, height_, cells_;
    std::vector<double> re_, im_;
};

// The figures of prefix m, whose m cells are the fraction `ink` of the tile.
DitherLevelScore ScoreOn(const PrefixSpectra &spectra, int m, const Lattice &lattice, double ink) {
    static const std::array<int, kRings> sizes = RingSizes();
    std::array<double, kRings> sum{}, squares{};
    double filtered = 0;
    for (const LatticePoint &p : lattice.points) {
        const double power = spectra.Power(m, p.frequency);
        sum[size_t(p.ring)] += power;
        squares[size_t(p.ring)] += power * power;
        filtered += power * p.eyeWeight;
    }
    DitherLevelScore score;
    const double cells = lattice.cells;
    const double bernoulli = ink * (1 - ink);
    // The tile's power without the zero frequency sums to cells² * ink * (1 - ink), so this scale
    // brings the mean over the grid to about 1 at any ink level. It needs 0 < m < cells, or
    // bernoulli is zero.
    const double scale = double(kGrid) * kGrid / (cells * cells * bernoulli);
    int rings = 0;
    for (int r = 1; r <= kAnisotropyRings; ++r) {
        if (sum[size_t(r)] * scale / sizes[size_t(r)] < kNoPower) continue;
        const double n = sizes[size_t(r)];
        const double s = sum[size_t(r)];
        // Sample variance over squared mean, with grid frequencies the tile cannot reach counted
        // as zeros. Even power over all n frequencies gives 0; all of it in one gives n.
        score.anisotropy += (n * n * squares[size_t(r)] / (s * s) - n) / (n - 1);
        ++rings;
    }
    if (rings > 0) score.anisotropy /= rings;
    // Compares squared radii to avoid a root: at ink 0.25 the limit is 256, so rings 1 to 15
    // count. Unlike above, rings without power count in this mean.
    const double lowLimit = 1024 * std::min(ink, 1 - ink);
    int lowRings = 0;
    for (int r = 1; r < kRings && double(r) * r < lowLimit; ++r) {
        score.lowFrequency += sum[size_t(r)] * scale / sizes[size_t(r)];
        ++lowRings;
    }
    if (lowRings > 0) score.lowFrequency /= lowRings;
    // By Parseval the root of the summed power over the cell count is the RMS. Unfiltered, half
    // the cells on would give 127.5.
    score.texture = 255 * std::sqrt(filtered) / cells;
    return score;
}

// What the search minimises for one level: the anisotropy dominates, raised
// to a power so that the worst levels count most; low-frequency power and
// texture keep the dots spread.
double LevelCost(const DitherLevelScore &s) {
    // Anisotropy 16 costs 1, 8 costs 0.0625 and 32 costs 16.
    const double a = s.anisotropy / 16;
    return a * a * a * a + kLowWeight * s.lowFrequency + kTextureWeight * s.texture * s.texture;
}

// A xorshift step: zero would map to itself forever, so the state must start nonzero.
uint32_t NextRandom(uint32_t &state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Uniform in [0, 1) from 24 bits.
double UnitRandom(uint32_t &state) { return double(NextRandom(state) >> 8) / double(1u << 24); }

std::vector<int32_t> ShuffledRanks(int cells, uint32_t &state) {
    std::vector<int32_t> ranks(static_cast<size_t>(cells));
    std::iota(ranks.begin(), ranks.end(), 0);
    for (int i = cells - 1; i > 0; --i)
        std::swap(ranks[size_t(i)], ranks[NextRandom(state) % uint32_t(i + 1)]);
    return ranks;
}

void CheckShape(int32_t width, int32_t height) {
    const auto dividesGrid = [](int32_t side) {
        return side >= 1 && side <= kGrid && kGrid % side == 0;
    };
    // The sides are checked first, so the product is at most 4096 and cannot overflow.
    if (!dividesGrid(width) || !dividesGrid(height) || width * height < 2 || width * height > 256)
        throw std::invalid_argument(
            "an isotropic dither matrix has sides dividing 64 and 2 to 256 cells");
}

}  // namespace

std::vector<DitherLevelScore> ScoreDitherOrder(const std::vector<int32_t> &ranks, int32_t width,
                                               int32_t height) {
    CheckShape(width, height);
    std::vector<int32_t> sorted = ranks;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted.size() != size_t(width) * height || sorted[i] != int32_t(i))
            throw std::invalid_argument("the ranks are not a permutation of the cells");
    const PrefixSpectra spectra(ranks, width, height);
    const Lattice lattice = LatticeOf(width, height);
    std::vector<DitherLevelScore> scores;
    // Empty and full tiles have no variance to scale by and are left out. Element k scores k + 1
    // cells, so an 8 x 8 tile gives 63 scores.
    for (int m = 1; m < spectra.Cells(); ++m)
        scores.push_back(ScoreOn(spectra, m, lattice, double(m) / spectra.Cells()));
    return scores;
}

// Simulated annealing over rank swaps: swapping ranks i < j changes only
// the prefixes i + 1 .. j, each by one cell in and one out.
std::vector<int32_t> IsotropicDitherRanks(const DitherOrderRecipe &recipe) {
    CheckShape(recipe.width, recipe.height);
    if (recipe.sweeps < 0)
        throw std::invalid_argument("the search takes a non-negative sweep count");
    const int cells = recipe.width * recipe.height;
    // The multiplier is odd, so a nonzero seed cannot wrap to zero.
    uint32_t state = recipe.seed ? recipe.seed * 2654435761u : 0x9E3779B9u;
    std::vector<int32_t> ranks = ShuffledRanks(cells, state);
    std::vector<int> cellOfRank(static_cast<size_t>(cells));
    for (int c = 0; c < cells; ++c) cellOfRank[size_t(ranks[size_t(c)])] = c;

    PrefixSpectra spectra(ranks, recipe.width, recipe.height);
    const Lattice lattice = LatticeOf(recipe.width, recipe.height);
    std::vector<double> levelCost(size_t(cells), 0.0);
    const auto costOf = [&](int m) {
        return LevelCost(ScoreOn(spectra, m, lattice, double(m) / cells));
    };
    for (int m = 1; m < cells; ++m) levelCost[size_t(m)] = costOf(m);

    // An 8 x 8 tile has 2016 pairs, so 100 sweeps make 201600 steps. With no sweeps the shuffle is
    // returned as it is.
    const int64_t steps = int64_t(recipe.sweeps) * cells * (cells - 1) / 2;
    double total = 0;
    for (int m = 1; m < cells; ++m) total += levelCost[size_t(m)];
    const double hot = total / cells, cold = hot * 1e-5;
    std::vector<double> trial(size_t(cells), 0.0);
    for (int64_t step = 0; step < steps; ++step) {
        int i = int(NextRandom(state) % uint32_t(cells));
        int j = int(NextRandom(state) % uint32_t(cells));
        if (i == j) continue;
        if (i > j) std::swap(i, j);
        const int ci = cellOfRank[size_t(i)], cj = cellOfRank[size_t(j)];
        double delta = 0;
        // For i = 2 and j = 5 these are prefixes 3, 4 and 5. The transform must change before
        // costOf reads it.
        for (int m = i + 1; m <= j; ++m) {
            spectra.AddCell(m, cj, 1.0);
            spectra.AddCell(m, ci, -1.0);
            trial[size_t(m)] = costOf(m);
            delta += trial[size_t(m)] - levelCost[size_t(m)];
        }
        const double progress = double(step) / double(steps);
        // Cools geometrically: halfway through, the temperature is about 0.0032 of hot.
        const double temperature = hot * pm::det::Exp(progress * pm::det::Log(cold / hot));
        // A random number is drawn only for a swap that raises the cost, so changing this test
        // changes every later draw.
        const bool accept = delta <= 0 || UnitRandom(state) < pm::det::Exp(-delta / temperature);
        if (accept) {
            for (int m = i + 1; m <= j; ++m) levelCost[size_t(m)] = trial[size_t(m)];
            std::swap(cellOfRank[size_t(i)], cellOfRank[size_t(j)]);
            ranks[size_t(ci)] = j;
            ranks[size_t(cj)] = i;
        } else {
            // The costs and ranks were not touched yet, so only the transforms need restoring.
            for (int m = i + 1; m <= j; ++m) {
                spectra.AddCell(m, ci, 1.0);
                spectra.AddCell(m, cj, -1.0);
            }
        }
    }
    // This is the order after the last step, not the cheapest one met on the way.
    return ranks;
}

}  // namespace inkdb
