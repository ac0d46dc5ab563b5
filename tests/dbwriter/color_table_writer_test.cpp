// Colour tables and extended records as the writer lays them out.
#include "color_table_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using dbw::Bytes;
using dbw::ColorTableForm;
using dbw::ColorTableRecipe;

// Each case is written and then read back, so the expected bytes pin the layout while the second
// half shows that the reader recovers form, positions and nodes from it.
TEST(ColorTableWriter, LaysOutEachForm) {
    const Bytes nodes = {9, 8, 7};
    struct Case {
        ColorTableForm form;
        std::vector<std::vector<uint8_t>> positions;
        Bytes expected;
    };
    // The headed forms open with FF 00 FF 00 and a byte holding the form's number. Format 0 goes
    // straight on to the nodes, format 1 puts a count and one position list in between, and format
    // 2 puts 2, 0x33, 2 and then its two lists there.
    const Case cases[] = {
        {ColorTableForm::kPlain, {}, {9, 8, 7}},
        {ColorTableForm::kFormat0, {}, {0xFF, 0, 0xFF, 0, 0, 9, 8, 7}},
        {ColorTableForm::kFormat1, {{0, 255}}, {0xFF, 0, 0xFF, 0, 1, 2, 0, 255, 9, 8, 7}},
        {ColorTableForm::kFormat2,
         {{0, 255}, {0, 255}},
         {0xFF, 0, 0xFF, 0, 2, 2, 0x33, 2, 0, 255, 0, 255, 9, 8, 7}},
    };
    for (const Case &c : cases) {
        ColorTableRecipe recipe;
        recipe.form = c.form;
        recipe.positions = c.positions;
        // Set for all forms, but it shows up in the format 2 bytes alone; the other rows prove
        // that it is left out there.
        recipe.unreadByte = 0x33;
        recipe.nodes = nodes;
        const Bytes table = dbw::WriteColorTable(recipe);
        EXPECT_EQ(table, c.expected);
        ColorTableRecipe back;
        // Starts at a value the reader should not return, so the 0 checked below must have been
        // stored by the call.
        int channels = -1;
        std::string error;
        ASSERT_TRUE(dbw::ReadColorTable(table, &back, &channels, &error)) << error;
        EXPECT_EQ(back.form, c.form);
        EXPECT_EQ(back.positions, c.positions);
        EXPECT_EQ(back.nodes, nodes);
        EXPECT_EQ(channels, 0) << "3 bytes are no whole plane";
    }
}

TEST(ColorTableWriter, HeadsAPlainTableThatWouldReadAsHeaded) {
    ColorTableRecipe recipe;
    // These nodes begin with the same four bytes as a header, so unheaded the 5 would be taken for
    // a form number. The writer puts a five-byte format 0 header in front, giving 5 + 5 = 10
    // bytes, and the nodes survive the round trip.
    recipe.nodes = {0xFF, 0, 0xFF, 0, 5};
    const Bytes table = dbw::WriteColorTable(recipe);
    EXPECT_EQ(table.size(), 10u);
    ColorTableRecipe back;
    int channels = 0;
    std::string error;
    ASSERT_TRUE(dbw::ReadColorTable(table, &back, &channels, &error));
    EXPECT_EQ(back.form, ColorTableForm::kFormat0);
    EXPECT_EQ(back.nodes, recipe.nodes);
}

TEST(ColorTableWriter, RefusesPositionListsThatDoNotFitTheForm) {
    ColorTableRecipe tooMany;
    tooMany.form = ColorTableForm::kFormat1;
    // One list, as format 1 wants, but with 65 positions.
    tooMany.positions = {std::vector<uint8_t>(65, 0)};
    EXPECT_THROW(dbw::WriteColorTable(tooMany), std::invalid_argument);
    ColorTableRecipe uneven;
    uneven.form = ColorTableForm::kFormat2;
    // Two lists, as format 2 wants, but of lengths 2 and 3.
    uneven.positions = {{0, 255}, {0, 1, 255}};
    EXPECT_THROW(dbw::WriteColorTable(uneven), std::invalid_argument);
    ColorTableRecipe twoLists;
    twoLists.form = ColorTableForm::kFormat1;
    twoLists.positions = {{0, 255}, {0, 255}};
    EXPECT_THROW(dbw::WriteColorTable(twoLists), std::invalid_argument);
}

TEST(ColorTableWriter, FormulaNodesArePlanarInNodeOrder) {
    // The callback copies its input, so each plane shows the coordinate of its own axis. Node (1,
    // 0, 0) has index 4 and gives 255, 0, 0 at bytes 4, 12 and 20.
    const Bytes planar = dbw::FormulaNodes(
        3, {0, 255},
        [](uint8_t r, uint8_t g, uint8_t b, uint8_t *out) { out[0] = r, out[1] = g, out[2] = b; });
    // Node (a, b, c) at a × 4 + b × 2 + c; the first axis is red.
    EXPECT_EQ(planar, (Bytes{0, 0,   0,   0,   255, 255, 255, 255,  // red plane
                             0, 0,   255, 255, 0,   0,   255, 255,  // green
                             0, 255, 0,   255, 0,   255, 0,   255}));
    EXPECT_EQ(dbw::DefaultColorPositions().size(), 17u);
    EXPECT_EQ(dbw::DefaultColorPositions()[16], 255);
}

TEST(ExtendedRecordWriter, PlacesTheFieldsAndReadsThemBack) {
    dbw::ExtendedRecordRecipe record;
    record.word0 = 0x0102;
    std::memcpy(record.profileName, "abc", 3);
    record.searchKey = 0x11223344;
    record.searchKey2 = 0x55667788;
    record.searchResult[0] = 0xAA;
    const Bytes bytes = dbw::WriteExtendedRecord(record);
    ASSERT_EQ(bytes.size(), 88u);
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[2], 84);
    EXPECT_EQ(bytes[28], 'a');
    // Little-endian: 76 holds the low byte of searchKey, and 83 the high byte of searchKey2, which
    // fills 80 to 83.
    EXPECT_EQ(bytes[76], 0x44);
    EXPECT_EQ(bytes[83], 0x55);
    EXPECT_EQ(bytes[84], 0xAA);
    dbw::ExtendedRecordRecipe back;
    std::string error;
    ASSERT_TRUE(dbw::ReadExtendedRecord(bytes, &back, &error));
    EXPECT_EQ(back.searchKey2, record.searchKey2);
    // One byte short of the 88-byte record is refused.
    EXPECT_FALSE(dbw::ReadExtendedRecord(Bytes(87), &back, &error));
}

}  // namespace
