// The database tool on halftone tables: descriptions build the writer's
// bytes, dumps rebuild them exactly, and faulty tables are named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "commands.h"
#include "container.h"
#include "halftone_tables.h"
#include "method.h"
#include "methods/dot_history.h"
#include "table_store.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Builds descriptions of halftone tables in their several forms and follows them through the tool.
// The built bytes are compared with the writer's and handed to the library's own readers, and
// dumps are built again to show that nothing is lost. The last tests give broken tables to the
// check and broken descriptions to the builder, and pin the messages. `Description` feeds most of
// the good cases, so its values and table order are shared by several tests.
json Curve(int plane, json values) {
    return {
        {"child",
         {{"name", "HTTRC000"},
          {"items",
           {{{"int", plane}}, {{"int", 0}}, {{"int", 0}}, {{"int", 4080}}, {{"i16", values}}}}}}};
}

json Constant(int value) { return {{"generator", "constant"}, {"count", 256}, {"value", value}}; }

// `HistoryTablesOfDescription` spells out the same tables through the writer's types, so a change
// to a size, seed or constant here must be made there too.
json HistoryNode() {
    const json noise = {{"generator", "whiteNoise"},
                        {"width", 4},
                        {"height", 2},
                        {"low", -20},
                        {"high", 20},
                        {"seed", 9}};
    // The ramp rises by 1 from -128, so its 256 entries end at 127.
    const json ramp = {{"generator", "ramp"}, {"count", 256}, {"start", -128}};
    return {{"name", "HTMDTBL000"},
            {"items",
             {{{"child",
                {{"name", "HTNOISE000"},
                 {"items", {{{"int", 4}}, {{"int", 2}}, {{"int", 0}}, {{"i16", noise}}}}}}},
              {{"child",
                {{"name", "HTTHRESHOLD000"},
                 {"items", {{{"int", 0}}, {{"i16", ramp}}, {{"i16", Constant(3)}}}}}}},
              {{"child",
                {{"name", "HTERRISZERO000"},
                 {"items", {{{"int", 0}}, {{"i16", Constant(0)}}, {{"i16", Constant(1)}}}}}}}}}};
}

// `form` is the key that says how the table is described, such as "node" or "matrices"; a table
// must have exactly one of them.
json Table(int id, const char *form, json value) { return {{"id", id}, {form, std::move(value)}}; }

// Six tables whose ids are not in ascending order. The dump test finds them by position, so a
// table put in between shifts its indexes.
json Description() {
    const json gamma = {{"generator", "gammaCurve"}, {"gamma", 1.8}};
    const json points = {{"generator", "curvePoints"},
                         {"points", {{0, 0}, {100, 2000}, {255, 4080}}}};
    const json curveSet = {{"name", "HTTCS000"},
                           {"items", {{{"int", 2}}, Curve(0, gamma), Curve(3, points)}}};
    json scrambled = Table(10, "node", HistoryNode());
    // The flag and the seed belong to the table, beside the node and not within it, because they
    // concern how the node is stored.
    scrambled["scrambled"] = true;
    scrambled["seed"] = 777;
    // Two cells by one row need two noise values. The thresholds and `errIsZero` are pairs of
    // 256-entry arrays.
    const json md = {{"width", 2},
                     {"height", 1},
                     {"noise", {5, -5}},
                     {"thresholds", {Constant(0), Constant(-2)}},
                     {"errIsZero", {Constant(1), Constant(0)}}};
    // Two matrices of 2 by 2, so each list has four values.
    const json matrices = {{"width", 2}, {"height", 2}, {"values", {{1, 2, 3, 4}, {5, 6, 7, 8}}}};
    // One item for each of the remaining integer kinds, with values at the edges: 255 and 65535
    // are the largest that u8 and u16 hold, and 4000000000 fits u32 but not i32.
    json mixedItems = json::array();
    mixedItems.push_back({{"i8", {-1, 2}}});
    mixedItems.push_back({{"u8", {255}}});
    mixedItems.push_back({{"u16", {65535}}});
    mixedItems.push_back({{"i32", {-7}}});
    mixedItems.push_back({{"u32", {4000000000u}}});
    const json mixed = {{"name", "MIXED"}, {"items", mixedItems}};
    json tables = json::array();
    tables.push_back(Table(1, "node", curveSet));
    tables.push_back(scrambled);
    tables.push_back(Table(2, "curves", json::array({{{"generator", "linearCurve"}}})));
    tables.push_back(Table(11, "mdTable", md));
    tables.push_back(Table(12, "matrices", matrices));
    tables.push_back(Table(13, "node", mixed));
    return {{"halftoneTables", tables}};
}

const dbw::Bytes &Blob(const dbw::DatabaseWriter &writer, uint16_t id) {
    for (const dbw::BlobEntry &e : writer.Entries()) {
        // The type is compared as well as the id, since a writer's entries are not limited to
        // halftone tables.
        if (e.type == kBlobTypeHalftone && e.id == id) return e.data;
    }
    // Static, so that the returned reference stays valid after the call. An id that is not found
    // thus reads as an empty table.
    static const dbw::Bytes none;
    return none;
}

dbw::HistoryTables HistoryTablesOfDescription() {
    dbw::HistoryTables t;
    t.noiseWidth = 4;
    t.noiseHeight = 2;
    // The arguments run width, height, seed, low, high, while the JSON recipe names low and high
    // before the seed.
    t.noise = dbw::WhiteNoiseMatrix(4, 2, 9, -20, 20);
    for (int i = 0; i < 256; ++i) t.thresholdLeftToRight[i] = static_cast<int16_t>(i - 128);
    t.thresholdRightToLeft.fill(3);
    t.gateLeftToRight.fill(0);
    t.gateRightToLeft.fill(1);
    return t;
}

// Compares tables 1, 10, 2 and 12 with bytes made straight from the writer's functions, which
// shows that the JSON layer adds and changes nothing.
TEST(InkdbHalftone, DescriptionsGiveTheWritersBytes) {
    const dbw::DatabaseWriter writer = inkdb::BuildDatabase(Description());
    const std::vector<std::pair<int32_t, dbw::ToneCurve>> curves = {
        {0, dbw::GammaToneCurve(1.8)},
        {3, dbw::ToneCurveFromPoints({{0, 0}, {100, 2000}, {255, 4080}})}};
    EXPECT_EQ(Blob(writer, 1), dbw::ToneCurveSetNode(curves).Serialize());
    // Table 10 is stored scrambled, so the expected bytes need the same flag and the same seed,
    // 777.
    EXPECT_EQ(Blob(writer, 10),
              dbw::HistoryDiffusionNode(HistoryTablesOfDescription()).Serialize(true, 777));
    EXPECT_EQ(Blob(writer, 2), dbw::CompactCurveSet({dbw::LinearToneCurve()}));
    EXPECT_EQ(Blob(writer, 12), dbw::CompactMatrixSet(2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
}

TEST(InkdbHalftone, TheLibraryReadsWhatTheToolWrites) {
    const dbw::DatabaseWriter writer = inkdb::BuildDatabase(Description());
    // These are copies, and the later calls read the very buffers that `NodeCheck` has accepted.
    // The assertions stop the test before a refused node is read further.
    dbw::Bytes common = Blob(writer, 1), history = Blob(writer, 10);
    ASSERT_EQ(NodeCheck(common.data(), static_cast<uint32_t>(common.size()), HostIsBigEndian()), 0);
    ASSERT_EQ(NodeCheck(history.data(), static_cast<uint32_t>(history.size()), HostIsBigEndian()),
              0);
    int16_t curve[256];
    // Asks for plane 3, the second curve of the set, so a reader that just took the first curve
    // would return the gamma curve and fail.
    ASSERT_EQ(ToneCurveFind(common.data(), 3, curve), 0);
    EXPECT_EQ(std::vector<int16_t>(curve, curve + 256),
              dbw::ToneCurveFromPoints({{0, 0}, {100, 2000}, {255, 4080}}));
    // Zeroed before use; only the first block is set up, and the same block is closed at the end.
    MemBlock states[kHalftonePlanes]{};
    MethodInitArgs args{};
    args.bitsPerDot = 1;
    args.levels = 2;
    args.inputResolutionX = args.inputResolutionY = args.outputResolutionX =
        args.outputResolutionY = 300;
    args.maxWidth = 8;
    args.commonTables = common.data();
    args.planeTables = history.data();
    args.planeStates = states;
    EXPECT_EQ(HistoryDiffusionInit(&args, &states[0]), 0);
    HistoryDiffusionClose(&states[0]);
}

TEST(InkdbHalftone, DumpsRebuildTheSameBytesAndShowNodesUnscrambled) {
    const dbw::Bytes database = inkdb::BuildDatabase(Description()).Build();
    const json dumped = inkdb::DumpDatabase(database);
    // Bytes to JSON and back must give the same file. The next check goes the other way round,
    // from JSON to bytes to JSON.
    EXPECT_EQ(inkdb::BuildDatabase(dumped).Build(), database);
    EXPECT_EQ(inkdb::DumpDatabase(inkdb::BuildDatabase(dumped).Build()), dumped);

    const json &tables = dumped.at("halftoneTables");
    ASSERT_EQ(tables.size(), 6u);
    const json &scrambled = tables[1];
    EXPECT_EQ(scrambled.at("scrambled"), true);
    EXPECT_EQ(scrambled.at("seed"), 777);
    // Item 1 of the node is the threshold child, and its own item 1 is the ramp, after the leading
    // int. Reading -128 and 127 at its ends shows that the dump holds plain values, not scrambled
    // ones.
    const json &thresholds =
        scrambled.at("node").at("items")[1].at("child").at("items")[1].at("i16");
    EXPECT_EQ(thresholds[0], -128);
    EXPECT_EQ(thresholds[255], 127);
    EXPECT_TRUE(tables[3].contains("mdTable"));
    EXPECT_TRUE(tables[4].contains("matrices"));
    EXPECT_EQ(tables[5].at("node").at("items")[4].at("u32")[0], 4000000000u);
}

// A table that fits no known form must still survive a dump, so it is written as hex, two digits a
// byte: 1, 2, 3 becomes 010203. The rebuilt file has to match to the byte.
TEST(InkdbHalftone, TablesItCannotDescribeDumpAsHex) {
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeHalftone, 5, {1, 2, 3});
    dbw::Bytes odd = dbw::HtNode("ODD").Int(1).Serialize();
    odd.push_back(0);  // a node followed by a stray byte
    writer.Add(kBlobTypeHalftone, 6, odd);
    const json dumped = inkdb::DumpDatabase(writer.Build());
    EXPECT_EQ(dumped.at("halftoneTables")[0], (json{{"id", 5}, {"hex", "010203"}}));
    EXPECT_TRUE(dumped.at("halftoneTables")[1].contains("hex"));
    EXPECT_EQ(inkdb::BuildDatabase(dumped).Build(), writer.Build());
}

TEST(InkdbHalftone, CheckNamesTablesTheLibraryRefuses) {
    dbw::Bytes broken = dbw::HtNode("X").Int(1).Serialize();
    broken[24] = 0, broken[25] = 0, broken[26] = 0, broken[27] = 0;  // item 1's tag
    // Only the upper end of the range is wrong, 4000 where 4080 belongs, so the report can have no
    // other reason.
    const json wrongTop = {
        {"child",
         {{"name", "HTTRC000"},
          {"items",
           {{{"int", 4}}, {{"int", 0}}, {{"int", 0}}, {{"int", 4000}}, {{"i16", Constant(0)}}}}}}};
    // Curve sets are judged by the methods that read them: plane 4 reads
    // table 1 through the dot-history method.
    const json empty = {{"bitsPerDot", 0}};
    // Its own table, 6, is sound. The four empty planes before it in the record put it at index 4,
    // the plane number of the faulty curve.
    const json historyPlane = {
        {"levels", 2}, {"bitsPerDot", 1}, {"tableId", 6}, {"halftoneType", 5}};
    const json description = {
        {"printModes",
         {{{"model", 1},
           {"version", 1},
           {"records",
            {{{"commonTableId", 1}, {"planes", {empty, empty, empty, empty, historyPlane}}}}}}}},
        {"halftoneTables",
         {{{"id", 1}, {"node", {{"name", "HTTCS000"}, {"items", {{{"int", 1}}, wrongTop}}}}},
          {{"id", 2}, {"node", {{"name", "HTMDTBL000"}, {"items", {{{"int", 5}}}}}}},
          {{"id", 3}, {"hex", "0102"}},
          {{"id", 4}, {"matrices", {{"width", 1}, {"height", 1}, {"values", json::array()}}}},
          {{"id", 5}, {"hex", "02000100010002000000"}},
          {{"id", 6}, {"node", HistoryNode()}}}}};
    dbw::DatabaseWriter writer = inkdb::BuildDatabase(description);
    // Goes in as raw bytes through the writer, after the description has been built.
    writer.Add(kBlobTypeHalftone, 7, broken);
    // The matcher wants exactly these five lines in some order. Tables 4 and 6 are not among them,
    // so a matrix set without matrices and the sound history node must both pass.
    EXPECT_THAT(
        inkdb::CheckDatabase(writer.Build()).Lines(),
        ::testing::UnorderedElementsAre(
            HasSubstr("halftone table 1: tone curve of plane 4: its range reads 0, 0, 4000, "
                      "where a tone curve holds 0, 0, 4080"),
            HasSubstr("halftone table 2: dot-history tables refused: ERR_PARAM"),
            HasSubstr("halftone table 3: neither a node"),
            HasSubstr("halftone table 5: neither a node"),
            HasSubstr("halftone table 7: node refused: ERR_PARAM")));
}

TEST(InkdbHalftone, FaultyDescriptionsNameThePlaceAndTheFault) {
    const json curve = {{"generator", "linearCurve"}};
    // The messages carry the path to the fault as well as its reason. The numbers are chosen just
    // wrong enough: 200 is above the i8 limit of 127, 300 by 300 makes 90000 cells against 65536,
    // and a 2 by 2 matrix gets three values where four are due.
    const struct {
        json table;
        const char *message;
    } cases[] = {
        {{{"id", 1}}, "halftoneTables[0]: give exactly one of node"},
        {{{"id", 1}, {"hex", "00"}, {"curves", {curve}}}, "give exactly one of"},
        {{{"id", 1}, {"curves", {curve}}, {"scrambled", true}}, "only nodes can be scrambled"},
        {{{"id", 1}, {"curves", {{1, 2}}}}, "halftoneTables[0].curves[0]: 2 values, expected 256"},
        {{{"id", 1}, {"curves", {{{"generator", "sine"}}}}},
         "unknown generator \"sine\" (known: linearCurve"},
        {{{"id", 1}, {"curves", {{{"generator", "gammaCurve"}}}}},
         "curves[0].gamma: expected a number"},
        {{{"id", 1}, {"curves", {{{"generator", "gammaCurve"}, {"gamma", -1}}}}},
         "gamma must be positive"},
        {{{"id", 1}, {"node", {{"name", "N"}, {"items", {{{"i8", {200}}}}}}}},
         "halftoneTables[0].node.items[0].i8[0]: 200 does not fit i8"},
        {{{"id", 1}, {"node", {{"name", "N"}, {"items", {{{"f32", {1}}}}}}}},
         "unknown item kind \"f32\""},
        {{{"id", 1}, {"node", {{"name", ""}}}}, "node.name: must be 1 to 255 characters"},
        {{{"id", 1},
          {"node",
           {{"name", "N"},
            {"items",
             {{{"i16",
                {{"generator", "blueNoise"},
                 {"width", 300},
                 {"height", 300},
                 {"low", 0},
                 {"high", 1}}}}}}}}},
         "blue noise tiles are at most 65536 cells"},
        {{{"id", 1}, {"matrices", {{"width", 2}, {"height", 2}, {"values", {{1, 2, 3}}}}}},
         "matrices.values[0]: 3 values, expected 4"},
        {{{"id", 1},
          {"mdTable",
           {{"width", 1},
            {"height", 1},
            {"noise", {0}},
            {"thresholds", {curve}},
            {"errIsZero", {}}}}},
         "mdTable.thresholds: expected two arrays"},
        {{{"id", 0}, {"hex", ""}}, "halftoneTables[0].id: 0 is outside 1..65535"},
        {{{"id", 1}, {"hex", "0x"}}, "not a hex digit"},
    };
    for (const auto &c : cases) {
        try {
            // Wraps the one table in an array, which is why the paths in the messages begin with
            // `halftoneTables[0]`.
            inkdb::BuildDatabase(json{{"halftoneTables", {c.table}}});
            ADD_FAILURE() << "no error for " << c.table.dump();
        } catch (const inkdb::DescriptionError &e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.table.dump();
        }
    }
    // Both tables are valid alone; only the repeated id 3 is wrong. The test asks for the
    // exception type and leaves the wording open.
    const json twice = {
        {"halftoneTables", {{{"id", 3}, {"hex", "00"}}, {{"id", 3}, {"hex", "01"}}}}};
    EXPECT_THROW(inkdb::BuildDatabase(twice), inkdb::DescriptionError);
}

}  // namespace
