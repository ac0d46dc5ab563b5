// The database tool's coefficient-weight generators: a description of a
// coefficient plane table built from breakpoints or from the published
// per-level rows in data/, read back by the method.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../inkscreen/loaded_node.h"
#include "coefficient_tables.h"
#include "commands.h"
#include "container.h"
#include "halftone_tables.h"
#include "method.h"
#include "methods/coefficient_table.h"
#include "node.h"
#include "section.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

json Child(const char *name, json items) {
    // The inner pairs of key and value make the json library build objects here rather than
    // arrays.
    return {{"child", {{"name", name}, {"items", std::move(items)}}}};
}

// "HTEDCOFTBL000" whose weights and level sets both come from `weights`.
json CoefficientTable(json weights) {
    // Copying the weights description and changing just the generator keeps shift and breakpoints
    // identical, so the level-to-set indices fit the weight sets they point into.
    json levelSets = weights;
    levelSets["generator"] = "coefficientLevelSets";
    // Size, range and seed have to match the BlueNoiseMatrix call in the breakpoint test, which
    // compares the serialized tables byte for byte.
    const json noise = {{"generator", "blueNoise"},
                        {"width", 8},
                        {"height", 8},
                        {"low", -12},
                        {"high", 12},
                        {"seed", 3}};
    const json thresholds = {{"generator", "constant"}, {"count", 256}, {"value", 0}};
    // The order of items matters: counting from 1, HTEDCOF000 is item 2 and its weights and level
    // sets are items 4 and 5, which is where WeightsOfLevel looks.
    return {{"name", "HTEDCOFTBL000"},
            {"items",
             {Child("HTNOISE000", {{{"int", 8}}, {{"int", 8}}, {{"int", 0}}, {{"i8", noise}}}),
              Child("HTEDCOF000", {{{"int", 4}},
                                   {{"int", 0}},
                                   {{"i8", {1, 0, 0, 1, -1, 1, -2, 1}}},
                                   {{"u8", weights}},
                                   {{"u8", levelSets}}}),
              Child("HTTHRESHOLD001", {{{"int", 0}}, {{"i8", thresholds}}})}}};
}

json PointWeights() {
    // The weights of each breakpoint add up to 16, which is 1 << 4 for the shift of 4.
    return {{"generator", "coefficientWeights"},
            {"shift", 4},
            {"points", {{0, {8, 8, 0, 0}}, {128, {16, 0, 0, 0}}, {255, {7, 5, 3, 1}}}}};
}

json PublishedWeights() {
    std::string path = __FILE__;
    // Cuts the source path at its last "/tests/", so /src/tests/tools/x.cpp leaves /src. A path
    // without that part makes erase throw.
    path.erase(path.rfind("/tests/"));
    std::ifstream file(path + "/data/error-diffusion-tables.json");
    const json published = json::parse(file);
    return {{"generator", "coefficientWeights"},
            {"shift", 8},
            {"rows", published.at("ostromoukhov2001")}};
}

dbw::Bytes TableBlob(const json &node) {
    const json description = {{"halftoneTables", {{{"id", 40}, {"node", node}}}}};
    const dbw::DatabaseWriter writer = inkdb::BuildDatabase(description);
    // The description holds a single table, so its data is entry 0. Faults in the description
    // leave BuildDatabase as exceptions.
    return writer.Entries().at(0).data;
}

int32_t MethodInit(const dbw::Bytes &stored) {
    // The method reads host-order nodes, so both blobs are converted first. They are kept in
    // locals because args holds bare pointers into them until the state is closed.
    const dbw::Bytes common =
        testnode::HostOrder(dbw::ToneCurveSetNode({dbw::LinearToneCurve()}).Serialize());
    const dbw::Bytes table = testnode::HostOrder(stored);
    MemBlock states[kHalftonePlanes]{};
    MethodInitArgs args{};
    args.bitsPerDot = 1;
    args.levels = 2;
    args.inputResolutionX = args.inputResolutionY = args.outputResolutionX =
        args.outputResolutionY = 600;
    args.maxWidth = 16;
    args.commonTables = common.data();
    args.planeTables = table.data();
    args.planeStates = states;
    // The status is saved before closing, so the state is released after a failed set-up as well.
    const int32_t status = CoefficientTableInit(&args, &states[0]);
    CoefficientTableClose(&states[0]);
    return status;
}

TEST(CoefficientGenerators, BreakpointsGiveTheWritersTable) {
    dbw::CoefficientTable expected;
    expected.noiseWidth = expected.noiseHeight = 8;
    expected.noise = dbw::ByteNoise(dbw::BlueNoiseMatrix(8, 8, 3, -12, 12));
    dbw::SetWeightsPerLevel(
        dbw::InterpolateWeights({{0, {8, 8, 0, 0}}, {128, {16, 0, 0, 0}}, {255, {7, 5, 3, 1}}}), 4,
        &expected);
    const dbw::Bytes blob = TableBlob(CoefficientTable(PointWeights()));
    EXPECT_EQ(blob, dbw::CoefficientTableNode(expected).Serialize());
    // Level 64 lies halfway between the breakpoints at 0 and 128: 8 and 16 give 12, 8 and 0 give
    // 4, and the sum stays 16.
    EXPECT_EQ(expected.weightSets[expected.levelToSet[64]], (dbw::WeightSet{12, 4, 0, 0}));
    EXPECT_EQ(MethodInit(blob), 0);
}

// The weights of `level` as the node stores them.
dbw::WeightSet WeightsOfLevel(const dbw::Bytes &stored, int level) {
    const dbw::Bytes blob = testnode::HostOrder(stored);
    NodeView root, weights;
    NodeArrayView sets, levelToSet;
    EXPECT_TRUE(NodeOpen(blob.data(), static_cast<uint32_t>(blob.size()), &root));
    EXPECT_TRUE(NodeChild(root, 2, &weights));
    EXPECT_TRUE(NodeArray(weights, 4, &sets) && NodeArray(weights, 5, &levelToSet));
    // A level leads to a set number, and a set is four consecutive bytes: set 3 occupies elements
    // 12 to 15.
    const uint32_t set = static_cast<uint32_t>(ArrayElement(levelToSet, level));
    dbw::WeightSet result{};
    for (uint32_t k = 0; k < 4; ++k) {
        result[k] = static_cast<uint8_t>(ArrayElement(sets, 4 * set + k));
    }
    return result;
}

// With shift 8 the weights are parts of 256: 13/18 gives 184.9, stored as 185, and 5/18 gives
// 71.1, stored as 71, which together make 256. The node's offset pairs put below before
// below-left, so the stored order differs from the published one.
TEST(CoefficientGenerators, PublishedRowsMakeATableTheMethodReads) {
    const dbw::Bytes blob = TableBlob(CoefficientTable(PublishedWeights()));
    EXPECT_EQ(MethodInit(blob), 0);
    // Level 0 publishes right 13/18, below-left 0, below 5/18.
    EXPECT_EQ(WeightsOfLevel(blob, 0), (dbw::WeightSet{185, 71, 0, 0}));
    // Level 64 publishes 1/2 right and 1/2 below-left.
    EXPECT_EQ(WeightsOfLevel(blob, 64), (dbw::WeightSet{128, 0, 128, 0}));
}

TEST(CoefficientGenerators, NameFaultsInTheDescription) {
    json both = PointWeights();
    // Even an empty rows array counts as given, which makes two sources beside the points.
    both["rows"] = json::array();
    json wideShift = PointWeights();
    wideShift["shift"] = 9;
    json shortRows = {{"generator", "coefficientWeights"}, {"shift", 4}, {"rows", {{1, 1, 1, 3}}}};
    // This breakpoint has two weights where the valid ones have four; the message must name the
    // point by its index.
    json badPoint = {
        {"generator", "coefficientLevelSets"}, {"shift", 4}, {"points", {{0, {1, 2}}}}};
    const struct {
        json weights;
        const char *message;
    } cases[] = {{both, "exactly one of points, rows"},
                 {wideShift, "shift"},
                 {shortRows, "256 rows"},
                 {badPoint, "points[0]"}};
    for (const auto &c : cases) {
        try {
            TableBlob(CoefficientTable(c.weights));
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // and fails the test by itself.
            ADD_FAILURE() << c.message;
        } catch (const inkdb::DescriptionError &e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

}  // namespace
