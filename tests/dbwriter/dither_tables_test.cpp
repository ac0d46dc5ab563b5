// Dither-matrix generators: the Bayer order, the void-and-cluster order and
// thresholds from ranks.
#include "dither_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// Takes a copy because sorting would disturb the caller's order. Once sorted, value i must stand
// at index i, which rules out gaps, repeats and values out of range: {0, 0, 2} fails at index 1.
bool IsPermutation(std::vector<int32_t> ranks) {
    std::sort(ranks.begin(), ranks.end());
    for (size_t i = 0; i < ranks.size(); ++i)
        if (ranks[i] != static_cast<int32_t>(i)) return false;
    return true;
}

// Smallest squared toroidal distance between the cells whose rank lies in
// [first, last).
int MinDistance2(const std::vector<int32_t> &ranks, int width, int height, int first, int last) {
    std::vector<std::pair<int, int>> dots;
    for (int i = 0; i < width * height; ++i)
        if (ranks[i] >= first && ranks[i] < last) dots.push_back({i % width, i / width});
    // Larger than any distance on the torus, so the first pair replaces it; with fewer than two
    // dots it is returned as it is.
    int best = width * width + height * height;
    for (size_t a = 0; a < dots.size(); ++a)
        for (size_t b = a + 1; b < dots.size(); ++b) {
            int dx = std::abs(dots[a].first - dots[b].first);
            int dy = std::abs(dots[a].second - dots[b].second);
            // The shorter way round: at width 16, columns 0 and 15 are 15 apart directly but 1
            // apart across the edge.
            dx = std::min(dx, width - dx);
            dy = std::min(dy, height - dy);
            best = std::min(best, dx * dx + dy * dy);
        }
    return best;
}

TEST(BayerRanks, FourByFourIsTheClassicOrder) {
    // Row by row. Rank 1 stands at index 10, which is column 2 of row 2, as far from rank 0 as a 4
    // × 4 torus allows.
    const std::vector<int32_t> expected = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    EXPECT_EQ(dbw::BayerRanks(4), expected);
}

TEST(BayerRanks, EveryPowerOfTwoIsAPermutationThatStaysDispersed) {
    for (int side : {1, 2, 8, 16, 64}) {
        const std::vector<int32_t> ranks = dbw::BayerRanks(side);
        ASSERT_TRUE(IsPermutation(ranks)) << side;
        // The first quarter of the cells sits on a grid of step 2.
        if (side >= 4) {
            // Neighbours on that grid are 2 apart, so the squared distance is exactly 4. Side 2
            // has just one cell in its first quarter and so no pair to measure.
            EXPECT_EQ(MinDistance2(ranks, side, side, 0, side * side / 4), 4) << side;
        }
    }
    // 6 is even but not a power of two.
    EXPECT_THROW(dbw::BayerRanks(6), std::invalid_argument);
    EXPECT_THROW(dbw::BayerRanks(0), std::invalid_argument);
}

TEST(VoidAndClusterRanks, IsARepeatableSpreadOutPermutation) {
    const std::vector<int32_t> ranks = dbw::VoidAndClusterRanks(16, 16, 3);
    ASSERT_TRUE(IsPermutation(ranks));
    // The same arguments must give the same ranks, and the next line shows that the third argument
    // does change them.
    EXPECT_EQ(dbw::VoidAndClusterRanks(16, 16, 3), ranks);
    EXPECT_NE(dbw::VoidAndClusterRanks(16, 16, 4), ranks);
    // No two of the first or of the last 26 cells (a tenth) touch, even
    // diagonally, on the torus.
    EXPECT_GE(MinDistance2(ranks, 16, 16, 0, 26), 4);
    // Cells that touch have squared distance 1 sideways or 2 diagonally; the next possible value
    // is 4.
    EXPECT_GE(MinDistance2(ranks, 16, 16, 256 - 26, 256), 4);

    EXPECT_TRUE(IsPermutation(dbw::VoidAndClusterRanks(1, 1, 0)));
    // Neither square nor a power of two on both sides, unlike the Bayer order this is allowed.
    EXPECT_TRUE(IsPermutation(dbw::VoidAndClusterRanks(8, 3, 9)));
    EXPECT_THROW(dbw::VoidAndClusterRanks(0, 4, 1), std::invalid_argument);
}

TEST(ThresholdsFromRanks, GiveEachRankTheMiddleOfItsShare) {
    std::vector<int32_t> ranks(64);
    std::iota(ranks.begin(), ranks.end(), 0);
    const std::vector<int16_t> t = dbw::ThresholdsFromRanks(ranks);
    // Rank i of 64 gets (2i + 1) × 4080 / 128, rounded down: 31.875 becomes 31, and rank 63 gives
    // 127 × 31.875 = 4048.125, so 4048.
    EXPECT_EQ(t[0], 31);  // 4080 / 128
    EXPECT_EQ(t[63], 4048);
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    // Two ranks must be 0 and 1; a gap is refused.
    EXPECT_THROW(dbw::ThresholdsFromRanks({0, 2}), std::invalid_argument);
}

TEST(DitherMatrixNode, RefusesAMatrixOfTheWrongSize) {
    // An 8 × 8 matrix needs 64 values, and one fewer is refused.
    EXPECT_THROW(dbw::DitherMatrixNode(8, 8, {std::vector<int16_t>(63)}), std::invalid_argument);
    EXPECT_EQ(dbw::DitherMatrixNode(8, 8, {std::vector<int16_t>(64)}).Serialize().size(), 224u);
}

}  // namespace
