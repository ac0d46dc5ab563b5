// Generators of coefficient-table weights: exact sums after rounding, the
// mapping of published rows, interpolation and the sharing of equal sets.
#include "coefficient_tables.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

int Sum(const dbw::WeightSet &set) { return set[0] + set[1] + set[2] + set[3]; }

TEST(CoefficientWeights, RoundingKeepsTheSumAtThePowerOfTwo) {
    // The unit lost to rounding down goes to the largest remainder: 13 and 5 of 18 scaled to 32
    // are 23.11 and 8.89, so 23 and 9.
    const struct {
        dbw::RealWeights weights;
        int shift;
        dbw::WeightSet expected;
    } cases[] = {
        {{7, 5, 3, 1}, 4, {7, 5, 3, 1}},   {{7, 5, 3, 1}, 8, {112, 80, 48, 16}},
        {{1, 1, 1, 0}, 4, {6, 5, 5, 0}},  // 16/3 each: the first remainder wins the unit
        {{13, 5, 0, 0}, 5, {23, 9, 0, 0}}, {{1, 1, 0, 0}, 1, {1, 1, 0, 0}},
    };
    for (const auto &c : cases) {
        const dbw::WeightSet set = dbw::RoundWeightSet(c.weights, c.shift);
        EXPECT_EQ(set, c.expected);
        EXPECT_EQ(Sum(set), 1 << c.shift);
    }
    // The whole sum lands on one weight here; {7, 5, 3, 1} passes at the same shift because its
    // largest is 112.
    EXPECT_THROW(dbw::RoundWeightSet({1, 0, 0, 0}, 8), std::invalid_argument);  // 256
    // A zero total gives nothing to scale by.
    EXPECT_THROW(dbw::RoundWeightSet({0, 0, 0, 0}, 4), std::invalid_argument);
    // Each weight would be only 128, so it is the shift that is refused.
    EXPECT_THROW(dbw::RoundWeightSet({1, 1, 1, 1}, 9), std::invalid_argument);
}

TEST(CoefficientWeights, PublishedRowsSendRightBelowAndBelowLeft) {
    std::vector<std::array<int32_t, 4>> rows(256, {13, 0, 5, 18});
    // The fourth number is the sum of the first three.
    rows[128] = {3, 2, 1, 6};
    dbw::CoefficientTable table;
    dbw::SetWeightsPerLevel(dbw::WeightsFromPublishedRows(rows), 4, &table);
    ASSERT_EQ(table.weightSets.size(), 2u);  // equal sets stored once
    const dbw::WeightSet &mid = table.weightSets[table.levelToSet[128]];
    // Scaled from sixths, 3, 2, 1 become 8, 5.33, 2.67; the second entry is below-left, so 5 moves
    // to the third place.
    EXPECT_EQ(mid, (dbw::WeightSet{8, 3, 5, 0}));  // right 8/16, below 3/16, below-left 5/16
    // Sharing also holds across the differing level 128.
    EXPECT_EQ(table.levelToSet[0], table.levelToSet[255]);
}

TEST(CoefficientWeights, InterpolatesBetweenPoints) {
    const std::vector<dbw::RealWeights> perLevel =
        dbw::InterpolateWeights({{0, {8, 8, 0, 0}}, {128, {16, 0, 0, 0}}, {255, {16, 0, 0, 0}}});
    // Level 64 is halfway from 0 to 128: (8 + 16) / 2.
    EXPECT_DOUBLE_EQ(perLevel[64][0], 12.0);
    EXPECT_DOUBLE_EQ(perLevel[64][1], 4.0);
    EXPECT_DOUBLE_EQ(perLevel[200][0], 16.0);
    // Level 0 would have no point to start from.
    EXPECT_THROW(dbw::InterpolateWeights({{1, {1, 0, 0, 0}}, {255, {1, 0, 0, 0}}}),
                 std::invalid_argument);
    // Two points may not share a level.
    EXPECT_THROW(
        dbw::InterpolateWeights({{0, {1, 0, 0, 0}}, {0, {1, 0, 0, 0}}, {255, {1, 0, 0, 0}}}),
        std::invalid_argument);
}

}  // namespace
