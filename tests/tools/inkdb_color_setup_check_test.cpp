// The database tool's check of colour set-ups: every print mode is set up
// with WC4Init for each correction choice (and each gamma that selects a
// position list), and a refused set-up gives a line that names the mode,
// the table and the rule, where the library says only "out of memory".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "inkdb_description_changes.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Model 1, with extended records: record 0 prints four inks, record 1 one
// ink from the curves alone (its ink table 0 is never read) and has a
// correction for choices 0 and 1 only. Table 11 keeps a position list for
// each gamma that selects one.
const char *const kDescription = R"({
  "printModes": [{"model": 1, "version": 1, "hasExtendedRecord": true, "records": [
    {"correctionTable": 10, "correctionTable2": 11, "correctionTable3": 12, "inkTable": 20,
     "planes": [{"levels": 2, "bitsPerDot": 1}, {"levels": 2, "bitsPerDot": 1},
                {"levels": 2, "bitsPerDot": 1}, {"levels": 2, "bitsPerDot": 1}]},
    {"modeSelect1": 1, "correctionTable": 10,
     "planes": [{}, {}, {}, {"levels": 2, "bitsPerDot": 1}]}]}],
  "colorTables": [
    {"id": 10, "formula": "identity"},
    {"id": 11, "form": "format2", "formula": "identity", "variants": [
      [0, 128, 255], [0, 100, 255], [0, 120, 255], [0, 140, 255], [0, 160, 255]]},
    {"id": 12, "formula": "identity"},
    {"id": 20, "formula": "cmyk"},
    {"id": 21, "formula": "cmyk6"},
    {"id": 22, "form": "format2", "variants": [[0, 255]], "formula": "cmyk"},
    {"id": 1600, "extendedRecord": {"profileName": "Plain"}},
    {"id": 1601, "extendedRecord": {"profileName": "Vivid"}},
    {"id": 1602, "extendedRecord": {"profileName": "Soft"}}]
})";

// The expected lines are put together from a place, a finding and an ending. The place gives the
// model, its blob, the record's index and the key fields that are not zero; record 0 has none, so
// the text says so.
const std::string kRecord0 = "print modes of model 1 (blob 1001): record 0 (key fields all 0): ";
// Record 1 differs from record 0 in its key by modeSelect1, and that field is what its lines show.
const std::string kRecord1 = "print modes of model 1 (blob 1001): record 1 (modeSelect1 1): ";
// The library's answer is the same for every refused mode, so this ending is shared and only the
// finding before it tells the cases apart.
const std::string kRefused = ": WC4Init refuses the mode with ERR_NOMEM (-108)";

using inkdbtest::CheckLines;

// Each call starts again from the constant text, so no case sees the changes of another. The keys
// are JSON pointers with indexes from 0: /colorTables/7 is table 1601, not a table with id 7. A
// null value takes the entry out.
json Changed(const inkdbtest::DescriptionChanges &changes) {
    return inkdbtest::Changed(kDescription, changes);
}

// This is the baseline for the cases below: as the unchanged description gives no line, any line
// there comes from the change. It also shows that record 1 may lack an ink table, and that tables
// no mode uses, such as 21 and 22, do no harm.
TEST(InkdbColorSetUpCheck, SoundModesGiveNoLine) {
    EXPECT_THAT(CheckLines(json::parse(kDescription)), ElementsAre());
}

TEST(InkdbColorSetUpCheck, EachRefusedTableGivesTheLineThatNamesIt) {
    // This is one plane, not six. It is put in at indexes 4 and 5, after the four planes of record
    // 0, so the mode prints six inks while ink table 20 still holds four channels.
    const json sixInks = {{"levels", 2}, {"bitsPerDot", 1}};
    // Three positions per axis give 27 nodes, or 81 bytes for 3 channels, which suits the table's
    // own grid. Choice 3 ignores those positions and reads the default grid of 17 per axis, which
    // needs 17 * 17 * 17 * 3 = 14739 bytes, so a table that is sound by itself is too short there.
    const json ownPositions = {
        {"id", 12}, {"form", "format1"}, {"positions", {0, 80, 255}}, {"formula", "identity"}};
    // Each row has a title, the changes and the full list of lines they must give. A fault inside
    // a colour table is reported twice, first for the table itself and then for each record that
    // reads it, while a missing table is reported only by its readers. Position lists count from
    // 0, so a table cut to three has lists 0 to 2, and gammas 18 and 22 select lists it no longer
    // has. The list 0, 140, 140 breaks the rule on ends, as it stops at 140 instead of 255.
    const struct {
        const char *fault;
        inkdbtest::DescriptionChanges changes;
        std::vector<std::string> lines;
    } cases[] = {
        {"an ink table that is not in the database",
         {{"/printModes/0/records/0/inkTable", 30}},
         {kRecord0 + "ink table 30 (inkTable, 4 inks): not in the database" + kRefused}},
        {"a correction table of one choice that is not in the database",
         {{"/printModes/0/records/0/correctionTable2", 99}},
         {kRecord0 +
          "correction table 99 (correctionTable2, read for correctionChoice 2): not in the "
          "database" +
          kRefused}},
        {"an ink table of fewer inks than the mode prints",
         {{"/printModes/0/records/0/planes/4", sixInks},
          {"/printModes/0/records/0/planes/5", sixInks}},
         {kRecord0 +
          "ink table 20 (inkTable, 6 inks): holds node data for 4 channels on 17 nodes per "
          "axis, and it is read for 6" +
          kRefused}},
        {"an ink table with position lists by gamma",
         {{"/printModes/0/records/0/inkTable", 22}},
         {kRecord0 +
          "ink table 22 (inkTable, 4 inks): a format-2 table (position lists by gamma), which "
          "only correction tables may be" +
          kRefused}},
        {"a correction table without the lists of the higher gammas",
         {{"/colorTables/1/variants", {{0, 128, 255}, {0, 100, 255}, {0, 120, 255}}}},
         {kRecord0 +
          "correction table 11 (correctionTable2, read for correctionChoice 2): has 3 position "
          "lists, but gamma 18 and 22 select lists 3 and 4" +
          kRefused}},
        {"a position list that one gamma reads",
         {{"/colorTables/1/variants/3", {0, 140, 140}}},
         {"colour table 11: variant 3: positions do not run from 0 to 255 (refused with "
          "ERR_PARAM)",
          kRecord0 +
              "correction table 11 (correctionTable2, read for correctionChoice 2): position "
              "list 3: positions do not run from 0 to 255" +
              kRefused}},
        {"an extended record of one choice that is not in the database, read by both modes",
         {{"/colorTables/7", nullptr}},
         {kRecord0 + "extended record 1601 (read for correctionChoice 2): not in the database" +
              kRefused,
          kRecord1 + "extended record 1601 (read for correctionChoice 2): not in the database" +
              kRefused}},
        {"a correction table with its own positions, read on the default grid for choice 3",
         {{"/colorTables/2", ownPositions}},
         {kRecord0 +
          "correction table 12 (correctionTable3, read for correctionChoice 3): holds 81 bytes "
          "of node data, fewer than the 14739 of 3 channels on the default grid of 17 nodes per "
          "axis (correctionChoice 3 sets the table's positions aside)" +
          kRefused}},
        {"an extended record without its marker",
         {{"/colorTables/6/extendedRecord/marker", 83}},
         {"colour table 1600: extended record: the word at offset 2 is 83, not 84 (refused with "
          "ERR_PARAM)",
          kRecord0 +
              "extended record 1600: the word at offset 2 is 83, not 84 (refused with "
              "ERR_PARAM)" +
              kRefused,
          kRecord1 +
              "extended record 1600: the word at offset 2 is 83, not 84 (refused with "
              "ERR_PARAM)" +
              kRefused}},
    };
    for (const auto &c : cases) {
        // The assertion below is shared by all rows, so the title in the trace is what tells which
        // one failed.
        SCOPED_TRACE(c.fault);
        // Text, number and order of the lines must all match, so an extra line for a record that
        // does not read the changed table fails the case too.
        EXPECT_THAT(CheckLines(Changed(c.changes)), ElementsAreArray(c.lines));
    }
}

}  // namespace
