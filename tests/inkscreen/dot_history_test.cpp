// Dot-history error diffusion driven through its method descriptor, against
// the straightforward model of history_model.h.
#include "methods/dot_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "history_model.h"
#include "method.h"
#include "table_store.h"

namespace {

using historytest::HistoryModel;
using historytest::Line;
using historytest::ModelConfig;

// Position of the method in kMethodTable. The same number goes into args_.methodIndex, so it has
// to follow the table if entries there move.
constexpr int32_t kMethodDotHistory = 4;

// One plane set up as the framework would set it up.
class HistoryPlane {
  public:
    // Both nodes are serialised here, so later changes to the caller's curve or tables do not
    // reach this plane. The curve set holds a curve for config.plane alone; moving
    // Args().planeIndex elsewhere before Init therefore asks for a curve that is absent.
    HistoryPlane(const ModelConfig &config, const dbw::ToneCurve &curve,
                 const dbw::HistoryTables &tables, int32_t planeFlags = 0) {
        std::vector<std::pair<int32_t, dbw::ToneCurve>> curves;
        curves.emplace_back(config.plane, curve);
        common_ = dbw::ToneCurveSetNode(curves).Serialize();
        planeTable_ = dbw::HistoryDiffusionNode(tables).Serialize();
        args_.planeIndex = config.plane;
        args_.activePlanes = 1;
        args_.methodIndex = kMethodDotHistory;
        args_.inputResolutionX = args_.inputResolutionY = 600;
        args_.outputResolutionX = config.doubledWidth ? 1200 : 600;
        args_.outputResolutionY = 600;
        args_.bitsPerDot = config.bitsPerDot;
        args_.levels = config.levels;
        args_.planeFlags = planeFlags | (config.singleSubDot ? kPlaneFlagSingleSubDot : 0);
        args_.maxWidth = config.maxWidth;
        // A band height of -1 is a marker for the model meaning that the error line is never
        // cleared. The method has no such value, so it gets 0 here and learns the same thing from
        // kPlaneFlagExportPlain.
        args_.bandHeight = config.bandHeight == -1 ? 0 : config.bandHeight;
    }
    // Runs whether or not Init succeeded, so close also gets blocks that a refused Init left
    // empty.
    ~HistoryPlane() { Method().close(&State()); }

    MethodInitArgs &Args() { return args_; }
    dbw::Bytes &PlaneTable() { return planeTable_; }
    dbw::Bytes &Common() { return common_; }
    // Looks the block up by the current planeIndex, masked to 0..7. Change the index before Init
    // only: afterwards Binarize and the destructor would reach for a different block from the one
    // Init filled.
    MemBlock &State() { return states_[args_.planeIndex & 7]; }
    const MethodDescriptor &Method() const { return kMethodTable[kMethodDotHistory]; }

    // Takes the arguments and node bytes as they stand at this moment, so a test must make its
    // changes through Args(), PlaneTable() or Common() first. The pointers stored in args_ lead
    // into this object's own buffers.
    int32_t Init() {
        // Nodes are built little-endian; a big-endian host converts them as
        // the loader would.
        for (dbw::Bytes *node : {&common_, &planeTable_}) {
            // A test clears the plane table to stand for a missing one. It has no bytes to convert
            // and reaches the method as a null pointer further down.
            if (!node->empty())
                NodeCheck(node->data(), static_cast<uint32_t>(node->size()), HostIsBigEndian());
        }
        args_.commonTables = common_.data();
        args_.planeTables = planeTable_.empty() ? nullptr : planeTable_.data();
        args_.planeStates = states_;
        return Method().init(&args_, &State());
    }
    int32_t Binarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                     int32_t stride = 1) {
        return Method().binarize(src, dst, count, x, y, stride, &State());
    }
    // A live view into the method's state, usable only after a successful Init. The next Binarize
    // may change the cells behind it, so copy them to compare before and after.
    const int16_t *ErrorLine() {
        return HistoryErrorLine(static_cast<HistoryDiffusionState *>(State().data));
    }

  private:
    MethodInitArgs args_{};
    MemBlock states_[kHalftonePlanes]{};
    // Storage behind args_.commonTables and args_.planeTables. Resizing either after Init could
    // leave those pointers dangling.
    dbw::Bytes common_, planeTable_;
};

struct KernelCase {
    const char *name;
    ModelConfig config;
    int32_t planeFlags;
    bool extreme = false;  // tables that wrap the 16-bit sums and leave the look-up ranges
};

// A curve and thresholds over the whole int16 range, so that sums wrap and
// the quantiser and spread indices fall outside their tables.
void MakeExtreme(std::mt19937 &rng, dbw::ToneCurve &curve, dbw::HistoryTables &tables) {
    // Only the left-to-right thresholds stay within -600..600; the right-to-left ones span all of
    // int16, so the two directions are strained differently. The gates keep the values they came
    // with.
    std::uniform_int_distribution<int> any16(-32768, 32767), small(-600, 600);
    for (int16_t &v : curve) v = static_cast<int16_t>(any16(rng));
    for (int i = 0; i < 256; ++i) {
        tables.thresholdLeftToRight[i] = static_cast<int16_t>(small(rng));
        tables.thresholdRightToLeft[i] = static_cast<int16_t>(any16(rng));
    }
    for (int16_t &v : tables.noise) v = static_cast<int16_t>(any16(rng));
}

// GoogleTest finds this by argument type and prints the case name in failure messages instead of a
// raw byte dump.
void PrintTo(const KernelCase &c, std::ostream *os) { *os << c.name; }

class HistoryKernelTest : public ::testing::TestWithParam<KernelCase> {};

// Random spans, strides and line sequences (in order, repeated, jumping,
// wrapping at a band edge) over a line whose other bits must survive.
void ExpectModelOverLineSequences(HistoryPlane &plane, const ModelConfig &config,
                                  const dbw::ToneCurve &curve, const dbw::HistoryTables &tables,
                                  int32_t planeFlags, std::mt19937 &rng, const char *name) {
    // Only the model's copy is altered. The plane was built from the original config and follows
    // the flag itself, so the two reach the never-clear rule by separate routes.
    ModelConfig modelConfig = config;
    if (planeFlags & kPlaneFlagExportPlain) modelConfig.bandHeight = -1;
    HistoryModel model(modelConfig, curve, tables);

    const int32_t width = config.maxWidth;
    // Rounded up to whole bytes: 61 pixels at 2 bits are 122 bits, and (122 + 7) / 8 gives 16
    // bytes. The depth is asked of the model because a doubled plane can write a different number
    // of bits per pixel from config.bitsPerDot.
    const size_t lineBytes = (static_cast<size_t>(width) * model.Bits() + 7) / 8;
    std::uniform_int_distribution<int> event(0, 9), any(0, 255), stride(1, 4);
    int32_t y = 0;
    for (int32_t call = 0; call < 60; ++call) {
        // Start and length are drawn so that x + count never exceeds the width, which the method
        // would refuse. For width 61 and x = 60, count is 0 or 1. Every seventh call, beginning
        // with the first, runs to the end of the line.
        const int32_t x = any(rng) % width;
        const int32_t count = call % 7 == 0 ? width - x : any(rng) % (width - x + 1);
        const int32_t step = stride(rng);
        // The extra byte keeps the buffer from being empty when count is 0.
        const Line pixels = historytest::MixedPixels(rng, static_cast<size_t>(count * step + 1));
        Line got(lineBytes), want;
        // Both buffers start from the same random bytes, so the comparison of whole lines also
        // catches a kernel that touches bits before or after its span.
        for (uint8_t &b : got) b = static_cast<uint8_t>(any(rng));
        want = got;
        ASSERT_EQ(plane.Binarize(pixels.data(), got.data(), count, x, y, step), 0);
        // The model has to see every call, even one without pixels, because it tracks the previous
        // line number and carried error just as the method does. Leaving one out would put the two
        // out of step for all later calls.
        model.Run(pixels.data(), step, want, x, count, y);
        // An ASSERT in a helper returns from the helper only, not from the test. Both callers
        // invoke it as their last step, so nothing runs on after a mismatch.
        ASSERT_EQ(got, want) << name << " call " << call << " y " << y << " x " << x << " count "
                             << count;
        const int e = event(rng);
        y = e == 0 ? y + 3 : e == 1 ? y : e == 2 ? 15 : (y == 15 ? 0 : y + 1);
    }
}

TEST_P(HistoryKernelTest, MatchesModelOverLineSequences) {
    const KernelCase &c = GetParam();
    // A fixed seed per case lets a failure be repeated. Plane 3 at 4 bits gives 1234 + 21 + 4 =
    // 1259; cases that share plane and depth share the seed.
    std::mt19937 rng(1234 + c.config.plane * 7 + c.config.bitsPerDot);
    dbw::ToneCurve curve = historytest::TestCurve(c.config.plane);
    dbw::HistoryTables tables = historytest::RandomTables(rng);
    // Must come before the plane is built, since plane and model have to receive the same altered
    // curve and tables.
    if (c.extreme) MakeExtreme(rng, curve, tables);
    HistoryPlane plane(c.config, curve, tables, c.planeFlags);
    ASSERT_EQ(plane.Init(), 0);
    ExpectModelOverLineSequences(plane, c.config, curve, tables, c.planeFlags, rng, c.name);
}

// The default width of 61 ends in the middle of a byte at 1, 2 and 4 bits per dot: 61, 122 and 244
// bits. The spare bits at the end of the line are thereby checked in every full-width run.
ModelConfig Config(int32_t plane, int32_t bits, int32_t levels, int32_t maxWidth = 61) {
    ModelConfig c;
    c.plane = plane;
    c.bitsPerDot = bits;
    c.levels = levels;
    c.maxWidth = maxWidth;
    return c;
}

// Makes HistoryPlane ask for 1200 output dots per 600 input pixels across. With single set it also
// raises kPlaneFlagSingleSubDot.
ModelConfig Doubled(ModelConfig c, bool single) {
    c.doubledWidth = true;
    c.singleSubDot = single;
    return c;
}

ModelConfig Banded(ModelConfig c, int32_t bandHeight) {
    c.bandHeight = bandHeight;
    return c;
}

// Covers each dot depth with full and reduced level counts, then doubling, banding and the flag
// that never clears. An input depth of 8 appears only with doubling, as Init refuses it otherwise.
// The widths 1 and 2 leave pixels with no or just one neighbour, where handling of the line ends
// matters most.
INSTANTIATE_TEST_SUITE_P(
    Kernels, HistoryKernelTest,
    ::testing::Values(KernelCase{"bits1_levels2", Config(0, 1, 2), 0},
                      KernelCase{"bits2_levels3", Config(1, 2, 3), 0},
                      KernelCase{"bits2_levels4", Config(2, 2, 4), 0},
                      KernelCase{"bits4_levels5", Config(3, 4, 5), 0},
                      KernelCase{"bits4_levels16", Config(5, 4, 16), 0},
                      KernelCase{"bits4_levels2", Config(6, 4, 2), 0},
                      KernelCase{"doubled_from_bits2", Doubled(Config(0, 2, 2), false), 0},
                      KernelCase{"doubled_single_subdot", Doubled(Config(6, 2, 4), true), 0},
                      KernelCase{"doubled_from_bits8", Doubled(Config(3, 8, 256), false), 0},
                      KernelCase{"band16", Banded(Config(4, 2, 4), 16), 0},
                      KernelCase{"plain_export_never_clears", Config(7, 1, 2),
                                 kPlaneFlagExportPlain},
                      KernelCase{"one_pixel_wide", Config(1, 1, 2, 1), 0},
                      KernelCase{"two_pixels_wide", Config(2, 4, 16, 2), 0},
                      KernelCase{"extreme_bits1", Config(0, 1, 2), 0, true},
                      KernelCase{"extreme_bits2_levels3", Config(1, 2, 3), 0, true},
                      KernelCase{"extreme_bits4", Config(2, 4, 16), 0, true},
                      KernelCase{"extreme_doubled", Doubled(Config(3, 2, 2), false), 0, true}),
    [](const ::testing::TestParamInfo<KernelCase> &info) { return info.param.name; });

// The step kernels take a plane only when its quantiser has at most three
// steps and its tables keep every sum inside 16 bits and every limit and
// noise value, in sixteenths, inside a 16-bit entry. Tables at those edges,
// and one step past them, must give the model's dots either way.
struct StepEdgeCase {
    const char *name;
    ModelConfig config;
    int32_t toneLow, toneHigh;            // the curve runs from one to the other and back
    // With two levels a limit is 16 * (threshold + 128). Thresholds of -2176 and 1919 give -32768
    // and 32752, which both fit int16, while 1920 gives 32768, one more than it can hold.
    int32_t thresholdLow, thresholdHigh;  // both directions, every history
    // Stored in sixteenths, 2047 becomes 32752 and still fits 16 bits; 2048 becomes 32768 and does
    // not.
    int32_t noise;                        // noise of -noise..noise
    // What Init should decide, read back as steps.stepSet being zero or more. The dots must match
    // the model whichever way it goes.
    bool stepKernel;
};

void PrintTo(const StepEdgeCase &c, std::ostream *os) { *os << c.name; }

class HistoryStepEdgeTest : public ::testing::TestWithParam<StepEdgeCase> {};

TEST_P(HistoryStepEdgeTest, MatchesModelAndPicksTheKernel) {
    const StepEdgeCase &c = GetParam();
    std::mt19937 rng(77 + c.config.bitsPerDot);
    dbw::ToneCurve curve(256);
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t span = c.toneHigh - c.toneLow;
        // Even entries climb and odd entries fall, so neighbouring tones lie far apart: for
        // 0..4080 the curve starts 0, 4064, 32, 4032. Entries 0 and 255 equal toneLow exactly, so
        // a case whose toneLow is one step past the bound is sure to contain that tone.
        curve[i] = static_cast<int16_t>(c.toneLow + span * (i % 2 == 0 ? i : 255 - i) / 255);
    }
    dbw::HistoryTables tables = historytest::RandomTables(rng, 7, 3);
    std::uniform_int_distribution<int> threshold(c.thresholdLow, c.thresholdHigh),
        noise(-c.noise, c.noise);
    for (int i = 0; i < 256; ++i) {
        // Entry 0 is pinned to the lowest threshold in this direction and to the highest in the
        // other, because random draws alone might miss the edge and let Init choose the other
        // kernel.
        tables.thresholdLeftToRight[i] =
            static_cast<int16_t>(i == 0 ? c.thresholdLow : threshold(rng));
        tables.thresholdRightToLeft[i] =
            static_cast<int16_t>(i == 0 ? c.thresholdHigh : threshold(rng));
    }
    for (int16_t &v : tables.noise) v = static_cast<int16_t>(noise(rng));
    // Both noise extremes are planted for the same reason as the threshold ones. This needs a
    // noise table of at least two values.
    tables.noise[0] = static_cast<int16_t>(c.noise);
    tables.noise[1] = static_cast<int16_t>(-c.noise);
    HistoryPlane plane(c.config, curve, tables);
    ASSERT_EQ(plane.Init(), 0);
    const auto *state = static_cast<const HistoryDiffusionState *>(plane.State().data);
    // EXPECT rather than ASSERT, so that a wrong choice of kernel is reported and the dots are
    // still compared afterwards.
    EXPECT_EQ(state->steps.stepSet >= 0, c.stepKernel);
    ExpectModelOverLineSequences(plane, c.config, curve, tables, 0, rng, c.name);
}

// 28160 is the largest tone that two error cells and a fraction cannot push
// out of 16 bits; 16 * (1919 + 128) is the largest two-level limit of a
// 16-bit entry; 16 * 2047 the largest noise.
INSTANTIATE_TEST_SUITE_P(
    Edges, HistoryStepEdgeTest,
    ::testing::Values(
        StepEdgeCase{"tone_at_the_bound", Config(0, 1, 2), -28160, 28160, -40, 40, 60, true},
        StepEdgeCase{"tone_past_the_bound", Config(0, 1, 2), -28161, 4080, -40, 40, 60, false},
        StepEdgeCase{"limit_at_the_bound", Config(1, 1, 2), 0, 4080, -2176, 1919, 0, true},
        StepEdgeCase{"limit_past_the_bound", Config(1, 1, 2), 0, 4080, -40, 1920, 0, false},
        StepEdgeCase{"noise_at_the_bound", Config(2, 2, 4), 0, 4080, -20, 20, 2047, true},
        StepEdgeCase{"noise_past_the_bound", Config(2, 2, 4), 0, 4080, -20, 20, 2048, false},
        StepEdgeCase{"three_levels", Config(3, 2, 3), 0, 4080, -40, 40, 60, true},
        StepEdgeCase{"four_bits_four_levels", Config(4, 4, 4), 0, 4080, -40, 40, 60, true},
        StepEdgeCase{"five_levels_have_four_steps", Config(5, 4, 5), 0, 4080, -40, 40, 60, false},
        StepEdgeCase{"two_sub_dots", Doubled(Config(6, 2, 2), false), -28160, 28160, -40, 40, 60,
                     true},
        StepEdgeCase{"left_sub_dot_only", Doubled(Config(7, 4, 2), true), 0, 4080, -40, 40, 60,
                     true},
        StepEdgeCase{"doubled_from_bits8", Doubled(Config(0, 8, 256), false), 0, 4080, -40, 40, 60,
                     true}),
    [](const ::testing::TestParamInfo<StepEdgeCase> &info) { return info.param.name; });

// --- Set-up --------------------------------------------------------------

struct InitCase {
    const char *name;
    // Called on a valid plane between construction and Init. The lambdas in the table capture
    // nothing, which lets them convert to this plain function pointer.
    void (*spoil)(HistoryPlane &);
    int32_t expected;
};

// Default tables leave the noise out, so tests built on them see plain error diffusion.
dbw::HistoryTables PlainTables() { return dbw::HistoryTables(); }

void ReplacePlaneTable(HistoryPlane &p, const dbw::HtNode &node) {
    p.PlaneTable() = node.Serialize();
}

// Surrounds the given noise node with valid threshold and gate nodes in the accepted order, noise
// first, so that a refusal can only be due to the noise.
dbw::HtNode TableWithNoise(const dbw::HtNode &noise) {
    dbw::HistoryTables t;
    dbw::HtNode node("HTMDTBL000");
    node.Child(noise)
        .Child(dbw::HistoryThresholdNode(t.thresholdLeftToRight, t.thresholdRightToLeft))
        .Child(dbw::HistoryNoiseGateNode(t.gateLeftToRight, t.gateRightToLeft));
    return node;
}

// Each case departs from a valid plane 0 with 1-bit dots, 2 levels and no doubling. For example, 3
// levels fail because one bit can hold only two codes, and plane 3 fails because the curve set was
// built for plane 0.
const InitCase kInitCases[] = {
    {"bits3", [](HistoryPlane &p) { p.Args().bitsPerDot = 3; }, ERR_PARAM},
    {"bits8_not_doubled", [](HistoryPlane &p) { p.Args().bitsPerDot = 8; }, ERR_PARAM},
    {"levels1", [](HistoryPlane &p) { p.Args().levels = 1; }, ERR_PARAM},
    {"levels_above_depth", [](HistoryPlane &p) { p.Args().levels = 3; }, ERR_PARAM},
    {"hs_export_flag", [](HistoryPlane &p) { p.Args().planeFlags = kPlaneFlagExportHs; },
     ERR_PARAM},
    {"no_plane_table", [](HistoryPlane &p) { p.PlaneTable().clear(); }, ERR_PARAM},
    {"no_curve_for_plane", [](HistoryPlane &p) { p.Args().planeIndex = 3; }, ERR_PARAM},
    {"wrong_table_name",
     [](HistoryPlane &p) {
         ReplacePlaneTable(p, dbw::HtNode("HTMDTBL001").Child(dbw::NoiseNode16(1, 1, {0})));
     },
     ERR_PARAM},
    {"extra_item",
     [](HistoryPlane &p) {
         dbw::HtNode node = dbw::HistoryDiffusionNode(PlainTables());
         // The table is complete and valid up to here; one surplus integer after its children is
         // enough for a refusal.
         node.Int(0);
         ReplacePlaneTable(p, node);
     },
     ERR_PARAM},
    {"noise_width_zero",
     [](HistoryPlane &p) {
         ReplacePlaneTable(
             p, TableWithNoise(dbw::HtNode("HTNOISE000").Int(0).Int(1).Int(0).ArrayI16({})));
     },
     ERR_PARAM},
    {"noise_tag_not_matching_size",
     [](HistoryPlane &p) {
         // The sizes 2 and 1 call for two values, but the array carries three.
         ReplacePlaneTable(
             p, TableWithNoise(dbw::HtNode("HTNOISE000").Int(2).Int(1).Int(0).ArrayI16({1, 2, 3})));
     },
     ERR_PARAM},
    {"noise_in_bytes",
     [](HistoryPlane &p) {
         // The count of two values agrees with the sizes here; only the element type, bytes
         // instead of 16-bit values, is wrong.
         ReplacePlaneTable(
             p, TableWithNoise(dbw::HtNode("HTNOISE000").Int(2).Int(1).Int(0).ArrayI8({1, 2})));
     },
     ERR_PARAM},
    {"threshold_pair_swapped",
     [](HistoryPlane &p) {
         dbw::HistoryTables t;
         dbw::HtNode node("HTMDTBL000");
         // All three children are well formed and only their order differs, with the gates ahead
         // of the thresholds. Children are thus matched by position.
         node.Child(dbw::NoiseNode16(1, 1, {0}))
             .Child(dbw::HistoryNoiseGateNode(t.gateLeftToRight, t.gateRightToLeft))
             .Child(dbw::HistoryThresholdNode(t.thresholdLeftToRight, t.thresholdRightToLeft));
         ReplacePlaneTable(p, node);
     },
     ERR_PARAM},
    {"short_threshold_array",
     [](HistoryPlane &p) {
         // The first threshold array is one entry short of the 256 that a history index needs,
         // while everything else has its proper size.
         dbw::HtNode node("HTMDTBL000");
         node.Child(dbw::NoiseNode16(1, 1, {0}))
             .Child(dbw::HtNode("HTTHRESHOLD000")
                        .Int(0)
                        .ArrayI16(std::vector<int16_t>(255))
                        .ArrayI16(std::vector<int16_t>(256)))
             .Child(dbw::HistoryNoiseGateNode(dbw::Table256{}, dbw::Table256{}));
         ReplacePlaneTable(p, node);
     },
     ERR_PARAM},
    // Its sub-dots take 2 bits a pixel, more than a line of 1-bit dots holds.
    {"doubled_bits1_refused", [](HistoryPlane &p) { p.Args().outputResolutionX = 1200; },
     ERR_PARAM},
    {"doubled_bits8_accepted",
     [](HistoryPlane &p) {
         // The depth of 8 that is refused above becomes valid once the output is twice as wide.
         // The 200 levels show that the count need not be a power of two.
         p.Args().bitsPerDot = 8;
         p.Args().levels = 200;
         p.Args().outputResolutionX = 1200;
     },
     0},
};

void PrintTo(const InitCase &c, std::ostream *os) { *os << c.name; }

class HistoryInitTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(HistoryInitTest, RefusesMalformedSetUpAndLeavesStateEmpty) {
    HistoryPlane plane(Config(0, 1, 2), dbw::LinearToneCurve(), PlainTables());
    GetParam().spoil(plane);
    EXPECT_EQ(plane.Init(), GetParam().expected);
    // A refused Init must leave nothing allocated in the block. State() follows planeIndex, so the
    // case that moves to plane 3 checks block 3, the one its Init was given.
    EXPECT_EQ(MemBlockIsEmpty(&plane.State()), GetParam().expected == 0 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryInitTest, ::testing::ValuesIn(kInitCases),
                         [](const ::testing::TestParamInfo<InitCase> &info) {
                             return info.param.name;
                         });

TEST(HistoryBinarize, RefusesMissingStateAndSpansOutsideTheErrorLine) {
    MemBlock empty{};
    uint8_t pixels[8] = {}, dots[2] = {0x5A, 0x5A};
    // Called directly because there is no plane yet; the zeroed block stands for a state that was
    // never set up.
    EXPECT_EQ(HistoryDiffusionBinarize(pixels, dots, 4, 0, 0, 1, &empty), ERR_PARAM);
    HistoryPlane plane(Config(0, 1, 2, 8), dbw::LinearToneCurve(), PlainTables());
    ASSERT_EQ(plane.Init(), 0);
    // Five pixels from column 4 would end at 9 on a line of 8. The next call has a valid span but
    // a negative line number.
    EXPECT_EQ(plane.Binarize(pixels, dots, 5, 4, 0), ERR_PARAM);
    EXPECT_EQ(plane.Binarize(pixels, dots, 8, 0, -1), ERR_PARAM);
    // The marker byte shows that the refused calls wrote no dots before returning.
    EXPECT_EQ(dots[0], 0x5A);
    // The full line is still accepted, so the refusals did not spoil the state.
    EXPECT_EQ(plane.Binarize(pixels, dots, 8, 0, 0), 0);
}

// --- Properties the method promises -------------------------------------

struct Continuity {
    const char *name;
    int32_t bandHeight, planeFlags, firstLine, nextLine;
    // Whether the error line left by firstLine must still be there, unchanged, after the call for
    // nextLine.
    bool kept;
};

void PrintTo(const Continuity &c, std::ostream *os) { *os << c.name; }

class HistoryContinuityTest : public ::testing::TestWithParam<Continuity> {};

// A call with no pixels applies the rule without running a kernel, so the
// error line shows directly whether it survived.
TEST_P(HistoryContinuityTest, KeepsOrClearsTheErrorLine) {
    const Continuity &c = GetParam();
    HistoryPlane plane(Banded(Config(0, 1, 2, 16), c.bandHeight), dbw::LinearToneCurve(),
                       PlainTables(), c.planeFlags);
    ASSERT_EQ(plane.Init(), 0);
    Line pixels(16, 100), dots(2);
    ASSERT_EQ(plane.Binarize(pixels.data(), dots.data(), 16, 0, c.firstLine), 0);
    // A copy, since the next call changes the cells in place. The 20 entries take in four cells
    // beyond the 16 pixels.
    const std::vector<int16_t> before(plane.ErrorLine(), plane.ErrorLine() + 20);
    // Guards the test itself: if the first line left no error, kept and cleared would look the
    // same.
    ASSERT_NE(before, std::vector<int16_t>(20, 0));
    ASSERT_EQ(plane.Binarize(pixels.data(), dots.data(), 0, 0, c.nextLine), 0);
    const std::vector<int16_t> after(plane.ErrorLine(), plane.ErrorLine() + 20);
    EXPECT_EQ(after, c.kept ? before : std::vector<int16_t>(20, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HistoryContinuityTest,
    ::testing::Values(Continuity{"next_line", 0, 0, 5, 6, true},
                      Continuity{"skipped_line", 0, 0, 5, 7, false},
                      Continuity{"same_line", 0, 0, 5, 5, false},
                      Continuity{"band_wrap", 16, 0, 15, 0, true},
                      Continuity{"wrap_without_band", 0, 0, 15, 0, false},
                      Continuity{"wrap_not_from_band_end", 16, 0, 14, 0, false},
                      Continuity{"plain_export_jump", 0, kPlaneFlagExportPlain, 5, 40, true}),
    [](const ::testing::TestParamInfo<Continuity> &info) { return info.param.name; });

TEST(HistoryProperties, ZeroPixelNeverPrintsWhateverTheCarriedError) {
    HistoryPlane plane(Config(2, 1, 2, 16), dbw::LinearToneCurve(), PlainTables());
    ASSERT_EQ(plane.Init(), 0);
    Line ink(16, 250), dots(2);
    ASSERT_EQ(plane.Binarize(ink.data(), dots.data(), 16, 0, 0), 0);
    // Plane 2 runs line 1 right to left: all zeros but one full pixel.
    Line mostlyZero(16, 0);
    // Going right to left, column 0 comes last, after fifteen zero pixels that carried error might
    // have tipped into printing. Its dot is the top bit of the first byte, hence 0x80.
    mostlyZero[0] = 255;
    ASSERT_EQ(plane.Binarize(mostlyZero.data(), dots.data(), 16, 0, 1), 0);
    EXPECT_EQ(dots[0], 0x80);
    EXPECT_EQ(dots[1], 0x00);
}

TEST(HistoryProperties, SolidAndEmptyInputsPrintEverythingAndNothing) {
    for (const int32_t bits : {1, 2, 4}) {
        // With 1 << bits levels the highest code has all its bits set, so solid ink reads as 0xFF
        // at every depth.
        HistoryPlane plane(Config(0, bits, 1 << bits, 40), dbw::LinearToneCurve(), PlainTables());
        ASSERT_EQ(plane.Init(), 0);
        // 40 pixels fill 5, 10 or 20 bytes exactly, which leaves no spare bits to mask out of the
        // comparison.
        Line full(40, 255), none(40, 0), dots(static_cast<size_t>(40 * bits / 8));
        for (int32_t y = 0; y < 8; ++y) {
            ASSERT_EQ(plane.Binarize(full.data(), dots.data(), 40, 0, y), 0);
            EXPECT_EQ(dots, Line(dots.size(), 0xFF)) << "bits " << bits << " line " << y;
        }
        // Numbering goes on from 7 to 8, so the error line is not cleared between the solid and
        // the empty part, and the empty lines must stay blank despite what was carried over.
        for (int32_t y = 8; y < 12; ++y) {
            ASSERT_EQ(plane.Binarize(none.data(), dots.data(), 40, 0, y), 0);
            EXPECT_EQ(dots, Line(dots.size(), 0x00)) << "bits " << bits << " line " << y;
        }
    }
}

// Without noise the method is plain error diffusion: a flat patch keeps its
// tone to within a fraction of a level.
TEST(HistoryProperties, FlatPatchKeepsItsMeanTone) {
    for (const int32_t tone : {20, 64, 128, 200}) {
        HistoryPlane plane(Config(1, 1, 2, 256), dbw::LinearToneCurve(), PlainTables());
        ASSERT_EQ(plane.Init(), 0);
        Line pixels(256, static_cast<uint8_t>(tone)), dots(32);
        // At 1 bit per dot each set bit is one printed dot, so counting bits over all lines
        // measures the ink laid down.
        int64_t printed = 0;
        const int32_t lines = 256;
        for (int32_t y = 0; y < lines; ++y) {
            ASSERT_EQ(plane.Binarize(pixels.data(), dots.data(), 256, 0, y), 0);
            for (uint8_t b : dots) printed += __builtin_popcount(b);
        }
        // Scales the share of printed dots back to 0..255. Tone 64 needs about 16448 of the 65536
        // dots, and the tolerance of 1.0 allows roughly 257 dots either way.
        const double mean = 255.0 * static_cast<double>(printed) / (256.0 * lines);
        EXPECT_NEAR(mean, tone, 1.0) << "tone " << tone;
    }
}

// Noise gates decide per history whether noise is added: with one noise
// value that lifts the threshold past any input, an all-open gate prints
// nothing and a closed gate prints the plain diffusion result.
TEST(HistoryProperties, GatesDecideWhetherNoiseIsAdded) {
    dbw::HistoryTables tables;
    tables.noise = {1000};
    Line pixels(16, 200), dots(2);
    // In a gate table 0 lets the noise through and 1 holds it back. Filling both directions makes
    // the outcome independent of the history.
    tables.gateLeftToRight = tables.gateRightToLeft = dbw::HistoryTables::Filled(0);
    HistoryPlane noisy(Config(0, 1, 2, 16), dbw::LinearToneCurve(), tables);
    ASSERT_EQ(noisy.Init(), 0);
    ASSERT_EQ(noisy.Binarize(pixels.data(), dots.data(), 16, 0, 0), 0);
    EXPECT_EQ(dots, Line(2, 0));

    // Only the gates change, so any difference in the dots comes from them. The first plane keeps
    // its own serialised tables, and the second starts with no carried error.
    tables.gateLeftToRight = tables.gateRightToLeft = dbw::HistoryTables::Filled(1);
    HistoryPlane plain(Config(0, 1, 2, 16), dbw::LinearToneCurve(), tables);
    ASSERT_EQ(plain.Init(), 0);
    ASSERT_EQ(plain.Binarize(pixels.data(), dots.data(), 16, 0, 0), 0);
    EXPECT_NE(dots, Line(2, 0));
}

}  // namespace
