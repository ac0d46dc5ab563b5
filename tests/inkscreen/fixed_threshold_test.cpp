// Fixed-threshold error diffusion (methods 2 and 3): the level tables at
// their boundaries, the kernels against a straightforward model of the
// arithmetic, and the refusals of set-up.
#include "methods/fixed_threshold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "diffusion_fixture.h"
#include "fixed_model.h"

namespace {

using difftest::Curve;
using difftest::DoubledLevel;
using difftest::FixedModel;
using difftest::kEvenMethod;
using difftest::kSwappedMethod;
using difftest::Level;
using difftest::MethodPlane;
using difftest::SwappedLevel;

// The 2-bit code is repeated four times to fill a byte: 10 gives 0xAA and 11 gives 0xFF.
uint8_t SubDotByte(int code) { return code == 3 ? 0xFF : code == 2 ? 0xAA : 0x00; }

// An entry's code repeats the level across the byte, so its lowest bits are enough to recover it.
int LevelOfEntry(const DiffusedDot &entry, int bits) { return entry.code & ((1 << bits) - 1); }

// Checks each step from both sides: the input just below it must still give the lower level, and
// the step itself the next one. Building every row with 4 bits leaves room for the 16 levels of
// the last row.
TEST(EvenLevelTable, PlacesLevelsAsTabulated) {
    struct Row {
        int n;
        // values holds the tone each level stands for, and firsts[k - 1] the smallest input that
        // gives level k.
        std::vector<int> values, firsts;
    };
    std::vector<Row> rows = {{2, {0, 255}, {128}},
                             {3, {0, 128, 255}, {64, 192}},
                             {4, {0, 85, 170, 255}, {43, 128, 213}},
                             {5, {0, 64, 128, 192, 255}, {32, 96, 160, 224}},
                             {16, {}, {}}};
    // Sixteen levels lie 17 apart, from 0 to 255, and the steps start at 9, 26, 43 and so on. The
    // row is filled here because its initializer leaves both lists empty.
    for (int k = 0; k < 16; ++k) rows[4].values.push_back(17 * k);
    for (int k = 1; k < 16; ++k) rows[4].firsts.push_back(9 + 17 * (k - 1));
    for (const Row &row : rows) {
        DiffusedDot table[kLevelTableSize];
        BuildEvenLevelTable(row.n, 4, table);
        for (int k = 1; k < row.n; ++k) {
            const int first = row.firsts[k - 1];
            EXPECT_EQ(LevelOfEntry(table[first - 1], 4), k - 1) << row.n << " " << first;
            EXPECT_EQ(LevelOfEntry(table[first], 4), k) << row.n << " " << first;
            // belowTwoBack has weight 1, so it is the error itself, and input minus error gives
            // the level's tone. With four levels, 43 carries -42, and 43 + 42 = 85.
            EXPECT_EQ(first - table[first].shares.belowTwoBack, row.values[k])
                << row.n << " " << first;
        }
    }
}

TEST(EvenLevelTable, TwoLevelsWrapAboveTopAndBelowZero) {
    DiffusedDot table[kLevelTableSize];
    BuildEvenLevelTable(2, 1, table);
    // The inputs sit on both sides of each change: 127 and 128 around the threshold, 382 and 383
    // around the top of the upper level, then the gap without error and the negative values.
    const struct {
        int value, code, error;
    } cases[] = {{127, 0, 127}, {128, 1, -127},  {382, 1, 127}, {383, 0, 0},
                 {384, 0, 0},   {-127, 0, -127}, {-1, 0, -1}};
    for (const auto &c : cases) {
        // The mask maps a negative value to the upper end of the table: -127 is entry 385 and -1
        // is entry 511.
        const DiffusedDot &entry = table[c.value & 511];
        EXPECT_EQ(entry.code, c.code ? 0xFF : 0x00) << c.value;
        EXPECT_EQ(entry.shares.belowTwoBack, c.error) << c.value;
    }
}

// Fifteen levels should end at 14, but the boundary after level 14 is 260 while the table goes on
// counting up to 263. Entries 261 to 263 therefore get level 15, measured from a tone of 270, so
// 261 carries -9. From 264 on the code is 0.
TEST(EvenLevelTable, CounterIsNotCappedAtFifteenLevels) {
    DiffusedDot table[kLevelTableSize];
    BuildEvenLevelTable(15, 4, table);
    EXPECT_EQ(LevelOfEntry(table[260], 4), 14);
    for (int i = 261; i <= 263; ++i) {
        EXPECT_EQ(table[i].code, 0xFF) << i;
        EXPECT_EQ(table[i].shares.belowTwoBack, i - 270) << i;
    }
    EXPECT_EQ(table[264].code, 0x00);
}

// Takes one negative and one positive error, because clearing the lowest bit of the 3/16 share
// rounds down in both cases: -3 becomes -4 and 15 becomes 14.
TEST(EvenLevelTable, EntriesHoldTheFourShares) {
    DiffusedDot table[kLevelTableSize];
    BuildEvenLevelTable(2, 1, table);
    const SpreadShares minusOne = table[511].shares;  // the value -1
    EXPECT_EQ(minusOne.ahead, -7);
    EXPECT_EQ(minusOne.below, -5);
    EXPECT_EQ(minusOne.belowBack, -4);  // 3 * -1 with its lowest bit cleared
    EXPECT_EQ(minusOne.belowTwoBack, -1);
    const SpreadShares five = table[5].shares;
    EXPECT_EQ(five.ahead, 35);
    EXPECT_EQ(five.below, 25);
    EXPECT_EQ(five.belowBack, 14);
    EXPECT_EQ(five.belowTwoBack, 5);
}

TEST(SwappedLevelTable, SwapsLevelsOneAndTwoAtExactErrors) {
    DiffusedDot even[kLevelTableSize], swapped[kLevelTableSize];
    // With two or three levels no swap takes place, so both builders must agree on every entry.
    for (int n : {2, 3}) {
        BuildEvenLevelTable(n, 2, even);
        BuildSwappedLevelTable(n, 2, swapped);
        for (int i = 0; i < kLevelTableSize; ++i) {
            EXPECT_EQ(swapped[i].code, even[i].code) << n << " " << i;
            EXPECT_EQ(swapped[i].shares.belowTwoBack, even[i].shares.belowTwoBack) << n << " " << i;
        }
    }
    BuildEvenLevelTable(4, 2, even);
    BuildSwappedLevelTable(4, 2, swapped);
    // These are the level 1 tone 85 and the level 2 tone 170, each offset by -20, -10, -5, 0, 5,
    // 10 and 20. Only exact hits swap; 84 and 86 keep their level.
    const std::vector<int> upward = {65, 75, 80, 85, 90, 95, 105};
    const std::vector<int> downward = {150, 160, 165, 170, 175, 180, 190};
    for (int i = 0; i < kLevelTableSize; ++i) {
        const bool up = std::find(upward.begin(), upward.end(), i) != upward.end();
        const bool down = std::find(downward.begin(), downward.end(), i) != downward.end();
        const int code = up ? 2 : down ? 1 : LevelOfEntry(even[i], 2);
        // A swapped entry's error is measured from the tone of its new level: 105 moves up and
        // carries 105 - 170 = -65, while 150 moves down and carries 150 - 85 = 65.
        const int error = up ? i - 170 : down ? i - 85 : even[i].shares.belowTwoBack;
        EXPECT_EQ(LevelOfEntry(swapped[i], 2), code) << i;
        EXPECT_EQ(swapped[i].shares.belowTwoBack, error) << i;
    }
    EXPECT_EQ(swapped[85].code, 0xAA);  // level 2, carrying -85
    EXPECT_EQ(swapped[85].shares.belowTwoBack, -85);
}

// With 12 levels, 43 starts as level 2 with error -5. The match on -5 makes it level 1 with (43 +
// 5) / 2 - 5 + 1 = 20, and that 20 matches the last listed value, giving (43 - 20) / 2 + 20 + 1 =
// 32. Stopping at the first match would leave 20 here.
TEST(SwappedLevelTable, ChangesAnEntryTwiceWhereTheTestsChain) {
    DiffusedDot table[kLevelTableSize];
    BuildSwappedLevelTable(12, 4, table);
    EXPECT_EQ(LevelOfEntry(table[43], 4), 1);
    EXPECT_EQ(table[43].shares.belowTwoBack, 32);
    for (int i = 0; i < kLevelTableSize; ++i) {
        const Level expected = SwappedLevel(i, 12);
        EXPECT_EQ(LevelOfEntry(table[i], 4), expected.m) << i;
        EXPECT_EQ(table[i].shares.belowTwoBack, expected.t) << i;
    }
}

// Compares all the entries of both variants with the model, which covers each range edge without
// listing it.
TEST(DoubledLevelTable, FollowsTheSubDotRanges) {
    for (bool single : {false, true}) {
        DiffusedDot table[kLevelTableSize];
        BuildDoubledLevelTable(single, table);
        for (int i = 0; i < kLevelTableSize; ++i) {
            const Level expected = DoubledLevel(i, single);
            EXPECT_EQ(table[i].code, SubDotByte(expected.m)) << single << " " << i;
            EXPECT_EQ(table[i].shares.belowTwoBack, expected.t) << single << " " << i;
        }
    }
}

// One kernel configuration. For doubled cases the model ignores method and levels and works with
// 2-bit sub-dot codes.
struct KernelCase {
    const char *name;
    int method, bits, levels;
    bool doubled, singleSubDot;
    int planeIndex, bandHeight, planeFlags;
    bool wildCurve;  // large values, so sums wrap at 16 bits
};

// GoogleTest finds this through the parameter's namespace and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const KernelCase &c, std::ostream *os) { *os << c.name; }

class FixedKernels : public testing::TestWithParam<KernelCase> {};

TEST_P(FixedKernels, MatchTheModelOverLinesSpansAndBreaks) {
    const KernelCase &c = GetParam();
    // The seed is built from the case's own settings, so a failing case repeats with the same
    // pixels when it is run alone.
    std::mt19937 rng(99 + c.method * 7 + c.bits * 13 + c.levels + c.planeIndex);
    constexpr int kMaxWidth = 59;
    Curve curve = difftest::LinearCurve();
    // Curve values are in sixteenths of a tone, so a shift of -15 to 15 stays below one whole tone
    // and exercises the carried fraction bits.
    for (int16_t &v : curve) v = static_cast<int16_t>(v + static_cast<int>(rng() % 31) - 15);
    if (c.wildCurve) {
        for (int16_t &v : curve) v = static_cast<int16_t>(rng());
    }

    MethodPlane plane(c.method, c.bits, c.levels, kMaxWidth);
    plane.args.planeIndex = c.planeIndex;
    plane.args.bandHeight = c.bandHeight;
    plane.args.planeFlags = c.planeFlags | (c.singleSubDot ? kPlaneFlagSingleSubDot : 0);
    if (c.doubled) plane.SetDoubledWidth();
    // The other planes get the plain curve, so reading the wrong plane's curve would show up as a
    // mismatch.
    std::vector<Curve> curves(kHalftonePlanes, difftest::LinearCurve());
    curves[static_cast<size_t>(c.planeIndex)] = curve;
    plane.common = difftest::ToneCurveSet(curves);
    ASSERT_EQ(plane.Init(), 0);
    // The plain export flag overrides the band height: the model gets -1 and then never clears its
    // stored errors, whatever the order of the lines.
    const int band = (c.planeFlags & kPlaneFlagExportPlain) ? -1 : c.bandHeight;
    FixedModel model(curve, c.method, c.bits, c.levels, c.doubled, c.singleSubDot, c.planeIndex,
                     kMaxWidth, band);

    difftest::ExpectLinesMatchModel(rng, plane, model, kMaxWidth, c.doubled ? 2 : c.bits);
}

INSTANTIATE_TEST_SUITE_P(
    AllKernels, FixedKernels,
    testing::Values(
        KernelCase{"EvenOneBit", kEvenMethod, 1, 2, false, false, 0, 16, 0, false},
        KernelCase{"EvenTwoBit", kEvenMethod, 2, 3, false, false, 1, 16, 0, false},
        KernelCase{"EvenFourBit", kEvenMethod, 4, 16, false, false, 2, 0, 0, false},
        KernelCase{"EvenFifteenLevels", kEvenMethod, 4, 15, false, false, 3, 16, 0, false},
        KernelCase{"SwappedTwoBit", kSwappedMethod, 2, 4, false, false, 0, 16, 0, false},
        KernelCase{"SwappedFourBit", kSwappedMethod, 4, 12, false, false, 5, 16,
                   kPlaneFlagExportPlain, false},
        KernelCase{"SwappedOneBit", kSwappedMethod, 1, 2, false, false, 6, 16, 0, false},
        KernelCase{"DoubledWidth", kEvenMethod, 2, 2, true, false, 1, 16, 0, false},
        KernelCase{"SingleSubDot", kSwappedMethod, 8, 256, true, true, 2, 16, 0, false},
        KernelCase{"WrappingSums", kEvenMethod, 2, 4, false, false, 3, 16, 0, true}),
    [](const testing::TestParamInfo<KernelCase> &info) { return std::string(info.param.name); });

// Plane 0 runs right to left on lines 0 and 1 (mod 4) and left to right on
// lines 2 and 3: line 0 of a reversed line is the mirror of line 2.
TEST(FixedKernels, DirectionFollowsThePlanesPhase) {
    std::mt19937 rng(5);
    const std::vector<uint8_t> pixels = difftest::MixedLine(rng, 37);
    const std::vector<uint8_t> mirrored(pixels.rbegin(), pixels.rend());
    for (int bits : {1, 2, 4}) {
        for (int y : {0, 1}) {
            // Both planes are new in each round, so no errors from an earlier line can disturb the
            // symmetry.
            MethodPlane backward(kEvenMethod, bits, 1 << bits, 37);
            MethodPlane forward(kEvenMethod, bits, 1 << bits, 37);
            ASSERT_EQ(backward.Init(), 0);
            ASSERT_EQ(forward.Init(), 0);
            // 37 dots of 4 bits take 148 bits, or 19 bytes, so 20 bytes hold the widest case.
            std::vector<uint8_t> back(20, 0), front(20, 0);
            ASSERT_EQ(backward.Binarize(mirrored.data(), back.data(), 37, 0, y), 0);
            ASSERT_EQ(forward.Binarize(pixels.data(), front.data(), 37, 0, y + 2), 0);
            for (int i = 0; i < 37; ++i) {
                // Pixel i of the forward line corresponds to 36 - i of the mirrored one.
                EXPECT_EQ(difftest::DotAt(front, i, bits), difftest::DotAt(back, 36 - i, bits))
                    << "bits " << bits << " line " << y << " pixel " << i;
            }
        }
    }
}

// Unlike the other diffusion methods a zero pixel follows its value: a
// curve that lifts 0 to 200 prints it.
TEST(FixedKernels, ZeroPixelIsNotSpecial) {
    MethodPlane plane(kEvenMethod, 1, 2, 8);
    Curve curve = difftest::LinearCurve();
    // The factor 16 puts tone 200 into the curve's units. It is above the two-level threshold of
    // 128, so the single pixel must print as the top bit of the byte, 0x80.
    curve[0] = 200 * 16;
    plane.common = difftest::ToneCurveSet({curve});
    ASSERT_EQ(plane.Init(), 0);
    const uint8_t zero = 0;
    uint8_t line = 0;
    ASSERT_EQ(plane.Binarize(&zero, &line, 1, 0, 2), 0);
    EXPECT_EQ(line, 0x80);
}

// Tone 100 lies between the levels 85 and 170, so the average can only come out right if the
// errors are carried on from pixel to pixel and line to line.
TEST(FixedKernels, FlatPatchKeepsItsTone) {
    for (int method : {kEvenMethod, kSwappedMethod}) {
        MethodPlane plane(method, 2, 4, 64);
        ASSERT_EQ(plane.Init(), 0);
        int64_t printed = 0;
        const std::vector<uint8_t> pixels(64, 100);
        for (int y = 0; y < 64; ++y) {
            std::vector<uint8_t> line(16, 0);
            ASSERT_EQ(plane.Binarize(pixels.data(), line.data(), 64, 0, y), 0);
            // With four levels each step of the dot code is worth 85, so the sum is in tone units
            // and can be compared with 100 directly.
            for (int i = 0; i < 64; ++i) printed += 85 * difftest::DotAt(line, i, 2);
        }
        EXPECT_NEAR(static_cast<double>(printed) / (64 * 64), 100.0, 1.0) << method;
    }
}

TEST(FixedSetUp, RefusesBadSettingsAndLeavesTheStateEmpty) {
    struct Refusal {
        const char *name;
        int32_t status;
        // The lambdas capture nothing, which lets them convert to this plain function pointer.
        void (*change)(MethodPlane &);
    };
    // Each entry changes a valid 2-bit, four-level plane. Five levels fail because 2 bits hold
    // only four. Doubled width accepts 8 bits and a foreign method index, both of which are
    // refused without it.
    const Refusal refusals[] = {
        {"OneLevel", ERR_PARAM, [](MethodPlane &p) { p.args.levels = 1; }},
        {"ZeroLevels", ERR_PARAM, [](MethodPlane &p) { p.args.levels = 0; }},
        {"TooManyLevels", ERR_PARAM, [](MethodPlane &p) { p.args.levels = 5; }},
        {"ThreeBits", ERR_PARAM, [](MethodPlane &p) { p.args.bitsPerDot = 3; }},
        {"EightBitsPlain", ERR_PARAM, [](MethodPlane &p) { p.args.bitsPerDot = 8; }},
        {"EightBitsDoubled", 0,
         [](MethodPlane &p) {
             p.args.bitsPerDot = 8;
             p.SetDoubledWidth();
         }},
        // Its sub-dots take 2 bits a pixel, more than a line of 1-bit dots holds.
        {"OneBitDoubled", ERR_PARAM,
         [](MethodPlane &p) {
             p.args.bitsPerDot = 1;
             p.args.levels = 2;
             p.SetDoubledWidth();
         }},
        {"HsExport", ERR_PARAM, [](MethodPlane &p) { p.args.planeFlags = kPlaneFlagExportHs; }},
        {"NoCurveForPlane", ERR_PARAM,
         [](MethodPlane &p) {
             // The set now holds a curve for plane 0 only, while the plane asked for is 1.
             p.common = difftest::ToneCurveSet({difftest::LinearCurve()});
             p.args.planeIndex = 1;
         }},
        {"NoCommonTable", ERR_PARAM, [](MethodPlane &p) { p.common.assign(16, 0); }},
        {"OtherMethodIndex", ERR_PARAM, [](MethodPlane &p) { p.args.methodIndex = 4; }},
        {"OtherMethodIndexDoubled", 0,
         [](MethodPlane &p) {
             p.args.methodIndex = 4;
             p.SetDoubledWidth();
         }},
    };
    for (const Refusal &r : refusals) {
        MethodPlane plane(kEvenMethod, 2, 4, 32);
        r.change(plane);
        // This has to come after the change, which may have replaced common, and the pointers set
        // next must refer to the new table.
        plane.loadedCommon = testnode::HostOrder(plane.common);
        plane.args.commonTables = plane.loadedCommon.data();
        plane.args.planeStates = plane.states;
        // Called directly: the method index is an argument, not the row.
        MemBlock &state = plane.states[plane.args.planeIndex];
        EXPECT_EQ(FixedThresholdInit(&plane.args, &state), r.status) << r.name;
        if (r.status != 0) {
            // A refused set-up must leave nothing behind to release, so close is called only after
            // success.
            EXPECT_TRUE(MemBlockIsEmpty(&state)) << r.name;
        } else {
            FixedThresholdClose(&state);
        }
    }
}

TEST(FixedBinarize, RefusesAnEmptyStateAndKeepsTheLineForAnEmptySpan) {
    MemBlock empty{};
    uint8_t pixel = 200;
    // The 0x5A fill makes any stray write to the line visible, whether it sets bits or clears
    // them.
    std::vector<uint8_t> line(2, 0x5A);
    EXPECT_EQ(kMethodTable[kEvenMethod].binarize(&pixel, line.data(), 1, 0, 0, 1, &empty),
              ERR_PARAM);
    kMethodTable[kEvenMethod].close(&empty);  // harmless

    MethodPlane plane(kSwappedMethod, 1, 2, 16);
    ASSERT_EQ(plane.Init(), 0);
    // An empty span succeeds without touching the line, even though it starts at pixel 3.
    EXPECT_EQ(plane.Binarize(&pixel, line.data(), 0, 3, 7), 0);
    EXPECT_EQ(line, std::vector<uint8_t>(2, 0x5A));
    // Starting at 15 with two pixels ends at 17, one more than the width of 16 given at set-up.
    EXPECT_EQ(plane.Binarize(&pixel, line.data(), 2, 15, 8), ERR_PARAM);  // past maxWidth
}

}  // namespace
