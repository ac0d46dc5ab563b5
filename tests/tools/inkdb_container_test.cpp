// The database tool on the container itself: directories without entries
// read as holding no tables, entries that no look-up reaches are faults,
// and a file without a container header is not a database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "byte_order.h"
#include "commands.h"
#include "container.h"
#include "temp_database.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// One sound print mode with tables of both libraries, so that each type
// has a directory of its own.
const char *const kDescription = R"({
  "printModes": [{"model": 1, "version": 1, "records": [
    {"correctionTable": 10, "inkTable": 20, "commonTableId": 1, "planes": [
      {"levels": 2, "bitsPerDot": 1, "tableId": 30},
      {"levels": 2, "bitsPerDot": 1, "tableId": 30},
      {"levels": 2, "bitsPerDot": 1, "tableId": 30},
      {"levels": 2, "bitsPerDot": 1, "tableId": 30}]}]}],
  "colorTables": [{"id": 10, "formula": "identity"}, {"id": 20, "formula": "cmyk"}],
  "halftoneTables": [
    {"id": 1, "curves": [{"generator": "linearCurve"}, {"generator": "linearCurve"},
                         {"generator": "linearCurve"}, {"generator": "linearCurve"}]},
    {"id": 30, "matrices": {"width": 8, "height": 8,
                            "values": [{"generator": "bayerMatrix", "size": 8}]}}]
})";

dbw::Bytes Sound() { return inkdb::BuildDatabase(json::parse(kDescription)).Build(); }

// The file with the header word of `type` leading to a new directory of
// no entries.
dbw::Bytes WithEmptyDirectory(dbw::Bytes file, uint32_t type) {
    const auto offset = static_cast<uint32_t>(file.size());
    dbw::PutLe32(file, 0);
    dbw::SetLe32(file, type, offset);
    return file;
}

// The directory itself only warns; the tables that a print mode names and
// cannot find there are faults.
TEST(InkdbContainer, AnEmptyDirectoryHoldsNoTablesAndOnlyWarns) {
    ASSERT_TRUE(inkdb::CheckDatabase(Sound()).Empty());
    const std::string record = "print modes of model 1 (blob 1001): record 0 (key fields all 0): ";
    const std::string refused =
        ": not in the database: WC4Init refuses the mode with ERR_NOMEM (-108)";
    const struct {
        uint32_t type;
        const char *section;
        const char *listing;
        std::vector<std::string> faults;
    } cases[] = {
        {kBlobTypeModes, "printModes", "No print-mode tables.", {}},
        {kBlobTypeColor,
         "colorTables",
         "Model 1 (blob 1001)",
         {record + "correction table 10 (correctionTable)" + refused,
          record + "ink table 20 (inkTable, 4 inks)" + refused}},
        {kBlobTypeHalftone, "halftoneTables", "Model 1 (blob 1001)", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        const dbw::Bytes file = WithEmptyDirectory(Sound(), c.type);
        json expected = inkdb::DumpDatabase(Sound());
        expected.erase(c.section);
        EXPECT_EQ(inkdb::DumpDatabase(file), expected);

        const std::string warning = "container: type " + std::to_string(c.type) +
                                    " directory: 0 entries (every look-up reports out of memory)";
        const inkdb::CheckReport report = inkdb::CheckDatabase(file);
        EXPECT_THAT(report.Lines(), ElementsAreArray(c.faults));
        EXPECT_THAT(report.Warnings(), ElementsAre(warning));

        const testdb::TempDatabase db(file);
        std::ostringstream out, err;
        EXPECT_EQ(inkdb::RunCheck(db.Path(), out, err), c.faults.empty() ? 0 : 1) << err.str();
        EXPECT_THAT(out.str(), HasSubstr("warning: " + warning + "\n"));
        EXPECT_THAT(out.str(), EndsWith(c.faults.empty() ? "no faults, 1 warning\n"
                                                         : "2 faults, 1 warning\n"));
        out.str("");
        EXPECT_EQ(inkdb::RunModes(db.Path(), out, err), 0) << err.str();
        EXPECT_THAT(out.str(), HasSubstr(c.listing));
    }
}

TEST(InkdbContainer, AnEntryThatNoLookUpReachesIsAFault) {
    dbw::Bytes file = Sound();
    const uint32_t directory = LoadLe32(file.data() + kBlobTypeModes);
    StoreLe32(file.data() + directory + 4, kBlobTypeModes + 1);  // the first entry's type
    EXPECT_THAT(inkdb::CheckDatabase(file).Lines(),
                ElementsAre("container: type 8 directory: entry 0 names blob 1001 of type 9, but "
                            "the header word of that type does not lead to this directory, so no "
                            "look-up finds it"));
    EXPECT_THROW(inkdb::DumpDatabase(file), std::runtime_error);

    // Types without tables read another type's directory, and an empty
    // database's one entry names no blob: neither is a fault.
    const json modesOnly =
        json::parse(R"({"printModes": [{"model": 1, "version": 1, "records": [{}]}]})");
    EXPECT_TRUE(inkdb::CheckDatabase(inkdb::BuildDatabase(modesOnly).Build()).Empty());
    const inkdb::CheckReport empty = inkdb::CheckDatabase(dbw::DatabaseWriter().Build());
    EXPECT_THAT(empty.Lines(), ElementsAre());
    EXPECT_THAT(empty.Warnings(), ElementsAre());
}

TEST(InkdbContainer, AFileWithoutAContainerHeaderIsNotADatabase) {
    const std::string text = "# A page of text, whose bytes read as huge directory offsets.\n";
    const struct {
        dbw::Bytes file;
        std::string why;
    } cases[] = {
        {{}, "the file is empty"},
        {dbw::Bytes(10, 0), "the file has 10 bytes, the header 24 bytes"},
        {dbw::Bytes(text.begin(), text.end()),
         "the directory offsets at bytes 8, 16 and 20 all lie past the end of the " +
             std::to_string(text.size()) + "-byte file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_THAT(inkdb::CheckDatabase(c.file).Lines(),
                    ElementsAre("container: not a database: no container header (" + c.why + ")"));
        try {
            inkdb::DumpDatabase(c.file);
            ADD_FAILURE() << "dumped";
        } catch (const std::runtime_error &e) {
            EXPECT_THAT(e.what(), HasSubstr("not a database: no container header"));
        }
    }
    // One header word past the end is a fault of a database.
    dbw::Bytes file = Sound();
    StoreLe32(file.data() + kBlobTypeModes, 99999);
    EXPECT_THAT(
        inkdb::CheckDatabase(file).Lines(),
        ElementsAre("container: type 8 directory: offset 99999 is past the end of the file"));
}

}  // namespace
