// The paired-plane generators of the database tool: parameters reach the
// table builders, faulty parameters are description errors that name the
// place, and a description of both plane-table forms sets up a six-ink
// print mode with two pairs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "array_generator.h"
#include "commands.h"
#include "inkscreen.h"
#include "paired_plane_tables.h"
#include "section.h"
#include "temp_database.h"

namespace {

using nlohmann::json;

// ArrayValues gives 64-bit integers and the table builders 16-bit ones; widening lets whole
// vectors be compared with EXPECT_EQ.
std::vector<int64_t> Widened(const std::vector<int16_t> &v) { return {v.begin(), v.end()}; }

// A pair grid is stored as three arrays, each made by a generator of its own from the same
// parameters. The test builds the grid once directly and checks that each generator gives its part
// of that one grid, so that a description repeating the parameters three times gets arrays that
// fit together.
TEST(InkdbPairedPlane, GridGeneratorsDescribeOneGrid) {
    const json recipe = {{"levelsPerTone", 9}, {"darkLevels", 4},   {"lightLevels", 2},
                         {"takeover", 100},    {"stackLimit", 300}, {"darkFirst", false}};
    // The same values as in the JSON recipe, set by hand. darkLevels and lightLevels are counts
    // there, and become evenly spaced code values here.
    dbw::DarkLightGridRecipe grid;
    grid.levelsPerTone = 9;
    grid.darkCodes = dbw::EvenCodeValues(4);
    grid.lightCodes = dbw::EvenCodeValues(2);
    grid.takeover = 100;
    grid.stackLimit = 300;
    grid.darkFirst = false;
    const dbw::PairGrid expected = dbw::DarkLightGrid(grid);

    // Works on a copy, so the generator name set for one call does not stay in the shared recipe.
    auto generate = [&](const char *name) {
        json s = recipe;
        s["generator"] = name;
        return inkdb::ArrayValues(s, "grid");
    };
    EXPECT_EQ(generate("darkLightCells"),
              std::vector<int64_t>(expected.cells.begin(), expected.cells.end()));
    // The level array holds the first ink's levels and then the second's with no mark between
    // them; the two counts compared next are what tells a reader where to split it.
    std::vector<int16_t> levels = expected.firstLevels;
    levels.insert(levels.end(), expected.secondLevels.begin(), expected.secondLevels.end());
    EXPECT_EQ(generate("darkLightLevels"), Widened(levels));
    EXPECT_EQ(generate("darkLightLevelCounts"),
              (std::vector<int64_t>{static_cast<int64_t>(expected.firstLevels.size()),
                                    static_cast<int64_t>(expected.secondLevels.size())}));
    EXPECT_EQ(inkdb::ArrayValues({{"generator", "evenCodeValues"}, {"levels", 3}}, "codes"),
              Widened(dbw::EvenCodeValues(3)));
}

// Each step between dot levels takes the weights of the one-bit ramp, the
// upper half of a step those mirrored from the lower half.
TEST(InkdbPairedPlane, FoldedWeightsRepeatTheOneBitRampInEveryStep) {
    // Each point is a tone and four weights as fractions of one. With a shift of 4 they are scaled
    // to sixteenths, so 0.75 and 0.25 become 12 and 4. The points stop at 127 because the tones
    // from 128 up are mirrored.
    const json points = {
        {0, {0.75, 0.25, 0, 0}}, {64, {0.5, 0, 0.5, 0}}, {127, {0.25, 0.25, 0.5, 0}}};
    auto generate = [&](const char *name, int dotLevels) {
        return inkdb::ArrayValues(
            {{"generator", name}, {"shift", 4}, {"dotLevels", dotLevels}, {"points", points}}, "w");
    };
    // The level sets map each tone to the number of a weight set, and foldedWeights holds the sets
    // themselves, four values each. Comparing set numbers is enough to show that two tones share
    // their weights.
    const std::vector<int64_t> oneBit = generate("foldedLevelSets", 2);
    const std::vector<int64_t> fourLevels = generate("foldedLevelSets", 4);
    const std::vector<int64_t> weights = generate("foldedWeights", 4);
    // The loop below indexes all 256 tones, so a wrong size has to stop the test here.
    ASSERT_EQ(fourLevels.size(), 256u);
    for (int t = 0; t < 255; ++t) {
        // Four dot levels make three steps, so a tone moves through the one-bit ramp three times
        // as fast and starts again at each step. Tone 85 gives 255 % 255 = 0, the start of the
        // second step.
        EXPECT_EQ(fourLevels[t], oneBit[(3 * t) % 255]) << t;
        // The mirror rule: tone 0 shares its set with 255, and 127 with 128.
        EXPECT_EQ(oneBit[t], oneBit[255 - t]) << t;
    }
    // Left out of the loop because the remainder would be 0 there; the last tone ends the third
    // step and does not begin a fourth.
    EXPECT_EQ(fourLevels[255], oneBit[255]);
    const auto weightsOf = [&](int t) {
        return std::vector<int64_t>(weights.begin() + 4 * fourLevels[t],
                                    weights.begin() + 4 * fourLevels[t] + 4);
    };
    EXPECT_EQ(weightsOf(0), (std::vector<int64_t>{12, 4, 0, 0}));
    // 3 × 85 = 255 is a step boundary, so the weights are those of tone 0 again.
    EXPECT_EQ(weightsOf(85), weightsOf(0));
    EXPECT_EQ(weightsOf(107), (std::vector<int64_t>{8, 0, 8, 0}));  // 3 × 107 − 255 = 66 ≈ 64
}

// The place passed to ArrayValues must stand at the front of the message, so that a user finds the
// faulty array in a long description. The cases cover values out of range, a missing parameter and
// one that the generator does not know.
TEST(InkdbPairedPlane, FaultyParametersNameThePlace) {
    const json cases[] = {
        {{"generator", "evenCodeValues"}, {"levels", 17}},
        {{"generator", "evenCodeValues"}},
        {{"generator", "darkLightCells"}, {"darkLevels", 1}},
        {{"generator", "darkLightCells"}, {"levelsPerTone", 200}},  // more than 255 levels
        {{"generator", "darkLightLevels"}, {"spacing", 3}},
        {{"generator", "foldedLevelSets"}, {"shift", 4}, {"points", {{0, {1, 0, 0, 0}}}}},
    };
    for (const json &c : cases) {
        // Prints the parameters with any failure in this pass, as the cases have no names of their
        // own.
        SCOPED_TRACE(c.dump());
        try {
            inkdb::ArrayValues(c, "planes[4].grid");
            ADD_FAILURE() << "accepted";
        } catch (const inkdb::DescriptionError &e) {
            // rfind with position 0 looks only at the start of the string, so this asks whether
            // the message begins with the place.
            EXPECT_EQ(std::string(e.what()).rfind("planes[4].grid", 0), 0u) << e.what();
        }
    }
}

// Plane tables of both forms, as nodes of items, with the grid generated for
// a dark ink (planes 0, 1) and its light ink (planes 4, 5); planes 2 and 3
// get their tables in the test.
const char *const kSixInkDescription = R"({
  "printModes": [{"model": 0, "version": 1, "records": [{"commonTableId": 1, "planes": [
    {"levels": 2, "bitsPerDot": 1, "tableId": 40, "halftoneType": 306},
    {"levels": 2, "bitsPerDot": 1, "tableId": 50, "halftoneType": 306},
    {"levels": 2, "bitsPerDot": 1, "tableId": 0, "halftoneType": 306},
    {"levels": 2, "bitsPerDot": 1, "tableId": 0, "halftoneType": 306},
    {"levels": 2, "bitsPerDot": 1, "tableId": 41, "halftoneType": 306},
    {"levels": 2, "bitsPerDot": 1, "tableId": 50, "halftoneType": 306}]}]}],
  "halftoneTables": [
    {"id": 1, "curves": [{"generator": "linearCurve"}, {"generator": "gammaCurve", "gamma": 1.2},
                         {"generator": "linearCurve"}, {"generator": "linearCurve"},
                         {"generator": "linearCurve"}, {"generator": "gammaCurve", "gamma": 0.8}]},
    {"id": 40, "node": {"name": "HTEDSEPTBL001", "items": [
      {"u8": [0, 4]}, {"int": 0},
      {"child": {"name": "HTNOISE000", "items": [{"int": 8}, {"int": 8}, {"int": 0},
        {"i8": {"generator": "blueNoise", "width": 8, "height": 8, "low": -20, "high": 20, "seed": 3}}]}},
      {"child": {"name": "HTEDCOF000", "items": [{"int": 4}, {"int": 0},
        {"i8": [1, 0, 0, 1, -1, 1, -2, 1]}, {"u8": [7, 5, 3, 1]},
        {"u8": {"generator": "constant", "count": 256, "value": 0}}]}},
      {"child": {"name": "HTTHANDE0000", "items": [{"int": 2}, {"int": 0},
        {"i16": {"generator": "evenCodeValues", "levels": 2}}]}},
      {"child": {"name": "HTTHRESHOLD002", "items": [{"int": 2}, {"int": 0},
        {"i8": {"generator": "constant", "count": 512, "value": 0}}]}},
      {"child": {"name": "HTBINGRIDDUM000", "items": []}}]}},
    {"id": 41, "scrambled": true, "node": {"name": "HTEDSEPTBL001", "items": [
      {"u8": [0, 4]}, {"int": 0},
      {"child": {"name": "HTNOISE000", "items": [{"int": 8}, {"int": 8}, {"int": 0},
        {"i8": {"generator": "blueNoise", "width": 8, "height": 8, "low": -20, "high": 20, "seed": 4}}]}},
      {"child": {"name": "HTEDCOF000", "items": [{"int": 4}, {"int": 0},
        {"i8": [1, 0, 0, 1, -1, 1, -2, 1]}, {"u8": [7, 5, 3, 1]},
        {"u8": {"generator": "constant", "count": 256, "value": 0}}]}},
      {"child": {"name": "HTTHANDE0000", "items": [{"int": 2}, {"int": 0},
        {"i16": {"generator": "evenCodeValues", "levels": 2}}]}},
      {"child": {"name": "HTTHRESHOLD002", "items": [{"int": 2}, {"int": 0},
        {"i8": {"generator": "ramp", "count": 512, "start": -64, "step": 0}}]}},
      {"child": {"name": "HTBINGRID000", "items": [{"int": 2}, {"int": 0},
        {"u8": {"generator": "darkLightLevelCounts", "takeover": 160}},
        {"i16": {"generator": "darkLightLevels", "takeover": 160}},
        {"u8": {"generator": "darkLightCells", "takeover": 160}}]}}]}},
    {"id": 50, "node": {"name": "HTEDSEPTBL000", "items": [
      {"u8": [1, 5]},
      {"child": {"name": "HTNOISE000", "items": [{"int": 1}, {"int": 1}, {"int": 0}, {"i8": [0]}]}},
      {"child": {"name": "HTEDCOF000", "items": [{"int": 4}, {"int": 0},
        {"i8": [1, 0, 0, 1, -1, 1, -2, 1]}, {"u8": [8, 4, 2, 2]},
        {"u8": {"generator": "constant", "count": 256, "value": 0}}]}},
      {"child": {"name": "HTTHRESHOLD001", "items": [{"int": 0},
        {"i8": {"generator": "constant", "count": 256, "value": 0}}]}},
      {"child": {"name": "HTTHANDE0000", "items": [{"int": 2}, {"int": 0},
        {"i16": {"generator": "evenCodeValues", "levels": 2}}]}},
      {"child": {"name": "HTBINGRID000", "items": [{"int": 2}, {"int": 0},
        {"u8": {"generator": "darkLightLevelCounts", "levelsPerTone": 5}},
        {"i16": {"generator": "darkLightLevels", "levelsPerTone": 5}},
        {"u8": {"generator": "darkLightCells", "levelsPerTone": 5}}]}}]}}]
})";

// Planes 0 and 4 pair through tables 40 and 41, where each plane has a table of its own, and
// planes 1 and 5 share table 50. The test adds a third pair in the shared form, then sets up the
// mode and halftones one row.
TEST(InkdbPairedPlane, TablesOfBothFormsFromADescriptionSetUpThreePairs) {
    json description = json::parse(kSixInkDescription);
    // Planes 2 and 3 pair up with a copy of the form-0 table.
    json third = description["halftoneTables"][3];
    third["id"] = 60;
    // The first item names the two planes that the table pairs. It has to agree with the planes
    // that refer to table 60 below.
    third["node"]["items"][0] = {{"u8", {2, 3}}};
    description["halftoneTables"].push_back(third);
    description["printModes"][0]["records"][0]["planes"][2]["tableId"] = 60;
    description["printModes"][0]["records"][0]["planes"][3]["tableId"] = 60;
    const testdb::TempDatabase db(inkdb::BuildDatabase(description));
    DriverParams params = db.Params();
    // Input and output resolutions are equal, so each pixel gives one dot per plane, and the row
    // of 64 pixels matches maxWidth.
    params.inputResolutionX = params.inputResolutionY = 600;
    params.outputResolutionX = params.outputResolutionY = 600;
    params.maxWidth = 64;
    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    // Success is not 0 here: the expected value is 262, for a mode of six planes.
    ASSERT_EQ(HT2InitComponent(&params, handle), 1 * 256 + 6);

    std::vector<uint8_t> pixels(64 * 6);
    // The cast wraps at 256, so the values run 0, 7, 14 up to 252 and go on with 3, which gives
    // the planes many different tones.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    // The arrays have eight places, but only six planes are used; the pointers of places 6 and 7
    // stay null and their ranges empty.
    std::vector<uint8_t> dots[8];
    const uint8_t *sources[8] = {};
    uint8_t *destinations[8] = {};
    int32_t starts[8] = {}, ends[8] = {};
    for (int p = 0; p < 6; ++p) {
        // 64 dots of 1 bit fill exactly 8 bytes.
        dots[p].assign(8, 0);
        sources[p] = pixels.data();
        destinations[p] = dots[p].data();
        ends[p] = 64;
    }
    // Only the return value is checked, so this shows that the tables can be run, not which dots
    // they give.
    EXPECT_EQ(HT2BinaryComponent(sources, destinations, 16, ends, starts, 0, handle), 0);
    HT2Close(handle);
}

}  // namespace
