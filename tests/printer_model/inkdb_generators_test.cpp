// The database tool's tables computed from the printer model: the colour
// table sources "separation" and "correction", the "printerToneCurve"
// generator, model paths relative to the description, and the errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "color_table_writer.h"
#include "commands.h"
#include "container.h"
#include "correction.h"
#include "halftone_tables.h"
#include "model_fixture.h"
#include "printer_model.h"
#include "printer_model_generators.h"
#include "separation.h"
#include "tone_curves.h"

namespace {

using modeltest::Model;
using modeltest::ModelJson;

using nlohmann::json;
using ::testing::HasSubstr;

// Builds ink databases from JSON descriptions and checks that the tables in them equal what the
// printer model computes directly. A description goes through BuildDatabase, or through RunBuild
// or the command line when files are involved; the resulting bytes are split into entries, and an
// entry is picked by type and id. The expected bytes come from calling the pm functions and the
// table writers in the test itself. Find returns a pointer into the caller's vector, or null when
// there is no match, so the vector must outlive the pointer. Refused descriptions are compared by
// message text, which has to name the exact place in the JSON.
const dbw::BlobEntry *Find(const std::vector<dbw::BlobEntry> &entries, uint32_t type, uint16_t id) {
    for (const dbw::BlobEntry &e : entries) {
        if (e.type == type && e.id == id) return &e;
    }
    return nullptr;
}

// A container that can't be read is recorded as a failure, but the function still returns what it
// has: gtest's ASSERT macros can't be used in a function that returns a value. The ASSERT_NE after
// each Find then stops the test before a null pointer is used.
std::vector<dbw::BlobEntry> Entries(const dbw::Bytes &file) {
    std::vector<dbw::BlobEntry> entries;
    std::string error;
    EXPECT_TRUE(dbw::ReadContainer(file, &entries, &error)) << error;
    return entries;
}

// Only the nodes are set, so the other recipe fields keep their defaults. The result can therefore
// be compared only with tables whose description lists no form or positions of its own.
dbw::Bytes ColorTableBytes(const std::vector<uint8_t> &nodes) {
    dbw::ColorTableRecipe recipe;
    recipe.nodes = nodes;
    return dbw::WriteColorTable(recipe);
}

// Returns the message of a DescriptionError, or an empty string if the build succeeds, so a
// HasSubstr check fails when a bad description is accepted. Exceptions of other types pass through
// and fail the test.
std::string BuildError(const json &description) {
    try {
        inkdb::BuildDatabase(description);
    } catch (const inkdb::DescriptionError &e) {
        return e.what();
    }
    return "";
}

// A folder of its own for files a test writes.
class TempFolder {
  public:
    TempFolder() {
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array
        // and not a pointer to a literal. On failure it returns null and path_ stays empty.
        char pattern[] = "/tmp/printer_model_test_XXXXXX";
        const char *made = mkdtemp(pattern);
        if (made) path_ = made;
    }
    ~TempFolder() {
        // The overload with an error code reports failures without throwing a filesystem error,
        // which would end the program if it left a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string &Path() const { return path_; }
    void Write(const std::string &name, const std::string &text) const {
        // Parent folders are created first, because an ofstream doesn't create them and would fail
        // silently for a name such as "models/printer.json".
        std::filesystem::create_directories(
            std::filesystem::path(path_ + "/" + name).parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a test reads it.
        std::ofstream(path_ + "/" + name) << text;
    }

  private:
    std::string path_;
};

TEST(InkdbPrinterModel, SeparationAndCorrectionSourcesGiveTheModelsTables) {
    // The five tables cover the ways to name a model: by path (1510, 1500), inline as JSON (1511),
    // and not at all (1501, 1502), which a correction allows. The last two also switch the table
    // form, so their nodes no longer lie on the default positions.
    const json description = {
        {"colorTables",
         {{{"id", 1510}, {"separation", {{"model", PRINTER_MODEL_PATH}, {"inks", 4}}}},
          {{"id", 1500}, {"correction", {{"model", PRINTER_MODEL_PATH}, {"style", "vivid"}}}},
          {{"id", 1501}, {"correction", {{"style", "neutral"}}}},
          {{"id", 1511},
           {"form", "format1"},
           {"positions", {0, 64, 128, 192, 255}},
           {"separation", {{"model", ModelJson()}, {"inks", 6}}}},
          {{"id", 1502},
           {"form", "format2"},
           {"variants", {{0, 128, 255}, {0, 100, 255}}},
           {"correction", {{"style", "soft"}}}}}}};
    const dbw::Bytes file = inkdb::BuildDatabase(description).Build();
    const std::vector<dbw::BlobEntry> entries = Entries(file);

    const dbw::BlobEntry *sep = Find(entries, kBlobTypeColor, 1510);
    ASSERT_NE(sep, nullptr);
    // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing two whole tables as
    // bytes.
    EXPECT_TRUE(sep->data == ColorTableBytes(pm::Separate(Model(), pm::InkSet{4}).Planar()));

    const dbw::BlobEntry *vivid = Find(entries, kBlobTypeColor, 1500);
    ASSERT_NE(vivid, nullptr);
    EXPECT_TRUE(vivid->data == ColorTableBytes(pm::CorrectionNodes(pm::CorrectionStyle::kVivid,
                                                                   pm::DefaultNodePositions())));

    // The neutral correction is the identity formula's table.
    const dbw::BlobEntry *neutral = Find(entries, kBlobTypeColor, 1501);
    ASSERT_NE(neutral, nullptr);
    EXPECT_TRUE(neutral->data ==
                ColorTableBytes(dbw::FormulaNodes(3, dbw::DefaultColorPositions(),
                                                  dbw::FindFormula("identity")->formula)));

    // Own positions: the separation is computed at them.
    const dbw::BlobEntry *listed = Find(entries, kBlobTypeColor, 1511);
    ASSERT_NE(listed, nullptr);
    // This table has its own form and positions, so it is decoded and compared by nodes;
    // ColorTableBytes would write the default layout.
    dbw::ColorTableRecipe recipe;
    int channels = 0;
    std::string error;
    ASSERT_TRUE(dbw::ReadColorTable(listed->data, &recipe, &channels, &error)) << error;
    // A separation has one output channel per ink of the set, here 6, while the correction table
    // further down has 3.
    EXPECT_EQ(channels, 6);
    EXPECT_TRUE(recipe.nodes ==
                pm::Separate(Model(), pm::InkSet{6}, {0, 64, 128, 192, 255}).Planar());

    // Format 2: the node data lies on the first variant's positions.
    const dbw::BlobEntry *variants = Find(entries, kBlobTypeColor, 1502);
    ASSERT_NE(variants, nullptr);
    ASSERT_TRUE(dbw::ReadColorTable(variants->data, &recipe, &channels, &error)) << error;
    EXPECT_EQ(channels, 3);
    EXPECT_TRUE(recipe.nodes == pm::CorrectionNodes(pm::CorrectionStyle::kSoft, {0, 128, 255}));

    // The dump cannot know the sources, but builds back to the same bytes.
    const json dumped = inkdb::DumpDatabase(file);
    // Comparing whole files also catches changes in entry order or padding, which a comparison
    // entry by entry would miss.
    EXPECT_TRUE(inkdb::BuildDatabase(dumped).Build() == file);
    EXPECT_TRUE(inkdb::CheckDatabase(file).Empty());
}

TEST(InkdbPrinterModel, ToneCurveGeneratorGivesTheModelsCurves) {
    // The second curve leaves out the aim and is expected below as kCoverage, which pins the
    // default. The third passes the model inline, and asks for the lightness aim on ink 3.
    const json description = {
        {"halftoneTables",
         {{{"id", 1},
           {"curves",
            {{{"generator", "printerToneCurve"},
              {"model", PRINTER_MODEL_PATH},
              {"ink", 0},
              {"aim", "coverage"}},
             {{"generator", "printerToneCurve"}, {"model", PRINTER_MODEL_PATH}, {"ink", 3}},
             {{"generator", "printerToneCurve"},
              {"model", ModelJson()},
              {"ink", 3},
              {"aim", "lightness"}}}}}}}};
    const dbw::Bytes file = inkdb::BuildDatabase(description).Build();
    const std::vector<dbw::BlobEntry> entries = Entries(file);
    const dbw::BlobEntry *table = Find(entries, kBlobTypeHalftone, 1);
    ASSERT_NE(table, nullptr);
    // Computes the expected curve directly from the model. The generator yields 32-bit values,
    // while CompactCurveSet is given 16-bit ones, so they are narrowed here.
    auto curve = [](int ink, pm::ToneAim aim) {
        const std::vector<int32_t> values = pm::PrinterToneCurve(Model(), ink, aim);
        return std::vector<int16_t>(values.begin(), values.end());
    };
    EXPECT_TRUE(table->data == dbw::CompactCurveSet({curve(0, pm::ToneAim::kCoverage),
                                                     curve(3, pm::ToneAim::kCoverage),
                                                     curve(3, pm::ToneAim::kLightness)}));
    EXPECT_TRUE(inkdb::BuildDatabase(inkdb::DumpDatabase(file)).Build() == file);
    EXPECT_TRUE(inkdb::CheckDatabase(file).Empty());
}

TEST(InkdbPrinterModel, ModelPathsAreRelativeToTheDescription) {
    const TempFolder folder;
    // An empty path means that no folder was made; the names built below would then start at the
    // root of the file system.
    ASSERT_FALSE(folder.Path().empty());
    std::ifstream model(PRINTER_MODEL_PATH);
    std::stringstream text;
    text << model.rdbuf();
    // The model and the description go into sibling folders, so "../models/printer.json" is right
    // only when it is resolved from the description's folder. Resolved from the working directory,
    // it would point elsewhere.
    folder.Write("models/printer.json", text.str());
    folder.Write("descriptions/db.json", R"({
      "colorTables": [
        {"id": 1510, "separation": {"model": "../models/printer.json", "inks": 4}},
        {"id": 1500, "correction": {"model": "../models/printer.json", "style": "neutral"}}],
      "halftoneTables": [
        {"id": 1, "curves": [{"generator": "printerToneCurve",
                              "model": "../models/printer.json", "ink": 2}]}]})");
    const std::string output = folder.Path() + "/out.db";
    std::ostringstream err;
    ASSERT_EQ(inkdb::RunBuild(folder.Path() + "/descriptions/db.json", output, err), 0)
        << err.str();
    std::ifstream in(output, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const dbw::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<dbw::BlobEntry> entries = Entries(file);
    const dbw::BlobEntry *sep = Find(entries, kBlobTypeColor, 1510);
    ASSERT_NE(sep, nullptr);
    EXPECT_TRUE(sep->data == ColorTableBytes(pm::Separate(Model(), pm::InkSet{4}).Planar()));

    // The resolver joins relative paths only, and only where a model is named.
    const json resolved = inkdb::ResolvePrinterModelPaths(
        {{"printModes", {{{"model", 3}}}},
         {"colorTables",
          {{{"id", 1}, {"separation", {{"model", "a.json"}, {"inks", 4}}}},
           {{"id", 2}, {"correction", {{"model", "/abs/b.json"}, {"style", "soft"}}}}}},
         {"halftoneTables",
          {{{"id", 1},
            {"curves",
             {{{"generator", "printerToneCurve"}, {"model", "c.json"}, {"ink", 0}},
              {{"generator", "gammaCurve"}, {"model", "d.json"}}}}}}}},
        "/base");
    // The number under printModes shares the key "model" but names no printer model, so it must
    // come through untouched. The same holds for "d.json" below, whose generator is not
    // printerToneCurve.
    EXPECT_EQ(resolved["printModes"][0]["model"], 3);
    EXPECT_EQ(resolved["colorTables"][0]["separation"]["model"], "/base/a.json");
    EXPECT_EQ(resolved["colorTables"][1]["correction"]["model"], "/abs/b.json");
    EXPECT_EQ(resolved["halftoneTables"][0]["curves"][0]["model"], "/base/c.json");
    EXPECT_EQ(resolved["halftoneTables"][0]["curves"][1]["model"], "d.json");
}

TEST(InkdbPrinterModel, TheCommandLineBuildsASeparation) {
    const TempFolder folder;
    folder.Write("d.json", R"({"colorTables": [{"id": 1510, "separation": {"model": ")" +
                               std::string(PRINTER_MODEL_PATH) + R"(", "inks": 7}}]})");
    // INK_TOOL_RUNNER and INKDB_PATH are string literals that the compiler joins because they
    // stand side by side; a runner prefix therefore needs its own trailing space.
    const std::string command = std::string(INK_TOOL_RUNNER INKDB_PATH) + " build " +
                                folder.Path() + "/d.json -o " + folder.Path() + "/d.db";
    // system returns 0 only if the shell ran and the tool exited with 0. The check that the file
    // exists then shows that the tool wrote its output where -o pointed.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/d.db"));
}

TEST(InkdbPrinterModel, ErrorsNameThePlace) {
    // Wraps a source in the smallest description that holds it. The table is the first in its
    // list, which is why the expected messages start with colorTables[0].
    auto separation = [](json source) {
        return json{{"colorTables", {{{"id", 1510}, {"separation", std::move(source)}}}}};
    };
    const std::string path = PRINTER_MODEL_PATH;
    // Three different refusals apply to the ink count: 5 lies in 1..7 but is no ink set, 1 is a
    // valid set that has nothing to separate, and 9 is out of range altogether.
    EXPECT_THAT(BuildError(separation({{"model", path}, {"inks", 5}})),
                HasSubstr("colorTables[0].separation.inks: expected 4, 6 or 7"));
    EXPECT_THAT(BuildError(separation({{"model", path}, {"inks", 1}})),
                HasSubstr("colorTables[0].separation.inks: a black-only printer"));
    EXPECT_THAT(BuildError(separation({{"model", path}, {"inks", 9}})),
                HasSubstr("colorTables[0].separation.inks: 9 is outside 1..7"));
    EXPECT_THAT(BuildError(separation({{"model", path}})),
                HasSubstr("colorTables[0].separation.inks: missing"));
    EXPECT_THAT(BuildError(separation({{"model", path}, {"inks", 4}, {"gcr", 1}})),
                HasSubstr("colorTables[0].separation.gcr: unknown key"));
    EXPECT_THAT(BuildError(separation({{"inks", 4}})),
                HasSubstr("colorTables[0].separation.model: missing"));
    EXPECT_THAT(BuildError(separation({{"model", 7}, {"inks", 4}})),
                HasSubstr("colorTables[0].separation.model: expected the path"));
    EXPECT_THAT(BuildError(separation({{"model", "/no/such/model.json"}, {"inks", 4}})),
                HasSubstr("colorTables[0].separation.model: /no/such/model.json: cannot open"));
    // An inline model has no file name, so the message carries "inline model" in its place, after
    // the position in the description and before the field in the model.
    json broken = ModelJson();
    broken["paper"]["L"] = "light";
    EXPECT_THAT(BuildError(separation({{"model", broken}, {"inks", 4}})),
                HasSubstr("colorTables[0].separation.model: inline model: paper.L: expected a "
                          "number"));
    EXPECT_THAT(BuildError(separation("printer-model.json")),
                HasSubstr("colorTables[0].separation: expected an object"));

    EXPECT_THAT(
        BuildError({{"colorTables", {{{"id", 1500}, {"correction", {{"style", "loud"}}}}}}}),
        HasSubstr("colorTables[0].correction.style: unknown style \"loud\""));
    EXPECT_THAT(BuildError({{"colorTables", {{{"id", 1500}, {"correction", json::object()}}}}}),
                HasSubstr("colorTables[0].correction.style: missing"));
    // A correction may omit its model, as the first test shows, but a model that is named is still
    // opened.
    EXPECT_THAT(
        BuildError({{"colorTables",
                     {{{"id", 1500},
                       {"correction", {{"style", "vivid"}, {"model", "/no/model.json"}}}}}}}),
        HasSubstr("colorTables[0].correction.model: /no/model.json: cannot open"));
    EXPECT_THAT(
        BuildError(
            {{"colorTables",
              {{{"id", 1500}, {"formula", "identity"}, {"correction", {{"style", "vivid"}}}}}}}),
        HasSubstr("colorTables[0]: give exactly one of formula, planes and nodes, or "
                  "instead one computed source (separation, correction)"));

    // The inner braces make a one-element list, so the generator under test is curves[0] of
    // halftoneTables[0].
    auto curve = [](json generator) {
        return json{{"halftoneTables", {{{"id", 1}, {"curves", {std::move(generator)}}}}}};
    };
    EXPECT_THAT(BuildError(curve({{"generator", "printerToneCurve"}, {"model", path}})),
                HasSubstr("halftoneTables[0].curves[0].ink: missing"));
    // The ink here is a channel index from 0 to 6, unlike "inks" in a separation, which is a count
    // from 1 to 7.
    EXPECT_THAT(BuildError(curve({{"generator", "printerToneCurve"}, {"model", path}, {"ink", 7}})),
                HasSubstr("halftoneTables[0].curves[0].ink: 7 is outside 0..6"));
    EXPECT_THAT(
        BuildError(curve(
            {{"generator", "printerToneCurve"}, {"model", path}, {"ink", 0}, {"aim", "density"}})),
        HasSubstr("halftoneTables[0].curves[0].aim: unknown aim \"density\""));
    EXPECT_THAT(
        BuildError(curve({{"generator", "printerToneCurve"},
                          {"model", path},
                          {"ink", 0},
                          {"aim", "lightness"}})),
        HasSubstr("halftoneTables[0].curves[0].aim: the lightness aim is for the black ink"));
    EXPECT_THAT(BuildError(curve({{"generator", "printerToneCurve"}, {"ink", 0}})),
                HasSubstr("halftoneTables[0].curves[0].model: missing"));
    EXPECT_THAT(
        BuildError(
            curve({{"generator", "printerToneCurve"}, {"model", path}, {"ink", 0}, {"gamma", 2}})),
        HasSubstr("halftoneTables[0].curves[0].gamma: unknown key"));
}

TEST(InkdbPrinterModel, ARelativeModelOfAMissingFileNamesTheResolvedPath) {
    const TempFolder folder;
    folder.Write(
        "d.json",
        R"({"colorTables": [{"id": 1, "separation": {"model": "none.json", "inks": 4}}]})");
    std::ostringstream err;
    // RunBuild reports a bad description through its return value and the error stream instead of
    // throwing: 1 for failure, against 0 for success in the earlier test.
    EXPECT_EQ(inkdb::RunBuild(folder.Path() + "/d.json", folder.Path() + "/d.db", err), 1);
    EXPECT_THAT(err.str(), HasSubstr("colorTables[0].separation.model: " + folder.Path() +
                                     "/none.json: cannot open"));
}

}  // namespace
