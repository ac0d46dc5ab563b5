// The binarise entry points: argument checks, plane positions by format,
// clearing of skipped dots, and the arguments the methods receive.
#include "dispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "halftone_database.h"
#include "handle.h"
#include "history_model.h"
#include "inkscreen.h"

namespace {

using historytest::HistoryModel;
using historytest::Line;
using htdb::Plane;

// --- Clearing skipped dots ------------------------------------------------

TEST(ClearDots, ClearsExactlyTheBitsOfTheColumns) {
    // Compares ClearDots with a loop that clears one bit at a time. The furthest case, 17 dots of
    // 8 bits from column 17, ends at bit 272, or byte 34, so the last 6 of the 40 bytes must come
    // through unchanged in every case.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const int32_t bits : {1, 2, 4, 8}) {
        for (int32_t column = 0; column < 18; ++column) {
            for (int32_t count = 0; count < 18; ++count) {
                Line line(40);
                for (uint8_t &b : line) b = static_cast<uint8_t>(byte(rng));
                Line want = line;
                for (int32_t bit = column * bits; bit < (column + count) * bits; ++bit) {
                    // Dots are packed from the top bit down, so bit 0 of the line is 0x80 of byte
                    // 0.
                    want[bit / 8] = static_cast<uint8_t>(want[bit / 8] & ~(0x80 >> (bit % 8)));
                }
                ClearDots(line.data(), column, count, bits);
                ASSERT_EQ(line, want) << bits << " bits, " << count << " from " << column;
            }
        }
    }
}

// Columns 6 and 7 are the two lowest bits of byte 0, which leaves 0xFC. Column 8 is the top bit of
// byte 1, which leaves 0x7F.
TEST(ClearDots, ThreeDotsFromColumnSixTouchTwoBytes) {
    uint8_t line[3] = {0xFF, 0xFF, 0xFF};
    ClearDots(line, 6, 3, 1);
    EXPECT_EQ(line[0], 0xFC);
    EXPECT_EQ(line[1], 0x7F);
    EXPECT_EQ(line[2], 0xFF);
}

// --- HT2Binary and HT2BinaryComponent ------------------------------------

constexpr uint16_t kTableBase = 10;
// At 4 bits a dot, the deepest plane here, 32 dots fill 16 bytes, which is the size of most dot
// buffers in these tests.
constexpr int32_t kMaxWidth = 32;
constexpr int32_t kBits[4] = {1, 2, 2, 4};
// Plane 1 has 3 levels in 2 bits, so one of its codes is unused; the other planes use the full
// range of their depth.
constexpr int32_t kLevels[4] = {2, 3, 4, 16};

// Four dot-history planes of different depths, each with its own tables.
class DispatchTest : public ::testing::Test {
  protected:
    // Writes a database with one mode record and opens a handle, but leaves the set-up call to the
    // test, since some tests need HT2InitComponent or no set-up.
    DispatchTest() {
        std::mt19937 rng(99);
        htdb::Tables t;
        dbw::ModeRecordRecipe record;
        record.commonTableId = htdb::kCommonTableId;
        std::vector<dbw::ToneCurve> curves;
        // The common table gets curves for eight planes although the record fills in four, so a
        // refusal of plane 5 comes from the plane being disabled and not from a missing curve.
        for (int32_t p = 0; p < 8; ++p) curves.push_back(historytest::TestCurve(p));
        t.halftone.emplace_back(htdb::kCommonTableId, htdb::CommonTable(curves));
        for (int32_t p = 0; p < 4; ++p) {
            // Tables and curves are kept beside the database so that Model() works from the same
            // values the handle loads.
            tables_[p] = historytest::RandomTables(rng, 3 + p, 2 + p);
            record.planes[p] = Plane(kBits[p], kLevels[p], kTableBase + p);
            t.halftone.emplace_back(kTableBase + p,
                                    dbw::HistoryDiffusionNode(tables_[p]).Serialize());
            curves_[p] = curves[p];
        }
        t.records.push_back(record);
        db_ = htdb::Write(t);
        params_ = db_->Params(0);
        params_.maxWidth = kMaxWidth;
        params_.inputResolutionX = params_.inputResolutionY = 600;
        params_.outputResolutionX = params_.outputResolutionY = 600;
        EXPECT_EQ(HT2Open(&handle_), 0);
    }
    // The destructor's body runs before the members are destroyed, so the handle is closed while
    // the database still exists.
    ~DispatchTest() override { HT2Close(handle_); }

    // Returns a new model with no line behind it. It matches the handle only if it starts with the
    // plane's first line after set-up and then sees the same lines in the same order.
    HistoryModel Model(int32_t plane) const {
        historytest::ModelConfig config;
        config.plane = plane;
        config.bitsPerDot = kBits[plane];
        config.levels = kLevels[plane];
        config.maxWidth = kMaxWidth;
        return HistoryModel(config, curves_[plane], tables_[plane]);
    }

    dbw::HistoryTables tables_[4];
    dbw::ToneCurve curves_[4];
    std::unique_ptr<testdb::TempDatabase> db_;
    DriverParams params_{};
    HalftoneHandle *handle_ = nullptr;
};

// The arguments of one HT2Binary call by name, so that a case can change one and leave the rest
// valid. It is filled by position, so the order of the fields matters.
struct BinaryCall {
    const uint8_t *src;
    uint8_t *dst;
    int32_t format, plane, width, leadSkip, trailSkip, xOffset, margin, line;
    HalftoneHandle *handle;

    int32_t Run() const {
        // The argument after the margin has no field and is a constant here; the other calls in
        // these tests pass 0 for it.
        return HT2Binary(src, dst, format, plane, width, leadSkip, trailSkip, xOffset, margin,
                         0x7777, line, handle);
    }
};

// One way to make a valid call invalid. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct Refusal {
    const char *name;
    std::function<void(BinaryCall &)> spoil;
};

// The cases start from a valid call on plane 0 with width 10, skips 2 and 1, x offset 4 and margin
// 3. The margin case sets 32 - 10 - 4 + 1 = 19, so the span ends at 33, one past the limit. The
// width 0x18000 is positive as given, but its low 16 bits read as a signed number are -32768.
const Refusal kRefusals[] = {
    {"null_handle", [](BinaryCall &c) { c.handle = nullptr; }},
    {"null_source", [](BinaryCall &c) { c.src = nullptr; }},
    {"null_destination", [](BinaryCall &c) { c.dst = nullptr; }},
    {"plane_negative", [](BinaryCall &c) { c.plane = -1; }},
    {"plane_eight", [](BinaryCall &c) { c.plane = 8; }},
    {"plane_disabled", [](BinaryCall &c) { c.plane = 5; }},
    {"width_negative", [](BinaryCall &c) { c.width = -1; }},
    {"lead_negative", [](BinaryCall &c) { c.leadSkip = -1; }},
    {"trail_negative", [](BinaryCall &c) { c.trailSkip = -2; }},
    {"x_negative", [](BinaryCall &c) { c.xOffset = -1; }},
    {"margin_negative", [](BinaryCall &c) { c.margin = -8; }},
    {"skips_exceed_width",
     [](BinaryCall &c) {
         // Either skip alone fits in the width of 10; their sum of 11 does not.
         c.leadSkip = 5;
         c.trailSkip = 6;
     }},
    {"one_past_max_width", [](BinaryCall &c) { c.margin = kMaxWidth - c.width - c.xOffset + 1; }},
    {"narrowed_width_negative", [](BinaryCall &c) { c.width = 0x18000; }},
    {"unknown_format", [](BinaryCall &c) { c.format = 14; }},
    {"plane_not_in_format",
     [](BinaryCall &c) {
         // Plane 1 is enabled, so the refusal can only come from the format, which has no position
         // for it.
         c.format = 11;
         c.plane = 1;
     }},
};

class BinaryRefusalTest : public DispatchTest, public ::testing::WithParamInterface<Refusal> {};

// Shows first that the untouched call succeeds, so that the refusal afterwards is due to the one
// change made by the case.
TEST_P(BinaryRefusalTest, RefusesBeforeWritingAnything) {
    ASSERT_EQ(HT2Init(&params_, handle_), 0x0404);
    Line pixels(4 * kMaxWidth, 200), dots(16, 0xA5);
    BinaryCall call{pixels.data(), dots.data(), 13, 0, 10, 2, 1, 4, 3, 0, handle_};
    ASSERT_EQ(call.Run(), 0);  // the unspoiled call works
    // The successful call wrote dots, so the pattern is restored before looking for stray writes.
    std::fill(dots.begin(), dots.end(), 0xA5);
    GetParam().spoil(call);
    EXPECT_EQ(call.Run(), ERR_PARAM);
    EXPECT_EQ(dots, Line(16, 0xA5));
}

INSTANTIATE_TEST_SUITE_P(Cases, BinaryRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return info.param.name; });

// The handle is open but no set-up call was made on it.
TEST_F(DispatchTest, RefusesHandlesThatAreNotSetUp) {
    Line pixels(4 * kMaxWidth, 200), dots(16);
    EXPECT_EQ(HT2Binary(pixels.data(), dots.data(), 13, 0, 8, 0, 0, 0, 0, 0, 0, handle_),
              ERR_PARAM);
}

TEST_F(DispatchTest, SpanFillingMaxWidthExactlyIsAccepted) {
    ASSERT_GT(HT2Init(&params_, handle_), 0);
    Line pixels(4 * kMaxWidth, 90), dots(16);
    // Margin 8, x offset 4 and width 20 add up to 32, exactly the limit.
    EXPECT_EQ(HT2Binary(pixels.data(), dots.data(), 13, 0, 20, 0, 0, 4, 8, 0, 0, handle_), 0);
}

// width 10 at column 5, 3 pixels skipped at the start and 2 at the end: the
// method sees pixels 3..7 at columns 8..12, read from the pixel's fourth byte.
TEST_F(DispatchTest, SkipsClearDotsAndNarrowTheMethodSpan) {
    ASSERT_GT(HT2Init(&params_, handle_), 0);
    std::mt19937 rng(3);
    const Line pixels = historytest::MixedPixels(rng, 4 * 10);
    // Starts with all dots set, so cleared columns stand out and columns outside the span must
    // stay set.
    Line dots(4, 0xFF);
    ASSERT_EQ(HT2Binary(pixels.data(), dots.data(), 15, 0, 10, 3, 2, 5, 0, 0, 2, handle_), 0);

    // Plane 0's bytes are pulled out into a line of their own, so the model runs with stride 1
    // while the method steps through the four-byte pixels.
    Line plane0(10);
    for (int i = 0; i < 10; ++i) plane0[i] = pixels[4 * i + 3];
    Line want(4, 0xFF);
    // Columns 5 to 7 are the leading skip; 13 and 14 below are the trailing one.
    for (int32_t c = 5; c < 8; ++c) historytest::PutDot(want, c, 1, 0);
    for (int32_t c = 13; c < 15; ++c) historytest::PutDot(want, c, 1, 0);
    HistoryModel model = Model(0);
    // The model starts at pixel 3 and column 8 and takes 5 pixels: 10 less the skips of 3 and 2.
    model.Run(plane0.data() + 3, 1, want, 8, 5, 2);
    EXPECT_EQ(dots, want);
}

// The remembered row changes with the format; a format is matched by its low
// 16 bits and remembered in full. Line numbers keep only their low 16 bits,
// so line 65541 continues line 65540's error line as line 5 follows 4.
TEST_F(DispatchTest, FollowsFormatChangesAndNarrowsLineNumbers) {
    ASSERT_GT(HT2Init(&params_, handle_), 0);
    std::mt19937 rng(11);
    // One model serves all five calls, because a change of format must not disturb the plane's
    // error line.
    HistoryModel model = Model(2);
    // The low 16 bits of 0x1000D are 13, so it has the same layout as the first entry. Plane 2 is
    // at byte 2 in format 13 and at byte 1 in format 15; format 128 has one byte a pixel.
    const int32_t formats[] = {13, 15, 0x1000D, 15, 128};
    const int32_t positions[] = {2, 1, 2, 1, 0};
    const int32_t strides[] = {4, 4, 4, 4, 1};
    for (int32_t k = 0; k < 5; ++k) {
        const Line pixels = historytest::MixedPixels(rng, 4 * kMaxWidth);
        Line dots(8), want(8);
        ASSERT_EQ(HT2Binary(pixels.data(), dots.data(), formats[k], 2, kMaxWidth, 0, 0, 0, 0, 0,
                            0x10000 + k, handle_),
                  0);
        // The stored code must be the full one, including the bits that play no part in the match.
        EXPECT_EQ(handle_->formatCode, formats[k]);
        // The model gets line k where the handle got 65536 + k; the dots agree only if both
        // continue their error lines alike.
        model.Run(pixels.data() + positions[k], strides[k], want, 0, kMaxWidth, k);
        EXPECT_EQ(dots, want) << "format " << formats[k];
    }
}

// -128, the code every initialisation remembers, names no row: it must not
// binarise through a fresh handle's empty row or the row of an earlier set-up.
TEST_F(DispatchTest, NoFormatCodeIsRefusedAfterEverySetUp) {
    Line pixels(4 * kMaxWidth, 200), dots(16, 0xA5);
    const uint8_t *sources[8] = {pixels.data()};
    uint8_t *destinations[8] = {dots.data()};
    int32_t ends[8] = {8}, starts[8] = {};
    // The first round meets a fresh handle, the second one that has already used format 13's row.
    for (int round = 0; round < 2; ++round) {
        ASSERT_GT(HT2InitComponent(&params_, handle_), 0);
        EXPECT_EQ(
            HT2Binary(pixels.data(), dots.data(), kNoFormatCode, 0, 8, 0, 0, 0, 0, 0, 0, handle_),
            ERR_PARAM);
        EXPECT_EQ(
            HT2BinaryComponent(sources, destinations, kNoFormatCode, ends, starts, 0, handle_),
            ERR_PARAM);
        EXPECT_EQ(dots, Line(16, 0xA5));
        // Leaves format 13's row in the handle for the next set-up.
        ASSERT_EQ(HT2Binary(pixels.data(), dots.data(), 13, 0, 8, 0, 0, 0, 0, 0, 0, handle_), 0);
        // The successful call has just changed the dots, and the next round expects the pattern
        // again.
        std::fill(dots.begin(), dots.end(), 0xA5);
    }
}

TEST_F(DispatchTest, FormatElevenCarriesOnlyPlaneThree) {
    ASSERT_GT(HT2Init(&params_, handle_), 0);
    Line pixels(kMaxWidth, 128), dots(16), want(16);
    EXPECT_EQ(HT2Binary(pixels.data(), dots.data(), 11, 1, 8, 0, 0, 0, 0, 0, 0, handle_),
              ERR_PARAM);
    ASSERT_EQ(HT2Binary(pixels.data(), dots.data(), 11, 3, 8, 0, 0, 0, 0, 0, 0, handle_), 0);
    // The model sees one line only: the refused call on plane 1 must leave neither dots nor error
    // behind.
    HistoryModel model = Model(3);
    model.Run(pixels.data(), 1, want, 0, 8, 0);
    EXPECT_EQ(dots, want);
}

// Arguments of HT2BinaryComponent, one array entry per plane. Spans run from `starts` up to but
// not including `ends`. By default the pointers are null and the spans empty.
struct ComponentArgs {
    const uint8_t *sources[8] = {};
    uint8_t *destinations[8] = {};
    int32_t ends[8] = {};
    int32_t starts[8] = {};
    int32_t format = 13;
    int32_t line = 0;

    int32_t Run(HalftoneHandle *handle) {
        return HT2BinaryComponent(sources, destinations, format, ends, starts, line, handle);
    }
};

class ComponentTest : public DispatchTest {
  protected:
    // Gives planes 0 to 3 a valid span from column 1 to the full width. A buffer is assigned
    // before its address is taken, since the assignment may replace its storage. Copies of args_
    // still point at these same buffers.
    ComponentTest() : pixels_(4 * kMaxWidth, 222) {
        for (int32_t p = 0; p < 4; ++p) {
            dots_[p] = Line(16, 0x3C);
            args_.sources[p] = pixels_.data();
            args_.destinations[p] = dots_[p].data();
            args_.starts[p] = 1;
            args_.ends[p] = kMaxWidth;
        }
    }
    Line pixels_;
    Line dots_[4];
    ComponentArgs args_;
};

// HT2Init alone is not enough for the component call, though it succeeds; setting up the same
// handle again with HT2InitComponent makes the same arguments work.
TEST_F(ComponentTest, NeedsTheComponentSetUp) {
    ASSERT_GT(HT2Init(&params_, handle_), 0);
    EXPECT_EQ(args_.Run(handle_), ERR_PARAM);
    ASSERT_GT(HT2InitComponent(&params_, handle_), 0);
    EXPECT_EQ(args_.Run(handle_), 0);
}

TEST_F(ComponentTest, RefusesBadArgumentsAndStopsAtTheFirstBadPlane) {
    ASSERT_GT(HT2InitComponent(&params_, handle_), 0);
    EXPECT_EQ(
        HT2BinaryComponent(nullptr, args_.destinations, 13, args_.ends, args_.starts, 0, handle_),
        ERR_PARAM);
    EXPECT_EQ(HT2BinaryComponent(args_.sources, nullptr, 13, args_.ends, args_.starts, 0, handle_),
              ERR_PARAM);
    EXPECT_EQ(HT2BinaryComponent(args_.sources, args_.destinations, 13, nullptr, args_.starts, 0,
                                 handle_),
              ERR_PARAM);
    EXPECT_EQ(
        HT2BinaryComponent(args_.sources, args_.destinations, 13, args_.ends, nullptr, 0, handle_),
        ERR_PARAM);
    EXPECT_EQ(HT2BinaryComponent(args_.sources, args_.destinations, 13, args_.ends, args_.starts, 0,
                                 nullptr),
              ERR_PARAM);

    // These cases spoil plane 0 or the whole call, so plane 0's dots must stay as they were. A
    // fault in a later plane would come after plane 0 had been written.
    const std::pair<const char *, std::function<void(ComponentArgs &)>> cases[] = {
        {"negative_line", [](ComponentArgs &a) { a.line = -1; }},
        {"unknown_format", [](ComponentArgs &a) { a.format = 17; }},
        {"plane_missing_in_format", [](ComponentArgs &a) { a.format = 12; }},
        {"null_source", [](ComponentArgs &a) { a.sources[0] = nullptr; }},
        {"end_past_max_width", [](ComponentArgs &a) { a.ends[0] = kMaxWidth + 1; }},
        {"start_after_end", [](ComponentArgs &a) { a.starts[0] = 9, a.ends[0] = 8; }},
        {"negative_start", [](ComponentArgs &a) { a.starts[0] = -1; }},
    };
    for (const auto &[name, spoil] : cases) {
        // Works on a copy, so one case's change does not carry over into the next.
        ComponentArgs args = args_;
        spoil(args);
        EXPECT_EQ(args.Run(handle_), ERR_PARAM) << name;
        EXPECT_EQ(dots_[0], Line(16, 0x3C)) << name;
    }

    // Plane 2 fails: planes 0 and 1 keep their dots, plane 3 is not reached.
    ComponentArgs args = args_;
    // The earlier refusals left the buffers with their fill pattern, so a change seen now comes
    // from this call.
    args.destinations[2] = nullptr;
    EXPECT_EQ(args.Run(handle_), ERR_PARAM);
    EXPECT_NE(dots_[0], Line(16, 0x3C));
    EXPECT_NE(dots_[1], Line(16, 0x3C));
    EXPECT_EQ(dots_[3], Line(16, 0x3C));
}

TEST_F(ComponentTest, EmptySpansRunNoKernel) {
    ASSERT_GT(HT2InitComponent(&params_, handle_), 0);
    // Start and end are equal, which is an empty span. It is accepted, unlike a start past the
    // end.
    for (int32_t p = 0; p < 4; ++p) args_.starts[p] = args_.ends[p] = 7;
    EXPECT_EQ(args_.Run(handle_), 0);
    for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(dots_[p], Line(16, 0x3C)) << p;
}

// The default record enables no plane. Set-up then succeeds with 0, where the other tests get a
// positive result, but there is nothing for a component call to do and it is refused.
TEST(ComponentWithoutPlanes, RefusesWhenNoPlaneIsEnabled) {
    htdb::Tables t;
    t.records.emplace_back();
    t.records[0].commonTableId = htdb::kCommonTableId;
    t.halftone.emplace_back(htdb::kCommonTableId, htdb::CommonTable({dbw::LinearToneCurve()}));
    auto db = htdb::Write(t);
    DriverParams params = db->Params(0);
    params.maxWidth = 16;
    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    ASSERT_EQ(HT2InitComponent(&params, handle), 0);
    ComponentArgs args;
    EXPECT_EQ(args.Run(handle), ERR_PARAM);
    HT2Close(handle);
}

}  // namespace
