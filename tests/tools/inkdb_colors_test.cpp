// The database tool on colour tables: descriptions build the bytes the
// writer gives, dump back unchanged, and faulty tables are named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "color_table_writer.h"
#include "commands.h"
#include "container.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Makes count bytes of repeatable node data as two hex digits each, starting at start and rising
// by 7 modulo 256: Hex(3, 1) is 01080f. The digits are lower case because the dump is compared
// with this text exactly. Different starts keep the planes of one table apart, so swapped planes
// would show.
std::string Hex(int count, int start) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int b = (start + 7 * i) & 255;
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Every form, with the fields the dump writes.
json Description() {
    // Tables 23, 1601 and 99 are faulty on purpose: building and dumping must carry them through
    // unchanged, and only the check names them. Table 22 has three positions per axis, hence 27
    // bytes in each plane. The order of the tables matters as well, because the dump is compared
    // as an array and id 99 comes last in it.
    return json{
        {"colorTables",
         {{{"id", 10}, {"form", "plain"}, {"formula", "identity"}},
          {{"id", 20},
           {"form", "format1"},
           {"positions", {0, 64, 128, 192, 255}},
           {"formula", "cmyk"}},
          {{"id", 21}, {"form", "format0"}, {"formula", "cmyk6"}},
          {{"id", 22},
           {"form", "format2"},
           {"variants", {{0, 128, 255}, {0, 100, 255}}},
           {"unreadByte", 7},
           {"planes", {Hex(27, 1), Hex(27, 2), Hex(27, 3)}}},
          {{"id", 23}, {"form", "format1"}, {"positions", {0, 255}}, {"nodes", "0102030405"}},
          {{"id", 1600},
           {"extendedRecord",
            {{"profileName", "Glossy"},
             {"searchKey", 7},
             {"searchKey2", 4294967295u},
             {"searchResult", 305419896}}}},
          {{"id", 1601},
           {"extendedRecord",
            {{"profileName", "x"},
             {"searchKey", 0},
             {"searchKey2", 0},
             {"searchResult", 0},
             {"word0", 5},
             {"marker", 83}}}},
          {{"id", 99}, {"raw", "ff00ff0003"}}}}};
}

// Compares the blob type as well as the id, so a blob of another type with the same number is not
// taken for a colour table. The result points into the given vector and is null when nothing
// matches.
const dbw::BlobEntry *Find(const std::vector<dbw::BlobEntry> &entries, uint16_t id) {
    for (const dbw::BlobEntry &e : entries) {
        if (e.type == kBlobTypeColor && e.id == id) return &e;
    }
    return nullptr;
}

// The round trip is checked in both directions: the text must survive the bytes, and the bytes
// must survive the text. The dump must also recognise formula tables and give back the formula's
// name instead of its nodes.
TEST(InkdbColors, DumpGivesTheDescriptionBackAndRebuildsTheSameBytes) {
    const dbw::Bytes database = inkdb::BuildDatabase(Description()).Build();
    const json dumped = inkdb::DumpDatabase(database);
    EXPECT_EQ(dumped, Description()) << dumped.dump(2);
    EXPECT_EQ(inkdb::BuildDatabase(dumped).Build(), database);
}

TEST(InkdbColors, FormulasGiveTheWritersNodes) {
    const dbw::DatabaseWriter writer = inkdb::BuildDatabase(Description());
    const dbw::NamedFormula *cmyk = dbw::FindFormula("cmyk");
    // Repeats table 20 of the description by hand, with the same form, positions and formula, so
    // the two byte strings can be compared whole. Five positions per axis make 125 nodes for each
    // of the four channels.
    dbw::ColorTableRecipe recipe;
    recipe.form = dbw::ColorTableForm::kFormat1;
    recipe.positions = {{0, 64, 128, 192, 255}};
    recipe.nodes = dbw::FormulaNodes(4, recipe.positions[0], cmyk->formula);
    // Stops the test here if the table is missing, since the next line follows the pointer.
    ASSERT_NE(Find(writer.Entries(), 20), nullptr);
    EXPECT_EQ(Find(writer.Entries(), 20)->data, dbw::WriteColorTable(recipe));
    // Grey (128, 128, 128) becomes black alone; red becomes magenta and yellow.
    uint8_t out[7];
    // Black takes 255 - 128 = 127 and the other three inks stay at 0. The buffer has seven places
    // because the seven-ink formula below writes into it too.
    cmyk->formula(128, 128, 128, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 0, 0, 127}));
    cmyk->formula(255, 0, 0, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 255, 255, 0}));
    // Only the sum of the two inks is fixed, so the formula may divide full black between them in
    // any proportion.
    dbw::FindFormula("cmyk7")->formula(0, 0, 0, out);
    EXPECT_EQ(out[3] + out[6], 255) << "black and grey share full black";
}

TEST(InkdbColors, CheckNamesTablesTheLibraryRefuses) {
    const dbw::Bytes database = inkdb::BuildDatabase(Description()).Build();
    // Exactly three lines are expected, in any order, so a complaint about one of the five sound
    // tables would fail the test as well.
    EXPECT_THAT(inkdb::CheckDatabase(database).Lines(),
                ::testing::UnorderedElementsAre(
                    HasSubstr("colour table 23: node data: 5 bytes"),
                    HasSubstr("colour table 1601: extended record: the word at offset 2 is 83"),
                    HasSubstr("colour table 99: unknown format 3")));
    // The list runs from 0 to 255 as it should, and only the repeated 9 breaks a rule. Building
    // accepts such a list; the check is what reports it.
    const json positions = {{"colorTables",
                             {{{"id", 1},
                               {"form", "format1"},
                               {"positions", {0, 9, 9, 255}},
                               {"formula", "identity"}}}}};
    EXPECT_THAT(inkdb::CheckDatabase(inkdb::BuildDatabase(positions).Build()).Lines(),
                ::testing::ElementsAre(HasSubstr("positions do not rise strictly")));
}

TEST(InkdbColors, FaultyDescriptionsNameThePlaceAndTheFault) {
    const struct {
        json table;
        const char *message;
    } cases[] = {
        {{{"id", 1}}, "colorTables[0]: give exactly one of formula, planes and nodes"},
        {{{"id", 1}, {"formula", "cmy"}},
         "colorTables[0].formula: unknown formula; known: identity"},
        {{{"id", 1}, {"formula", "cmyk"}, {"nodes", "00"}}, "give exactly one of"},
        {{{"id", 1}, {"form", "format3"}, {"formula", "cmyk"}},
         "colorTables[0].form: expected plain"},
        {{{"id", 1}, {"form", "format1"}, {"formula", "cmyk"}}, "a format1 table needs positions"},
        {{{"id", 1}, {"positions", {0, 255}}, {"formula", "cmyk"}}, "positions belong to format1"},
        {{{"id", 1}, {"form", "format2"}, {"variants", {{0, 255}, {0, 128, 255}}}, {"nodes", ""}},
         "colorTables[0].variants[1]: lists of one table share their length"},
        {{{"id", 1}, {"form", "format1"}, {"positions", {0, 255}}, {"planes", {"0001"}}},
         "colorTables[0].planes[0]: 2 bytes, but the grid has 8 nodes"},
        {{{"id", 1}, {"nodes", "0g"}}, "colorTables[0].nodes: not a hex digit"},
        {{{"id", 70000}, {"nodes", ""}}, "colorTables[0].id: 70000 is outside 0..65535"},
        {{{"id", 1600}, {"extendedRecord", {{"profileName", "a name longer than 24 bytes"}}}},
         "colorTables[0].extendedRecord.profileName: longer than 24 bytes"},
        {{{"id", 1}, {"raw", "00"}, {"formula", "cmyk"}}, "colorTables[0].formula: unknown key"},
    };
    for (const auto &c : cases) {
        // The table is the only one in its description, which is why the expected paths start at
        // colorTables[0].
        const json description = {{"colorTables", {c.table}}};
        try {
            inkdb::BuildDatabase(description);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no error for " << c.table.dump();
        } catch (const inkdb::DescriptionError &e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.table.dump();
        }
    }
    // Zeros are enough here: building does not ask for rising positions, so it is the length of 65
    // that is refused.
    std::vector<int> tooMany(65, 0);
    const json positions = {
        {"colorTables", {{{"id", 1}, {"form", "format1"}, {"positions", tooMany}, {"nodes", ""}}}}};
    EXPECT_THROW(inkdb::BuildDatabase(positions), inkdb::DescriptionError);
    // Two tables with the same id cannot stand in one description, even when they are identical.
    const json twice = {{"colorTables", {{{"id", 1}, {"nodes", ""}}, {{"id", 1}, {"nodes", ""}}}}};
    EXPECT_THROW(inkdb::BuildDatabase(twice), inkdb::DescriptionError);
}

}  // namespace
