// The database tool's check of halftone set-ups: every print mode is set up
// as the library sets it up, and a table is judged only by the methods that
// read it. A sound database of every method gives no line; each fault gives
// the line that names the table, plane or record at fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "container.h"
#include "inkdb_description_changes.h"
#include "table_store.h"
#include "temp_database.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Model 1: record 0 prints four planes with four per-plane methods, record 1
// pairs planes 0 and 1 with a curve set in the general form (full scale
// 255 × 4, 18 samples), record 2 exports dither matrices.
const char *const kDescription = R"({
  "printModes": [{"model": 1, "version": 1, "records": [
    {"commonTableId": 1, "planes": [
      {"levels": 2, "bitsPerDot": 1, "tableId": 20, "halftoneType": 0},
      {"levels": 2, "bitsPerDot": 1, "tableId": 30, "halftoneType": 7},
      {"levels": 2, "bitsPerDot": 1, "halftoneType": 1},
      {"levels": 2, "bitsPerDot": 1, "tableId": 10, "halftoneType": 5}]},
    {"modeSelect1": 1, "commonTableId": 2, "planes": [
      {"levels": 2, "bitsPerDot": 1, "tableId": 40, "halftoneType": 306},
      {"levels": 2, "bitsPerDot": 1, "tableId": 41, "halftoneType": 306}]},
    {"screenMode": 256, "commonTableId": 1, "planes": [
      {"levels": 2, "bitsPerDot": 1, "tableId": 21, "halftoneType": 256}, {}, {},
      {"levels": 2, "bitsPerDot": 1, "tableId": 21, "halftoneType": 256}]}]}],
  "halftoneTables": [
    {"id": 1, "curves": [{"generator": "linearCurve"}, {"generator": "linearCurve"},
                         {"generator": "linearCurve"}, {"generator": "linearCurve"}]},
    {"id": 2, "node": {"name": "HTTCS000", "items": [{"int": 2},
      {"child": {"name": "HTTRC000", "items": [{"int": 0}, {"int": 0}, {"int": 0}, {"int": 1020},
        {"i16": {"generator": "ramp", "count": 18, "start": 0, "step": 60}}]}},
      {"child": {"name": "HTTRC000", "items": [{"int": 1}, {"int": 0}, {"int": 0}, {"int": 1020},
        {"i16": {"generator": "ramp", "count": 18, "start": 0, "step": 60}}]}}]}},
    {"id": 10, "mdTable": {"width": 2, "height": 1, "noise": [5, -5],
      "thresholds": [{"generator": "constant", "count": 256, "value": 0},
                     {"generator": "constant", "count": 256, "value": 0}],
      "errIsZero": [{"generator": "constant", "count": 256, "value": 1},
                    {"generator": "constant", "count": 256, "value": 1}]}},
    {"id": 20, "matrices": {"width": 8, "height": 8,
                            "values": [{"generator": "bayerMatrix", "size": 8}]}},
    {"id": 21, "matrices": {"width": 8, "height": 8,
                            "values": [{"generator": "bayerMatrix", "size": 8}]}},
    {"id": 30, "node": {"name": "HTEDCOFTBL000", "items": [
      {"child": {"name": "HTNOISE000", "items": [{"int": 2}, {"int": 1}, {"int": 0},
        {"i8": [3, -3]}]}},
      {"child": {"name": "HTEDCOF000", "items": [{"int": 4}, {"int": 0},
        {"i8": [1, 0, 0, 1, -1, 1, -2, 1]}, {"u8": [7, 5, 3, 1]},
        {"u8": {"generator": "constant", "count": 256, "value": 0}}]}},
      {"child": {"name": "HTTHRESHOLD001", "items": [{"int": 0},
        {"i8": {"generator": "constant", "count": 256, "value": 0}}]}}]}},
    {"id": 40, "node": {"name": "HTEDSEPTBL001", "items": [
      {"u8": [0, 1]}, {"int": 0},
      {"child": {"name": "HTNOISE000", "items": [{"int": 1}, {"int": 1}, {"int": 0}, {"i8": [0]}]}},
      {"child": {"name": "HTEDCOF000", "items": [{"int": 4}, {"int": 0},
        {"i8": [1, 0, 0, 1, -1, 1, -2, 1]}, {"u8": [7, 5, 3, 1]},
        {"u8": {"generator": "constant", "count": 256, "value": 0}}]}},
      {"child": {"name": "HTTHANDE0000", "items": [{"int": 2}, {"int": 0},
        {"i16": {"generator": "evenCodeValues", "levels": 2}}]}},
      {"child": {"name": "HTTHRESHOLD002", "items": [{"int": 2}, {"int": 0},
        {"i8": {"generator": "constant", "count": 512, "value": 0}}]}},
      {"child": {"name": "HTBINGRIDDUM000", "items": []}}]}},
    {"id": 41, "node": {"name": "HTEDSEPTBL001", "items": [
      {"u8": [0, 1]}, {"int": 0},
      {"child": {"name": "HTNOISE000", "items": [{"int": 1}, {"int": 1}, {"int": 0}, {"i8": [0]}]}},
      {"child": {"name": "HTEDCOF000", "items": [{"int": 4}, {"int": 0},
        {"i8": [1, 0, 0, 1, -1, 1, -2, 1]}, {"u8": [7, 5, 3, 1]},
        {"u8": {"generator": "constant", "count": 256, "value": 0}}]}},
      {"child": {"name": "HTTHANDE0000", "items": [{"int": 2}, {"int": 0},
        {"i16": {"generator": "evenCodeValues", "levels": 2}}]}},
      {"child": {"name": "HTTHRESHOLD002", "items": [{"int": 2}, {"int": 0},
        {"i8": {"generator": "constant", "count": 512, "value": 0}}]}},
      {"child": {"name": "HTBINGRID000", "items": [{"int": 2}, {"int": 0},
        {"u8": {"generator": "darkLightLevelCounts", "takeover": 160}},
        {"i16": {"generator": "darkLightLevels", "takeover": 160}},
        {"u8": {"generator": "darkLightCells", "takeover": 160}}]}}]}}]
})";

// The check names a record by its key fields that are not zero, and has this wording for a record
// where all of them are. The blob number is the model plus 1000.
const std::string kRecord0 = "print modes of model 1 (blob 1001): record 0 (key fields all 0): ";
const std::string kRecord1 = "print modes of model 1 (blob 1001): record 1 (modeSelect1 1): ";
// The error text that ends most of the expected refusals, kept once because it has to match the
// tool's wording exactly.
const std::string kRefused = "ERR_PARAM (-128): bad argument, unsupported case or malformed table";

using inkdbtest::CheckLines;

// Applies the changes to the sound description above. It starts from that constant on each call,
// so the changes of one case do not carry over into the next.
json Changed(const inkdbtest::DescriptionChanges &changes) {
    return inkdbtest::Changed(kDescription, changes);
}

// Keeps the print modes and drops the halftone tables, although the planes go on naming them. at()
// throws if the description has no print modes, so a mistake in the test does not pass as an empty
// database.
json ModeTables(const json &description) { return {{"printModes", description.at("printModes")}}; }

// The sound database is the base of the fault cases below: a line given here would turn up in each
// of them and blur which change caused it. ElementsAre() without arguments demands an empty list.
TEST(InkdbSetUpCheck, SoundModesOfEveryMethodGiveNoLine) {
    const json description = json::parse(kDescription);
    EXPECT_THAT(CheckLines(description), ElementsAre());

    // The paired mode's curves are not of the form ToneCurveFind reads, and
    // only the paired-plane set-up reads them.
    const dbw::DatabaseWriter writer = inkdb::BuildDatabase(description);
    // Takes the stored bytes of halftone table 2. Type and number are compared together, so a blob
    // of another type with the same number is not taken.
    dbw::Bytes curves;
    for (const dbw::BlobEntry &e : writer.Entries()) {
        if (e.type == kBlobTypeHalftone && e.id == 2) curves = e.data;
    }
    // Shows first that the node is well formed, so that the refusal of ToneCurveFind below comes
    // from the form of the curves and not from damage. Their ramp of 18 samples in steps of 60
    // ends at 17 × 60 = 1020, which is 255 × 4.
    ASSERT_EQ(NodeCheck(curves.data(), static_cast<uint32_t>(curves.size()), HostIsBigEndian()), 0);
    int16_t curve[256];
    // A result other than 0 is a refusal. A check that tried each curve table with this function
    // would wrongly report a fault in the paired mode.
    EXPECT_NE(ToneCurveFind(curves.data(), 0, curve), 0);

    // A 2-bit ordered dither of a widened matrix runs only in doubled-width
    // output, which a driver may choose, when the mode's other planes have
    // room there for 2-bit sub-dots: no line.
    const json wide = {{"levels", 4}, {"bitsPerDot", 2}, {"tableId", 20}, {"planeVariant", 1}};
    // All four planes are raised to 2 bits per dot, since doubled-width output writes two sub-dots
    // for each pixel in every plane. Leaving one of them at 1 bit is a fault, which the last case
    // of the next test shows.
    EXPECT_THAT(CheckLines(Changed({{"/printModes/0/records/0/planes/0", wide},
                                    {"/printModes/0/records/0/planes/1/bitsPerDot", 2},
                                    {"/printModes/0/records/0/planes/2/bitsPerDot", 2},
                                    {"/printModes/0/records/0/planes/3/bitsPerDot", 2}})),
                ElementsAre());

    // Print modes without any halftone table are not set up.
    EXPECT_THAT(CheckLines(ModeTables(description)), ElementsAre());
}

// Each case changes the sound description in one respect and lists the lines expected from it, so
// a line too many fails as surely as one too few. The replacement values are well formed in
// themselves; what is tested is whether the method that reads them accepts them.
TEST(InkdbSetUpCheck, EachFaultGivesTheLineThatNamesIt) {
    // These weights sum to 17, where the sound ones, 7 + 5 + 3 + 1, give 16.
    const json unevenWeights = {{"u8", {7, 5, 3, 2}}};
    const json noGrid = {{"child", {{"name", "HTBINGRIDDUM000"}, {"items", json::array()}}}};
    // A valid 4 × 4 matrix, so the table as such is sound and only the ordered dither, which takes
    // 8 × 8, objects to it.
    const json smallMatrix = {
        {"width", 4}, {"height", 4}, {"values", {{{"generator", "bayerMatrix"}, {"size", 4}}}}};
    // Curves for planes 0 to 2 only. Two records print plane 3 through this table, yet the fault
    // is expected as one line that names the table and lists both readers.
    const json threeCurves = json::array({{{"generator", "linearCurve"}},
                                          {{"generator", "linearCurve"}},
                                          {{"generator", "linearCurve"}}});
    // A 2-bit ordered dither that works only in doubled-width output. Next to planes that can run
    // there it is sound, as the test above shows; the last two cases put it beside planes that
    // cannot.
    const json wide = {{"levels", 4}, {"bitsPerDot", 2}, {"tableId", 20}, {"planeVariant", 1}};
    // A 1-bit ordered dither, which runs at equal resolutions. Together with the wide plane it
    // leaves the mode no resolution that suits both, and the expected line blames the wide plane.
    const json narrow = {{"levels", 2}, {"bitsPerDot", 1}, {"tableId", 20}};
    const struct {
        // Printed with a failure through SCOPED_TRACE; it takes no part in the comparison.
        const char *fault;
        // Each change is a JSON pointer into the description and the value to put there. Numbers
        // in a path are positions in a list, not table ids: /halftoneTables/3 is the table with id
        // 20. A position just past the end adds an element, as planes/4 does in a record of four
        // planes.
        inkdbtest::DescriptionChanges changes;
        // The expected lines in the order of the report. Each is searched for as a substring, so
        // the tool may add words around it.
        std::vector<std::string> lines;
    } cases[] = {
        {"ordered-dither matrix not 8 × 8",
         {{"/halftoneTables/3/matrices", smallMatrix}},
         {kRecord0 +
          "plane 0 (ordered-dither, halftone type 0, 1 bit per dot, 2 levels, "
          "halftone table 20): set-up refused: ordered dither takes 8 x 8 matrices, and halftone "
          "table 20 holds 4 x 4 ones: " +
          kRefused}},
        {"an ordered-dither plane naming dot-history tables",
         {{"/printModes/0/records/0/planes/0/tableId", 10}},
         {kRecord0 +
          "plane 0 (ordered-dither, halftone type 0, 1 bit per dot, 2 levels, "
          "halftone table 10): set-up refused: ordered-dither reads a matrix table (HTDTM000, or "
          "compact matrices), and halftone table 10 is compact dot-history tables: " +
          kRefused}},
        {"coefficient weights that sum to no power of two",
         {{"/halftoneTables/5/node/items/1/child/items/3", unevenWeights}},
         {kRecord0 +
          "plane 1 (coefficient-table diffusion, halftone type 7, 1 bit per dot, "
          "2 levels, halftone table 30): set-up refused: the method does not take halftone table "
          "30 with this entry: " +
          kRefused}},
        {"paired planes whose shared tables have no grid",
         {{"/halftoneTables/7/node/items/7", noGrid}},
         {kRecord1 +
          "plane 0 (paired-plane diffusion, halftone type 306, 1 bit per dot, "
          "2 levels, halftone table 40): set-up refused: the method does not take halftone table "
          "40 with this entry: " +
          kRefused}},
        {"no tone curve for plane 3, read by two modes",
         {{"/halftoneTables/0/curves", threeCurves}},
         {"halftone table 1: tone curve of plane 3: not in the table: " + kRefused +
          "; read by the dot-history diffusion set-up of plane 3 in model 1 record 0 (key fields "
          "all 0), the ordered-dither set-up of plane 3 in model 1 record 2 (screenMode 256)"}},
        {"paired curves of a full scale that is not 255 × 2^n",
         {{"/halftoneTables/1/node/items/1/child/items/3", {{"int", 1000}}}},
         {"halftone table 2: tone curve set: the paired-plane diffusion set-up does not take it: " +
          kRefused + " (at equal resolutions)" +
          "; read by the paired-plane diffusion set-up of plane 0 in model 1 record 1 "
          "(modeSelect1 1)"}},
        {"a plane table that is not in the database",
         {{"/printModes/0/records/0/planes/3/tableId", 99}},
         {kRecord0 + "plane 3 names halftone table 99, which cannot be loaded: ERR_FILE (-138)"}},
        {"an unused plane of a type without a method",
         {{"/printModes/0/records/0/planes/4", {{"halftoneType", 4}}}},
         {kRecord0 + "plane 4: halftone type 4 names no halftoning method (the plane is unused, "
                     "but read): ERR_PARAM (-128)"}},
        {"more levels than the dot depth holds",
         {{"/printModes/0/records/0/planes/2/levels", 3}},
         {kRecord0 +
          "plane 2 (fixed-threshold diffusion, halftone type 1, 1 bit per dot, "
          "3 levels, no plane table): set-up refused: 3 levels do not fit 1 bit per dot, which "
          "holds at most 2: " +
          kRefused}},
        {"planes that need different resolutions",
         {{"/printModes/0/records/0/planes/0", wide}, {"/printModes/0/records/0/planes/2", narrow}},
         {kRecord0 +
          "plane 0 (ordered-dither, halftone type 0, 2 bits per dot, 4 levels, "
          "halftone table 20): set-up refused: ordered dither at equal resolutions prints 1 bit "
          "per dot: " +
          kRefused + " (at equal resolutions)"}},
        {"a doubled-width plane of 1 bit per dot",
         {{"/printModes/0/records/0/planes/0", wide},
          {"/printModes/0/records/0/planes/1", wide},
          {"/printModes/0/records/0/planes/2/bitsPerDot", 2}},
         {kRecord0 +
          "plane 3 (dot-history diffusion, halftone type 5, 1 bit per dot, 2 levels, "
          "halftone table 10): set-up refused: doubled-width output writes two sub-dots, "
          "2 bits, for each pixel, and the entry's 1 bit per dot would not hold them: " +
          kRefused + " (in doubled-width output)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        const std::vector<std::string> lines = CheckLines(Changed(c.changes));
        // The loop below indexes both lists with one counter, so their sizes must agree first. A
        // mismatch prints the lines received and ends the whole test, not just this case.
        ASSERT_EQ(lines.size(), c.lines.size()) << ::testing::PrintToString(lines);
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_THAT(lines[i], HasSubstr(c.lines[i]));
    }
}

// Runs the check as the command does, with its exit status and full output: 0 and "no faults" for
// the sound database, 1 and the fault line for the broken one.
TEST(InkdbSetUpCheck, RefusedModesGiveExitStatusOne) {
    const testdb::TempDatabase sound(inkdb::BuildDatabase(json::parse(kDescription)));
    // No halftone table has the id 3, so the paired mode of record 1 loses its tone curves while
    // the tables stay the same.
    const testdb::TempDatabase broken(
        inkdb::BuildDatabase(Changed({{"/printModes/0/records/1/commonTableId", 3}})));
    // Shared by both outputs, since only a reference differs between the databases. The counts are
    // the three records and the eight entries of the halftone list.
    const std::string contents = ": 1 model, 3 print modes, 0 colour tables, 8 halftone tables, ";
    std::ostringstream out, err;
    EXPECT_EQ(inkdb::RunCheck(sound.Path(), out, err), 0);
    EXPECT_EQ(out.str(), sound.Path() + contents + "no faults\n");
    // Empties the stream, as the second output is compared from its first character on.
    out.str("");
    EXPECT_EQ(inkdb::RunCheck(broken.Path(), out, err), 1) << err.str();
    // One line is expected for the mode although it has two planes: the common table is needed
    // before any plane can be set up, so its absence is reported once.
    EXPECT_EQ(out.str(), kRecord1 +
                             "common halftone table 3 cannot be loaded: ERR_FILE (-138): "
                             "a file failed to open, seek or read, or a table is missing\n" +
                             broken.Path() + contents + "1 fault\n");
}

}  // namespace
