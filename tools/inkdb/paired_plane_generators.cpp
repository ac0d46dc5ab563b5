// Generators of paired-plane table values: the code values of evenly spaced
// dot levels ("HTTHANDE0000"), and the joint grid of a dark and a light ink
// of one colour ("HTBINGRID000": its level counts, its level lists and its
// cells). The three grid generators take the same parameters, so a
// description names them side by side:
//   {"generator": "darkLightCells", "levelsPerTone": 17, "darkLevels": 2,
//    "lightLevels": 2, "takeover": 128, "stackLimit": 255, "darkFirst": true}
//
// A plane table of the method is a node of items. Form 0:
//   {"name": "HTEDSEPTBL000", "items": [{"u8": [first, second]},
//     {"child": HTNOISE000}, {"child": HTEDCOF000}, {"child": HTTHRESHOLD001},
//     {"child": HTTHANDE0000}, {"child": HTBINGRID000}]}
// Form 1 (variant 0) adds a pair threshold table in place of HTTHRESHOLD001:
//   {"name": "HTEDSEPTBL001", "items": [{"u8": [first, second]}, {"int": 0},
//     {"child": HTNOISE000}, {"child": HTEDCOF000}, {"child": HTTHANDE0000},
//     {"child": HTTHRESHOLD002}, {"child": HTBINGRID000}]}
// with HTNOISE000 = [{"int": w}, {"int": h}, {"int": 0}, {"i8": w × h}],
// HTTHANDE0000 = [{"int": b}, {"int": 0}, {"i16": {"generator": "evenCodeValues", "levels": b}}],
// HTTHRESHOLD002 = [{"int": 2}, {"int": 0}, {"i8": 512 values}] and
// HTBINGRID000 = [{"int": 2}, {"int": 0}, {"u8": darkLightLevelCounts},
// {"i16": darkLightLevels}, {"u8": darkLightCells}]. The grid and the pair
// threshold table of the pair's second plane are the ones in use.
//
// The weights of HTEDCOF000 may come from weights given for the levels
// 0..127 of a one-bit plane, mirrored about the middle and folded onto the
// steps between dot levels, so each step is diffused like a one-bit ramp:
//   {"generator": "foldedWeights", "shift": 6, "dotLevels": 4,
//    "points": [[0, [0.72, 0.28, 0, 0]], ..., [127, [0.35, 0.29, 0.36, 0]]]}
// and "foldedLevelSets" with the same parameters gives the set of each level.
#include <stdexcept>

#include "array_generator.h"
#include "json_fields.h"
#include "paired_plane_tables.h"
#include "section.h"

namespace inkdb {

namespace {

dbw::DarkLightGridRecipe GridRecipeOf(const json &recipe, const std::string &where) {
    RequireObject(recipe, where,
                  {"generator", "levelsPerTone", "darkLevels", "lightLevels", "takeover",
                   "stackLimit", "darkFirst"});
    dbw::DarkLightGridRecipe grid;
    grid.levelsPerTone = static_cast<int32_t>(IntField(recipe, "levelsPerTone", 2, 256, 17, where));
    const auto darkLevels = static_cast<int32_t>(IntField(recipe, "darkLevels", 2, 16, 2, where));
    const auto lightLevels = static_cast<int32_t>(IntField(recipe, "lightLevels", 2, 16, 2, where));
    grid.darkCodes = dbw::EvenCodeValues(darkLevels);
    grid.lightCodes = dbw::EvenCodeValues(lightLevels);
    grid.takeover = static_cast<int32_t>(IntField(recipe, "takeover", -128, 384, 128, where));
    grid.stackLimit = static_cast<int32_t>(IntField(recipe, "stackLimit", 0, 766, 255, where));
    grid.darkFirst = BoolField(recipe, "darkFirst", true, where);
    return grid;
}

std::vector<int64_t> EvenCodeValues(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "levels"});
    const auto levels = static_cast<int32_t>(RequiredIntField(recipe, "levels", 2, 16, where));
    return Guarded(where, [&] { return dbw::EvenCodeValues(levels); });
}

std::vector<int64_t> DarkLightLevelCounts(const json &recipe, const std::string &where) {
    return Guarded(where, [&] {
        const dbw::PairGrid grid = dbw::DarkLightGrid(GridRecipeOf(recipe, where));
        return std::vector<int64_t>{static_cast<int64_t>(grid.firstLevels.size()),
                                    static_cast<int64_t>(grid.secondLevels.size())};
    });
}

// The first plane's levels, then the second's, as the grid node lists them.
std::vector<int64_t> DarkLightLevels(const json &recipe, const std::string &where) {
    return Guarded(where, [&] {
        const dbw::PairGrid grid = dbw::DarkLightGrid(GridRecipeOf(recipe, where));
        std::vector<int16_t> levels = grid.firstLevels;
        levels.insert(levels.end(), grid.secondLevels.begin(), grid.secondLevels.end());
        return levels;
    });
}

std::vector<int64_t> DarkLightCells(const json &recipe, const std::string &where) {
    return Guarded(where, [&] { return dbw::DarkLightGrid(GridRecipeOf(recipe, where)).cells; });
}

// The coefficient generator's recipe for a one-bit plane: the points of
// levels 0..127 and their mirror images about the middle.
json OneBitWeightsRecipe(const json &recipe, const char *generator, const std::string &where) {
    RequireObject(recipe, where, {"generator", "shift", "dotLevels", "points"});
    const json &points = ArrayField(recipe, "points", where);
    const auto levelOf = [](const json &p) {
        return p.is_array() && !p.empty() && p[0].is_number_integer() ? p[0].get<int64_t>() : -1;
    };
    if (points.empty() || levelOf(points.front()) != 0 || levelOf(points.back()) != 127) {
        throw DescriptionError(where + ": points run from level 0 to level 127");
    }
    json mirrored = points;
    for (size_t i = points.size(); i-- > 0;) {
        json p = points[i];
        p[0] = 255 - levelOf(points[i]);
        mirrored.push_back(p);
    }
    return {
        {"generator", generator}, {"shift", recipe.value("shift", json())}, {"points", mirrored}};
}

// The position of level t within its step between two dot levels, on the
// scale of a one-bit plane; full ink keeps the weights of full ink.
int64_t FoldedLevel(int64_t t, int64_t dotLevels) {
    return t == 255 ? 255 : (t * (dotLevels - 1)) % 255;
}

// The weight sets of the one-bit plane; folding only renumbers the levels.
std::vector<int64_t> FoldedWeights(const json &recipe, const std::string &where) {
    return ArrayValues(OneBitWeightsRecipe(recipe, "coefficientWeights", where), where);
}

std::vector<int64_t> FoldedLevelSets(const json &recipe, const std::string &where) {
    const std::vector<int64_t> oneBit =
        ArrayValues(OneBitWeightsRecipe(recipe, "coefficientLevelSets", where), where);
    const int64_t dotLevels = IntField(recipe, "dotLevels", 2, 16, 2, where);
    std::vector<int64_t> sets(256);
    for (int64_t t = 0; t < 256; ++t) sets[t] = oneBit[FoldedLevel(t, dotLevels)];
    return sets;
}

}  // namespace

ArrayGenerator FoldedWeightsGenerator() { return {"foldedWeights", FoldedWeights}; }
ArrayGenerator FoldedLevelSetsGenerator() { return {"foldedLevelSets", FoldedLevelSets}; }
ArrayGenerator EvenCodeValuesGenerator() { return {"evenCodeValues", EvenCodeValues}; }
ArrayGenerator DarkLightLevelCountsGenerator() {
    return {"darkLightLevelCounts", DarkLightLevelCounts};
}
ArrayGenerator DarkLightLevelsGenerator() { return {"darkLightLevels", DarkLightLevels}; }
ArrayGenerator DarkLightCellsGenerator() { return {"darkLightCells", DarkLightCells}; }

}  // namespace inkdb
