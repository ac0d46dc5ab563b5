// The coefficient-table search's ends: the description it reads the tables
// from, the lines it writes back, and a level's search.
#include "coefficient_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>

#include "array_generator.h"
#include "coefficient_description.h"

namespace quality {
namespace {

using nlohmann::json;

// A one-bit table laid out one list a line, as the default description
// keeps it.
std::string TableText(int id, const std::string &noise) {
    // The noise list is pasted in as raw JSON. The text ends in a comma, so another table has to
    // follow it in the array. BuiltEntries finds the lists by their position here, so reordering
    // the items breaks it.
    return R"(
    {
      "id": )" +
           std::to_string(id) + R"(,
      "node": {
        "name": "HTEDCOFTBL000",
        "items": [
          {"child": {"name": "HTNOISE000", "items": )" +
           noise + R"(}},
          {
            "child": {
              "name": "HTEDCOF000",
              "items": [
                {"int": 4},
                {"int": 0},
                {"i8": [1, 0, 0, 1, -1, 1, -2, 1]},
                {
                  "u8": {
                    "generator": "coefficientWeights",
                    "shift": 7,
                    "points": [[0, [7, 5, 3, 1]], [255, [7, 5, 3, 1]]]
                  }
                },
                {
                  "u8": {
                    "generator": "coefficientLevelSets",
                    "shift": 7,
                    "points": [[0, [7, 5, 3, 1]], [255, [7, 5, 3, 1]]]
                  }
                }
              ]
            }
          },
          {
            "child": {
              "name": "HTTHRESHOLD001",
              "items": [{"int": 0}, {"i8": {"generator": "constant", "count": 256, "value": 0}}]
            }
          }
        ]
      }
    },)";
}

// Tables 40 and 401 (an id that 40 is a prefix of) and a curve set.
const std::string &TwoTables() {
    // The curve set comes last because it has no trailing comma to break the JSON. The tiles
    // differ in shape as well as values (2, 1 against 1, 2), so a mix-up between the tables shows.
    static const std::string text =
        R"({"halftoneTables": [)" +
        TableText(40, R"([{"int": 2}, {"int": 1}, {"int": 0}, {"i8": [3, -3]}])") +
        TableText(401, R"([{"int": 1}, {"int": 2}, {"int": 0}, {"i8": [5, -5]}])") + R"(
    {"id": 1, "curves": [{"generator": "linearCurve"}, {"generator": "gammaCurve", "gamma": 2}]}
  ]})";
    return text;
}

// Each weight set sums to 128, the 1 << 7 of the tables' shift, and no weight goes negative: level
// 199 gives 99, 10, 19, 0 and threshold 18. Weights repeat after 100 levels and thresholds after
// 121, so no two levels agree in both: levels 0 and 100 share 0, 128, 0, 0 but have thresholds -60
// and 40.
std::array<LevelEntry, 256> DistinctEntries() {
    std::array<LevelEntry, 256> entries{};
    for (int level = 0; level < 256; ++level) {
        const int a = level % 100;
        entries[size_t(level)] = {
            {uint8_t(a), uint8_t(128 - a - level % 20), uint8_t(level % 20), 0}, level % 121 - 60};
    }
    return entries;
}

json TableOf(const json &description, int id) {
    for (const json &table : description.at("halftoneTables"))
        if (table.at("id") == id) return table;
    // An unknown id gives a null value, so a table lost in rewriting compares unequal to the one
    // before, and BuiltEntries throws on it.
    return {};
}

// What the description's generators build from a table's lines, level by level.
std::array<LevelEntry, 256> BuiltEntries(const json &table) {
    // Item 1 holds the weights and item 2 the thresholds; item 0, the noise, plays no part in an
    // entry.
    const json &items = table.at("node").at("items");
    const json &weights = items.at(1).at("child").at("items");
    // Sets lie end to end, four weights each, and the next list names each level's set, so levels
    // can share one.
    const std::vector<int64_t> sets = inkdb::ArrayValues(weights.at(3).at("u8"), "sets");
    const std::vector<int64_t> setOf = inkdb::ArrayValues(weights.at(4).at("u8"), "levels");
    const std::vector<int64_t> thresholds =
        inkdb::ArrayValues(items.at(2).at("child").at("items").at(1).at("i8"), "thresholds");
    std::array<LevelEntry, 256> entries{};
    for (size_t level = 0; level < 256; ++level) {
        // Set 3, for example, starts at weight 12. The checked access throws if a level names a
        // set beyond the list.
        for (size_t k = 0; k < 4; ++k)
            entries[level].weights[k] = uint8_t(sets.at(size_t(setOf.at(level)) * 4 + k));
        entries[level].threshold = int(thresholds.at(level));
    }
    return entries;
}

void ExpectSameEntries(const std::array<LevelEntry, 256> &a, const std::array<LevelEntry, 256> &b) {
    // These checks don't stop at the first mismatch, so a failure lists every differing level.
    for (size_t level = 0; level < 256; ++level) {
        EXPECT_EQ(a[level].weights, b[level].weights) << level;
        EXPECT_EQ(a[level].threshold, b[level].threshold) << level;
    }
}

TEST(CoefficientDescription, WrittenEntriesBuildBackExactlyAndTouchNoOtherTable) {
    const std::array<LevelEntry, 256> entries = DistinctEntries();
    const std::string text = ReplaceEntries(TwoTables(), 40, entries);
    const json before = json::parse(TwoTables()), after = json::parse(text);
    ExpectSameEntries(BuiltEntries(TableOf(after, 40)), entries);
    // Parsed values are compared, so spacing doesn't count here; the newline count below covers
    // the layout.
    EXPECT_EQ(TableOf(after, 401), TableOf(before, 401));
    EXPECT_EQ(TableOf(after, 1), TableOf(before, 1));
    // Only the three lines change; the layout around them stays.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(TwoTables().begin(), TwoTables().end(), '\n'));
    // An id that no table has must be refused, not returned as unchanged text.
    EXPECT_THROW(ReplaceEntries(TwoTables(), 41, entries), std::runtime_error);
}

TEST(CoefficientDescription, FamiliesGatherEachPlanesTileAndCurve) {
    json description = json::parse(TwoTables());
    // Plane order is the reverse of table order, and the third plane has another halftone type and
    // a table the description lacks. It must be left out, not looked up.
    description["printModes"] = json::parse(R"([{"model": 1, "records": [{"modeSelect1": 6,
        "commonTableId": 1, "planes": [
          {"levels": 2, "bitsPerDot": 1, "tableId": 401, "halftoneType": 7},
          {"levels": 2, "bitsPerDot": 1, "tableId": 40, "halftoneType": 7},
          {"levels": 2, "bitsPerDot": 1, "tableId": 20, "halftoneType": 2}]}]}])");
    const std::vector<CoefficientFamily> families = ReadFamilies(description);
    ASSERT_EQ(families.size(), 1u);
    const CoefficientFamily &family = families[0];
    // The ids follow the planes, not the order of the tables in the description.
    EXPECT_EQ(family.tableIds, (std::vector<int>{401, 40}));
    ASSERT_EQ(family.planes.size(), 2u);
    // A plane holds an index into the family's tiles, so its noise is reached through that index.
    EXPECT_EQ(family.tiles[family.planes[0].tile].values, (std::vector<int8_t>{5, -5}));
    EXPECT_EQ(family.tiles[family.planes[1].tile].height, 1);
    // Curve values are in sixteenths of a level, so the linear curve takes 128 to 2048.
    EXPECT_EQ(family.planes[0].curve[128], 16 * 128);  // plane 0: the linear curve
    EXPECT_LT(family.planes[1].curve[128], 16 * 128);  // plane 1: gamma 2
    EXPECT_EQ(family.shift, 7);
    // The description's 7, 5, 3, 1 sum to 16 and are scaled by 8 to reach 128, the sum that shift
    // 7 asks for.
    EXPECT_EQ(family.entries[100].weights, (dbw::WeightSet{56, 40, 24, 8}));
}

TEST(CoefficientSearch, ALevelIsFoundAlikeEveryRunWithSetsOfTheTablesSum) {
    NoiseTile tile;
    tile.width = tile.height = 4;
    // Sixteen values, one for each cell of the 4 by 4 tile.
    tile.values = {3, -3, 1, -1, -2, 2, 0, 4, -4, 1, 3, -1, 2, -2, 0, 1};
    SearchSettings settings;
    settings.randomCandidates = 2;
    settings.climbSteps = 3;
    settings.finalists = 2;
    settings.searchTiles = 1;
    // Both calls get identical arguments, so random candidates must come out the same in each run
    // for the results to match.
    const LevelResult a = SearchLevel(40, {}, {tile}, settings);
    const LevelResult b = SearchLevel(40, {}, {tile}, settings);
    EXPECT_EQ(a.entry.weights, b.entry.weights);
    EXPECT_EQ(a.entry.threshold, b.entry.threshold);
    EXPECT_EQ(std::accumulate(a.entry.weights.begin(), a.entry.weights.end(), 0), 128);
    EXPECT_LT(a.figures.tone, 0.5);  // diffusion keeps the level's tone
}

}  // namespace
}  // namespace quality
