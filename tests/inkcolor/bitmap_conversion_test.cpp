// Bitmap conversion: the dispatch of every input layout against every output
// layout, the grid rule, margins and steps, and the values of each path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace {

using fixture::Context;
using fixture::Inks;

// Columns of the dispatch: the RGB outputs in the curve-only mode and
// otherwise, 9, 11, 12, the 4-, 6- and 7-ink layouts. K = a kernel or the
// grey curves, L = a lookup table, - = nothing written.
enum Column { kRgbCurves, kRgbInks, kGrey, kBlack, kBlack3, kInk4, kInk6, kInk7, kRefused };

// Column indexes the returned string, so its eight characters must keep the order of the enum up
// to kInk7. For input 9, "LKKK-KKK" gives 'K' at kInk4 (5) and '-' at kBlack3 (4). kRefused (8)
// would land on the terminator, so the caller has to deal with it before indexing.
const char *DispatchRow(int32_t input) {
    switch (input) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 5:
            return "KK---KKK";
        case 9:
            return "LKKK-KKK";
        case 22:
            return "-K---KKK";
        case 4:
        case 7:
            return "L----L--";
        case 10:
            return "L-LLLLLL";
        // An input without a row is not an error by itself: with an accepted output the expected
        // status is still 0 and the destination stays as it was.
        default:
            return "--------";
    }
}

// The curve-only flag moves only the RGB outputs to another column. Codes not listed fall to
// kRefused, which the dispatch test expects to end in ERR_PARAM.
Column ColumnOf(int32_t output, bool curveOnly) {
    switch (output) {
        case 0:
        case 1:
        case 3:
        case 5:
            return curveOnly ? kRgbCurves : kRgbInks;
        case 9:
            return kGrey;
        case 11:
            return kBlack;
        case 12:
            return kBlack3;
        case 13:
        case 15:
            return kInk4;
        case 16:
        case 18:
            return kInk6;
        case 19:
        case 21:
            return kInk7;
        default:
            return kRefused;
    }
}

// Channel count of the grid that goes with an ink set, for comparison with GridNeeded. kOne counts
// as no grid, while the default covers both kFour and kCurveOnly, so a curve-only context is still
// expected to serve the 4-ink layouts.
int GridOf(Inks inks) {
    switch (inks) {
        case Inks::kOne:
            return 0;
        case Inks::kSix:
            return 6;
        case Inks::kSeven:
            return 7;
        default:
            return 4;
    }
}

// A result of 0 means the column makes no demand on the grid. The curve-only RGB outputs and the
// grey and black columns therefore work with every ink set, whereas kRgbInks needs exactly 4 and
// is refused even on a 6- or 7-ink grid.
int GridNeeded(Column column) {
    switch (column) {
        case kRgbInks:
        case kInk4:
            return 4;
        case kInk6:
            return 6;
        case kInk7:
            return 7;
        default:
            return 0;
    }
}

// Pixel size of an output layout. The default of 4 serves layouts 1, 5, 12, 13 and 15; the largest
// result is 7, which the 8 bytes per pixel allocated in Convert must cover.
int BytesPerPixel(int32_t layout) {
    switch (layout) {
        case 0:
        case 3:
            return 3;
        case 9:
        case 11:
            return 1;
        case 16:
        case 18:
            return 6;
        case 19:
        case 21:
            return 7;
        default:
            return 4;
    }
}

// Bytes of one output pixel a path writes: the RGB kernels leave the unused
// byte of layouts 1 and 5 alone; everything else fills the pixel.
std::vector<bool> WrittenBytes(int32_t output, char path, Column column) {
    std::vector<bool> bytes(static_cast<size_t>(BytesPerPixel(output)), true);
    if (path == 'K' && (column == kRgbCurves || column == kRgbInks)) {
        if (output == 1) bytes[3] = false;
        if (output == 5) bytes[0] = false;
    }
    return bytes;
}

// Kind of lookup table to build with WC4InitColorConversion before converting from this input; 0
// means that none is needed. Input 9 has a kind although most of its row is 'K', because its
// curve-only RGB cell is an 'L'.
uint32_t LookupKindOf(int32_t input) {
    switch (input) {
        case 4:
            return 1;
        case 7:
            return 2;
        case 10:
            return 3;
        case 9:
            return 4;
        default:
            return 0;
    }
}

std::vector<int32_t> AllCodes() {
    // Besides 0 to 23 these are codes that a narrowing cast would disguise: 0x10000 cut to 16 bits
    // becomes layout 0, and -1 cut to 8 bits becomes 255.
    std::vector<int32_t> codes = {-1, 128, 255, 0x10000};
    for (int32_t c = 0; c <= 23; ++c) codes.push_back(c);
    return codes;
}

// The destination after a call on a buffer filled with `fill`.
struct CallResult {
    int16_t status;
    std::vector<uint8_t> destination;
};

// The run is pixels 1 to 4 of 7. The two margins differ, so swapping them would shift the run to
// pixels 2 to 5 and fail the byte checks.
constexpr int32_t kWidth = 7, kStart = 1, kEnd = 2;

CallResult Convert(ColorContext *ctx, int32_t in, int32_t out, const std::vector<uint8_t> &src,
                   uint8_t fill) {
    // Eight bytes per pixel is more than the widest layout uses. The surplus behind the line keeps
    // its fill, which lets the test notice writes past the last pixel as well.
    CallResult r{0, std::vector<uint8_t>(kWidth * 8, fill)};
    r.status = WC4BitmapColorConversion(in, out, src.data(), r.destination.data(), kWidth, kStart,
                                        kEnd, 0, ctx);
    return r;
}

// The parameter is the ink set, so the whole table of input and output codes is repeated for each
// kind of context.
class DispatchTest : public ::testing::TestWithParam<Inks> {};

// Every cell: the status, and exactly which destination bytes are written
// (a byte is written when two calls on differently filled buffers agree).
TEST_P(DispatchTest, EveryLayoutPairWritesExactlyItsCell) {
    const Inks inks = GetParam();
    Context context(inks);
    ASSERT_GE(context.status(), 0);
    ColorContext *ctx = context.get();
    const bool curveOnly = inks == Inks::kCurveOnly;
    // Source pixels avoid white so that caching cannot change a result.
    std::vector<uint8_t> src = fixture::RandomBytes(kWidth * 8, 7);
    std::replace(src.begin(), src.end(), uint8_t{255}, uint8_t{254});
    const std::vector<uint8_t> palette = fixture::RandomPalette(3);

    for (int32_t in : AllCodes()) {
        const uint32_t kind = LookupKindOf(in);
        // The table has to exist before the outputs are tried: a missing table also gives
        // ERR_PARAM and would look like a refused layout. Building it must succeed for each ink
        // set, including kOne, which has no grid.
        if (kind != 0) {
            ASSERT_GE(WC4InitColorConversion(ctx, kind, palette.data()), 0);
        }
        for (int32_t out : AllCodes()) {
            SCOPED_TRACE("input " + std::to_string(in) + " output " + std::to_string(out));
            const Column column = ColumnOf(out, curveOnly);
            const CallResult zeros = Convert(ctx, in, out, src, 0x00);
            const CallResult ones = Convert(ctx, in, out, src, 0xFF);
            // A zero from GridNeeded skips the grid comparison. With kSix, output 13 needs 4 but
            // the grid has 6, so ERR_PARAM is expected whatever the input is. The continue below
            // also keeps kRefused from being used as an index into the row.
            if (column == kRefused || (GridNeeded(column) && GridNeeded(column) != GridOf(inks))) {
                EXPECT_EQ(zeros.status, ERR_PARAM);
                EXPECT_EQ(zeros.destination, std::vector<uint8_t>(zeros.destination.size(), 0));
                continue;
            }
            EXPECT_EQ(zeros.status, 0);
            EXPECT_EQ(ones.status, 0);
            const char path = DispatchRow(in)[column];
            const std::vector<bool> pixelBytes = WrittenBytes(out, path, column);
            const int bpp = BytesPerPixel(out);
            for (size_t i = 0; i < zeros.destination.size(); ++i) {
                // Destination bytes are numbered from the start of the line, not of the run. For a
                // 3-byte layout pixels 1 to 4 are bytes 3 to 14. For layout 5 on a 'K' path, byte
                // 4 is offset 0 of pixel 1 and must keep its fill even though it lies in the run.
                const int pixel = static_cast<int>(i) / bpp;
                const bool inRun = pixel >= kStart && pixel < kWidth - kEnd;
                const bool expectWritten = path != '-' && inRun && pixelBytes[i % bpp];
                // Comparing the two truth values catches both directions: a byte that should have
                // been written but was not, and a stray write into a margin or an unused byte.
                EXPECT_EQ(zeros.destination[i] == ones.destination[i], expectWritten)
                    << "byte " << i;
            }
        }
    }
}

// kCurveOnly is listed beside kFour because it shares the grid size but sends the RGB outputs to a
// different column.
INSTANTIATE_TEST_SUITE_P(AllInkSets, DispatchTest,
                         ::testing::Values(Inks::kOne, Inks::kFour, Inks::kSix, Inks::kSeven,
                                           Inks::kCurveOnly));

// The order of the checks decides the status when several apply.
TEST(BitmapConversionChecks, AreMadeInOrder) {
    // No WC4InitColorConversion call is made in this test, and the missing-table rows depend on
    // that.
    Context four(Inks::kFour);
    Context one(Inks::kOne);
    uint8_t src[64] = {}, dst[64] = {};
    // Most rows break two rules with different outcomes, so the status tells which was looked at
    // first. Input 4 to output 11 has '-' in its row and also lacks its table: 0 shows that the
    // path was checked first, since the table check would give ERR_PARAM.
    struct Case {
        const char *what;
        ColorContext *ctx;
        int32_t in, out, width;
        int16_t status;
    } cases[] = {
        {"refused output before anything", four.get(), 6, 22, 4, ERR_PARAM},
        {"grid rule before a missing path", one.get(), 6, 13, 4, ERR_PARAM},
        {"grid rule for 6 inks on a 4-ink grid", four.get(), 3, 16, 4, ERR_PARAM},
        {"missing path before a missing table", four.get(), 4, 11, 4, 0},
        {"missing table before an empty run", four.get(), 7, 13, 0, ERR_PARAM},
        {"missing 1-bit table", four.get(), 10, 12, 4, ERR_PARAM},
        {"empty run", four.get(), 3, 13, 0, 0},
        {"negative run", four.get(), 3, 13, -5, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WC4BitmapColorConversion(c.in, c.out, src, dst, c.width, 0, 0, 0, c.ctx),
                  c.status)
            << c.what;
    }
    // One check after the loop covers the rows with status 0 too: they succeed without writing.
    EXPECT_EQ(std::count(dst, dst + 64, 0), 64);
}

// Input 3 to output 13 at width 4 is otherwise a valid call on this context, so the margin of -1
// is the sole ground for refusal. Each side is tried alone, because one bad margin would hide a
// missing check of the other.
TEST(BitmapConversionChecks, NegativeMarginsAreRefused) {
    Context context(Inks::kFour);
    uint8_t src[64] = {}, dst[64] = {};
    EXPECT_EQ(WC4BitmapColorConversion(3, 13, src, dst, 4, -1, 0, 0, context.get()), ERR_PARAM);
    EXPECT_EQ(WC4BitmapColorConversion(3, 13, src, dst, 4, 0, -1, 0, context.get()), ERR_PARAM);
    EXPECT_EQ(std::count(dst, dst + 64, 0), 64);
}

// Builds a line of `colors` in an RGB input layout with a given step.
std::vector<uint8_t> RgbLine(const std::vector<std::array<uint8_t, 3>> &colors, int32_t layout,
                             int32_t step) {
    // Byte positions of R, G and B within a pixel, indexed by layout. Row 4 is empty and reads as
    // three zeros, so it only holds the place of a layout that is not RGB; callers must pass 0 to
    // 3 or 5.
    static const int kOffsets[6][3] = {{2, 1, 0}, {2, 1, 0}, {3, 2, 1}, {0, 1, 2}, {}, {1, 2, 3}};
    // Bytes that carry no colour hold 0x5A, so reading the unused byte or the gap between pixels
    // changes the result. The step must be at least the pixel size, or neighbouring colours
    // overwrite each other. With layout 3 and step 6, colour 2 goes to bytes 12 to 14.
    std::vector<uint8_t> line(colors.size() * static_cast<size_t>(step) + 4, 0x5A);
    for (size_t i = 0; i < colors.size(); ++i) {
        for (int c = 0; c < 3; ++c) line[i * step + kOffsets[layout][c]] = colors[i][c];
    }
    return line;
}

std::vector<std::array<uint8_t, 3>> RandomColors(size_t n, uint32_t seed) {
    const std::vector<uint8_t> bytes = fixture::RandomBytes(n * 3, seed);
    std::vector<std::array<uint8_t, 3>> colors(n);
    for (size_t i = 0; i < n; ++i) colors[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return colors;
}

// The layouts listed must have as many inks as the grid of the ink set; otherwise the call is
// refused instead of compared.
struct InkCase {
    Inks inks;
    std::vector<int32_t> layouts;
};

// Every RGB input layout, at its own step and at a wider one, gives every
// ink layout the channels of the colour, each at the layout's own byte.
TEST(BitmapConversionValues, RgbInputsAgreeInEveryInkLayout) {
    const std::vector<InkCase> cases = {
        {Inks::kFour, {13, 15}}, {Inks::kSix, {16, 18}}, {Inks::kSeven, {19, 21}}};
    const auto colors = RandomColors(12, 11);
    for (const InkCase &c : cases) {
        Context context(c.inks);
        const int inks = fixture::InkCount(c.inks);
        for (int32_t in : {0, 1, 2, 3, 5}) {
            const int32_t bpp = in == 0 || in == 3 ? 3 : 4;
            // Step 0 is passed to the library as it is, while the line is built with the real
            // pixel size, which tests that 0 stands for a packed line. The wider steps come to 6
            // and 7 bytes.
            for (int32_t step : {0, bpp + 3}) {
                const auto line = RgbLine(colors, in, step == 0 ? bpp : step);
                for (int32_t out : c.layouts) {
                    SCOPED_TRACE("input " + std::to_string(in) + " step " + std::to_string(step) +
                                 " output " + std::to_string(out));
                    // The step applies to the source alone. Output pixels stay packed, one byte
                    // per ink, so the buffer has exactly the size of the result.
                    std::vector<uint8_t> dst(colors.size() * inks);
                    ASSERT_EQ(WC4BitmapColorConversion(in, out, line.data(), dst.data(),
                                                       static_cast<int32_t>(colors.size()), 0, 0,
                                                       step, context.get()),
                              0);
                    const std::vector<int> offsets = fixture::InkOffsets(out);
                    for (size_t i = 0; i < colors.size(); ++i) {
                        // The expected inks depend on the colour and not on the input layout, step
                        // or output layout, which is what makes the combinations agree with one
                        // another. They come in channel order, and offsets[k] finds channel k in
                        // the stored pixel.
                        const auto expect = fixture::InksOfColor(context.get(), inks, colors[i][0],
                                                                 colors[i][1], colors[i][2]);
                        for (int k = 0; k < inks; ++k) {
                            EXPECT_EQ(dst[i * inks + offsets[k]], expect[k])
                                << "pixel " << i << " channel " << k;
                        }
                    }
                }
            }
        }
    }
}

// Grey input (9, and 22 in byte 3 of a 4-byte pixel) converts as (g, g, g).
TEST(BitmapConversionValues, GreyInputsConvertAsGreyRgb) {
    Context context(Inks::kSix);
    const std::vector<uint8_t> greys = {0, 1, 37, 128, 200, 254, 255, 90};
    const int32_t n = static_cast<int32_t>(greys.size());
    // The three other bytes of each pixel are 0x11, so taking the grey from the wrong byte would
    // convert 17 instead of the intended value.
    std::vector<uint8_t> in22(greys.size() * 4, 0x11);
    for (size_t i = 0; i < greys.size(); ++i) in22[i * 4 + 3] = greys[i];
    std::vector<uint8_t> out9(greys.size() * 6), out22(greys.size() * 6);
    ASSERT_EQ(WC4BitmapColorConversion(9, 16, greys.data(), out9.data(), n, 0, 0, 0, context.get()),
              0);
    ASSERT_EQ(
        WC4BitmapColorConversion(22, 16, in22.data(), out22.data(), n, 0, 0, 0, context.get()), 0);
    for (size_t i = 0; i < greys.size(); ++i) {
        const auto expect = fixture::InksOfColor(context.get(), 6, greys[i], greys[i], greys[i]);
        EXPECT_EQ(std::vector<uint8_t>(out9.begin() + i * 6, out9.begin() + i * 6 + 6), expect);
        EXPECT_EQ(std::vector<uint8_t>(out22.begin() + i * 6, out22.begin() + i * 6 + 6), expect);
    }
}

// The sum is capped before the subtraction. Ink 200 with black 100 gives 300, capped to 255, so
// the light is 0; without the cap, 255 - 300 = -45 would wrap to 211 in the cast.
uint8_t InkToLight(int ink, int black) {
    return static_cast<uint8_t>(255 - std::min(ink + black, 255));
}

// Outside the curve-only mode the RGB outputs preview the inks: each of
// R, G, B is 255 minus its colour ink plus black.
TEST(BitmapConversionValues, RgbOutputPreviewsTheInks) {
    Context context(Inks::kFour);
    const auto colors = RandomColors(10, 5);
    const auto line = RgbLine(colors, 3, 3);
    std::vector<uint8_t> out(colors.size() * 4);
    ASSERT_EQ(WC4BitmapColorConversion(3, 5, line.data(), out.data(),
                                       static_cast<int32_t>(colors.size()), 0, 0, 0, context.get()),
              0);
    for (size_t i = 0; i < colors.size(); ++i) {
        const auto ink =
            fixture::InksOfColor(context.get(), 4, colors[i][0], colors[i][1], colors[i][2]);
        // Layout 5 keeps R, G and B in bytes 1 to 3. Byte 0 is not compared here; the dispatch
        // test checks that it is left alone.
        EXPECT_EQ(out[i * 4 + 1], InkToLight(ink[0], ink[3]));
        EXPECT_EQ(out[i * 4 + 2], InkToLight(ink[1], ink[3]));
        EXPECT_EQ(out[i * 4 + 3], InkToLight(ink[2], ink[3]));
    }
}

// The curve-only mode applies the input curve, the split into a common part
// and remainders and their curves, and nothing else.
TEST(BitmapConversionValues, CurveOnlyOutputUsesTheCurvesAlone) {
    Context context(Inks::kCurveOnly, 1);
    ColorContext *ctx = context.get();
    const auto colors = RandomColors(10, 9);
    const auto line = RgbLine(colors, 0, 3);
    std::vector<uint8_t> out(colors.size() * 3);
    ASSERT_EQ(WC4BitmapColorConversion(0, 3, line.data(), out.data(),
                                       static_cast<int32_t>(colors.size()), 0, 0, 0, ctx),
              0);
    for (size_t i = 0; i < colors.size(); ++i) {
        int v[3];
        for (int c = 0; c < 3; ++c) v[c] = ctx->inputCurve[colors[i][c]];
        // The smallest of the three curved values is the common part, and each channel keeps only
        // what exceeds it. Values 200, 120 and 90 give m = 90 and remainders 110, 30 and 0. The
        // grey curve is read at 90 and the component curves at the remainders, so at least one of
        // them is read at entry 0.
        const int m = std::min({v[0], v[1], v[2]});
        const int common = ctx->greyCurve[m];
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(out[i * 3 + c], InkToLight(ctx->componentCurves[c][v[c] - m], common));
        }
    }
}

// Grey to black writes the grey curve of the input curve; layout 9 its
// complement.
TEST(BitmapConversionValues, GreyToOneChannel) {
    // Neither output needs a grid, so the ink set without one is enough.
    Context context(Inks::kOne);
    ColorContext *ctx = context.get();
    std::vector<uint8_t> greys(256);
    // Running through all 256 greys reaches each entry of the input curve once.
    for (int g = 0; g < 256; ++g) greys[g] = static_cast<uint8_t>(g);
    std::vector<uint8_t> black(256), grey(256);
    ASSERT_EQ(WC4BitmapColorConversion(9, 11, greys.data(), black.data(), 256, 0, 0, 0, ctx), 0);
    ASSERT_EQ(WC4BitmapColorConversion(9, 9, greys.data(), grey.data(), 256, 0, 0, 0, ctx), 0);
    for (int g = 0; g < 256; ++g) {
        // Equal R, G and B leave no remainders after the split, so the grey curve alone decides
        // the value and the component curves take no part.
        const uint8_t k = ctx->greyCurve[ctx->inputCurve[g]];
        EXPECT_EQ(black[g], k);
        EXPECT_EQ(grey[g], 255 - k);
    }
}

// Width 10, start 2, end 3: pixels 2..6, read from source pixel 2 and
// written at destination pixels 2..6; source step 0 is the layout's size.
TEST(BitmapConversionMargins, RunIsAddressedFromPixelStart) {
    Context context(Inks::kFour);
    const auto colors = RandomColors(10, 21);
    // One 4-byte and one 3-byte layout, so that the start margin is scaled by the source's own
    // pixel size. Pixel 2 begins at source byte 8 for layout 1 and at byte 6 for layout 3, but at
    // destination byte 8 in both cases.
    for (int32_t in : {1, 3}) {
        const int32_t bpp = in == 3 ? 3 : 4;
        const auto line = RgbLine(colors, in, bpp);
        // The 0xEE fill marks untouched pixels: the margins, 0 and 1 at the front and 7 to 9 at
        // the back, must still hold it after the call.
        std::vector<uint8_t> dst(40, 0xEE);
        ASSERT_EQ(
            WC4BitmapColorConversion(in, 13, line.data(), dst.data(), 10, 2, 3, 0, context.get()),
            0);
        for (int p = 0; p < 10; ++p) {
            const bool inRun = p >= 2 && p <= 6;
            // The same index p selects the source colour and the destination pixel. A conversion
            // that packed its run at the start of either buffer would fail here.
            const auto expect = inRun ? fixture::InksOfColor(context.get(), 4, colors[p][0],
                                                             colors[p][1], colors[p][2])
                                      : std::vector<uint8_t>(4, 0xEE);
            EXPECT_EQ(std::vector<uint8_t>(dst.begin() + p * 4, dst.begin() + p * 4 + 4), expect)
                << "input " << in << " pixel " << p;
        }
    }
}

}  // namespace
