// Coefficient-table error diffusion (method 5): the kernels against a
// straightforward model of the arithmetic, the quantisers at their bounds,
// and the refusals of set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "coefficient_model.h"
#include "coefficient_tables.h"
#include "diffusion_fixture.h"

namespace {

using difftest::CoefModel;
using difftest::Curve;
using difftest::MethodPlane;

// Drives the method 5 kernels through their set-up, binarise and close entries, mostly by way of a
// MethodPlane that holds the arguments, the tables and the state. A test fills in the arguments
// and serialises a coefficient table, then calls Init, and only after that Binarize, since set-up
// reads both. Random tables are compared line by line with CoefModel, and single pixels pin the
// quantiser bounds. Broken settings and table bytes must be refused with the state left empty.
// Random generators have fixed seeds, so a failure repeats on the next run.
constexpr int32_t kCoefficientMethod = 5;

// Random weight sets that each sum to 2^shift, no weight above 255.
std::vector<dbw::WeightSet> RandomWeightSets(std::mt19937 &rng, int shift, int sets) {
    // Deals 2^shift units one by one to four weights, so the sum is right by construction. A set
    // is thrown away when a weight would not fit a byte: at shift 8 all 256 units can land on one
    // weight, and the cast would turn 256 into 0. At shift 7 and below the largest possible weight
    // is 128, so no set is rejected.
    std::vector<dbw::WeightSet> result;
    while (static_cast<int>(result.size()) < sets) {
        int w[4] = {0, 0, 0, 0};
        for (int unit = 0; unit < (1 << shift); ++unit) ++w[rng() % 4];
        if (std::max({w[0], w[1], w[2], w[3]}) > 255) continue;
        result.push_back({static_cast<uint8_t>(w[0]), static_cast<uint8_t>(w[1]),
                          static_cast<uint8_t>(w[2]), static_cast<uint8_t>(w[3])});
    }
    return result;
}

// Builds a valid table with random contents. Noise lies in -20..20 and threshold offsets in
// -16..16. The five weight sets go with set numbers 0..4, so no level points past the sets. The
// order of the draws matters: moving one changes all later values for the same seed.
dbw::CoefficientTable RandomTable(std::mt19937 &rng, int shift, int noiseWidth, int noiseHeight) {
    dbw::CoefficientTable table;
    table.noiseWidth = noiseWidth;
    table.noiseHeight = noiseHeight;
    table.noise.resize(static_cast<size_t>(noiseWidth * noiseHeight));
    for (int8_t &n : table.noise) n = static_cast<int8_t>(static_cast<int>(rng() % 41) - 20);
    table.weightSets = RandomWeightSets(rng, shift, 5);
    // The 5 here must stay equal to the number of sets asked for above, because set-up refuses a
    // level whose set number is too high.
    for (uint8_t &set : table.levelToSet) set = static_cast<uint8_t>(rng() % 5);
    for (int8_t &t : table.thresholds) t = static_cast<int8_t>(static_cast<int>(rng() % 33) - 16);
    return table;
}

// Floyd-Steinberg weights in sixteenths, no noise, no threshold offsets.
dbw::CoefficientTable PlainTable() { return dbw::CoefficientTable{}; }

// One kernel configuration. The shift gives the weight sum as a power of two, so 4 means
// sixteenths. The name becomes part of the test name, so it has to be unique and made of letters,
// digits or underscores.
struct KernelCase {
    const char *name;
    int bits, levels;
    bool doubled, singleSubDot;
    int shift, noiseWidth, noiseHeight;
    int bandHeight, planeFlags;
    bool wildCurve;  // values outside 0..4080
};

// GoogleTest finds this overload by its name and prints the case name on failure instead of the
// raw bytes of the struct.
void PrintTo(const KernelCase &c, std::ostream *os) { *os << c.name; }

class CoefficientKernels : public testing::TestWithParam<KernelCase> {};

// Runs the same random input through the kernel and the model and expects equal dots. The table,
// the curve and the lines all come from one generator, seeded from the depth, levels and shift, so
// each case is repeatable on its own.
TEST_P(CoefficientKernels, MatchTheModelOverLinesSpansAndBreaks) {
    const KernelCase &c = GetParam();
    std::mt19937 rng(1234 + c.bits * 31 + c.levels + c.shift);
    constexpr int kMaxWidth = 61;
    const dbw::CoefficientTable table = RandomTable(rng, c.shift, c.noiseWidth, c.noiseHeight);
    Curve curve = difftest::LinearCurve();
    if (c.wildCurve) {
        // Gives values from -350 to 4449, so the curve leaves 0..4080 at both ends and tones below
        // zero and above full reach the kernel.
        for (int16_t &v : curve) v = static_cast<int16_t>(static_cast<int>(rng() % 4800) - 350);
    }

    MethodPlane plane(kCoefficientMethod, c.bits, c.levels, kMaxWidth);
    // Plane 2 takes the third curve of the set built below. In the wild-curve cases the other two
    // are linear, so a kernel that read the wrong curve would part from the model.
    plane.args.planeIndex = 2;
    plane.args.bandHeight = c.bandHeight;
    plane.args.planeFlags = c.planeFlags | (c.singleSubDot ? kPlaneFlagSingleSubDot : 0);
    if (c.doubled) plane.SetDoubledWidth();
    plane.common =
        difftest::ToneCurveSet({difftest::LinearCurve(), difftest::LinearCurve(), curve});
    plane.planeTable = dbw::CoefficientTableNode(table).Serialize();
    ASSERT_EQ(plane.Init(), 0);
    // Under plain export the model gets -1 in place of the band height, whatever the case asked
    // for: FourBitElevenLevels sets 16 but is modelled with -1. The other cases pass their height
    // through, including 0.
    const int exportBand = (c.planeFlags & kPlaneFlagExportPlain) ? -1 : c.bandHeight;
    CoefModel model(table, curve, c.bits, c.levels, c.doubled, c.singleSubDot, kMaxWidth,
                    exportBand);

    // A doubled plane writes two sub-dots of one bit for each pixel, so its line is read at 2 bits
    // a pixel even where the case says 8, as SingleSubDot does.
    difftest::ExpectLinesMatchModel(rng, plane, model, kMaxWidth, c.doubled ? 2 : c.bits);
}

INSTANTIATE_TEST_SUITE_P(
    AllKernels, CoefficientKernels,
    testing::Values(KernelCase{"OneBit", 1, 2, false, false, 4, 5, 3, 16, 0, false},
                    KernelCase{"TwoBitFourLevels", 2, 4, false, false, 5, 7, 4, 16, 0, false},
                    KernelCase{"TwoBitThreeLevels", 2, 3, false, false, 8, 1, 1, 0, 0, false},
                    KernelCase{"FourBitSixteenLevels", 4, 16, false, false, 3, 16, 16, 16, 0,
                               false},
                    KernelCase{"FourBitElevenLevels", 4, 11, false, false, 1, 3, 2, 16,
                               kPlaneFlagExportPlain, false},
                    KernelCase{"DoubledWidth", 2, 2, true, false, 6, 4, 4, 16, 0, false},
                    KernelCase{"SingleSubDot", 8, 256, true, true, 4, 9, 5, 16, 0, false},
                    KernelCase{"CurveOutsideRange", 2, 4, false, false, 7, 6, 6, 16, 0, true},
                    // One step (a dot from difference 128 on) in a wider field, and
                    // with tones past the ends of the weight table.
                    KernelCase{"FourBitTwoLevels", 4, 2, false, false, 5, 3, 7, 16, 0, false},
                    KernelCase{"OneBitCurveOutsideRange", 1, 2, false, false, 8, 4, 2, 0, 0, true}),
    [](const testing::TestParamInfo<KernelCase> &info) { return std::string(info.param.name); });

// One input value and the code it must print. In doubled mode the code holds two sub-dots: 2 is
// the left one alone and 3 is both.
struct PixelCase {
    int bits, levels;
    bool doubled, singleSubDot;
    uint8_t input;
    uint32_t code;
};

// One pixel on a clear error line with the linear curve, S = 4 and no
// noise: its value V is the input itself.
TEST(CoefficientQuantizer, PicksTheLevelOfTheDifference) {
    // Inputs sit on both sides of the bounds, halfway between neighbouring levels. Four levels are
    // 85 apart, so 42 gives 0 and 43 gives 1, with further bounds at 127.5 (128 gives 2) and 212.5
    // (213 gives 3). Sixteen levels are 17 apart, so 9 is already past 8.5. Doubled pixels change
    // at 64 and 192, about a quarter and three quarters of 255. With a single sub-dot the bound is
    // 128 again, and 255 still gives code 2.
    const PixelCase cases[] = {
        {1, 2, false, false, 127, 0},   {1, 2, false, false, 128, 1}, {1, 2, false, false, 255, 1},
        {2, 4, false, false, 42, 0},    {2, 4, false, false, 43, 1},  {2, 4, false, false, 100, 1},
        {2, 4, false, false, 128, 2},   {2, 4, false, false, 213, 3}, {4, 16, false, false, 9, 1},
        {4, 16, false, false, 255, 15}, {2, 2, true, false, 63, 0},   {2, 2, true, false, 64, 2},
        {2, 2, true, false, 100, 2},    {2, 2, true, false, 192, 3},  {2, 2, true, true, 100, 0},
        {2, 2, true, true, 128, 2},     {2, 2, true, true, 255, 2},
    };
    for (const PixelCase &c : cases) {
        // A new plane for each case gives a clear error line; a shared one would carry the error
        // of the previous pixel into the next.
        MethodPlane plane(kCoefficientMethod, c.bits, c.levels, 8);
        if (c.doubled) plane.SetDoubledWidth();
        if (c.singleSubDot) plane.args.planeFlags = kPlaneFlagSingleSubDot;
        plane.planeTable = dbw::CoefficientTableNode(PlainTable()).Serialize();
        ASSERT_EQ(plane.Init(), 0);
        std::vector<uint8_t> line(4, 0);
        ASSERT_EQ(plane.Binarize(&c.input, line.data(), 1, 0, 1), 0);
        const int bits = c.doubled ? 2 : c.bits;
        EXPECT_EQ(difftest::DotAt(line, 0, bits), c.code)
            << "bits " << c.bits << " levels " << c.levels << " input " << int(c.input);
    }
}

// Error is never lost to a zero pixel: it does not print, whatever it
// carries, and a flat patch keeps its mean tone.
TEST(CoefficientKernels, ZeroNeverPrintsAndFlatPatchKeepsItsTone) {
    // The random noise and thresholds may move single dots but must not shift the mean of the
    // patch, because the error carries on what each pixel failed to print.
    std::mt19937 rng(7);
    MethodPlane plane(kCoefficientMethod, 2, 4, 64);
    dbw::CoefficientTable table = RandomTable(rng, 5, 8, 8);
    plane.planeTable = dbw::CoefficientTableNode(table).Serialize();
    ASSERT_EQ(plane.Init(), 0);
    int64_t printed = 0;
    for (int y = 0; y < 64; ++y) {
        std::vector<uint8_t> pixels(64, 90);
        // The zeros step sideways with the line, starting at 0, 1 or 2, so they do not form fixed
        // columns and error from neighbours reaches them.
        for (int i = y % 3; i < 64; i += 5) pixels[i] = 0;
        std::vector<uint8_t> line(16, 0);
        ASSERT_EQ(plane.Binarize(pixels.data(), line.data(), 64, 0, y), 0);
        for (int i = 0; i < 64; ++i) {
            const uint32_t code = difftest::DotAt(line, i, 2);
            if (pixels[i] == 0) {
                ASSERT_EQ(code, 0u) << "line " << y << " pixel " << i;
            }
            // Four levels put the codes 85 apart: code 1 counts as 85, code 2 as 170 and code 3 as
            // 255, on the same scale as the input.
            printed += 85 * code;
        }
    }
    // 4 of 5 pixels carry 90, one carries 0: a mean tone of 72.
    EXPECT_NEAR(static_cast<double>(printed) / (64 * 64), 72.0, 1.0);
}

// With a 1 x 1 noise tile an odd line is the mirror image of an even line.
TEST(CoefficientKernels, OddLinesMirrorEvenLines) {
    // Two planes are used so that both lines start without carried error. A larger noise tile
    // would give the two lines different noise at mirrored positions, and the comparison would no
    // longer hold.
    std::mt19937 rng(11);
    const std::vector<uint8_t> pixels = difftest::MixedLine(rng, 40);
    const std::vector<uint8_t> mirrored(pixels.rbegin(), pixels.rend());
    const dbw::CoefficientTable table = RandomTable(rng, 4, 1, 1);
    for (int bits : {1, 2, 4}) {
        MethodPlane even(kCoefficientMethod, bits, 1 << bits, 40);
        MethodPlane odd(kCoefficientMethod, bits, 1 << bits, 40);
        even.planeTable = odd.planeTable = dbw::CoefficientTableNode(table).Serialize();
        ASSERT_EQ(even.Init(), 0);
        ASSERT_EQ(odd.Init(), 0);
        // Twenty bytes are what 40 dots need at 4 bits; the 1-bit and 2-bit passes use only the
        // front of the line.
        std::vector<uint8_t> evenLine(20, 0), oddLine(20, 0);
        ASSERT_EQ(even.Binarize(mirrored.data(), evenLine.data(), 40, 0, 0), 0);
        ASSERT_EQ(odd.Binarize(pixels.data(), oddLine.data(), 40, 0, 1), 0);
        for (int i = 0; i < 40; ++i) {
            // Pixel 0 of the odd line pairs with pixel 39 of the even one, which was fed the same
            // values in reverse.
            EXPECT_EQ(difftest::DotAt(oddLine, i, bits), difftest::DotAt(evenLine, 39 - i, bits))
                << "bits " << bits << " pixel " << i;
        }
    }
}

using TableChange = std::function<void(MethodPlane &, dbw::CoefficientTable &)>;
using TableBuild = std::function<dbw::Bytes(const dbw::CoefficientTable &)>;

// One departure from a valid set-up and the status it must give. Entries with status 0 sit next to
// refused ones and catch a check that is too strict. A change may edit the arguments, the table or
// both, and a build then replaces the normal serialising to produce bytes that a CoefficientTable
// cannot describe.
struct Refusal {
    const char *name;
    int32_t status;
    TableChange change;
    TableBuild build = nullptr;  // default: the table as changed
};

// Assembles a plane table from loose parts, so a case can give the root another name, swap the
// children or replace one of them. The nodes are taken by value and moved in.
dbw::Bytes TableWith(const char *root, dbw::HtNode noise, dbw::HtNode weights,
                     dbw::HtNode thresholds) {
    dbw::HtNode node(root);
    node.Child(std::move(noise)).Child(std::move(weights)).Child(std::move(thresholds));
    return node.Serialize();
}

// Lays the sets end to end, four weights each, followed by the set number of each level. Only the
// offsets are free, so a case can change the neighbours and keep the weights.
dbw::HtNode WeightsWithOffsets(const dbw::CoefficientTable &t, std::vector<int8_t> offsets) {
    std::vector<uint8_t> weights;
    for (const auto &set : t.weightSets) weights.insert(weights.end(), set.begin(), set.end());
    dbw::HtNode node("HTEDCOF000");
    node.Int(4).Int(0).ArrayI8(offsets).ArrayU8(weights);
    node.ArrayU8(std::vector<uint8_t>(t.levelToSet.begin(), t.levelToSet.end()));
    return node;
}

// Each case begins with a valid 2-bit, 4-level plane and the plain table, so its own change alone
// decides the result.
TEST(CoefficientSetUp, RefusesBadSettingsAndTablesAndLeavesTheStateEmpty) {
    using dbw::ByteNoiseNode;
    using dbw::CoefficientWeightsNode;
    using dbw::LevelThresholdNode;
    const std::vector<Refusal> refusals = {
        {"OneLevel", ERR_PARAM, [](MethodPlane &p, auto &) { p.args.levels = 1; }},
        {"ZeroLevels", ERR_PARAM, [](MethodPlane &p, auto &) { p.args.levels = 0; }},
        {"TooManyLevels", ERR_PARAM, [](MethodPlane &p, auto &) { p.args.levels = 5; }},
        {"ThreeBits", ERR_PARAM, [](MethodPlane &p, auto &) { p.args.bitsPerDot = 3; }},
        {"EightBitsPlain", ERR_PARAM, [](MethodPlane &p, auto &) { p.args.bitsPerDot = 8; }},
        {"EightBitsDoubled", 0,
         [](MethodPlane &p, auto &) {
             // Eight bits are refused for a plain plane but accepted here, where a pixel becomes
             // two sub-dots.
             p.args.bitsPerDot = 8;
             p.SetDoubledWidth();
         }},
        // Its sub-dots take 2 bits a pixel, more than a line of 1-bit dots holds.
        {"OneBitDoubled", ERR_PARAM,
         [](MethodPlane &p, auto &) {
             // The levels drop to 2 as well, because 4 levels do not fit one bit and would be a
             // second reason for refusal.
             p.args.bitsPerDot = 1;
             p.args.levels = 2;
             p.SetDoubledWidth();
         }},
        {"HsExport", ERR_PARAM,
         [](MethodPlane &p, auto &) { p.args.planeFlags = kPlaneFlagExportHs; }},
        {"PlainExport", 0,
         [](MethodPlane &p, auto &) { p.args.planeFlags = kPlaneFlagExportPlain; }},
        {"NoPlaneTable", ERR_PARAM, nullptr, [](const auto &) { return dbw::Bytes(); }},
        {"NoCurveForPlane", ERR_PARAM,
         [](MethodPlane &p, auto &) {
             // The set holds a curve for plane 0 only, so plane 1 has none to read.
             p.common = difftest::ToneCurveSet({difftest::LinearCurve()});
             p.args.planeIndex = 1;
         }},
        {"NoiseWidthZero", ERR_PARAM, [](MethodPlane &, auto &t) { t.noiseWidth = 0; }},
        {"NoiseHeightNegative", ERR_PARAM, [](MethodPlane &, auto &t) { t.noiseHeight = -1; }},
        {"NoiseCountMismatch", ERR_PARAM, [](MethodPlane &, auto &t) { t.noiseWidth = 2; }},
        {"SumsDiffer", ERR_PARAM,
         [](MethodPlane &, auto &t) {
             // This set sums to 32, a power of two like the 16 of the plain table, so only the
             // disagreement between the sets is at fault.
             t.weightSets.push_back({8, 8, 8, 8});
         }},
        {"SumOfOne", ERR_PARAM,
         [](MethodPlane &, auto &t) {
             // One is a power of two as well, but it is below the smallest accepted sum, which is
             // 2.
             t.weightSets = {{1, 0, 0, 0}};
         }},
        {"SumNotAPowerOfTwo", ERR_PARAM,
         [](MethodPlane &, auto &t) {
             // Adds up to 15, one short of sixteenths.
             t.weightSets = {{7, 5, 3, 0}};
         }},
        {"SumOf512", ERR_PARAM,
         [](MethodPlane &, auto &t) {
             // The sum is 2^9 and each weight fits a byte, so this isolates the upper limit of
             // 256.
             t.weightSets = {{255, 255, 1, 1}};
         }},
        {"SumOf256", 0,
         [](MethodPlane &, auto &t) {
             // Sixteen times 7, 5, 3 and 1, which makes 256, the largest sum accepted.
             t.weightSets = {{112, 80, 48, 16}};
         }},
        {"SumOf2", 0,
         [](MethodPlane &, auto &t) {
             t.weightSets = {{1, 1, 0, 0}};
         }},
        {"SetBeyondTheSets", ERR_PARAM, [](MethodPlane &, auto &t) { t.levelToSet[200] = 1; }},
        {"WrongRootName", ERR_PARAM, nullptr,
         [](const auto &t) {
             // The root name differs from the accepted one in its last digit alone, and the
             // children are in order.
             return TableWith("HTEDCOFTBL001", ByteNoiseNode(1, 1, {0}),
                              CoefficientWeightsNode(t.weightSets, t.levelToSet),
                              LevelThresholdNode(t.thresholds));
         }},
        {"ChildrenOutOfOrder", ERR_PARAM, nullptr,
         [](const auto &t) {
             return TableWith("HTEDCOFTBL000", CoefficientWeightsNode(t.weightSets, t.levelToSet),
                              ByteNoiseNode(1, 1, {0}), LevelThresholdNode(t.thresholds));
         }},
        {"SixteenBitNoise", ERR_PARAM, nullptr,
         [](const auto &t) {
             // A 1 by 1 tile of zero is valid noise; storing it as 16-bit values is what must be
             // refused.
             return TableWith("HTEDCOFTBL000",
                              dbw::HtNode("HTNOISE000").Int(1).Int(1).Int(0).ArrayI16({0}),
                              CoefficientWeightsNode(t.weightSets, t.levelToSet),
                              LevelThresholdNode(t.thresholds));
         }},
        {"OtherNeighbours", ERR_PARAM, nullptr,
         [](const auto &t) {
             return TableWith("HTEDCOFTBL000", ByteNoiseNode(1, 1, {0}),
                              WeightsWithOffsets(t, {1, 0, 1, 1, 0, 1, -1, 1}),
                              LevelThresholdNode(t.thresholds));
         }},
        {"SignedWeights", ERR_PARAM, nullptr,
         [](const auto &t) {
             // The weights are positive and sum to 16, and all levels use set 0, so the values are
             // acceptable and the signed array type is what differs.
             dbw::HtNode weights("HTEDCOF000");
             weights.Int(4).Int(0).ArrayI8({1, 0, 0, 1, -1, 1, -2, 1}).ArrayI8({7, 5, 3, 1});
             weights.ArrayU8(std::vector<uint8_t>(256, 0));
             return TableWith("HTEDCOFTBL000", ByteNoiseNode(1, 1, {0}), weights,
                              LevelThresholdNode(t.thresholds));
         }},
        {"ThresholdItemNotZero", ERR_PARAM, nullptr,
         [](const auto &t) {
             return TableWith(
                 "HTEDCOFTBL000", ByteNoiseNode(1, 1, {0}),
                 CoefficientWeightsNode(t.weightSets, t.levelToSet),
                 dbw::HtNode("HTTHRESHOLD001").Int(1).ArrayI8(std::vector<int8_t>(256, 0)));
         }},
        {"ShortThresholds", ERR_PARAM, nullptr,
         [](const auto &t) {
             // Holds 255 entries where the levels need 256; the leading item is 0 here, unlike in
             // the case before.
             return TableWith(
                 "HTEDCOFTBL000", ByteNoiseNode(1, 1, {0}),
                 CoefficientWeightsNode(t.weightSets, t.levelToSet),
                 dbw::HtNode("HTTHRESHOLD001").Int(0).ArrayI8(std::vector<int8_t>(255, 0)));
         }},
    };
    for (const Refusal &r : refusals) {
        MethodPlane plane(kCoefficientMethod, 2, 4, 32);
        dbw::CoefficientTable table = PlainTable();
        // The change has to run before the table is serialised, or edits to the table would not
        // reach the plane.
        if (r.change) r.change(plane, table);
        plane.planeTable = r.build ? r.build(table) : dbw::CoefficientTableNode(table).Serialize();
        EXPECT_EQ(plane.Init(), r.status) << r.name;
        if (r.status != 0) {
            // A refusal must not leave a half-built state behind, since a later binarise call
            // would take it for a usable one.
            EXPECT_TRUE(MemBlockIsEmpty(&plane.State())) << r.name;
        }
    }
}

// Cutting the node short leaves offsets pointing past its end: set-up must
// refuse it without reading outside the bytes it was given.
TEST(CoefficientSetUp, RefusesEveryTruncationOfThePlaneTable) {
    // Tries each length from 16 bytes up to one byte short of the full node.
    std::mt19937 rng(3);
    const dbw::Bytes full = dbw::CoefficientTableNode(RandomTable(rng, 4, 3, 3)).Serialize();
    for (size_t size = 16; size < full.size(); ++size) {
        MethodPlane plane(kCoefficientMethod, 1, 2, 16);
        plane.planeTable.assign(full.begin(), full.begin() + static_cast<long>(size));
        const uint32_t total = static_cast<uint32_t>(size);
        // Writes the shortened length into the size word at byte 4. Otherwise a plain mismatch
        // between that word and the real size could cause the refusal, and the inner offsets would
        // go untested.
        std::memcpy(plane.planeTable.data() + 4, &total, 4);
        EXPECT_EQ(plane.Init(), ERR_PARAM) << size;
    }
}

// Calls the method table directly with a zeroed block, the state of a plane that was not set up.
TEST(CoefficientBinarize, RefusesAnEmptyStateAndKeepsTheLineForAnEmptySpan) {
    MemBlock empty{};
    uint8_t pixel = 200, byte = 0;
    EXPECT_EQ(kMethodTable[kCoefficientMethod].binarize(&pixel, &byte, 1, 0, 0, 1, &empty),
              ERR_PARAM);
    kMethodTable[kCoefficientMethod].close(&empty);  // harmless

    MethodPlane plane(kCoefficientMethod, 1, 2, 16);
    plane.planeTable = dbw::CoefficientTableNode(PlainTable()).Serialize();
    ASSERT_EQ(plane.Init(), 0);
    // A non-zero pattern reveals a write of any kind, including one that clears the line. Starting
    // at pixel 3 puts the empty span inside a byte, where a kernel that stored a partial byte
    // would change it.
    std::vector<uint8_t> line(2, 0x5A);
    EXPECT_EQ(plane.Binarize(&pixel, line.data(), 0, 3, 7), 0);
    EXPECT_EQ(line, std::vector<uint8_t>(2, 0x5A));
    // With a width of 16 the last valid pixel is 15, so a single pixel at 16 is the nearest span
    // that runs over.
    EXPECT_EQ(plane.Binarize(&pixel, line.data(), 1, 16, 8), ERR_PARAM);  // past maxWidth
}

}  // namespace
