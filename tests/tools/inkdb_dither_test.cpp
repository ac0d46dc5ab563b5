// The database tool's dither-matrix generators: descriptions that name them
// build the matrices of the writer's generators, and bad parameters are
// named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "commands.h"
#include "container.h"
#include "dither_tables.h"
#include "section.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Puts a matrix recipe into a halftone node, builds a database from it and takes the stored table
// out again. The result is compared byte for byte with the node that the writer's own functions
// make from the same parameters. Recipes with a bad parameter go the same way and must end in a
// `DescriptionError` that names it.
json DitherNode(const json &matrix) {
    return {{"name", "HTDTM000"},
            {"items",
             {{{"int", 8}},
              {{"int", 8}},
              {{"int", 1}},
              {{"int", 0}},
              {{"int", 0}},
              {{"int", 4080}},
              {{"i16", matrix}}}}};
}

// The inner braces make an array of one table. Its id, 20, is the one that `BuiltTable` looks for,
// so the two must change together.
json Description(const json &matrix) {
    return {{"halftoneTables", {{{"id", 20}, {"node", DitherNode(matrix)}}}}};
}

// Returns a copy, since the writer ends with this call. If no halftone entry has id 20 the result
// is empty, which cannot equal a serialized node.
dbw::Bytes BuiltTable(const json &matrix) {
    const dbw::DatabaseWriter writer = inkdb::BuildDatabase(Description(matrix));
    for (const dbw::BlobEntry &e : writer.Entries())
        if (e.type == kBlobTypeHalftone && e.id == 20) return e.data;
    return {};
}

TEST(InkdbDitherGenerators, BuildTheWritersMatrices) {
    const json bayer = {{"generator", "bayerMatrix"}, {"size", 8}};
    EXPECT_EQ(
        BuiltTable(bayer),
        dbw::DitherMatrixNode(8, 8, {dbw::ThresholdsFromRanks(dbw::BayerRanks(8))}).Serialize());
    const json blue = {{"generator", "voidAndClusterMatrix"},
                       {"width", 8},
                       {"height", 8},
                       {"seed", 4},
                       {"sigma", 1.2}};
    // The seed 4 and sigma 1.2 of the recipe are the third and fourth arguments here; swapping or
    // dropping one would change the ranks.
    EXPECT_EQ(BuiltTable(blue),
              dbw::DitherMatrixNode(
                  8, 8, {dbw::ThresholdsFromRanks(dbw::VoidAndClusterRanks(8, 8, 4, 1.2))})
                  .Serialize());
}

TEST(InkdbDitherGenerators, NameWhatIsWrong) {
    struct Case {
        json matrix;
        const char *message;
    };
    // The cases cover a value out of range, a missing key (`size`), a matrix that is too large and
    // a key the generator does not know (`spread`).
    const Case cases[] = {
        {{{"generator", "bayerMatrix"}, {"size", 6}}, "power of two"},
        {{{"generator", "bayerMatrix"}}, "size"},
        {{{"generator", "voidAndClusterMatrix"}, {"width", 8}, {"height", 8}, {"sigma", 0}},
         "sigma"},
        {{{"generator", "voidAndClusterMatrix"}, {"width", 256}, {"height", 256}}, "at most"},
        {{{"generator", "voidAndClusterMatrix"}, {"width", 8}, {"height", 8}, {"spread", 1}},
         "spread"},
    };
    for (const Case &c : cases) {
        try {
            BuiltTable(c.matrix);
            ADD_FAILURE() << "accepted " << c.matrix.dump();
        } catch (const inkdb::DescriptionError &e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.matrix.dump();
        }
    }
}

}  // namespace
