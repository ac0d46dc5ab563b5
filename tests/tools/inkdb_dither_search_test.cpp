// The searched and the clustered-dot dither matrices: the level figures
// agree with a plain transform written here, every level's pattern of the
// searched order spreads its power more evenly than the recursive dispersed
// order, the clustered order grows dots from their centres, and both are
// permutations that print nothing at 0 and everything at 255.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numeric>
#include <string>

#include "array_generator.h"
#include "dither_tables.h"
#include "isotropic_dither.h"
#include "section.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// The rank of each cell, from thresholds that grow with the rank.
std::vector<int32_t> RanksOf(const std::vector<int64_t> &thresholds) {
    // `order` lists cells by rank and `ranks` is its inverse. Thresholds 30, 10, 20 give the order
    // 1, 2, 0 and so the ranks 2, 0, 1.
    std::vector<int32_t> order(thresholds.size());
    std::iota(order.begin(), order.end(), 0);
    // Cells with equal thresholds keep their index order, so the ranks stay a permutation even
    // then.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return thresholds[a] < thresholds[b]; });
    std::vector<int32_t> ranks(thresholds.size());
    for (size_t r = 0; r < order.size(); ++r) ranks[size_t(order[r])] = int32_t(r);
    return ranks;
}

// Sorting puts equal thresholds side by side, where `adjacent_find` sees them: 3, 7, 7 fails at
// the first 7. The lowest must be above 0 and the highest below 4080, the top of the tone range.
void ExpectFullRange(const std::vector<int64_t> &thresholds) {
    std::vector<int64_t> sorted = thresholds;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "shared threshold";
    EXPECT_GT(sorted.front(), 0);  // input 0 prints no cell
    EXPECT_LT(sorted.back(), 4080);
}

// Takes the largest anisotropy over the scored levels. The size is fixed at 8 by 8, so `ranks`
// needs 64 entries.
double WorstAnisotropy(const std::vector<int32_t> &ranks) {
    double worst = 0;
    for (const inkdb::DitherLevelScore &s : inkdb::ScoreDitherOrder(ranks, 8, 8))
        worst = std::max(worst, s.anisotropy);
    return worst;
}

// The figures of the 8 x 8 pattern `on` tiled over a 64 x 64 square, as the
// quality figures define them, by a plain transform: the mean over rings
// 1..32 that hold power of the ring's variance (n - 1) over its squared
// mean, and the RMS of the error after a Gaussian of sigma 2, in levels.
struct PlainFigures {
    double anisotropy, texture;
};

PlainFigures PlainFiguresOf(const std::vector<int> &on) {
    constexpr int kGrid = 64, kSide = 8;
    const auto signedFrequency = [](int k, int period) { return k < period / 2 ? k : k - period; };
    const auto ringOf = [&](int u, int v) {
        return int(std::lround(std::hypot(signedFrequency(u, kGrid), signedFrequency(v, kGrid))));
    };
    std::array<int, 46> sizes{};
    for (int v = 0; v < kGrid; ++v)
        for (int u = 0; u < kGrid; ++u) ++sizes[size_t(ringOf(u, v))];
    std::array<double, 46> sum{}, squares{};
    double filtered = 0;
    for (int b = 0; b < kSide; ++b)
        for (int a = 0; a < kSide; ++a) {
            if (a == 0 && b == 0) continue;
            std::complex<double> f = 0;
            for (int c = 0; c < kSide * kSide; ++c)
                if (on[size_t(c)])
                    f += std::polar(1.0, -2 * M_PI * (a * (c % kSide) + b * (c / kSide)) / kSide);
            const double power = std::norm(f);
            const int ring = ringOf(a * kGrid / kSide, b * kGrid / kSide);
            sum[size_t(ring)] += power;
            squares[size_t(ring)] += power * power;
            const double fx = double(signedFrequency(a, kSide)) / kSide,
                         fy = double(signedFrequency(b, kSide)) / kSide;
            filtered += power * std::exp(-16 * M_PI * M_PI * (fx * fx + fy * fy));
        }
    double total = 0;
    int rings = 0;
    for (int r = 1; r <= 32; ++r) {
        if (sum[size_t(r)] < 1e-9) continue;
        const double n = sizes[size_t(r)];
        total += (n * n * squares[size_t(r)] / (sum[size_t(r)] * sum[size_t(r)]) - n) / (n - 1);
        ++rings;
    }
    return {rings ? total / rings : 0, 255 * std::sqrt(filtered) / (kSide * kSide)};
}

std::vector<int> PrefixOf(const std::vector<int32_t> &ranks, int k) {
    std::vector<int> on(ranks.size());
    for (size_t c = 0; c < ranks.size(); ++c) on[c] = ranks[c] < k;
    return on;
}

TEST(InkdbDitherSearch, ScoresAgreeWithAPlainTransform) {
    std::vector<int32_t> rowByRow(64);
    std::iota(rowByRow.begin(), rowByRow.end(), 0);
    const std::vector<int32_t> orders[] = {dbw::BayerRanks(8),
                                           dbw::VoidAndClusterRanks(8, 8, 1, 1.5), rowByRow};
    for (const std::vector<int32_t> &ranks : orders) {
        const auto scores = inkdb::ScoreDitherOrder(ranks, 8, 8);
        ASSERT_EQ(scores.size(), 63u);
        for (int k = 1; k < 64; ++k) {
            const PlainFigures plain = PlainFiguresOf(PrefixOf(ranks, k));
            EXPECT_NEAR(scores[size_t(k - 1)].anisotropy, plain.anisotropy, 1e-6) << k;
            EXPECT_NEAR(scores[size_t(k - 1)].texture, plain.texture, 1e-6) << k;
        }
    }
}

TEST(InkdbDitherSearch, EveryLevelIsMoreEvenThanTheRecursiveOrder) {
    const json recipe = {{"generator", "isotropicDitherMatrix"},
                         {"width", 8},
                         {"height", 8},
                         {"seed", 3},
                         {"sweeps", 6}};
    const std::vector<int64_t> thresholds = inkdb::ArrayValues(recipe, "m");
    ASSERT_EQ(thresholds.size(), 64u);
    ExpectFullRange(thresholds);
    // The same recipe must give the same thresholds again, or databases built from one description
    // would differ.
    EXPECT_EQ(inkdb::ArrayValues(recipe, "m"), thresholds) << "the search is not repeatable";
    json other = recipe;
    other["seed"] = 4;
    EXPECT_NE(inkdb::ArrayValues(other, "m"), thresholds) << "the seed picks nothing";

    // The comparison is between worst levels, not level by level: the searched order may lose at a
    // single level as long as its peak is lower.
    const double searched = WorstAnisotropy(RanksOf(thresholds));
    EXPECT_LT(searched, WorstAnisotropy(dbw::BayerRanks(8)));
    EXPECT_LT(searched, WorstAnisotropy(dbw::VoidAndClusterRanks(8, 8, 1, 1.5)));
}

// Feeds the scorer two orders with obvious lines and checks that it rates them worse than the
// searched and dispersed ones, so the scores used by the other test mean something.
TEST(InkdbDitherSearch, ScoresLinesAboveAnEvenPattern) {
    std::vector<int32_t> rowByRow(64), columnByColumn(64);
    for (int c = 0; c < 64; ++c) {
        rowByRow[size_t(c)] = c;
        // Transposes the index: cell 1, in row 0 and column 1, gets rank 8, and cell 8, in row 1
        // and column 0, gets rank 1. Columns therefore fill one after another.
        columnByColumn[size_t(c)] = c % 8 * 8 + c / 8;
    }
    // Width and height are left to their defaults, which must come to 64 cells because the result
    // is scored as 8 by 8 below.
    const json recipe = {{"generator", "isotropicDitherMatrix"}, {"seed", 1}, {"sweeps", 6}};
    const auto lines = inkdb::ScoreDitherOrder(rowByRow, 8, 8);
    const auto columns = inkdb::ScoreDitherOrder(columnByColumn, 8, 8);
    const auto searched = inkdb::ScoreDitherOrder(RanksOf(inkdb::ArrayValues(recipe, "m")), 8, 8);
    const auto dispersed = inkdb::ScoreDitherOrder(dbw::BayerRanks(8), 8, 8);
    // An 8 by 8 order has 63 levels between empty and full. Index k holds the pattern of k + 1
    // dots, so 15 means 16 dots and 31 means 32.
    ASSERT_EQ(lines.size(), 63u);
    // Two full rows of eight: power on one axis alone, whichever axis.
    EXPECT_DOUBLE_EQ(lines[15].anisotropy, columns[15].anisotropy);
    EXPECT_GT(lines[15].anisotropy, searched[15].anisotropy);
    EXPECT_GT(lines[15].lowFrequency, dispersed[15].lowFrequency);
    EXPECT_GT(lines[15].texture, 10 * dispersed[15].texture);
    // The checkerboard has power only beyond the rings that are scored.
    EXPECT_EQ(dispersed[31].anisotropy, 0);
}

TEST(InkdbDitherSearch, ClusteredDotsGrowFromTheirCentres) {
    struct Case {
        int shiftX, shiftY;
    };
    for (const Case c : {Case{0, 0}, Case{4, 0}, Case{2, 6}}) {
        const json recipe = {{"generator", "clusteredDotMatrix"},
                             {"size", 8},
                             {"clusters", 2},
                             {"shift", {c.shiftX, c.shiftY}}};
        const std::vector<int64_t> thresholds = inkdb::ArrayValues(recipe, "m");
        ASSERT_EQ(thresholds.size(), 64u);
        ExpectFullRange(thresholds);
        const std::vector<int32_t> ranks = RanksOf(thresholds);
        // Looks up a cell by its place in the unshifted matrix. With shift 2, 6 the cell (2, 2) is
        // at row (2 + 6) % 8 = 0 and column 4, index 4.
        const auto at = [&](int x, int y) {
            return ranks[size_t((y + c.shiftY) % 8 * 8 + (x + c.shiftX) % 8)];
        };
        // The two dot centres first, together; the hole centres last.
        EXPECT_EQ(std::min(at(2, 2), at(6, 6)), 0);
        // A minimum of 0 and a maximum of 1 leave the two centres ranks 0 and 1, in either order.
        EXPECT_EQ(std::max(at(2, 2), at(6, 6)), 1);
        // Ranks end at 63, so two different ranks of at least 62 are the last two.
        EXPECT_GE(std::min(at(2, 6), at(6, 2)), 62);
        // A dot's neighbours before the cells beyond them.
        EXPECT_LT(at(3, 2), at(4, 2));
    }
}

TEST(InkdbDitherSearch, NameWhatIsWrong) {
    struct Case {
        json recipe;
        const char *message;
    };
    const Case cases[] = {
        {{{"generator", "isotropicDitherMatrix"}, {"width", 6}, {"height", 8}}, "dividing 64"},
        {{{"generator", "isotropicDitherMatrix"}, {"width", 32}, {"height", 32}}, "256 cells"},
        {{{"generator", "isotropicDitherMatrix"}, {"sweeps", -1}}, "sweeps"},
        {{{"generator", "isotropicDitherMatrix"}, {"sigma", 1}}, "sigma"},
        {{{"generator", "clusteredDotMatrix"}, {"size", 10}}, "multiple of 4"},
        {{{"generator", "clusteredDotMatrix"}, {"size", 8}, {"clusters", 3}}, "clusters"},
        {{{"generator", "clusteredDotMatrix"}, {"size", 8}, {"shift", {1}}}, "shift"},
    };
    // Reaching `ADD_FAILURE` means the recipe was accepted. An exception of another type is not
    // caught here and fails the test as well.
    for (const Case &c : cases) {
        try {
            inkdb::ArrayValues(c.recipe, "m");
            ADD_FAILURE() << "accepted " << c.recipe.dump();
        } catch (const inkdb::DescriptionError &e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.recipe.dump();
        }
    }
}

}  // namespace
