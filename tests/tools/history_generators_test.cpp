// The database tool's dot-history generators: the blue-noise tile, the
// thresholds and the noise gates by dot history.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "array_generator.h"
#include "section.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Both low and high belong to the range: the first test expects the smallest cell to equal low and
// the largest to equal high.
json Tile(int width, int height, int low, int high, int seed) {
    return {{"generator", "blueNoiseTile"},
            {"width", width},
            {"height", height},
            {"low", low},
            {"high", high},
            {"seed", seed}};
}

// A refused recipe leaves this call as inkdb::DescriptionError, which the refusal tests below wait
// for.
std::vector<int64_t> Values(const json &recipe) { return inkdb::ArrayValues(recipe, "test"); }

// Cell values follow from rank alone: rank 0 gives low, the last rank gives high, and the rest lie
// on a straight line between them, rounded to the nearest integer.
TEST(BlueNoiseTile, SpreadsEveryRankEvenlyOverTheRange) {
    const std::vector<int64_t> values = Values(Tile(64, 32, -20, 20, 5));
    ASSERT_EQ(values.size(), 64u * 32u);
    // Sorting a copy drops the positions, so this test fixes how often each value occurs and says
    // nothing about where the cells lie.
    std::vector<int64_t> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const int64_t last = static_cast<int64_t>(sorted.size()) - 1;
    // Doubling numerator and divisor lets the added last act as one half, so the division rounds
    // to nearest. Here last is 2047: rank 25 gives (2000 + 2047) / 4094 = 0, so -20, and rank 26
    // gives 4127 / 4094 = 1, so -19.
    for (int64_t rank = 0; rank <= last; ++rank)
        ASSERT_EQ(sorted[static_cast<size_t>(rank)], -20 + (rank * 40 * 2 + last) / (2 * last));
}

TEST(BlueNoiseTile, IsTheSameForASeedAndDiffersBetweenSeeds) {
    EXPECT_EQ(Values(Tile(32, 32, -16, 16, 1)), Values(Tile(32, 32, -16, 16, 1)));
    EXPECT_NE(Values(Tile(32, 32, -16, 16, 1)), Values(Tile(32, 32, -16, 16, 2)));
}

// The lowest tenth of a blue-noise tile is a spread pattern: no two of its
// cells touch, across the tile's edges too, as a tile repeats.
TEST(BlueNoiseTile, LowestTenthHasNoTouchingCells) {
    // The range has as many values as the tile has cells, 0 to 16383, so each cell holds its own
    // rank and a value below 1638 means the lowest tenth.
    const int side = 128;
    const std::vector<int64_t> values = Values(Tile(side, side, 0, side * side - 1, 9));
    // Coordinates wrap, so x = 128 reads column 0 and the seams between repeated tiles are tested
    // like the inside.
    auto low = [&](int x, int y) {
        return values[static_cast<size_t>(((y + side) % side) * side + (x + side) % side)] <
               side * side / 10;
    };
    int touching = 0;
    // Looking right and down is enough, since the left and upper pairs are met from the other
    // cell. Cells that meet only at a corner are not counted.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (low(x, y) && (low(x + 1, y) || low(x, y + 1))) ++touching;
    EXPECT_EQ(touching, 0);
}

TEST(BlueNoiseTile, RefusesTilesBeyondItsSize) {
    try {
        Values(Tile(512, 16, -8, 8, 1));
        FAIL() << "a 512-wide tile was accepted";
    } catch (const inkdb::DescriptionError &e) {
        // The message has to name the field at fault, so a refusal for another reason does not
        // pass.
        EXPECT_THAT(e.what(), HasSubstr("width"));
    }
}

// Holds the fields both history generators share; each test adds the rest, base and weights for
// thresholds, span and the noise range for gates.
json History(const char *kind, const char *direction, int bits, int levels) {
    return {
        {"generator", kind}, {"direction", direction}, {"bitsPerDot", bits}, {"levels", levels}};
}

// The history byte as the method keeps it: the latest dot in the lowest
// field left to right, in the highest field right to left.
TEST(HistoryThresholds, RiseWithTheInkOfTheLatestDots) {
    struct Case {
        const char *direction;
        int bits, levels, history, expected;
    };
    // A dot adds its weight times (level / (levels - 1) - 1/2), so an empty dot takes half its
    // weight off and a full one adds half. With weights 20 and 10, history 0x01 left to right
    // gives 10 - 5. History 0x06 at 2 bits has levels 2 and 1: 3.33 - 1.67 rounds to 2, whereas
    // rounding each part first would give 1. With 3 levels, field value 3 counts as full.
    const Case cases[] = {
        {"leftToRight", 1, 2, 0x00, -8 - 15},     {"leftToRight", 1, 2, 0x01, -8 + 5},
        {"leftToRight", 1, 2, 0x03, -8 + 15},     {"leftToRight", 1, 2, 0xFC, -8 - 15},
        {"rightToLeft", 1, 2, 0x80, -8 + 5},      {"rightToLeft", 1, 2, 0x01, -8 - 15},
        {"leftToRight", 2, 4, 0x03, -8 + 10 - 5}, {"leftToRight", 2, 4, 0x06, -8 + 2},
        {"rightToLeft", 2, 4, 0xC0, -8 + 10 - 5}, {"leftToRight", 2, 3, 0x03, -8 + 10 - 5},
        {"leftToRight", 2, 3, 0x01, -8 + 0 - 5},
    };
    for (const Case &c : cases) {
        json recipe = History("historyThresholds", c.direction, c.bits, c.levels);
        recipe["base"] = -8;
        // The first weight belongs to the latest dot. Two weights mean older dots have no effect,
        // which is why 0xFC gives the same threshold as 0x00.
        recipe["weights"] = {20, 10};
        const std::vector<int64_t> thresholds = Values(recipe);
        ASSERT_EQ(thresholds.size(), 256u);
        EXPECT_EQ(thresholds[static_cast<size_t>(c.history)], c.expected)
            << c.direction << " " << c.bits << " bits, history " << c.history;
    }
}

TEST(HistoryGates, OpenTheNoiseWhereTheLatestDotsAddUpToTheRange) {
    struct Case {
        const char *direction;
        int history, gate;
    };
    // An entry of 0 marks a sum inside noiseFrom to noiseTo and 1 a sum outside it. Over a span of
    // two dots, 0x01 sums to 1 and gives 0, while 0x00 and 0x03 sum to 0 and 2 and give 1. In 0x04
    // the set dot is the third latest, so it is not counted.
    const Case cases[] = {
        {"leftToRight", 0x00, 1}, {"leftToRight", 0x01, 0}, {"leftToRight", 0x03, 1},
        {"leftToRight", 0x04, 1}, {"leftToRight", 0xFE, 0}, {"rightToLeft", 0x40, 0},
        {"rightToLeft", 0x01, 1},
    };
    for (const Case &c : cases) {
        json recipe = History("historyGates", c.direction, 1, 2);
        recipe["span"] = 2;
        recipe["noiseFrom"] = 1;
        recipe["noiseTo"] = 1;
        EXPECT_EQ(Values(recipe)[static_cast<size_t>(c.history)], c.gate)
            << c.direction << " history " << c.history;
    }
}

TEST(HistoryGenerators, RefuseWhatTheHistoryByteCannotHold) {
    json unknownDirection = History("historyThresholds", "upwards", 1, 2);
    unknownDirection["base"] = 0;
    unknownDirection["weights"] = json::array();
    // Two bits per dot leave room for four dots in the byte, so a fifth weight has no dot to apply
    // to.
    json tooManyWeights = History("historyThresholds", "leftToRight", 2, 4);
    tooManyWeights["base"] = 0;
    tooManyWeights["weights"] = {1, 2, 3, 4, 5};
    // Four bits per dot leave room for two dots, one fewer than the span asks for.
    json longSpan = History("historyGates", "leftToRight", 4, 16);
    longSpan["span"] = 3;
    longSpan["noiseFrom"] = 0;
    longSpan["noiseTo"] = 1;
    for (const json &recipe : {unknownDirection, tooManyWeights, longSpan})
        EXPECT_THROW(Values(recipe), inkdb::DescriptionError) << recipe.dump();
}

}  // namespace
