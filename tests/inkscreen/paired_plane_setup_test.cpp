// Set-up of the paired-plane method: roles of the two planes, the checks of
// both plane-table forms and of the general curve set, the plane check, and
// the tables the state is built from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "methods/paired_plane.h"
#include "paired_plane_model.h"

namespace {

using pairtest::BasicTable;
using pairtest::Curve;
using pairtest::Fixture;
using pairtest::IdentityCurve;

// Owns one set-up's result for the length of a test, so a failed ASSERT that leaves the test early
// still releases it. The tests declare the Fixture first and the StateBlock after it, which makes
// the state close before the fixture is destroyed.
class StateBlock {
  public:
    ~StateBlock() { PairedPlaneClose(&block); }
    // Holds a full state only after a set-up that returned 0 for the first plane of the pair. The
    // second plane's block is read for its role alone.
    PairDiffusionState *Pair() { return static_cast<PairDiffusionState *>(block.data); }
    bool Empty() const { return MemBlockIsEmpty(&block) != 0; }
    MemBlock block{};
};

// Gives one curve per number listed, in that order and with repeats kept, so the pair (3, 3)
// yields two curves for plane 3.
std::vector<Curve> Curves(std::initializer_list<int32_t> planes) {
    std::vector<Curve> curves;
    for (int32_t p : planes) curves.push_back(IdentityCurve(p));
    return curves;
}

// The children of a form-0 plane node, in item order.
std::vector<dbw::HtNode> Form0Children(const dbw::PairedPlaneTable &t) {
    // The positions are what WithChild and the tests index by: 0 noise, 1 weights, 2 level
    // threshold, 3 code values, 4 grid.
    return {dbw::ByteNoiseNode(t.noiseWidth, t.noiseHeight, t.noise),
            dbw::CoefficientWeightsNode(t.weightSets, t.levelToSet), dbw::LevelThresholdNode({}),
            dbw::CodeValuesNode(t.codeValues), dbw::PairGridNode(t.grid)};
}

// Puts the two pair bytes ahead of the children, as one array item. Name and children are left to
// the caller, so a node can be malformed in ways that a PairedPlaneTable cannot describe.
dbw::Bytes Form0Node(const dbw::PairedPlaneTable &t, const std::vector<dbw::HtNode> &children,
                     const char *name = "HTEDSEPTBL000") {
    dbw::HtNode node(name);
    node.ArrayU8({t.pair[0], t.pair[1]});
    for (const dbw::HtNode &child : children) node.Child(child);
    return node.Serialize();
}

// Plane 4 gets a valid table too, but that table names the pair (2, 5). Its refusal therefore
// comes from not belonging to the pair and not from a missing table.
TEST(PairedPlaneSetUp, FirstPlaneOwnsTheStateAndTheSecondOnlyMarksIt) {
    Fixture s(6, 64, Curves({2, 5}));
    const dbw::PairedPlaneTable table = BasicTable(0, 2, 5);
    s.Pair(table, table, 1, 2);
    s.Plane(4, dbw::PairedPlaneTableNode(table).Serialize(), 1, 2);

    StateBlock owner, second, outside;
    ASSERT_EQ(s.Init(2, &owner.block), 0);
    EXPECT_EQ(owner.Pair()->role, kPairRoleOwner);
    EXPECT_EQ(owner.Pair()->planes[0].planeIndex, 2);
    EXPECT_EQ(owner.Pair()->planes[1].planeIndex, 5);
    ASSERT_EQ(s.Init(5, &second.block), 0);
    int32_t role;
    // Copies just the leading 32-bit role, so the test does not assume that the second plane's
    // block is as large as a PairDiffusionState.
    std::memcpy(&role, second.block.data, sizeof role);
    EXPECT_EQ(role, kPairRoleSecond);
    EXPECT_EQ(s.Init(4, &outside.block), ERR_PARAM);
    EXPECT_TRUE(outside.Empty());

    // Calls on the second plane's state do nothing.
    std::vector<uint8_t> pixels(64, 200), dots(8, 0xA5);
    // The pointer and range arrays are indexed by plane number, so just entries 2 and 5 are
    // filled. 64 pixels at one bit per dot make the 8 destination bytes, and their 0xA5 filling
    // must survive the call.
    const uint8_t *sources[8] = {};
    uint8_t *destinations[8] = {};
    sources[2] = sources[5] = pixels.data();
    destinations[2] = destinations[5] = dots.data();
    int32_t starts[8] = {}, ends[8] = {};
    ends[2] = ends[5] = 64;
    EXPECT_EQ(
        PairedPlaneBinarizeComponent(sources, destinations, ends, starts, 0, 1, &second.block), 0);
    EXPECT_EQ(dots, std::vector<uint8_t>(8, 0xA5));
}

// Each case spoils one part of an otherwise valid pair (0, 4) and names the
// plane whose set-up must then fail with ERR_PARAM.
struct TableCase {
    const char *what;
    // Runs before either node is built, so it can change both tables. A null function leaves them
    // as BasicTable made them.
    std::function<void(dbw::PairedPlaneTable &first, dbw::PairedPlaneTable &second)> edit;
    std::function<dbw::Bytes(const dbw::PairedPlaneTable &)> firstNode = nullptr;  // raw override
    // Replaces the serialized node of plane 4 in the same way. Both overrides receive the table
    // after `edit` has run on it.
    std::function<dbw::Bytes(const dbw::PairedPlaneTable &)> secondNode = nullptr;
    // Applies to both planes, while the level count stays 2. The case with grid code 2 sets 2 bits
    // here, because one bit could not hold that code and the lack of a code value has to be the
    // fault.
    int32_t bitsPerDot = 1;
};

// Swaps one child of a valid form-0 node and keeps the other four, so a refusal can be traced to
// that child. `index` follows the order of Form0Children.
dbw::Bytes WithChild(const dbw::PairedPlaneTable &t, size_t index, dbw::HtNode child) {
    std::vector<dbw::HtNode> children = Form0Children(t);
    children[index] = std::move(child);
    return Form0Node(t, children);
}

// `counts` gives the number of levels per dimension, `levels` joins the lists end to end, and
// `cells` holds one code per dimension for each cell. Counts {2, 1} thus need 3 levels and 2 x 1 x
// 2 = 4 cell bytes. Nothing here checks that the lengths agree, so each case has to keep them
// consistent itself.
dbw::HtNode RawGrid(std::vector<uint8_t> counts, std::vector<int16_t> levels,
                    std::vector<uint8_t> cells, int32_t dimensions = 2) {
    dbw::HtNode grid("HTBINGRID000");
    grid.Int(dimensions).Int(0).ArrayU8(counts).ArrayI16(levels).ArrayU8(cells);
    return grid;
}

// Built once, on the first call. The position of a nullptr matters in each entry: after the label
// come the edit, the override for plane 0 and the override for plane 4.
const std::vector<TableCase> &TableCases() {
    static const std::vector<TableCase> cases = {
        {"pair byte of 8",
         [](auto &a, auto &) {
             a.pair = {0, 8};
         }},
        {"unknown node name", nullptr,
         [](const auto &t) { return Form0Node(t, Form0Children(t), "HTEDSEPTBL002"); }},
        {"16-bit noise", nullptr,
         [](const auto &t) {
             // 15 values match the 5 x 3 size, which leaves the element width as the fault.
             return WithChild(t, 0,
                              dbw::HtNode("HTNOISE000")
                                  .Int(5)
                                  .Int(3)
                                  .Int(0)
                                  .ArrayI16(std::vector<int16_t>(15, 1)));
         }},
        {"noise width 0", [](auto &a, auto &) { a.noiseWidth = 0; }},
        {"noise shorter than its size", [](auto &a, auto &) { a.noise.pop_back(); }},
        {"neighbours out of order", nullptr,
         [](const auto &t) {
             // Built by hand because CoefficientWeightsNode is given weights and set numbers but
             // no neighbour positions. The weights are the usual 7, 5, 3, 1, with sum 16.
             dbw::HtNode cof("HTEDCOF000");
             cof.Int(4).Int(0).ArrayI8({0, 1, 1, 0, -1, 1, -2, 1}).ArrayU8({7, 5, 3, 1});
             cof.ArrayU8(std::vector<uint8_t>(256, 0));
             return WithChild(t, 1, cof);
         }},
        {"weight sets of different sums",
         [](auto &a, auto &) {
             // The first set sums to 16 and the second to 15, while all sets of a table must share
             // one sum.
             a.weightSets = {{7, 5, 3, 1}, {8, 4, 2, 1}};
         }},
        {"weights summing to 2^7",
         [](auto &a, auto &) {
             // 64 + 32 + 16 + 16 = 128 is one power of two too many: ExpandsGeneralToneCurves has
             // a set summing to 64 accepted. The level map is emptied because just one set
             // remains, so no entry can name another.
             a.weightSets = {{64, 32, 16, 16}};
             a.levelToSet = {};
         }},
        {"weights summing to 1",
         [](auto &a, auto &) {
             // The sum 1 is a power of two but still refused. The set {1, 1, 0, 0}, with sum 2, is
             // accepted in ExpandsGeneralToneCurves.
             a.weightSets = {{1, 0, 0, 0}};
             a.levelToSet = {};
         }},
        {"set number beyond the sets", [](auto &a, auto &) { a.levelToSet[7] = 2; }},
        {"code values not increasing",
         [](auto &a, auto &) {
             // The repeated 120 is the fault, as the values must rise strictly. Both ends stay
             // within -128 to 383, so the range check cannot be what refuses the table.
             a.codeValues = {-100, 0, 120, 120, 370};
         }},
        {"lowest target below -128", [](auto &a, auto &) { a.codeValues[0] = -129; }},
        {"highest target above 383", [](auto &a, auto &) { a.codeValues[4] = 384; }},
        {"a single code", nullptr,
         [](const auto &t) {
             // Two codes take five values, the codes' own targets being the second and fourth. One
             // code accordingly takes three, so this list has the right length and the code count
             // itself is refused.
             return WithChild(t, 3,
                              dbw::HtNode("HTTHANDE0000").Int(1).Int(0).ArrayI16({-128, 0, 383}));
         }},
        {"unused threshold of unsigned bytes", nullptr,
         [](const auto &t) {
             // Form 0 never applies this table, yet its element type is still checked: 256 entries
             // is the right number, but they must be signed bytes.
             return WithChild(
                 t, 2, dbw::HtNode("HTTHRESHOLD001").Int(0).ArrayU8(std::vector<uint8_t>(256, 0)));
         }},
        {"an extra item", nullptr,
         [](const auto &t) {
             std::vector<dbw::HtNode> children = Form0Children(t);
             children.push_back(dbw::DummyGridNode());
             return Form0Node(t, children);
         }},
        {"empty level list", nullptr, nullptr,
         [](const auto &t) {
             // A count of 0 gives 0 x 3 cells, so the empty cell array is consistent and the
             // missing levels of the first dimension are the fault.
             return WithChild(t, 4, RawGrid({0, 3}, {0, 1, 2}, {}));
         }},
        {"levels not increasing", nullptr, nullptr,
         [](const auto &t) {
             return WithChild(t, 4, RawGrid({2, 1}, {5, 5, 0}, {0, 0, 0, 0}));
         }},
        {"level above 384", nullptr, nullptr,
         [](const auto &t) {
             // 384 itself is allowed, as the level lists of the nearest-level test show, so 385 is
             // the first value refused.
             return WithChild(t, 4, RawGrid({1, 1}, {0, 385}, {0, 0}));
         }},
        {"grid of one dimension", nullptr, nullptr,
         [](const auto &t) {
             return WithChild(t, 4, RawGrid({3}, {0, 1, 2}, {0, 0, 0}, 1));
         }},
        // The first plane's grid is not used, but must still be a grid of the pair.
        {"first plane's grid of three dimensions", nullptr,
         [](const auto &t) {
             // The counts 2, 1 and 1 give four levels and two cells of three codes, so the grid is
             // consistent in itself and fails for its number of dimensions.
             return WithChild(t, 4, RawGrid({2, 1, 1}, {0, 255, 0, 0}, {0, 0, 0, 0, 0, 0}, 3));
         }},
        {"dummy grid in the second plane's table", [](auto &, auto &b) { b.dummyGrid = true; }},
        {"second table of the other form", [](auto &, auto &b) { b.form = 1; }},
        {"form 1 without grid (variant 1)", [](auto &a, auto &b) { a.form = b.form = 1; }, nullptr,
         [](const auto &t) {
             // The edit turns both tables into form 1 beforehand, so the refusal is not caused by
             // tables of different forms.
             dbw::HtNode node("HTEDSEPTBL001");
             node.ArrayU8({t.pair[0], t.pair[1]}).Int(1);
             node.Child(dbw::ByteNoiseNode(t.noiseWidth, t.noiseHeight, t.noise));
             node.Child(dbw::CoefficientWeightsNode(t.weightSets, t.levelToSet));
             node.Child(dbw::CodeValuesNode(t.codeValues));
             return node.Serialize();
         }},
        {"pair threshold count 3",
         [](auto &a, auto &b) {
             // The accepted size is 512, two runs of 256, and 768 makes three. Both tables take
             // form 1 so that the forms agree.
             a.form = b.form = 1;
             b.pairThreshold.resize(768);
         }},
        {"first plane's pair threshold count 3",
         [](auto &a, auto &b) {
             // The state takes its threshold from the second plane's table, but the first plane's
             // must have the right size all the same.
             a.form = b.form = 1;
             a.pairThreshold.resize(768);
         }},
        {"grid code without a code value", [](auto &, auto &b) { b.grid.cells[5] = 2; }, nullptr,
         nullptr, 2},
    };
    return cases;
}

// Every case is set up through plane 0. That set-up examines the tables of both planes, so a fault
// in plane 4's table also shows up there.
TEST(PairedPlaneSetUp, RefusesMalformedPlaneTables) {
    for (const TableCase &c : TableCases()) {
        SCOPED_TRACE(c.what);
        // Fresh tables for each case keep one case's edits from reaching the next.
        dbw::PairedPlaneTable first = BasicTable(0), second = BasicTable(0);
        if (c.edit) c.edit(first, second);
        Fixture s(6, 32, Curves({0, 4}));
        const int32_t levels = 2;
        auto node = [](const dbw::PairedPlaneTable &t) {
            return dbw::PairedPlaneTableNode(t).Serialize();
        };
        s.Plane(0, c.firstNode ? c.firstNode(first) : node(first), c.bitsPerDot, levels);
        s.Plane(4, c.secondNode ? c.secondNode(second) : node(second), c.bitsPerDot, levels);
        StateBlock state;
        EXPECT_EQ(s.Init(0, &state.block), ERR_PARAM);
        EXPECT_TRUE(state.Empty());
    }
}

// The table names (4, 0), which makes plane 4 the first plane, and it must be refused because its
// partner has the lower number. Both planes have tables and curves, so nothing else is amiss.
TEST(PairedPlaneSetUp, DescendingPairIsRefusedForItsFirstPlaneInForm0) {
    Fixture s(6, 32, Curves({0, 4}));
    const dbw::PairedPlaneTable table = BasicTable(0, 4, 0);
    s.Plane(4, dbw::PairedPlaneTableNode(table).Serialize(), 1, 2);
    s.Plane(0, dbw::PairedPlaneTableNode(table).Serialize(), 1, 2);
    StateBlock state;
    EXPECT_EQ(s.Init(4, &state.block), ERR_PARAM);
    EXPECT_TRUE(state.Empty());
}

TEST(PairedPlaneSetUp, RefusesCurveSetsItCannotExpand) {
    auto curve = [](int32_t plane, int32_t fullScale, std::vector<uint16_t> samples) {
        return Curve{plane, fullScale, std::move(samples)};
    };
    struct Case {
        const char *what;
        std::vector<Curve> curves;
    };
    // Full scales are 255 x 2^n with n below 6: 8160 = 255 x 32 passes in ExpandsGeneralToneCurves
    // and 16320 = 255 x 64 is refused here. S samples leave S - 1 equal steps over the 255 tones,
    // so three samples would need steps of 127.5.
    std::vector<Case> cases = {
        {"full scale not 255 x 2^n", {IdentityCurve(0), curve(4, 4000, {0, 4000})}},
        {"full scale 255 x 2^6", {IdentityCurve(0), curve(4, 16320, {0, 16320})}},
        {"decreasing samples", {IdentityCurve(0), curve(4, 255, {0, 200, 100, 255})}},
        {"one sample", {IdentityCurve(0), curve(4, 255, {0})}},
        {"S - 1 not dividing 255", {IdentityCurve(0), curve(4, 255, {0, 128, 255})}},
        {"no curve for the second plane", {IdentityCurve(0), IdentityCurve(3)}},
        {"bad curve of another plane",
         {IdentityCurve(0), IdentityCurve(4), curve(9, 255, {0, 255})}},
        {"nine curves", std::vector<Curve>(9, IdentityCurve(0))},
    };
    // Index 7 is the nine-curve case, and a case inserted before it would shift this. Giving plane
    // 4 a curve rules out a missing curve as the cause of the refusal.
    cases[7].curves.back() = IdentityCurve(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture s(6, 32, c.curves);
        s.Pair(BasicTable(0), BasicTable(0), 1, 2);
        StateBlock state;
        EXPECT_EQ(s.Init(0, &state.block), ERR_PARAM);
        EXPECT_TRUE(state.Empty());
    }
}

TEST(PairedPlaneSetUp, PlaneCheck) {
    struct Case {
        const char *what;
        int32_t activePlanes;
        uint8_t first, second;
        int32_t form;
        int32_t outputX, outputY;
        // The bits and levels here belong to the first plane, while the flags go to both. Flag 1
        // passes just in the row with doubled width, 2 bits and 2 levels.
        int32_t bits, levels, flags;
        // Differs from the first plane's values only in the last two rows, since both planes must
        // agree on dot width and level count.
        int32_t secondBits, secondLevels;
        int32_t expected;
    } cases[] = {
        {"plain 1-bit", 6, 0, 4, 0, 600, 600, 1, 2, 0, 1, 2, 0},
        {"4-bit, 16 levels", 6, 0, 4, 0, 600, 600, 4, 16, 0, 4, 16, 0},
        {"second plane beyond the active planes", 4, 0, 4, 0, 600, 600, 1, 2, 0, 1, 2, ERR_PARAM},
        {"one active plane needs plane 3", 1, 0, 3, 0, 600, 600, 1, 2, 0, 1, 2, ERR_PARAM},
        {"one active plane, pair (3, 3)", 1, 3, 3, 1, 600, 600, 1, 2, 0, 1, 2, 0},
        {"HS export flag", 6, 0, 4, 0, 600, 600, 1, 2, 0x100, 1, 2, ERR_PARAM},
        {"plain export flag", 6, 0, 4, 0, 600, 600, 1, 2, 0x200, 1, 2, 0},
        {"vertical resolutions differ", 6, 0, 4, 0, 600, 1200, 1, 2, 0, 1, 2, ERR_PARAM},
        {"doubled width, 3 levels", 6, 0, 4, 0, 1200, 600, 2, 3, 0, 2, 3, 0},
        {"doubled width, single sub-dot", 6, 0, 4, 0, 1200, 600, 2, 2, 1, 2, 2, 0},
        {"doubled width, 1 bit", 6, 0, 4, 0, 1200, 600, 1, 2, 0, 1, 2, ERR_PARAM},
        {"doubled width, 3 levels single sub-dot", 6, 0, 4, 0, 1200, 600, 2, 3, 1, 2, 3, ERR_PARAM},
        {"single sub-dot at equal width", 6, 0, 4, 0, 600, 600, 1, 2, 1, 1, 2, ERR_PARAM},
        {"other width ratio", 6, 0, 4, 0, 900, 600, 1, 2, 0, 1, 2, ERR_PARAM},
        {"levels beyond the dot width", 6, 0, 4, 0, 600, 600, 2, 5, 0, 2, 5, ERR_PARAM},
        {"one level", 6, 0, 4, 0, 600, 600, 1, 1, 0, 1, 1, ERR_PARAM},
        {"8 bits has no kernel", 6, 0, 4, 0, 600, 600, 8, 2, 0, 8, 2, ERR_PARAM},
        {"dot widths differ", 6, 0, 4, 0, 600, 600, 1, 2, 0, 2, 2, ERR_PARAM},
        {"levels differ", 6, 0, 4, 0, 600, 600, 2, 2, 0, 2, 3, ERR_PARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture s(c.activePlanes, 32, Curves({c.first, c.second}));
        s.common.outputResolutionX = c.outputX;
        s.common.outputResolutionY = c.outputY;
        const dbw::PairedPlaneTable table = BasicTable(c.form, c.first, c.second);
        const dbw::Bytes node = dbw::PairedPlaneTableNode(table).Serialize();
        // Both planes carry the same node. For the pair (3, 3) the two calls name one plane, and
        // that row gives both the same bits and levels.
        s.Plane(c.second, node, c.secondBits, c.secondLevels, c.flags);
        s.Plane(c.first, node, c.bits, c.levels, c.flags);
        StateBlock state;
        EXPECT_EQ(s.Init(c.first, &state.block), c.expected);
        // A refused set-up must leave the block empty, and a successful one must fill it.
        EXPECT_EQ(state.Empty(), c.expected != 0);
    }
}

TEST(PairedPlaneSetUp, BandHeightIsKeptUnlessInPlainExportMode) {
    for (int32_t flags : {0, 0x200}) {
        Fixture s(6, 32, Curves({0, 4}));
        s.common.bandHeight = 16;
        const dbw::Bytes node = dbw::PairedPlaneTableNode(BasicTable(0)).Serialize();
        // Only the first plane carries the export flag, which is enough to turn the band height
        // into -1.
        s.Plane(0, node, 1, 2, flags);
        s.Plane(4, node, 1, 2);
        StateBlock state;
        ASSERT_EQ(s.Init(0, &state.block), 0);
        EXPECT_EQ(state.Pair()->bandHeight, flags ? -1 : 16);
    }
}

TEST(PairedPlaneSetUp, ExpandsGeneralToneCurves) {
    struct Case {
        const char *what;
        int32_t fullScale;
        std::vector<uint16_t> samples;
        dbw::WeightSet weights;
        // Expected to be the larger of two exponents, that of the weight sum and that of fullScale
        // / 255. For example, 1020 = 255 x 2^2 with weights summing to 2^1 gives 2, and 8160 = 255
        // x 2^5 with weights summing to 2^6 gives 6.
        int32_t toneBits;
    };
    std::vector<uint16_t> fine;
    // One sample per tone leaves nothing to interpolate, and the last one, 32 x 255 = 8160, meets
    // the full scale.
    for (int t = 0; t < 256; ++t) fine.push_back(static_cast<uint16_t>(32 * t));
    const std::vector<Case> cases = {
        {"2 samples in sixteenths", 4080, {0, 4080}, {7, 5, 3, 1}, 4},
        {"18 samples in whole levels",
         255,
         {0, 3, 9, 20, 31, 50, 64, 80, 99, 110, 128, 150, 170, 190, 211, 230, 250, 255},
         {7, 5, 3, 1},
         4},
        {"4 samples with 2 fractional bits", 1020, {0, 100, 101, 1020}, {1, 1, 0, 0}, 2},
        {"weights of 2^6 over 5 fractional bits", 8160, fine, {28, 20, 12, 4}, 6},
        // 4096 × 16 wraps to 0: a falling interval, divided towards zero.
        {"scaled samples wrapping past 16 bits", 255, {0, 4095, 4096, 8000}, {7, 5, 3, 1}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The curve under test belongs to plane 4, the second of the pair, so the checks below
        // look at planes[1].
        const std::vector<Curve> curves = {IdentityCurve(0), Curve{4, c.fullScale, c.samples}};
        Fixture s(6, 32, curves);
        dbw::PairedPlaneTable table = BasicTable(0);
        table.weightSets = {c.weights};
        table.levelToSet = {};
        s.Pair(table, table, 1, 2);
        StateBlock state;
        ASSERT_EQ(s.Init(0, &state.block), 0);
        const PairPlaneRecord &plane = state.Pair()->planes[1];
        EXPECT_EQ(plane.toneBits, c.toneBits);
        EXPECT_EQ(plane.errorShift, c.toneBits - plane.weightShift);
        // The model works out the curve separately from the set-up, so the whole table can be
        // compared and not just chosen points.
        const pairtest::PairModel model(table, table, curves, 1, 32, 0);
        for (int t = 0; t < 256; ++t) ASSERT_EQ(plane.toneCurve[t], model.Plane(1).curve[t]) << t;
    }
    // The identity of two samples is 16 t.
    Fixture s(6, 32, {IdentityCurve(0), {4, 4080, {0, 4080}}});
    s.Pair(BasicTable(0), BasicTable(0), 1, 2);
    StateBlock state;
    ASSERT_EQ(s.Init(0, &state.block), 0);
    for (int t = 0; t < 256; ++t) EXPECT_EQ(state.Pair()->planes[1].toneCurve[t], 16 * t);
}

// The cell offsets are the level indices times each plane's stride in the
// grid (1 for the first plane, its level count for the second), so that a
// cell is one sum of two look-ups.
TEST(PairedPlaneSetUp, LevelIndexTakesTheNearestLevelAndTheHigherAtHalfWay) {
    // The lists include exact ties, such as 277 between 254 and 300 or 192 between 0 and 384, gaps
    // with no whole midpoint such as -3 to 0, and a single level that must serve every target.
    const std::vector<std::vector<int16_t>> lists = {
        {0, 254, 300}, {-128, -3, 0, 384}, {77}, {-100, 200}};
    for (const auto &list : lists) {
        dbw::PairedPlaneTable table = BasicTable(0);
        table.grid.firstLevels = list;
        table.grid.secondLevels = {0, 255};
        // The grid has list.size() x 2 cells of two codes each. Three levels need 12 bytes, and
        // any other length would no longer match the level lists.
        table.grid.cells.assign(2 * list.size() * 2, 0);
        Fixture s(6, 32, Curves({0, 4}));
        s.Pair(table, table, 1, 2);
        StateBlock state;
        ASSERT_EQ(s.Init(0, &state.block), 0);
        const std::vector<int32_t> levels(list.begin(), list.end());
        const PairDiffusionState &pair = *state.Pair();
        // Covers all 512 targets; adding 128 moves the lowest, -128, to index 0.
        for (int v = -128; v <= 383; ++v) {
            const int nearest = pairtest::PairModel::NearestLevel(levels, v);
            ASSERT_EQ(pair.planes[0].levelIndex[v + 128], nearest) << v;
            ASSERT_EQ(pair.planes[0].cellOffset[v + 128], nearest) << v;
            ASSERT_EQ(pair.planes[1].cellOffset[v + 128],
                      pairtest::PairModel::NearestLevel({0, 255}, v) * list.size())
                << v;
        }
    }
    // 127 is exactly half-way between 0 and 254.
    EXPECT_EQ(pairtest::PairModel::NearestLevel({0, 254}, 127), 1);
    // The loop above only compares the set-up with the model, so these two lines pin down the
    // model's own rounding. 126 lies 126 away from 0 and 128 away from 254.
    EXPECT_EQ(pairtest::PairModel::NearestLevel({0, 254}, 126), 0);
}

TEST(PairedPlaneSetUp, CellsHoldReplicatedCodesAndTheirNominalValues) {
    struct Case {
        int32_t bits, levels;
        // Code 1 repeated across a byte: eight 1-bit dots give 0xFF, four 2-bit dots 0x55 and two
        // 4-bit dots 0x11.
        uint8_t one;
    } cases[] = {{1, 2, 0xFF}, {2, 2, 0x55}, {4, 2, 0x11}};
    for (const Case &c : cases) {
        Fixture s(6, 32, Curves({0, 4}));
        dbw::PairedPlaneTable second = BasicTable(0);
        // Different from the first plane's values, so a nominal taken from the wrong plane would
        // show. Code 0 stands for 10 and code 1 for 200.
        second.codeValues = {-128, 10, 100, 200, 383};
        s.Pair(BasicTable(0), second, c.bits, c.levels);
        StateBlock state;
        ASSERT_EQ(s.Init(0, &state.block), 0);
        const auto *cells = static_cast<const PairCell *>(state.Pair()->cells.data);
        const std::vector<uint8_t> &raw = BasicTable(0).grid.cells;
        for (size_t i = 0; i < raw.size(); ++i) {
            // The raw grid stores two codes per cell, the first plane's at even positions and the
            // second's at odd ones. Raw byte 5 is therefore the second plane's code in cell 2.
            const PairCell &cell = cells[i / 2];
            EXPECT_EQ(cell.codes[i % 2], raw[i] ? c.one : 0) << i;
            const int nominal = i % 2 ? (raw[i] ? 200 : 10) : (raw[i] ? 255 : 0);
            EXPECT_EQ(cell.nominals[i % 2], nominal) << i;
        }
    }
}

TEST(PairedPlaneSetUp, SharedTablesComeFromTheSecondPlanesTable) {
    // Form 1: the first table's dummy grid and threshold are not used.
    dbw::PairedPlaneTable first = BasicTable(1), second = BasicTable(1);
    first.dummyGrid = true;
    first.pairThreshold.assign(512, 99);
    // Two first-plane levels and the three second-plane levels left in place need 2 x 2 x 3 = 12
    // cell bytes. The counts read below can then be told to come from this table.
    second.grid.firstLevels = {0, 255};
    second.grid.cells.resize(2 * 2 * 3);
    Fixture s(6, 32, Curves({0, 4}));
    s.Pair(first, second, 1, 2);
    StateBlock state;
    ASSERT_EQ(s.Init(0, &state.block), 0);
    EXPECT_EQ(state.Pair()->levelCounts[0], 2);
    EXPECT_EQ(state.Pair()->levelCounts[1], 3);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(state.Pair()->pairThreshold[i], second.pairThreshold[i]);

    // Form 0 runs with zeros, whatever its unused threshold table holds.
    const dbw::PairedPlaneTable table = BasicTable(0);
    std::vector<dbw::HtNode> children = Form0Children(table);
    std::array<int8_t, 256> thresholds;
    // A value other than zero, so that any use of this table would show in the state's thresholds.
    thresholds.fill(40);
    children[2] = dbw::LevelThresholdNode(thresholds);
    Fixture s0(6, 32, Curves({0, 4}));
    s0.Plane(0, Form0Node(table, children), 1, 2);
    s0.Plane(4, Form0Node(table, children), 1, 2);
    StateBlock state0;
    ASSERT_EQ(s0.Init(0, &state0.block), 0);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(state0.Pair()->pairThreshold[i], 0);
}

TEST(PairedPlaneSetUp, MissingTablesAreOutOfMemory) {
    Fixture s(6, 32, Curves({0, 4}));
    const dbw::Bytes node = dbw::PairedPlaneTableNode(BasicTable(0)).Serialize();
    s.Plane(0, node, 1, 2);
    // The dot width and levels are filled in by hand to match plane 0, leaving the table as the
    // one thing plane 4 lacks.
    s.setups[4].bitsPerDot = 1;
    s.setups[4].levels = 2;
    StateBlock state;
    EXPECT_EQ(s.Init(0, &state.block), ERR_NOMEM);  // the second plane has no table
    EXPECT_TRUE(state.Empty());
    // Plane 1 is in no pair either, yet the result is ERR_NOMEM: the missing table is reported
    // before any question of pair membership.
    EXPECT_EQ(s.Init(1, &state.block), ERR_NOMEM);  // the plane itself has none
    s.Plane(4, node, 1, 2);
    // Plane 4 has its table by now, so the emptied common table, which supplies the curves, is the
    // only thing missing.
    s.common.commonTable = MemBlock{};
    EXPECT_EQ(s.Init(0, &state.block), ERR_NOMEM);
    EXPECT_TRUE(state.Empty());
}

}  // namespace
