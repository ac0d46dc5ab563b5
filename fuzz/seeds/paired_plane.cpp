// Seeds for fuzz_paired_plane: plane tables of both forms for each dot width
// and the doubled-width forms, and a curve set of general curves, each
// followed by the four option bytes.
#include <cstdio>

#include "paired_plane_tables.h"
#include "seed_output.h"

namespace {

// The target takes the dot width as 1 << (bits & 3), so bits 2 means four bits per dot, and it
// reduces firstX modulo its line width of 70.
dbw::Bytes WithOptions(dbw::Bytes table, uint8_t bits, uint8_t levels, uint8_t mode,
                       uint8_t firstX) {
    table.insert(table.end(), {bits, levels, mode, firstX});
    return table;
}

// Builds tables for the pair of planes 2 and 5 and keeps the second one. Dark and light share the
// same code values, spread evenly over dotLevels.
dbw::PairedPlaneTable SeedTable(int32_t form, int32_t dotLevels) {
    dbw::DarkLightPairRecipe recipe;
    recipe.form = form;
    recipe.pair = {2, 5};
    recipe.noiseSide = 4;
    recipe.grid.darkCodes = recipe.grid.lightCodes = dbw::EvenCodeValues(dotLevels);
    recipe.grid.levelsPerTone = 5;
    return dbw::DarkLightPairTables(recipe)[1];
}

}  // namespace

int main(int argc, char **argv) {
    SeedOutput out(argc, argv);
    if (!out.Usable()) {
        std::fprintf(stderr, "usage: seed_paired_plane DIRECTORY\n");
        return 2;
    }
    auto node = [](int32_t form, int32_t levels) {
        return dbw::PairedPlaneTableNode(SeedTable(form, levels)).Serialize();
    };
    out.Add("form0-one-bit", WithOptions(node(0, 2), 0, 2, 0, 0));
    out.Add("form1-two-bit", WithOptions(node(1, 4), 1, 4, 0, 3));
    out.Add("form1-four-bit", WithOptions(node(1, 16), 2, 16, 0, 11));
    out.Add("doubled", WithOptions(node(0, 2), 1, 3, 1, 5));
    // Mode 3 sets bits 0 and 1 together: doubled width and one sub-dot.
    out.Add("single-sub-dot", WithOptions(node(1, 2), 1, 2, 3, 1));
    out.Add("scrambled",
            WithOptions(dbw::PairedPlaneTableNode(SeedTable(1, 2)).Serialize(true), 0, 2, 0, 7));
    std::vector<dbw::HtNode> curves;
    // One curve per plane for all eight planes the target sets up. The samples rise to 510, the
    // same value as the curve's stated maximum.
    for (int32_t p = 0; p < 8; ++p) {
        curves.push_back(dbw::ScaledToneCurveNode(p, 510, {0, 100, 300, 510}));
    }
    // Mode 4 makes the target read this blob as the common table and use its own default plane
    // table.
    out.Add("curves", WithOptions(dbw::ScaledCurveSetNode(curves).Serialize(), 0, 2, 4, 2));
    return out.Status();
}
