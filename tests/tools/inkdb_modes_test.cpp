// The database tool on print-mode tables: descriptions build, dump back
// unchanged, serve the libraries' look-up, and faulty tables are named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "byte_order.h"
#include "commands.h"
#include "container.h"
#include "inkdb_command_line.h"
#include "mode_table_writer.h"
#include "print_mode.h"
#include "temp_database.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Every field the dump writes, so the dump must give it back unchanged.
const char *const kDescription = R"({
  "printModes": [
    {"model": 3, "version": 0, "records": [
      {"modeSelect1": 1, "screenMode": 256, "screenOption": 2, "modeSelect2": 255,
       "correctionTable": 100, "correctionTable2": 101, "inkTable": 102, "commonTableId": 7,
       "searchKey": 4294967295, "searchKey2": 1, "profileName": "Plain paper",
       "searchResult": 305419896,
       "planes": [
         {"flags": 1, "levels": 31, "bitsPerDot": 2, "tableId": 4095, "halftoneType": 256,
          "planeVariant": 15},
         {"flags": 0, "levels": 0, "bitsPerDot": 0, "tableId": 0, "halftoneType": 0,
          "planeVariant": 0},
         {"flags": 0, "levels": 2, "bitsPerDot": 1, "tableId": 9, "halftoneType": 1,
          "planeVariant": 0}]}]},
    {"model": -1000, "version": 1, "noBlackBalance": true, "hasExtendedRecord": false,
     "inputCurveKind": 3, "strideWords": 80, "records": [
      {"modeSelect1": 0, "screenMode": 0, "screenOption": 0, "modeSelect2": 0,
       "correctionTable": -1, "correctionTable2": 2147483647, "correctionTable3": -2147483648,
       "inkTable": 0, "commonTableId": 0, "searchKey": 0, "searchKey2": 0,
       "profileName": [1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9],
       "searchResult": 0, "planes": []}]},
    {"model": 32767, "version": 2, "noBlackBalance": false, "hasExtendedRecord": true,
     "inputCurveKind": 1, "records": [
      {"modeSelect1": 31, "screenMode": 511, "screenOption": 3, "modeSelect2": 31,
       "modeSelect3": 3, "modeSelect4": 2, "correctionTable": -32768, "correctionTable2": 32767,
       "correctionTable3": 5, "inkTable": -1, "commonTableId": 12, "searchKey": 10,
       "searchKey2": 11, "profileName": "Photo 24 characters long", "searchResult": 1,
       "planes": [{"flags": 7, "levels": 65535, "bitsPerDot": 255, "tableId": 1, "halftoneType": 511,
                   "planeVariant": 1}]}]}
  ]
})";

// BuildDatabase turns the description into a writer, and the writer's Build() lays the tables out
// as the bytes of a database file. A faulty description leaves here as the DescriptionError that
// the test of faulty descriptions catches.
dbw::Bytes Build(const json &description) { return inkdb::BuildDatabase(description).Build(); }
// A char pointer also converts implicitly to a json string value, so without this overload a text
// would be taken as one string and not parsed. Malformed text throws the JSON library's parse
// error, not a DescriptionError.
dbw::Bytes Build(const char *text) { return Build(json::parse(text)); }

// Goes round twice: description to bytes to description, then to bytes again. The first comparison
// shows that the dump keeps each described field, the second that the rebuilt file has the same
// layout too.
TEST(InkdbModes, DumpGivesTheDescriptionBackAndRebuildsTheSameBytes) {
    const json description = json::parse(kDescription);
    const dbw::Bytes database = Build(description);
    const json dumped = inkdb::DumpDatabase(database);
    // json equality ignores the order of keys in an object and compares integers by value, so only
    // a real difference in content fails here; the dump is printed to show it.
    EXPECT_EQ(dumped, description) << dumped.dump(2);
    EXPECT_EQ(Build(dumped), database);
    // The tables are sound; the colour tables their modes name are not there.
    const std::vector<std::string> lines = inkdb::CheckDatabase(database).Lines();
    // Each() also holds for an empty list, so without this line a check that reported nothing
    // would pass the next expectation.
    EXPECT_FALSE(lines.empty());
    EXPECT_THAT(lines,
                ::testing::Each(HasSubstr(": not in the database: WC4Init refuses the mode")));
}

// A key that no print-mode fields produce is dumped as it is stored; the
// check says that nothing selects it.
TEST(InkdbModes, KeysOutsideThePackingDumpAsRawKeys) {
    // 4278190080 is 0xFF000000, the number in the expected line below. The record gives "key" in
    // place of the modeSelect and screen fields, and it spells out its zero and empty values
    // because the dump writes them and is compared as a whole.
    const json description = json::parse(R"({"printModes": [{"model": 1, "version": 2,
      "noBlackBalance": false, "hasExtendedRecord": false, "inputCurveKind": 0, "records": [
      {"key": 4278190080, "correctionTable": 0, "correctionTable2": 0, "correctionTable3": 0,
       "inkTable": 0, "commonTableId": 0, "searchKey": 0, "searchKey2": 0, "profileName": "",
       "searchResult": 0, "planes": []}]}]})");
    const dbw::Bytes database = Build(description);
    EXPECT_EQ(inkdb::DumpDatabase(database), description);
    // ElementsAre with one matcher demands exactly one line, so the zero table numbers and the
    // empty profile name must not add lines of their own.
    EXPECT_THAT(inkdb::CheckDatabase(database).Lines(),
                ::testing::ElementsAre(HasSubstr("record 0: key 0xFF000000 has bits")));
}

// Reads the built tables through ModeRecordRead, so that writer and library are held to the same
// layout. One model has a version 2 table and the other a version 0 table, because the two differ
// in key packing and in the correction table fields.
TEST(InkdbModes, BuiltTablesServeTheLibraryLookup) {
    testdb::TempDatabase db(Build(kDescription));
    DriverParams params = db.Params(32767);
    params.modeSelect1 = 31;
    params.screenMode = 511;
    params.screenOption = 3;
    // 0xFF cut to five bits is 31, the modeSelect2 of the described record, so the look-up still
    // finds it.
    params.modeSelect2 = 0xFF;  // the extended packing keeps five bits
    params.modeSelect3 = 3;
    params.modeSelect4 = 2;
    ModeRecord record;
    // The fields compared below mean something only after a successful look-up, hence ASSERT and
    // not EXPECT.
    ASSERT_EQ(ModeRecordRead(&params, &record), 0);
    EXPECT_EQ(record.correctionTable, -32768);
    EXPECT_EQ(record.inkTable, -1);
    // The table was described with hasExtendedRecord true, inputCurveKind 1 and noBlackBalance
    // false; together they must come back as bits 17 and 18, which is 0x60000.
    EXPECT_EQ(record.formatFlags, (1u << 17) | (1u << 18));
    EXPECT_EQ(record.planes[0].levels, 65535);
    // The name fills all 24 bytes that a description may give, so the length is passed explicitly
    // instead of relying on a terminating zero.
    EXPECT_EQ(std::string(record.profileName, 24), "Photo 24 characters long");

    // Replacing the whole structure also drops modeSelect3 and modeSelect4 of the first look-up,
    // which are not part of this record's description.
    params = db.Params(3);
    params.modeSelect1 = 1;
    params.screenMode = 256;
    params.screenOption = 2;
    params.modeSelect2 = 255;
    ASSERT_EQ(ModeRecordRead(&params, &record), 0);
    // The description gives this number as correctionTable: a version 0 record has a single value
    // there, and the library hands it out as correctionTable3.
    EXPECT_EQ(record.correctionTable3, 100);
    // Three planes are described, but the middle one is all zeros and does not count. The count is
    // therefore not an index limit: the second active plane is plane 2.
    EXPECT_EQ(record.activePlaneCount, 2);
    EXPECT_EQ(record.planes[0].planeVariant, 15);
}

// Each description has one fault, and the message must give the path to it as well as the reason.
// An empty record {} is valid, so it serves as filler where the fault lies elsewhere. Several
// limits depend on the version: 32 levels are too many for version 0, while a version 2 plane
// above holds 65535.
TEST(InkdbModes, FaultyDescriptionsNameThePlaceAndTheFault) {
    const struct {
        const char *description;
        const char *message;
    } cases[] = {
        {R"({"colourTabels": []})", "colourTabels: unknown table kind"},
        {R"({"printModes": {}})", "printModes: expected an array of tables"},
        {R"({"printModes": [{"version": 1, "records": [{}]}]})", "printModes[0].model: missing"},
        {R"({"printModes": [{"model": 1, "version": 3, "records": [{}]}]})",
         "printModes[0].version: 3 is outside 0..2"},
        {R"({"printModes": [{"model": 1, "version": 1, "records": []}]})",
         "printModes[0].records: a table needs at least one record"},
        {R"({"printModes": [{"model": 1, "version": 1, "colour": 1, "records": [{}]}]})",
         "printModes[0].colour: unknown key"},
        {R"({"printModes": [{"model": 1, "version": 1, "records": [{"modeSelect3": 1}]}]})",
         "printModes[0].records[0].modeSelect3: not part of the key of a version 1 table"},
        {R"({"printModes": [{"model": 1, "version": 2, "records": [{"modeSelect2": 32}]}]})",
         "printModes[0].records[0].modeSelect2: 32 is outside 0..31"},
        {R"({"printModes": [{"model": 1, "version": 2, "records": [{"inkTable": 40000}]}]})",
         "printModes[0].records[0].inkTable: 40000 is outside -32768..32767"},
        {R"({"printModes": [{"model": 1, "version": 0, "noBlackBalance": true, "records": [{}]}]})",
         "printModes[0]: version 0 tables cannot carry format flags"},
        {R"({"printModes": [{"model": 1, "version": 0, "records": [{"correctionTable3": 1}]}]})",
         "printModes[0].records[0].correctionTable3: version 0 records use correctionTable"},
        {R"({"printModes": [{"model": 1, "version": 1, "strideWords": 73, "records": [{}]}]})",
         "printModes[0].strideWords: 73 is outside 74..65536"},
        {R"({"printModes": [{"model": 1, "version": 1, "records": [{}, {"screenMode": 0}]}]})",
         "printModes[0].records[1]: same key as record 0, so it would never be selected"},
        {R"({"printModes": [{"model": 1, "version": 1, "records": [{}]},
                            {"model": 1, "version": 2, "records": [{}]}]})",
         "printModes[1]: a second table for model 1"},
        {R"({"printModes": [{"model": 1, "version": 1, "records": [{"key": 1, "modeSelect1": 1}]}]})",
         "printModes[0].records[0]: give either key or modeSelect1"},
        {R"({"printModes": [{"model": 1, "version": 1, "records": [{"profileName": "0123456789012345678901234"}]}]})",
         "printModes[0].records[0].profileName: longer than 24 bytes"},
        {R"({"printModes": [{"model": 1, "version": 1, "records": [{"planes": [{},{},{},{},{},{},{},{},{}]}]}]})",
         "printModes[0].records[0].planes: more than 8 planes"},
        {R"({"printModes": [{"model": 1, "version": 0, "records": [{"planes": [{"levels": 32}]}]}]})",
         "printModes[0].records[0].planes[0].levels: 32 is outside 0..31"},
        {R"({"printModes": [{"model": 1, "version": 1, "records": [{"searchKey": -1}]}]})",
         "printModes[0].records[0].searchKey: -1 is outside 0..4294967295"},
        {R"({"printModes": [{"model": 1, "version": 1, "records": [{"searchKey": 1.5}]}]})",
         "printModes[0].records[0].searchKey: expected an integer"},
    };
    // ADD_FAILURE does not stop the loop, so one description that builds by mistake does not hide
    // the results of the others. An exception of another type is not caught here; it ends the loop
    // and fails the test.
    for (const auto &c : cases) {
        try {
            Build(c.description);
            ADD_FAILURE() << "built: " << c.description;
        } catch (const inkdb::DescriptionError &e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.description;
        }
    }
}

// Tables the writer makes on purpose wrong, and the line check gives each.
TEST(InkdbModes, CheckNamesTableRecordAndFault) {
    // Makes a table of the given version whose records differ in modeSelect1 (0, 1, 2 and so on).
    // Equal keys would be reported as duplicates, so distinct ones keep each case to the single
    // fault that is patched in afterwards.
    auto table = [](uint32_t version, size_t records) {
        dbw::ModeTableRecipe t;
        t.version = version;
        t.records.resize(records);
        for (size_t i = 0; i < records; ++i) t.records[i].key.modeSelect1 = static_cast<int32_t>(i);
        return dbw::WriteModeTable(t);
    };
    // The blob number is the model plus 1000, so model 3 is blob 1003; the loop below must add the
    // table under that same number.
    const std::string name = "print modes of model 3 (blob 1003): ";
    const struct {
        dbw::Bytes blob;
        std::string line;
    } cases[] = {
        {[&] {
             dbw::Bytes b = table(1, 1);
             // The word at byte 8 of the header is the stride. 70 words would do for a version 2
             // record but not for the 74 words of version 1.
             StoreLe32(b.data() + 8, 70);
             return b;
         }(),
         name + "stride of 70 words is shorter than the 74 words of a version 1 record "
                "(refused with ERR_FILE (-138))"},
        {[&] {
             dbw::Bytes b = table(2, 2);
             // The word at byte 4 is the record count. Two records of 70 words take 12 + 2 × 280 =
             // 572 bytes, while three would need 852.
             StoreLe32(b.data() + 4, 3);
             return b;
         }(),
         name + "3 records of 70 words do not fit the table's 572 bytes "
                "(refused with ERR_FILE (-138))"},
        {table(3, 1), name + "format version 3 is not 0, 1 or 2 (refused with ERR_FILE (-138))"},
        {table(1, 0), name + "no records, so every print mode is refused "
                             "(refused with ERR_PARAM (-128))"},
        {dbw::Bytes(8, 0),
         name +
             "table of 8 bytes is shorter than its 12-byte header (refused with ERR_FILE (-138))"},
        {[&] {
             dbw::Bytes b = table(0, 3);
             // Version 0 records are 164 bytes apart after the 12-byte header, so this is the key
             // of record 2. It was 2 and becomes 1, the key of record 1.
             StoreLe32(b.data() + 12 + 2 * 164, 1);
             return b;
         }(),
         name + "record 2: same key as record 1, so it is never selected"},
        {[&] {
             dbw::Bytes b = table(1, 2);
             // 296 bytes are the 74 words of a version 1 record, so this is the key of record 1.
             // Its value 1 stays in the low bits and bit 24 is added, which keeps it from also
             // being a duplicate of record 0.
             StoreLe32(b.data() + 12 + 296, 0x01000001);
             return b;
         }(),
         name + "record 1: key 0x01000001 has bits no print mode sets, so it is never selected"},
    };
    for (const auto &c : cases) {
        dbw::DatabaseWriter writer;
        writer.Add(kBlobTypeModes, 1003, c.blob);
        const inkdb::CheckReport report = inkdb::CheckDatabase(writer.Build());
        // The line is compared in full, not as a substring, and it must be the only one.
        EXPECT_THAT(report.Lines(), ::testing::ElementsAre(c.line));
    }
}

// One unreadable blob must not keep the check from judging the rest: blob 1004 is damaged in the
// container, and blob 1003 is readable but too short to be a table.
TEST(InkdbModes, CheckReportsContainerFaultsAndTheBlobsStillReadable) {
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1003, dbw::Bytes(8, 0));
    writer.Add(kBlobTypeModes, 1004, dbw::Bytes(4, 0));
    dbw::Bytes file = writer.Build();
    const uint32_t directory = LoadLe32(file.data() + 8);
    // Byte 8 of the file leads to the directory, and the word 24 bytes into the directory leads to
    // the stored blob 1004. The first word there is its length, which is set to 0.
    StoreLe32(file.data() + LoadLe32(file.data() + directory + 12 + 12), 0);
    EXPECT_THAT(
        inkdb::CheckDatabase(file).Lines(),
        ::testing::ElementsAre("container: type 8 blob 1004: stored length 0 cannot be allocated",
                               HasSubstr("(blob 1003): table of 8 bytes is shorter")));
    // The dump, unlike the check, gives up on such a file, since a description without the lost
    // table would pass for the whole database.
    EXPECT_THROW(inkdb::DumpDatabase(file), std::runtime_error);
}

TEST(InkdbModes, ModesListsEachRecordOfEachModel) {
    testdb::TempDatabase db(Build(kDescription));
    std::ostringstream out, err;
    // Listing succeeds although the colour tables named by the modes are absent; only the check
    // treats that as a fault.
    ASSERT_EQ(inkdb::RunModes(db.Path(), out, err), 0) << err.str();
    const std::string text = out.str();
    EXPECT_THAT(text, HasSubstr("Model 3 (blob 1003): version 0, 1 record, inputCurveKind=0"));
    EXPECT_THAT(text, HasSubstr("Model -1000 (blob 0): version 1, 1 record, noBlackBalance "
                                "inputCurveKind=3"));
    // Each plane is printed as index:bitsPerDot/levels/halftoneType/tableId. Plane 1 is all zeros
    // and left out, so the list goes from 0 to 2.
    EXPECT_THAT(text, HasSubstr("\"Plain paper\" 0:2/31/256/4095 2:1/2/1/9"));
    // The columns run modeSelect1, screenMode, screenOption, modeSelect2, modeSelect3,
    // modeSelect4, correctionTable, correctionTable2.
    EXPECT_THAT(text, HasSubstr("   31  511    3   31    3    2  -32768   32767"));
}

// --- The command line ------------------------------------------------------

TEST_F(InkdbCommandLine, BuildDumpAndCheckRoundTrip) {
    Write("in.json", kDescription);
    ASSERT_EQ(Run("build " + PathOf("in.json") + " -o " + PathOf("out.db")), 0) << Err();
    const std::string contents = "3 models, 3 print modes, 0 colour tables, 0 halftone tables";
    // Opened at its end, so that tellg() below gives the file size. If the file were missing,
    // tellg() would give -1 and the comparison would fail.
    std::ifstream built(PathOf("out.db"), std::ios::binary | std::ios::ate);
    EXPECT_EQ(Out(), "wrote " + PathOf("out.db") + ": " + contents + ", " +
                         std::to_string(built.tellg()) + " bytes\n");
    ASSERT_EQ(Run("dump " + PathOf("out.db")), 0) << Err();
    // Both sides are parsed because the dump need not share the layout of the text. Out() has to
    // hold this run's output alone, as the "wrote" line of the build would not parse.
    EXPECT_EQ(json::parse(Out()), json::parse(kDescription));
    // Its modes name colour tables that it does not hold.
    EXPECT_EQ(Run("check " + PathOf("out.db")), 1);
    // The leading newline pins the text to the start of a line, so nothing may stand before the
    // table's name.
    EXPECT_THAT(Out(),
                HasSubstr("\nprint modes of model 3 (blob 1003): record 0 (modeSelect1 1, "
                          "screenMode 256, screenOption 2, modeSelect2 255): correction "
                          "table 101 (correctionTable2, read for correctionChoice 2): not "
                          "in the database: WC4Init refuses the mode with ERR_NOMEM (-108)\n"));
    // The summary comes last and repeats the counts that the build printed, followed by the number
    // of faults.
    EXPECT_THAT(Out(),
                ::testing::EndsWith("\n" + PathOf("out.db") + ": " + contents + ", 13 faults\n"));
    EXPECT_EQ(Run("modes " + PathOf("out.db")), 0);
}

// Covers the failures of each command: a faulty description, text that is not JSON, a faulty
// table, an absent file and an unknown command.
TEST_F(InkdbCommandLine, ProblemsGiveExitStatusOne) {
    Write("bad.json", R"({"printModes": [{"model": 1, "version": 9, "records": [{}]}]})");
    EXPECT_EQ(Run("build " + PathOf("bad.json") + " -o " + PathOf("out.db")), 1);
    EXPECT_THAT(Err(), HasSubstr("printModes[0].version: 9 is outside 0..2"));
    // A refused description must leave no output file behind.
    EXPECT_FALSE(std::ifstream(PathOf("out.db")).good());

    Write("bad.json", "{ not json");
    EXPECT_EQ(Run("build " + PathOf("bad.json") + " -o " + PathOf("out.db")), 1);

    // The table is written directly because a description with version 5 would be refused before
    // any file existed.
    dbw::DatabaseWriter writer;
    dbw::ModeTableRecipe t;
    t.version = 5;
    t.records.resize(1);
    writer.Add(kBlobTypeModes, 1001, dbw::WriteModeTable(t));
    WriteBytes("bad.db", writer.Build());
    EXPECT_EQ(Run("check " + PathOf("bad.db")), 1);
    // The refused table still counts as a model, but its one record is not counted as a print
    // mode.
    EXPECT_EQ(Out(),
              "print modes of model 1 (blob 1001): format version 5 is not 0, 1 or 2 "
              "(refused with ERR_FILE (-138))\n" +
                  PathOf("bad.db") +
                  ": 1 model, 0 print modes, 0 colour tables, 0 halftone tables, 1 fault\n");
    EXPECT_EQ(Run("dump " + PathOf("bad.db")), 1);
    EXPECT_EQ(Run("check " + PathOf("absent.db")), 1);
    EXPECT_NE(Run("frobnicate"), 0);
}

}  // namespace
