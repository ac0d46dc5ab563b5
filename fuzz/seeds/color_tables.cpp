// Seeds for fuzz_color_tables: valid correction and ink tables of each form,
// an extended record, and the eight option bytes that frame them.
#include <cstdio>
#include <vector>

#include "color_table_writer.h"
#include "container_writer.h"
#include "seed_output.h"

namespace {

// Samples a named formula on a grid and serialises the result as a colour table. The name must be
// one FindFormula knows, because f is used directly. All position lists go into the recipe, but
// the nodes are computed from the first list alone, so further lists should match it, as the
// format2 seed's five copies do.
dbw::Bytes Formula(const char *name, dbw::ColorTableForm form,
                   std::vector<std::vector<uint8_t>> positions) {
    const dbw::NamedFormula *f = dbw::FindFormula(name);
    dbw::ColorTableRecipe recipe;
    recipe.form = form;
    recipe.positions = positions;
    // With no lists given, the nodes use the default positions while recipe.positions itself stays
    // empty.
    const std::vector<uint8_t> grid =
        positions.empty() ? dbw::DefaultColorPositions() : positions[0];
    recipe.nodes = dbw::FormulaNodes(f->channels, grid, f->formula);
    return dbw::WriteColorTable(recipe);
}

// option bytes: ink set, flags, gamma, choice and adjust, two lengths.
dbw::Bytes Seed(const dbw::Bytes &correction, const dbw::Bytes &ink, const dbw::Bytes &extended,
                uint8_t inkSet, uint8_t flags, uint8_t gamma, uint8_t choice, bool noCorrection) {
    dbw::Bytes seed = correction;
    seed.insert(seed.end(), ink.begin(), ink.end());
    seed.insert(seed.end(), extended.begin(), extended.end());
    // An absent correction is written as length 0xFFFF instead of 0, which keeps it distinct from
    // a table that is merely empty.
    const size_t correctionBytes = noCorrection ? 0xFFFF : correction.size();
    // Lengths go low byte first, so 300 (0x012C) becomes 2C 01. They hold 16 bits, so a table must
    // stay below 65535 bytes. The extended record has no length here; its size is what remains
    // between the ink table and these eight bytes.
    seed.insert(seed.end(),
                {inkSet, flags, gamma, choice, uint8_t(correctionBytes),
                 uint8_t(correctionBytes >> 8), uint8_t(ink.size()), uint8_t(ink.size() >> 8)});
    return seed;
}

}  // namespace

int main(int argc, char **argv) {
    SeedOutput out(argc, argv);
    if (!out.Usable()) {
        std::fprintf(stderr, "usage: seed_color_tables DIRECTORY\n");
        return 2;
    }
    using dbw::ColorTableForm;
    const std::vector<uint8_t> five = {0, 60, 128, 200, 255};
    const dbw::Bytes identity5 = Formula("identity", ColorTableForm::kFormat1, {five});
    const dbw::Bytes cmyk5 = Formula("cmyk", ColorTableForm::kFormat1, {five});
    dbw::ExtendedRecordRecipe record;
    record.searchKey = 0x12345678;
    const dbw::Bytes extended = dbw::WriteExtendedRecord(record);

    out.Add("format1-four-inks", Seed(identity5, cmyk5, {}, 1, 0, 1, 0, false));
    out.Add("format2-variants",
            Seed(Formula("identity", ColorTableForm::kFormat2, {five, five, five, five, five}),
                 cmyk5, {}, 1, 0, 3, 4, false));
    // The choice byte is 3 | 4 = 7, two values packed together.
    out.Add("extended-record-choice3", Seed(identity5, cmyk5, extended, 1, 2, 3, 3 | 4, false));
    out.Add(
        "six-inks-kind1-curve",
        Seed(identity5, Formula("cmyk6", ColorTableForm::kFormat1, {five}), {}, 2, 4, 0, 0, false));
    out.Add("seven-inks-no-correction",
            Seed({}, Formula("cmyk7", ColorTableForm::kFormat1, {{0, 128, 255}}), {}, 3, 1, 0, 0,
                 true));
    out.Add("rgb-output", Seed(identity5, cmyk5, {}, 4, 0, 2, 1, false));
    return out.Status();
}
