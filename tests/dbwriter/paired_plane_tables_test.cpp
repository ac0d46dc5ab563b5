// The paired-plane table builders: code values of evenly spaced levels and
// the generated joint grid of a dark and a light ink.
#include "paired_plane_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(PairedPlaneTables, EvenCodeValuesInterleaveNominalsAndHalfWayPoints) {
    EXPECT_EQ(dbw::EvenCodeValues(2), (std::vector<int16_t>{-128, 0, 128, 255, 383}));
    EXPECT_EQ(dbw::EvenCodeValues(3), (std::vector<int16_t>{-128, 0, 64, 128, 192, 255, 383}));
    const std::vector<int16_t> sixteen = dbw::EvenCodeValues(16);
    ASSERT_EQ(sixteen.size(), 33u);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(sixteen[2 * c + 1], 17 * c);
    EXPECT_THROW(dbw::EvenCodeValues(1), std::invalid_argument);
}

// Codes of the cell whose levels are nearest to the targets (dark, light).
std::pair<int, int> CellAt(const dbw::PairGrid &grid, bool darkFirst, int dark, int light) {
    auto nearest = [](const std::vector<int16_t> &levels, int v) {
        return static_cast<size_t>(
            std::min_element(levels.begin(), levels.end(),
                             [v](int a, int b) { return std::abs(a - v) < std::abs(b - v); }) -
            levels.begin());
    };
    const int first = darkFirst ? dark : light, second = darkFirst ? light : dark;
    const size_t cell = 2 * (nearest(grid.secondLevels, second) * grid.firstLevels.size() +
                             nearest(grid.firstLevels, first));
    const int a = grid.cells[cell], b = grid.cells[cell + 1];
    return darkFirst ? std::make_pair(a, b) : std::make_pair(b, a);
}

TEST(PairedPlaneTables, DarkLightGridLetsTheLightInkPrintFirstAndTheDarkTakeOver) {
    for (bool darkFirst : {true, false}) {
        SCOPED_TRACE(darkFirst);
        dbw::DarkLightGridRecipe recipe;
        recipe.darkFirst = darkFirst;
        recipe.takeover = 160;
        const dbw::PairGrid grid = dbw::DarkLightGrid(recipe);
        ASSERT_EQ(grid.firstLevels, grid.secondLevels);
        EXPECT_EQ(grid.firstLevels.front(), 0);
        EXPECT_LE(grid.firstLevels.back(), 383);
        EXPECT_EQ(CellAt(grid, darkFirst, 0, 0), std::make_pair(0, 0));
        EXPECT_EQ(CellAt(grid, darkFirst, 200, 40), std::make_pair(1, 0));
        EXPECT_EQ(CellAt(grid, darkFirst, 40, 200), std::make_pair(0, 1));
        // Both want a dot: below the takeover tone the dark dot waits,
        // from it on the light dot does.
        EXPECT_EQ(CellAt(grid, darkFirst, 144, 200), std::make_pair(0, 1));
        EXPECT_EQ(CellAt(grid, darkFirst, 176, 200), std::make_pair(1, 0));
        // Stacked only when the joint target asks for both full dots.
        EXPECT_EQ(CellAt(grid, darkFirst, 255, 255), std::make_pair(1, 1));
        EXPECT_EQ(CellAt(grid, darkFirst, 240, 240), std::make_pair(1, 0));
    }
}

TEST(PairedPlaneTables, StackLimitAdmitsSmallDotsTogether) {
    dbw::DarkLightGridRecipe recipe;
    recipe.darkCodes = recipe.lightCodes = dbw::EvenCodeValues(4);  // 0, 85, 170, 255
    recipe.stackLimit = 170;
    const dbw::PairGrid grid = dbw::DarkLightGrid(recipe);
    EXPECT_EQ(CellAt(grid, true, 85, 85), std::make_pair(1, 1));
    EXPECT_EQ(CellAt(grid, true, 64, 143), std::make_pair(0, 2));  // 85 + 170 is too much
}

}  // namespace
