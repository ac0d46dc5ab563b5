// The paired-plane kernels and the per-line entry: every dot width and
// direction against the plain model of the pair arithmetic, over
// spans that differ per plane and line sequences that keep and clear the
// error lines; the joint span; the per-line refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "methods/paired_plane.h"
#include "paired_plane_model.h"

namespace {

using pairtest::Curve;
using pairtest::Fixture;
using pairtest::IdentityCurve;
using pairtest::PairModel;

constexpr int32_t kStride = 3;  // interleaved pixels: first plane, second plane, another ink
// Fills both dot buffers before any line runs. Since the comparison covers whole buffers, a write
// outside the joint span shows up as a lost 0x5A.
constexpr uint8_t kUntouched = 0x5A;

// Half-open column range: `end` is the first column not covered, and `start == end` means the
// plane has nothing on this line.
struct Span {
    int32_t start, end;
};

// A pair (planes of `first.pair`) run through the method and the model on the
// same pixels.
class PairHarness {
  public:
    // The model is built from the same tables and curves as the set-up records, and takes both
    // plane numbers from `first.pair`, as `Fixture::Pair` does.
    PairHarness(const dbw::PairedPlaneTable &first, const dbw::PairedPlaneTable &second,
                const std::vector<Curve> &curves, int32_t bits, int32_t levels, int32_t width,
                int32_t bandHeight = 0)
        : setup_(6, width, curves),
          model_(first, second, curves, bits, width, bandHeight),
          width_(width),
          p0_(first.pair[0]),
          p1_(first.pair[1]),
          pixels_(static_cast<size_t>(width) * kStride) {
        // Must be set before `Init`, which is given the common record; the `Fixture` constructor
        // takes no band height.
        setup_.common.bandHeight = bandHeight;
        setup_.Pair(first, second, bits, levels);
        status_ = setup_.Init(p0_, &state_);
        // Dots are packed and the last byte may be partly used: 67 columns take 9 bytes at 1 bit,
        // 17 at 2 bits and 34 at 4 bits.
        const size_t bytes = (static_cast<size_t>(width) * bits + 7) / 8;
        for (int k = 0; k < 2; ++k) {
            dots_[k].assign(bytes, kUntouched);
            expected_[k].assign(bytes, kUntouched);
        }
    }
    ~PairHarness() { PairedPlaneClose(&state_); }

    int32_t SetUpStatus() const { return status_; }
    // `k` is the position inside the interleaved pixel, not a plane number: 0 and 1 are the pair,
    // 2 is the ink that neither plane should read.
    uint8_t &Pixel(int k, int32_t c) { return pixels_[static_cast<size_t>(c) * kStride + k]; }
    const std::vector<uint8_t> &Dots(int k) const { return dots_[k]; }
    // Only meaningful once `SetUpStatus()` is 0, because it reads the data pointer of the state
    // block.
    PairDiffusionState *State() { return static_cast<PairDiffusionState *>(state_.data); }

    // One line through the method; on success through the model over the
    // joint span of the two planes.
    int32_t Line(int32_t y, Span a, Span b, int32_t writtenStarts[2] = nullptr,
                 int32_t writtenEnds[2] = nullptr) {
        // The entry takes arrays indexed by plane number. Planes outside the pair keep null
        // pointers and empty spans.
        const uint8_t *sources[8] = {};
        uint8_t *destinations[8] = {};
        int32_t starts[8] = {}, ends[8] = {};
        sources[p0_] = pixels_.data();
        sources[p1_] = pixels_.data() + 1;
        destinations[p0_] = dots_[0].data();
        destinations[p1_] = dots_[1].data();
        starts[p0_] = a.start;
        ends[p0_] = a.end;
        starts[p1_] = b.start;
        ends[p1_] = b.end;
        const int32_t status =
            PairedPlaneBinarizeComponent(sources, destinations, ends, starts, y, kStride, &state_);
        // Copied out before the status check, so a caller sees what the method left in the span
        // arrays whether or not the line was accepted.
        if (writtenStarts) {
            writtenStarts[0] = starts[p0_], writtenStarts[1] = starts[p1_];
            writtenEnds[0] = ends[p0_], writtenEnds[1] = ends[p1_];
        }
        // The model is not run for a refused line, so its error lines and last line number stay
        // where they were.
        if (status != 0) return status;
        // Smallest span holding both non-empty spans. Empty ones are skipped because their
        // position must not count: [30, 30) with [5, 25) gives [5, 25), not [5, 30).
        Span joint{0, 0};
        bool any = false;
        for (Span s : {a, b}) {
            if (s.start == s.end) continue;
            joint = any ? Span{std::min(joint.start, s.start), std::max(joint.end, s.end)} : s;
            any = true;
        }
        const uint8_t *modelSources[2] = {pixels_.data(), pixels_.data() + 1};
        uint8_t *modelDots[2] = {expected_[0].data(), expected_[1].data()};
        // Called even when the joint span is empty (0, 0): the model still records the line number
        // and may clear its error lines, which decides what the next line inherits.
        model_.Line(modelSources, kStride, modelDots, joint.start, joint.end, y);
        return 0;
    }

    // Compares all dot bytes and the full error lines of `width_ + 4` entries, so an error that
    // has not yet changed a dot is caught on the line where it arises. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void ExpectMatchesModel(const std::string &where) {
        SCOPED_TRACE(where);
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(dots_[k], expected_[k]) << "dots of plane " << k;
            const int16_t *line = PairErrorLine(State(), k);
            const std::vector<int16_t> &modelLine = model_.Plane(k).errorLine;
            ASSERT_EQ(std::vector<int16_t>(line, line + width_ + 4), modelLine)
                << "errors of plane " << k;
        }
    }

  private:
    Fixture setup_;
    PairModel model_;
    int32_t width_;
    int32_t p0_, p1_;
    MemBlock state_{};
    int32_t status_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> dots_[2], expected_[2];
};

// Photographic content: smooth ramps and waves with grain, runs of 0 and 255.
void FillPixels(PairHarness &h, int32_t width, int32_t line) {
    // The seed depends only on the line number, so a line has the same pixels in every run.
    // Unsigned arithmetic makes the overflow a defined wrap.
    uint32_t r = 0x9E3779B9u * static_cast<uint32_t>(line + 1);
    for (int32_t c = 0; c < width; ++c) {
        r = r * 1664525u + 1013904223u;
        // The top four bits give 0 to 15, so the grain lies between -8 and 7.
        const int32_t grain = static_cast<int32_t>(r >> 28) - 8;
        // The `std::max` avoids a division by zero for a width of 1.
        const int32_t ramp = (c * 255) / std::max(width - 1, 1);
        const int32_t wave = 128 + ((c * 37 + line * 53) % 200) - 100;
        h.Pixel(0, c) = static_cast<uint8_t>(std::clamp(ramp + grain, 0, 255));
        h.Pixel(1, c) = static_cast<uint8_t>(std::clamp(wave + grain, 0, 255));
        // A kernel stepping by the wrong stride would pick up this constant and diverge from the
        // model.
        h.Pixel(2, c) = 0xEE;
        // These overrides come last so that grain cannot disturb the exact 0 and 255. A zero pixel
        // matters because it forces code 0 for its plane. On the second plane the single zeros win
        // over the runs of 255.
        if ((c + line) % 23 < 3) h.Pixel(0, c) = 0;
        if ((c + 2 * line) % 29 < 2) h.Pixel(1, c) = 255;
        if ((c * 3 + line) % 31 == 0) h.Pixel(1, c) = 0;
    }
}

// 18 samples lie 15 tones apart, so the tones in between have to be interpolated; the 256-sample
// curves never need that.
Curve Gentle18(int32_t plane) {
    return {
        plane, 255, {0, 3, 9, 20, 31, 50, 64, 80, 99, 110, 128, 150, 170, 190, 211, 230, 250, 255}};
}

// A curve in 32nds of a level, so the pair threshold sum passes 511.
Curve Fine256(int32_t plane) {
    // 8160 is 255 × 32. Paired with the identity curve at 4 tone bits, two full tones give (4080 +
    // 8160) >> 4 = 765, which must be capped at 511.
    Curve c{plane, 8160, {}};
    for (int t = 0; t < 256; ++t) c.samples.push_back(static_cast<uint16_t>(t * t * 8160 / 65025));
    return c;
}

// Whole levels up to 765, three times the full scale: the mean tone level
// that picks the weights passes 255.
Curve Steep256(int32_t plane) {
    Curve c{plane, 255, {}};
    for (int t = 0; t < 256; ++t) c.samples.push_back(static_cast<uint16_t>(3 * t));
    return c;
}

// Both tables get the same two weight sets, tone-to-set choice and thresholds, written over
// whatever the recipe produced. Each set sums to 16, and mean tone levels 100 to 199 use the
// second one.
std::array<dbw::PairedPlaneTable, 2> DarkLight(int32_t form, int32_t dotLevels, uint8_t first,
                                               uint8_t second) {
    dbw::DarkLightPairRecipe recipe;
    recipe.form = form;
    recipe.pair = {first, second};
    recipe.noiseSide = 4;
    recipe.noiseAmplitude = 20;
    recipe.grid.darkCodes = recipe.grid.lightCodes = dbw::EvenCodeValues(dotLevels);
    recipe.grid.levelsPerTone = 9;
    auto tables = dbw::DarkLightPairTables(recipe);
    for (auto &t : tables) {
        t.weightSets = {{7, 5, 3, 1}, {6, 6, 2, 2}};
        for (int i = 100; i < 200; ++i) t.levelToSet[i] = 1;
        // Thresholds run from -4 to 4. The model applies them only for form 1.
        for (int i = 0; i < 512; ++i) t.pairThreshold[i] = static_cast<int8_t>(i % 9 - 4);
    }
    return tables;
}

struct KernelCase {
    const char *what;
    int32_t bits, levels, form;
    bool darkLight;
    uint8_t first, second;
    // A function rather than a finished curve, because the curve has to carry the plane number of
    // the case.
    Curve (*secondCurve)(int32_t plane);
};

TEST(PairedPlaneKernels, MatchTheModelForEveryDotWidthAndDirection) {
    // The first planes cover all four remainders modulo 4, which is what selects the row of the
    // direction pattern.
    const KernelCase cases[] = {
        {"1-bit, form 0", 1, 2, 0, false, 0, 4, Gentle18},
        {"1-bit, form 1, other toneBits", 1, 2, 1, false, 0, 4, Fine256},
        {"1-bit dark/light, pair (2, 5)", 1, 2, 1, true, 2, 5, Gentle18},
        {"2-bit dark/light", 2, 4, 1, true, 1, 5, Fine256},
        {"2-bit form 0, two codes", 2, 2, 0, false, 3, 4, Gentle18},
        {"2-bit form 0, tones beyond full scale", 2, 2, 0, false, 0, 4, Steep256},
        {"4-bit dark/light", 4, 16, 0, true, 0, 4, Gentle18},
        {"4-bit form 1, plane row 3", 4, 16, 1, true, 3, 5, Fine256},
    };
    // Not a multiple of 8, so the last byte is only partly filled at each dot width: 3, 6 and 4
    // bits are used at 1, 2 and 4 bits per dot.
    constexpr int32_t kWidth = 67;
    struct LineStep {
        int32_t y;
        Span a, b;
    } steps[] = {
        {0, {0, kWidth}, {0, kWidth}},
        {1, {3, 50}, {10, 61}},
        {2, {17, 18}, {17, 18}},
        {3, {5, 7}, {5, 7}},
        {4, {20, 20}, {8, 40}},
        {5, {kWidth - 4, kWidth}, {60, 60}},
        {6, {1, kWidth - 1}, {0, kWidth}},
        {7, {9, 33}, {40, 41}},
        {11, {0, kWidth}, {2, 64}},
        {12, {31, 37}, {33, 35}},
        {13, {0, kWidth}, {0, kWidth}},
        {14, {0, 1}, {0, 1}},
    };
    for (const KernelCase &c : cases) {
        SCOPED_TRACE(c.what);
        auto tables = c.darkLight ? DarkLight(c.form, c.levels, c.first, c.second)
                                  : std::array<dbw::PairedPlaneTable, 2>{
                                        pairtest::BasicTable(c.form, c.first, c.second),
                                        pairtest::BasicTable(c.form, c.first, c.second)};
        // Gives the two planes different noise tiles, so that mixing them up would change the
        // result.
        if (!c.darkLight) tables[1].noise = {-4, 10, 0, 7, -12, 2, 5, -1, 0, 3, -6, 8, 1, -9, 4};
        const std::vector<Curve> curves = {IdentityCurve(c.first), c.secondCurve(c.second)};
        PairHarness h(tables[0], tables[1], curves, c.bits, c.levels, kWidth);
        ASSERT_EQ(h.SetUpStatus(), 0);
        for (const LineStep &s : steps) {
            FillPixels(h, kWidth, s.y);
            ASSERT_EQ(h.Line(s.y, s.a, s.b), 0);
            h.ExpectMatchesModel("line " + std::to_string(s.y));
        }
    }
}

TEST(PairedPlaneKernels, ErrorLinesSurviveBandsAndClearOnJumps) {
    constexpr int32_t kWidth = 40;
    for (int32_t band : {8, -1, 0}) {
        SCOPED_TRACE(band);
        const auto tables = DarkLight(1, 2, 0, 4);
        PairHarness h(tables[0], tables[1], {IdentityCurve(0), Gentle18(4)}, 1, 2, kWidth, band);
        ASSERT_EQ(h.SetUpStatus(), 0);
        for (int32_t y : {0, 1, 6, 7, 0, 1, 5, 6, 2}) {
            FillPixels(h, kWidth, y);
            ASSERT_EQ(h.Line(y, {0, kWidth}, {0, kWidth}), 0);
            h.ExpectMatchesModel("line " + std::to_string(y));
        }
    }
}

TEST(PairedPlaneKernels, ZeroPixelsPrintNothing) {
    constexpr int32_t kWidth = 32;
    const auto tables = DarkLight(0, 4, 0, 4);
    PairHarness h(tables[0], tables[1], {IdentityCurve(0), IdentityCurve(4)}, 2, 4, kWidth);
    ASSERT_EQ(h.SetUpStatus(), 0);
    for (int32_t c = 0; c < kWidth; ++c) h.Pixel(0, c) = h.Pixel(1, c) = 250;
    ASSERT_EQ(h.Line(2, {0, kWidth}, {0, kWidth}), 0);
    for (int32_t c = 0; c < kWidth; ++c) h.Pixel(0, c) = h.Pixel(1, c) = 0;
    ASSERT_EQ(h.Line(3, {0, kWidth}, {0, kWidth}), 0);
    // 32 dots of 2 bits fill 8 bytes. As the buffers began as 0x5A, zeros here also prove that the
    // dots were written.
    EXPECT_EQ(h.Dots(0), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(h.Dots(1), std::vector<uint8_t>(8, 0));
    h.ExpectMatchesModel("zero line");
}

// The first plane's level index stays part of the cell lookup even though its own code is forced
// to 0. Index 0 for the first plane and 2 for the second select codes (0, 1), so the second plane
// prints.
TEST(PairedPlaneKernels, ZeroFirstPlaneStillChoosesTheSecondPlanesCell) {
    constexpr int32_t kWidth = 48;
    const dbw::PairedPlaneTable table = pairtest::BasicTable(0);
    PairHarness h(table, table, {IdentityCurve(0), IdentityCurve(4)}, 1, 2, kWidth);
    ASSERT_EQ(h.SetUpStatus(), 0);
    for (int32_t c = 0; c < kWidth; ++c) {
        h.Pixel(0, c) = 0;
        h.Pixel(1, c) = 255;
    }
    // Four consecutive lines go through the whole direction pattern, two leftward and two
    // rightward.
    for (int32_t y = 0; y < 4; ++y) {
        ASSERT_EQ(h.Line(y, {0, kWidth}, {0, kWidth}), 0);
        EXPECT_EQ(h.Dots(0), std::vector<uint8_t>(6, 0));
        EXPECT_NE(h.Dots(1), std::vector<uint8_t>(6, 0));
        h.ExpectMatchesModel("line " + std::to_string(y));
    }
}

TEST(PairedPlaneKernels, FlatDarkLightPatchKeepsEachInksToneWithoutStacking) {
    constexpr int32_t kWidth = 256;
    constexpr int32_t kLines = 64;
    const auto tables = DarkLight(1, 2, 0, 4);
    PairHarness h(tables[0], tables[1], {IdentityCurve(0), IdentityCurve(4)}, 1, 2, kWidth);
    ASSERT_EQ(h.SetUpStatus(), 0);
    const int32_t dark = 40, light = 90;
    for (int32_t c = 0; c < kWidth; ++c) {
        h.Pixel(0, c) = dark;
        h.Pixel(1, c) = light;
    }
    int64_t dots[2] = {0, 0}, stacked = 0;
    for (int32_t y = 0; y < kLines; ++y) {
        ASSERT_EQ(h.Line(y, {0, kWidth}, {0, kWidth}), 0);
        for (int32_t c = 0; c < kWidth; ++c) {
            // The leftmost dot sits in the highest bit: column 10 is byte 1, shifted right by 5.
            const bool on0 = (h.Dots(0)[c / 8] >> (7 - c % 8)) & 1;
            const bool on1 = (h.Dots(1)[c / 8] >> (7 - c % 8)) & 1;
            dots[0] += on0;
            dots[1] += on1;
            stacked += on0 && on1;
        }
    }
    const double pixels = double{kWidth} * kLines;
    // The share of printed dots is scaled back to a tone. A tolerance of 2 out of 255 is about 128
    // dots in the 16384 of the patch.
    EXPECT_NEAR(dots[0] / pixels * 255, dark, 2.0);
    EXPECT_NEAR(dots[1] / pixels * 255, light, 2.0);
    // Dots placed independently would coincide on about 40/255 × 90/255, or 5.5 %, of the pixels,
    // so a limit of 1 % shows that the planes avoid each other.
    EXPECT_LT(stacked / pixels, 0.01);
}

TEST(PairedPlaneBinarize, BothPlanesRunOverTheJointSpan) {
    constexpr int32_t kWidth = 64;
    const dbw::PairedPlaneTable table = pairtest::BasicTable(0);
    struct Case {
        // `joint` is the expected result. An empty span adds nothing wherever it lies, and two
        // empty ones leave nothing to run.
        Span a, b, joint;
    } cases[] = {
        {{10, 40}, {20, 60}, {10, 60}},
        {{30, 30}, {5, 25}, {5, 25}},
        {{5, 25}, {0, 0}, {5, 25}},
        {{12, 12}, {50, 50}, {0, 0}},
    };
    for (const Case &c : cases) {
        PairHarness h(table, table, {IdentityCurve(0), IdentityCurve(4)}, 1, 2, kWidth);
        FillPixels(h, kWidth, 0);
        int32_t starts[2], ends[2];
        ASSERT_EQ(h.Line(2, c.a, c.b, starts, ends), 0);
        h.ExpectMatchesModel("joint span");
        if (c.joint.start == c.joint.end) {
            EXPECT_EQ(starts[0], c.a.start);  // nothing ran, nothing is rewritten
            EXPECT_EQ(h.Dots(0), std::vector<uint8_t>(8, kUntouched));
            continue;
        }
        // The span arrays are also outputs: both planes report the joint span, even a plane whose
        // own span was empty.
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(starts[k], c.joint.start);
            EXPECT_EQ(ends[k], c.joint.end);
        }
    }
}

TEST(PairedPlaneBinarize, RefusesBadSpansBeforeWritingAnything) {
    constexpr int32_t kWidth = 32;
    const dbw::PairedPlaneTable table = pairtest::BasicTable(0);
    // Uses the fixture directly, since the harness passes valid pointers for both planes on every
    // call. Here the two planes read the same bytes with stride 1.
    Fixture s(6, kWidth, {IdentityCurve(0), IdentityCurve(4)});
    s.Pair(table, table, 1, 2);
    MemBlock state{};
    ASSERT_EQ(s.Init(0, &state), 0);
    std::vector<uint8_t> pixels(kWidth, 200), dots0(4, kUntouched), dots4(4, kUntouched);

    // The flags choose between a valid pointer and null; the rest are the spans and line number of
    // planes 0 and 4. Each row breaks one rule.
    struct Case {
        const char *what;
        bool source0, destination0, source4, destination4;
        int32_t start0, end0, start4, end4, y;
    } cases[] = {
        {"start after end", true, true, true, true, 9, 8, 0, 8, 0},
        {"end beyond maxWidth", true, true, true, true, 0, kWidth + 1, 0, 8, 0},
        {"negative start", true, true, true, true, -1, 8, 0, 8, 0},
        {"source without destination", true, false, true, true, 0, 8, 0, 8, 0},
        {"destination without source", true, true, false, true, 0, 8, 0, 8, 0},
        {"no source with a span of its own", true, true, false, false, 0, 8, 0, 8, 0},
        {"no source under the other plane's span", true, true, false, false, 0, 8, 3, 3, 0},
        {"negative line", true, true, true, true, 0, 8, 0, 8, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t *sources[8] = {};
        uint8_t *destinations[8] = {};
        sources[0] = c.source0 ? pixels.data() : nullptr;
        destinations[0] = c.destination0 ? dots0.data() : nullptr;
        sources[4] = c.source4 ? pixels.data() : nullptr;
        destinations[4] = c.destination4 ? dots4.data() : nullptr;
        int32_t starts[8] = {}, ends[8] = {};
        starts[0] = c.start0, ends[0] = c.end0, starts[4] = c.start4, ends[4] = c.end4;
        EXPECT_EQ(PairedPlaneBinarizeComponent(sources, destinations, ends, starts, c.y, 1, &state),
                  ERR_PARAM);
        EXPECT_EQ(dots0, std::vector<uint8_t>(4, kUntouched));
        EXPECT_EQ(dots4, std::vector<uint8_t>(4, kUntouched));
        // A refused line is not recorded: after the call with line -1 the state still holds 0.
        EXPECT_EQ(static_cast<PairDiffusionState *>(state.data)->lastLine, 0);
    }
    PairedPlaneClose(&state);
    EXPECT_TRUE(MemBlockIsEmpty(&state));
    const uint8_t *sources[8] = {};
    uint8_t *destinations[8] = {};
    int32_t starts[8] = {}, ends[8] = {};
    // With the state closed, the call reports ERR_NOMEM rather than ERR_PARAM, although it passes
    // only null pointers and empty spans.
    EXPECT_EQ(PairedPlaneBinarizeComponent(sources, destinations, ends, starts, 0, 1, &state),
              ERR_NOMEM);
}

}  // namespace
