// Conversion set-up and the lookup paths: 16-bit, indexed and 1-bit input,
// and grey input in the curve-only RGB output, must convert to what the
// same image gives as RGB.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace {

using fixture::Context;
using fixture::Inks;
using Color = std::array<uint8_t, 3>;

// Kind 0 prepares none of the lookup tables tested below. The input formats are numbered
// separately: 4 is 15-bit colour, 7 indexed, 9 grey, 10 one-bit and 3 plain RGB.
constexpr uint32_t kKindRgb555 = 1, kKindIndexed = 2, kKindBitmap = 3, kKindGrey = 4;

TEST(InitColorConversion, ReturnsTheChannelCountForEveryKind) {
    const std::vector<uint8_t> palette = fixture::RandomPalette(1);
    const struct {
        Inks inks;
        int16_t channels;
    } cases[] = {{Inks::kOne, 1},
                 {Inks::kFour, 4},
                 {Inks::kSix, 6},
                 {Inks::kSeven, 7},
                 {Inks::kCurveOnly, 3}};
    for (const auto &c : cases) {
        Context context(c.inks);
        for (uint32_t kind = 0; kind < 5; ++kind) {
            EXPECT_EQ(WC4InitColorConversion(context.get(), kind, palette.data()), c.channels);
            // Repeated on purpose: preparing the same kind again in one context must give the same
            // answer.
            EXPECT_EQ(WC4InitColorConversion(context.get(), kind, palette.data()), c.channels);
        }
        // The last two values would be negative as signed numbers, so a signed upper-bound check
        // alone would let them through.
        for (uint32_t kind : {5u, 6u, 0x80000000u, 0xFFFFFFFFu}) {
            EXPECT_EQ(WC4InitColorConversion(context.get(), kind, palette.data()), ERR_PARAM);
        }
        // These two kinds take their colours from the palette and cannot do without one. Kinds 1
        // and 4 are prepared with a null palette in later tests.
        EXPECT_EQ(WC4InitColorConversion(context.get(), kKindIndexed, nullptr), ERR_PARAM);
        EXPECT_EQ(WC4InitColorConversion(context.get(), kKindBitmap, nullptr), ERR_PARAM);
    }
}

// Preparing a table converts many colours, some of them in the cache slot
// of white; a later white pixel must still give what it gave before: the
// starting result, not the grid's (here inked) white corner.
TEST(InitColorConversion, LeavesLaterConversionsUnaffected) {
    const testdb::TempDatabase inkedWhite(fixture::ConversionDatabase(false));
    // Two pixels, with white second, so the white one is converted after another colour and not as
    // the first pixel of the call.
    const uint8_t line[6] = {10, 20, 30, 255, 255, 255};
    const std::vector<uint8_t> palette(256 * 4, 0xEF);  // (239, 239, 239) shares white's slot
    struct Outcome {
        std::vector<uint8_t> inks, corrected;
        bool operator==(const Outcome &o) const {
            return inks == o.inks && corrected == o.corrected;
        }
    };
    auto convertLine = [&](ColorContext *ctx) {
        // The corrected buffer starts as a copy of the line because the correction runs in place.
        // The ink buffer holds two pixels of four bytes.
        Outcome o{std::vector<uint8_t>(8), std::vector<uint8_t>(line, line + 6)};
        EXPECT_EQ(WC4BitmapColorConversion(3, 13, line, o.inks.data(), 2, 0, 0, 0, ctx), 0);
        EXPECT_EQ(WC4BitmapColorCorrection(3, o.corrected.data(), o.corrected.data(), 2, 0, 0, ctx),
                  0);
        return o;
    };
    // This context never prepares a table, so its result is the reference for the others.
    Context untouched(Inks::kFour, 1, inkedWhite);
    const Outcome expected = convertLine(untouched.get());
    // Confirms the premise: white gives no ink in the reference, although the grid of this
    // database holds ink at white.
    ASSERT_EQ(std::vector<uint8_t>(expected.inks.begin() + 4, expected.inks.end()),
              std::vector<uint8_t>(4, 0));
    for (uint32_t kind : {kKindRgb555, kKindIndexed, kKindBitmap, kKindGrey}) {
        // A new context per kind, so that nothing cached for one kind can hide or cause a
        // difference in the next.
        Context context(Inks::kFour, 1, inkedWhite);
        ASSERT_EQ(WC4InitColorConversion(context.get(), kind, palette.data()), 4);
        EXPECT_TRUE(convertLine(context.get()) == expected) << "kind " << kind;
    }
}

// A print mode of five inks has no conversion to fill a table from: the
// call still reports the channel count, and the lookup paths find no table.
TEST(InitColorConversion, InksWithoutAConversionPrepareNoTable) {
    dbw::ModeTableRecipe modes;
    dbw::ModeRecordRecipe record;
    record.inkTable = 105;
    // Gives the mode record five planes, to match the five inks requested from Params() below.
    for (int p = 0; p < 5; ++p) record.planes[p].bitsPerDot = 1;
    modes.records.push_back(record);
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1005, dbw::WriteModeTable(modes));
    dbw::ColorTableRecipe table;
    table.nodes = dbw::FormulaNodes(5, dbw::DefaultColorPositions(),
                                    [](uint8_t, uint8_t, uint8_t, uint8_t *out) {
                                        // The table is valid and inks each node with 9. Any
                                        // conversion through it would leave non-zero bytes, which
                                        // the check on dst would catch.
                                        for (int k = 0; k < 5; ++k) out[k] = 9;
                                    });
    writer.Add(kBlobTypeColor, 105, dbw::WriteColorTable(table));
    const testdb::TempDatabase db(writer);
    const DriverParams params = db.Params(5);
    ColorContext *ctx = nullptr;
    ASSERT_EQ(WC4Init(&ctx, &params), 0);
    const uint8_t palette[8] = {};
    for (uint32_t kind = 0; kind < 5; ++kind) {
        EXPECT_EQ(WC4InitColorConversion(ctx, kind, palette), 5) << "kind " << kind;
    }
    const uint8_t bits = 0x55;
    uint8_t dst[8] = {};
    EXPECT_EQ(WC4BitmapColorConversion(10, 11, &bits, dst, 8, 0, 0, 0, ctx), ERR_PARAM);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), std::vector<uint8_t>(8, 0));
    // Closed by hand, since no Context owns it, and before the database goes out of scope.
    WC4Close(ctx);
}

// A lookup path reads only the table prepared for its own input kind.
TEST(InitColorConversion, LookupPathsNeedTheirOwnTable) {
    Context context(Inks::kFour);
    ColorContext *ctx = context.get();
    const std::vector<uint8_t> palette = fixture::RandomPalette(2);
    // Four pixels need eight bytes as 15-bit words, four as indices and one as bits, so one buffer
    // serves the three input formats.
    const std::vector<uint8_t> src(16, 0x21);
    const struct {
        int32_t input;
        uint32_t kind;
    } paths[] = {{4, kKindRgb555}, {7, kKindIndexed}, {10, kKindBitmap}};
    for (const auto &path : paths) {
        for (uint32_t prepared : {0u, kKindRgb555, kKindIndexed, kKindBitmap, kKindGrey}) {
            // The same context is prepared again and again, so this also checks that a new table
            // retires the old one: once kind 2 follows kind 1, input 4 must be refused.
            ASSERT_EQ(WC4InitColorConversion(ctx, prepared, palette.data()), 4);
            std::vector<uint8_t> dst(16, 0);
            const int16_t status =
                WC4BitmapColorConversion(path.input, 13, src.data(), dst.data(), 4, 0, 0, 0, ctx);
            SCOPED_TRACE("input " + std::to_string(path.input) + " table " +
                         std::to_string(prepared));
            if (prepared == path.kind) {
                EXPECT_EQ(status, 0);
            } else {
                EXPECT_EQ(status, ERR_PARAM);
                // A refused call must leave the destination as it was.
                EXPECT_EQ(dst, std::vector<uint8_t>(16, 0));
            }
        }
    }
}

// Converts one line from its first to its last pixel. A bad status is recorded without stopping
// the test, and the caller then compares whatever the buffer holds.
std::vector<uint8_t> Convert(ColorContext *ctx, int32_t in, int32_t out, const uint8_t *src,
                             int32_t width, int32_t bytesPerPixel) {
    std::vector<uint8_t> dst(static_cast<size_t>(width * bytesPerPixel), 0);
    EXPECT_EQ(WC4BitmapColorConversion(in, out, src, dst.data(), width, 0, 0, 0, ctx), 0);
    return dst;
}

std::vector<uint8_t> AsRgbLine(const std::vector<Color> &colors) {
    std::vector<uint8_t> line;
    for (const Color &c : colors) line.insert(line.end(), c.begin(), c.end());
    return line;
}

// Palette entries are stored blue, green, red and a spare byte. The entry 10, 20, 30, 0 is
// therefore the colour (30, 20, 10).
Color PaletteColor(const std::vector<uint8_t> &palette, int index) {
    return {palette[index * 4 + 2], palette[index * 4 + 1], palette[index * 4]};
}

struct OutputCase {
    Inks inks;
    int32_t layout;
    // Must match the layout, because Convert() sizes its buffer from it. Too small a value would
    // let the conversion write past the end.
    int32_t bytesPerPixel;
};

// Outputs where an RGB line and a lookup line must give identical bytes.
const std::vector<OutputCase> kSharedOutputs = {
    {Inks::kFour, 13, 4},     {Inks::kFour, 15, 4},     {Inks::kCurveOnly, 0, 3},
    {Inks::kCurveOnly, 3, 3}, {Inks::kCurveOnly, 5, 4}, {Inks::kCurveOnly, 13, 4},
};

TEST(LookupPaths, IndexedImageMatchesItsRgbImage) {
    const std::vector<uint8_t> palette = fixture::RandomPalette(4);
    std::vector<uint8_t> indices(300);
    // The sum wraps at 256, which scatters the indices over the palette: pixel 40 gets 280 + 8 =
    // 288, stored as 32.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 7 + i / 5);
    std::vector<Color> colors;
    for (uint8_t i : indices) colors.push_back(PaletteColor(palette, i));
    const std::vector<uint8_t> rgb = AsRgbLine(colors);
    const int32_t n = static_cast<int32_t>(indices.size());
    for (const OutputCase &c : kSharedOutputs) {
        Context context(c.inks);
        SCOPED_TRACE("output " + std::to_string(c.layout));
        ASSERT_GE(WC4InitColorConversion(context.get(), kKindIndexed, palette.data()), 0);
        // Both lines go through the same context, so the curves and grid are shared and just the
        // input path differs.
        EXPECT_EQ(Convert(context.get(), 7, c.layout, indices.data(), n, c.bytesPerPixel),
                  Convert(context.get(), 3, c.layout, rgb.data(), n, c.bytesPerPixel));
    }
}

TEST(LookupPaths, Rgb555ImageMatchesItsWidenedRgbImage) {
    std::vector<uint8_t> words;
    std::vector<Color> colors;
    for (uint32_t i = 0; i < 400; ++i) {
        // Top bit set on every other pixel: it is not part of the colour.
        const uint32_t v = (i * 2654435761u >> 9) & 0x7FFFu;
        // The low 15 bits are the colour. If the lookup used the whole word as its index, the odd
        // pixels would land outside a table of 32768 colours.
        const uint32_t word = v | ((i & 1u) << 15);
        // Low byte first: the input words are little-endian whatever the host is.
        words.push_back(static_cast<uint8_t>(word));
        words.push_back(static_cast<uint8_t>(word >> 8));
        // Repeats the top three of the five bits at the bottom, so that 31 becomes 255 and not
        // 248, and 16 becomes 132.
        auto widen = [](uint32_t f) { return static_cast<uint8_t>((f << 3) | (f >> 2)); };
        // Red is in bits 10 to 14, green in bits 5 to 9 and blue in bits 0 to 4.
        colors.push_back({widen(v >> 10 & 31), widen(v >> 5 & 31), widen(v & 31)});
    }
    const std::vector<uint8_t> rgb = AsRgbLine(colors);
    const int32_t n = static_cast<int32_t>(colors.size());
    for (const OutputCase &c : kSharedOutputs) {
        Context context(c.inks);
        SCOPED_TRACE("output " + std::to_string(c.layout));
        ASSERT_GE(WC4InitColorConversion(context.get(), kKindRgb555, nullptr), 0);
        EXPECT_EQ(Convert(context.get(), 4, c.layout, words.data(), n, c.bytesPerPixel),
                  Convert(context.get(), 3, c.layout, rgb.data(), n, c.bytesPerPixel));
    }
}

// The 4-byte RGB layouts take 0, R, G, B from the lookup paths, layout 1 too.
TEST(LookupPaths, FourByteRgbLayoutsGetZeroRgb) {
    Context context(Inks::kCurveOnly);
    const std::vector<uint8_t> palette = fixture::RandomPalette(5);
    const std::vector<uint8_t> indices = {0, 9, 77, 200};
    ASSERT_EQ(WC4InitColorConversion(context.get(), kKindIndexed, palette.data()), 3);
    const auto viaOne = Convert(context.get(), 7, 1, indices.data(), 4, 4);
    const auto viaThree = Convert(context.get(), 7, 3, indices.data(), 4, 3);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(viaOne[p * 4], 0);
        // Layout 1 puts its zero byte first, so the colour starts one byte later: bytes 9 to 11
        // for pixel 2, against bytes 6 to 8 in layout 3.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(viaOne[p * 4 + 1 + c], viaThree[p * 3 + c]);
    }
}

TEST(LookupPaths, GreyInCurveOnlyOutputMatchesGreyRgb) {
    Context context(Inks::kCurveOnly);
    ASSERT_EQ(WC4InitColorConversion(context.get(), kKindGrey, nullptr), 3);
    std::vector<uint8_t> greys(256);
    std::vector<Color> colors;
    for (int g = 0; g < 256; ++g) {
        // Runs from white down to black, so each of the 256 grey levels appears once.
        greys[g] = static_cast<uint8_t>(255 - g);
        colors.push_back({greys[g], greys[g], greys[g]});
    }
    const std::vector<uint8_t> rgb = AsRgbLine(colors);
    for (int32_t out : {0, 3, 5}) {
        // Layout 5 takes four bytes per pixel, the other two take three.
        const int32_t bpp = out == 5 ? 4 : 3;
        EXPECT_EQ(Convert(context.get(), 9, out, greys.data(), 256, bpp),
                  Convert(context.get(), 3, out, rgb.data(), 256, bpp))
            << "output " << out;
    }
}

// A 1-bit line: pixel i is bit 7 - i % 8 of byte i / 8.
struct BitLine {
    std::vector<uint8_t> bits;
    std::vector<uint8_t> rgb;
};

// Builds the same picture twice, as bits and as RGB, with palette entry 0 for a clear bit and
// entry 1 for a set one.
BitLine MakeBitLine(const std::vector<uint8_t> &palette, int width) {
    BitLine line;
    // Rounds up to whole bytes: 83 pixels need 11 bytes, and the unused bits of the last one are
    // random too.
    line.bits = fixture::RandomBytes(static_cast<size_t>((width + 7) / 8), 17);
    std::vector<Color> colors;
    for (int i = 0; i < width; ++i) {
        // The highest bit is the leftmost pixel: pixel 10 is bit 5 of byte 1.
        colors.push_back(PaletteColor(palette, (line.bits[i / 8] >> (7 - i % 8)) & 1));
    }
    line.rgb = AsRgbLine(colors);
    return line;
}

TEST(LookupPaths, BitImageMatchesItsRgbImage) {
    const std::vector<uint8_t> palette = fixture::RandomPalette(6);
    // Ten full bytes and three pixels more, so the partly used last byte is covered as well.
    constexpr int32_t kWidth = 83;
    const BitLine line = MakeBitLine(palette, kWidth);
    // A separate list from kSharedOutputs because it adds layouts with six and seven bytes per
    // pixel.
    const std::vector<OutputCase> outputs = {{Inks::kFour, 13, 4},     {Inks::kFour, 15, 4},
                                             {Inks::kSix, 16, 6},      {Inks::kSix, 18, 6},
                                             {Inks::kSeven, 19, 7},    {Inks::kSeven, 21, 7},
                                             {Inks::kCurveOnly, 0, 3}, {Inks::kCurveOnly, 5, 4}};
    for (const OutputCase &c : outputs) {
        Context context(c.inks);
        SCOPED_TRACE("output " + std::to_string(c.layout));
        ASSERT_GE(WC4InitColorConversion(context.get(), kKindBitmap, palette.data()), 0);
        EXPECT_EQ(Convert(context.get(), 10, c.layout, line.bits.data(), kWidth, c.bytesPerPixel),
                  Convert(context.get(), 3, c.layout, line.rgb.data(), kWidth, c.bytesPerPixel));
    }
}

// To the one-byte layouts and layout 12 a bit carries the black of its
// colour: of the ink conversion, or of the luminance in a one-ink context.
TEST(LookupPaths, BitImageToBlackLayouts) {
    const std::vector<uint8_t> palette = fixture::RandomPalette(7);
    constexpr int32_t kWidth = 21;
    const BitLine line = MakeBitLine(palette, kWidth);
    for (Inks inks : {Inks::kFour, Inks::kOne}) {
        Context context(inks);
        ColorContext *ctx = context.get();
        std::vector<uint8_t> ink(kWidth * 4);  // 0, 0, 0, black for one ink
        // The reference inks are made before the bit table is prepared, so they cannot depend on
        // it.
        if (inks == Inks::kFour) {
            ink = Convert(ctx, 3, 13, line.rgb.data(), kWidth, 4);
        } else {
            for (int i = 0; i < kWidth; ++i) {
                const uint8_t *p = &line.rgb[i * 3];
                // The weights add up to 256 and 128 rounds to nearest: (30, 20, 10) gives 5738 >>
                // 8 = 22.
                const uint8_t luminance =
                    static_cast<uint8_t>((77 * p[0] + 151 * p[1] + 28 * p[2] + 128) >> 8);
                ink[i * 4 + 3] = Convert(ctx, 9, 11, &luminance, 1, 1)[0];
            }
        }
        ASSERT_GE(WC4InitColorConversion(ctx, kKindBitmap, palette.data()), 0);
        const auto black = Convert(ctx, 10, 11, line.bits.data(), kWidth, 1);
        const auto grey = Convert(ctx, 10, 9, line.bits.data(), kWidth, 1);
        const auto byte3 = Convert(ctx, 10, 12, line.bits.data(), kWidth, 4);
        // Layout 12 must match in all four bytes: the whole ink conversion with four inks, and
        // three zeros followed by black with one.
        EXPECT_EQ(byte3, ink);
        for (int i = 0; i < kWidth; ++i) {
            EXPECT_EQ(black[i], ink[i * 4 + 3]) << i;
            // Layout 9 holds light and not ink, so it is the complement: a black of 200 reads as
            // 55.
            EXPECT_EQ(grey[i], 255 - ink[i * 4 + 3]) << i;
        }
    }
}

// Start and end count bits: start 3 with width - end = 6 converts pixels
// 3, 4 and 5 of the first byte, at destination pixels 3, 4 and 5.
TEST(LookupPaths, BitRunInsideOneByte) {
    Context context(Inks::kFour);
    const uint8_t palette[8] = {10, 20, 30, 0, 200, 150, 100, 0};
    ASSERT_EQ(WC4InitColorConversion(context.get(), kKindBitmap, palette), 4);
    // The second byte is all ones, so a run that went on past the first byte would write set
    // pixels where the filler is expected.
    const uint8_t bits[2] = {0b00010100, 0xFF};  // pixels 3 and 5 set, pixel 4 clear
    // The filler 0xEE marks pixels outside the run, which must not be written.
    std::vector<uint8_t> dst(40, 0xEE);
    ASSERT_EQ(WC4BitmapColorConversion(10, 13, bits, dst.data(), 10, 3, 4, 0, context.get()), 0);
    // The palette stores blue first, so entry 0 is passed here as red 30, green 20, blue 10.
    const auto zero = fixture::InksOfColor(context.get(), 4, 30, 20, 10);
    const auto one = fixture::InksOfColor(context.get(), 4, 100, 150, 200);
    for (int p = 0; p < 10; ++p) {
        const std::vector<uint8_t> expect = p == 3 || p == 5 ? one
                                            : p == 4         ? zero
                                                             : std::vector<uint8_t>(4, 0xEE);
        EXPECT_EQ(std::vector<uint8_t>(dst.begin() + p * 4, dst.begin() + p * 4 + 4), expect)
            << "pixel " << p;
    }
}

// With colorAdjust 1 an entry is its colour corrected alone, then converted.
TEST(LookupPaths, AdjustedEntriesAreCorrectedFirst) {
    Context context(Inks::kFour, 1);
    ColorContext *ctx = context.get();
    const std::vector<uint8_t> palette = fixture::RandomPalette(8);
    ASSERT_EQ(WC4InitColorConversion(ctx, kKindIndexed, palette.data()), 4);
    std::vector<uint8_t> indices(256);
    for (int i = 0; i < 256; ++i) indices[i] = static_cast<uint8_t>(i);
    const auto viaTable = Convert(ctx, 7, 13, indices.data(), 256, 4);
    int corrected = 0;
    for (int i = 0; i < 256; ++i) {
        const Color original = PaletteColor(palette, i);
        uint8_t pixel[3] = {original[0], original[1], original[2]};
        // One pixel per call, so each colour is corrected on its own and not as the successor of
        // another.
        ASSERT_EQ(WC4BitmapColorCorrection(3, pixel, pixel, 1, 0, 0, ctx), 0);
        // Counts a colour as changed if red or green differs. A change in blue alone is not
        // counted.
        corrected += pixel[0] != original[0] || pixel[1] != original[1];
        // The colour passed in has already been corrected, so this is the second of the two steps
        // that a table entry must combine.
        const auto expect = fixture::InksOfColor(ctx, 4, pixel[0], pixel[1], pixel[2]);
        EXPECT_EQ(std::vector<uint8_t>(viaTable.begin() + i * 4, viaTable.begin() + i * 4 + 4),
                  expect)
            << "entry " << i;
    }
    // If the correction left most colours alone, the loop above could pass even for a table that
    // skipped it.
    EXPECT_GT(corrected, 128);  // the fixture's correction really changes colours
}

// Each entry is converted as the first pixel of its own call: white gives
// no ink even when the grid's white corner holds ink.
TEST(LookupPaths, WhiteEntryGivesNoInk) {
    const testdb::TempDatabase inkedWhite(fixture::ConversionDatabase(false));
    Context context(Inks::kFour, 0, inkedWhite);
    // Entry 0 is white and entry 1 black, so a clear bit stands for white.
    uint8_t palette[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    ASSERT_EQ(WC4InitColorConversion(context.get(), kKindBitmap, palette), 4);
    const uint8_t bits = 0x7F;  // white, then black
    const auto out = Convert(context.get(), 10, 13, &bits, 2, 4);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), std::vector<uint8_t>(4, 0));
    // The black entry must still come from the grid, which rules out a table that is simply left
    // empty.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.end()),
              fixture::InksOfColor(context.get(), 4, 0, 0, 0));
}

}  // namespace
