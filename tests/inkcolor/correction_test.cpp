// WC4BitmapColorCorrection and WC4PixelColorCorrection against a plain
// reference of the correction arithmetic and its cache.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "byte_order.h"
#include "color_reference.h"
#include "inkcolor.h"
#include "temp_database.h"

namespace {

using colortest::RefCache;
using colortest::RefGrid;
using testdb::TempDatabase;

// A context whose correction table is `grid` (format 1, so any positions).
class Corrected {
  public:
    // The initialiser list builds the database from the argument, so the file exists before
    // WC4Init opens it in the body. A failed set-up is reported with EXPECT, because the ASSERT
    // macros return from the function and cannot be used in a constructor.
    Corrected(const RefGrid &grid, int16_t gamma) : grid_(grid), db_(Database(grid)) {
        DriverParams params = db_.Params();
        params.gamma = gamma;
        EXPECT_EQ(WC4Init(&ctx_, &params), 0);
    }
    // The context is closed here, in the body, while db_ still exists; members are destroyed only
    // afterwards.
    ~Corrected() { WC4Close(ctx_); }
    ColorContext *Get() const { return ctx_; }

    // Expected R, G, B of one colour, through a cache model that lives as
    // long as the context.
    std::vector<int> Expect(int r, int g, int b) {
        // The colour is looked up as given, while the reference interpolation takes it through the
        // context's own gamma curve first. For gamma 14 that curve is the identity.
        const uint8_t *gamma = ctx_->gammaCurve;
        return cache_.Lookup(r, g, b, [&] {
            return colortest::RefInterpolate(grid_, gamma[r], gamma[g], gamma[b]);
        });
    }
    // Must be called once for each library call, before the Expect calls for its pixels. It hands
    // white to the model as the result that the call starts from, and keeps the cache object, so
    // earlier calls still influence later ones.
    void StartCall() { cache_.StartCall({255, 255, 255}); }

  private:
    // Static, because it runs in the initialiser list before the object is complete.
    static dbw::DatabaseWriter Database(const RefGrid &grid) {
        colortest::ColorDbRecipe recipe = colortest::BasicRecipe();
        dbw::ColorTableRecipe table;
        table.form = dbw::ColorTableForm::kFormat1;
        table.positions = {grid.positions};
        table.nodes = grid.planar;
        // This number and the id of the table pushed on the next line must agree, or the context
        // would not find the grid as its correction table.
        recipe.correctionTable = 10;
        recipe.tables.push_back({10, dbw::WriteColorTable(table)});
        return colortest::ColorDatabase(recipe);
    }

    // A copy, since the tests pass temporary grids that are gone by the time Expect interpolates
    // in them.
    RefGrid grid_;
    TempDatabase db_;
    ColorContext *ctx_ = nullptr;
    RefCache cache_{3, 255};
};

// Two nodes on each of three axes and three channels make 2 * 2 * 2 * 3 = 24 bytes. With all of
// them equal, interpolation gives the same value for any colour.
RefGrid FlatGrid(int value) { return RefGrid{3, {0, 255}, dbw::Bytes(24, uint8_t(value))}; }

// Makes pixels that exercise the cache as well as the grid: roughly one component in eight is
// forced to 255, which brings up the top node and white, and about one pixel in eight is repeated
// four times in a row.
std::vector<uint8_t> RandomRgb(int pixels, std::mt19937 &rng) {
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 7);
    std::vector<uint8_t> rgb;
    while (static_cast<int>(rgb.size()) < 3 * pixels) {
        uint8_t px[3];
        for (uint8_t &v : px) v = static_cast<uint8_t>(pick(rng) == 0 ? 255 : byte(rng));
        const int run = pick(rng) == 0 ? 4 : 1;
        for (int i = 0; i < run; ++i) rgb.insert(rgb.end(), px, px + 3);
    }
    // A run of four can overshoot the requested count by up to three pixels, so the surplus is cut
    // off.
    rgb.resize(3 * pixels);
    return rgb;
}

TEST(BitmapCorrection, MatchesTheReferenceOnRandomTables) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        // Seeds 1 to 6 pick 14, 18, 22, 10, 14 and 18 from this list, so each gamma is used at
        // least once; the node count falls between 2 and 31.
        const int16_t gammas[] = {10, 14, 18, 22};
        const int nodes = 2 + static_cast<int>(rng() % 30);
        Corrected c(colortest::RandomGrid(3, nodes, rng), gammas[seed % 4]);
        // Three calls share one context, so the second and third start with a cache already filled
        // by the calls before them. The model has to follow that state and not just the
        // arithmetic.
        for (int call = 0; call < 3; ++call) {
            std::vector<uint8_t> pixels = RandomRgb(500, rng);
            // The correction runs in place, so the input is kept aside for the reference.
            const std::vector<uint8_t> source = pixels;
            ASSERT_EQ(WC4BitmapColorCorrection(3, pixels.data(), pixels.data(), 500, 0, 0, c.Get()),
                      0);
            c.StartCall();
            for (int p = 0; p < 500; ++p) {
                const std::vector<int> expected =
                    c.Expect(source[3 * p], source[3 * p + 1], source[3 * p + 2]);
                const std::vector<int> actual = {pixels[3 * p], pixels[3 * p + 1],
                                                 pixels[3 * p + 2]};
                // Stops at the first difference, because the model replays the pixels in order and
                // a divergence there can carry on into later ones.
                ASSERT_EQ(actual, expected)
                    << "seed " << seed << " call " << call << " pixel " << p;
            }
        }
    }
}

// Corrects one pixel (r, g, b) alone in a fresh call: the reference result.
std::vector<int> CorrectAlone(ColorContext *ctx, int r, int g, int b) {
    // Type 5 holds red in bits 16-23, green in 8-15 and blue in 0-7, both on the way in and on the
    // way out.
    uint32_t out = 0;
    EXPECT_EQ(
        WC4PixelColorCorrection(5, uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b), &out, ctx),
        0);
    // Red needs no mask because the library leaves the top byte of the result zero, which the
    // PixelCorrection test checks.
    return {int(out >> 16), int((out >> 8) & 255), int(out & 255)};
}

TEST(BitmapCorrection, ReadsAndWritesTheLayoutsOffsets) {
    struct Layout {
        int format;
        int bytes;
        int red, green, blue;
    };
    // Each row gives the layout code, the bytes per pixel and the offsets of red, green and blue.
    // Layout 2, for instance, has blue at byte 1 and leaves byte 0 unused.
    const Layout layouts[] = {{0, 3, 2, 1, 0}, {1, 4, 2, 1, 0},  {2, 4, 3, 2, 1}, {3, 3, 0, 1, 2},
                              {5, 4, 1, 2, 3}, {13, 4, 0, 1, 2}, {15, 4, 3, 2, 1}};
    std::mt19937 rng(8);
    Corrected c(colortest::RandomGrid(3, 5, rng), 14);
    for (const Layout &l : layouts) {
        const int count = 4;
        std::vector<uint8_t> source(count * l.bytes);
        // The step of 17 makes all bytes of the largest buffer, 16 bytes, different from each
        // other: 3, 20, 37 and so on, with the last wrapping from 258 to 2. A channel read from
        // the wrong offset therefore changes the colour.
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(17 * i + 3);
        std::vector<uint8_t> destination(source.size(), 0xEE);
        ASSERT_EQ(WC4BitmapColorCorrection(l.format, source.data(), destination.data(), count, 0, 0,
                                           c.Get()),
                  0);
        for (int p = 0; p < count; ++p) {
            const uint8_t *s = source.data() + p * l.bytes;
            const uint8_t *d = destination.data() + p * l.bytes;
            const std::vector<int> expected =
                CorrectAlone(c.Get(), s[l.red], s[l.green], s[l.blue]);
            EXPECT_EQ((std::vector<int>{d[l.red], d[l.green], d[l.blue]}), expected)
                << "layout " << l.format << " pixel " << p;
            // Bytes outside the three colour offsets must keep the 0xEE filling: the correction
            // neither copies nor clears them.
            for (int i = 0; i < l.bytes; ++i) {
                if (i != l.red && i != l.green && i != l.blue) {
                    EXPECT_EQ(d[i], 0xEE) << "layout " << l.format;
                }
            }
        }
    }
}

// In these layouts red, green and blue all come from one byte, so the input is the grey (v, v, v).
// The grid gives three different results for it in general, and the one left in the byte is blue,
// index 2 of the reference.
TEST(BitmapCorrection, ASharedByteEndsUpHoldingTheCorrectedBlue) {
    std::mt19937 rng(9);
    Corrected c(colortest::RandomGrid(3, 4, rng), 14);
    const std::pair<int, int> layouts[] = {{9, 0}, {11, 0}, {12, 3}, {22, 3}};  // code, byte
    for (const auto &[format, at] : layouts) {
        uint8_t pixel[4] = {40, 50, 60, 70};
        const int v = pixel[at];
        ASSERT_EQ(WC4BitmapColorCorrection(format, pixel, pixel, 1, 0, 0, c.Get()), 0);
        EXPECT_EQ(pixel[at], CorrectAlone(c.Get(), v, v, v)[2]) << "layout " << format;
    }
}

TEST(BitmapCorrection, SixteenBitPixelsWidenFiveBitsAndDropTheTopBit) {
    std::mt19937 rng(10);
    Corrected c(colortest::RandomGrid(3, 6, rng), 22);
    std::vector<uint8_t> words(2 * 64);
    for (uint8_t &b : words) b = static_cast<uint8_t>(rng());
    // Sets the top bit of the first little-endian word, so that the last check of the test has a
    // set bit to see cleared.
    words[1] |= 0x80;
    const std::vector<uint8_t> source = words;
    ASSERT_EQ(WC4BitmapColorCorrection(4, words.data(), words.data(), 64, 0, 0, c.Get()), 0);
    for (int p = 0; p < 64; ++p) {
        const uint32_t in = LoadLe16(&source[2 * p]);
        // Five bits become eight by repeating the upper three at the bottom: 31 gives 248 + 7 =
        // 255 and 16 gives 128 + 4 = 132. Packing the result drops the low three bits again, so
        // 132 returns to 16.
        const int r = int(((in >> 10) & 31) << 3 | ((in >> 10) & 31) >> 2);
        const int g = int(((in >> 5) & 31) << 3 | ((in >> 5) & 31) >> 2);
        const int b = int((in & 31) << 3 | (in & 31) >> 2);
        const std::vector<int> rgb = CorrectAlone(c.Get(), r, g, b);
        const uint32_t expected =
            uint32_t(rgb[0] >> 3) << 10 | uint32_t(rgb[1] >> 3) << 5 | uint32_t(rgb[2] >> 3);
        EXPECT_EQ(LoadLe16(&words[2 * p]), expected) << "pixel " << p;
    }
    EXPECT_EQ(words[1] & 0x80, 0);
}

TEST(BitmapCorrection, SeparateBuffersLeaveTheSourceAndGiveTheInPlaceResult) {
    std::mt19937 rng(11);
    Corrected c(colortest::RandomGrid(3, 7, rng), 10);
    const std::vector<uint8_t> source = RandomRgb(100, rng);
    // The copy is what the library reads, so comparing it with the untouched original shows that a
    // call with a separate destination does not write to its source.
    std::vector<uint8_t> copy = source, inPlace = source, separate(source.size());
    ASSERT_EQ(WC4BitmapColorCorrection(3, copy.data(), separate.data(), 100, 0, 0, c.Get()), 0);
    ASSERT_EQ(WC4BitmapColorCorrection(3, inPlace.data(), inPlace.data(), 100, 0, 0, c.Get()), 0);
    EXPECT_EQ(copy, source);
    EXPECT_EQ(separate, inPlace);
}

TEST(BitmapCorrection, TouchesOnlyThePixelsBetweenTheMargins) {
    // The flat grid turns the source value 100 into 9, so a written pixel differs both from its
    // source and from the 0xEE filling.
    Corrected c(FlatGrid(9), 14);
    struct Case {
        int width, start, end;
        int first, last;  // pixels written; last < first for none
    };
    // With width 10 and margins 2 and 3 the last pixel is 10 - 3 - 1 = 6. Margins that meet (5 +
    // 5) or overlap (6 + 6) leave nothing to write and still return 0. Width 0x10005 keeps its low
    // 16 bits, 5, so pixels 0 to 4 are written.
    const Case cases[] = {{10, 2, 3, 2, 6},
                          {10, 0, 0, 0, 9},
                          {10, 5, 5, 0, -1},
                          {10, 6, 6, 0, -1},
                          {0x10005, 0, 0, 0, 4}};  // width used as 16 bits
    for (const Case &k : cases) {
        std::vector<uint8_t> source(3 * 10, 100), destination(3 * 10, 0xEE);
        ASSERT_EQ(WC4BitmapColorCorrection(3, source.data(), destination.data(), k.width, k.start,
                                           k.end, c.Get()),
                  0);
        for (int p = 0; p < 10; ++p) {
            const int expected = (p >= k.first && p <= k.last) ? 9 : 0xEE;
            EXPECT_EQ(destination[3 * p], expected) << "width " << k.width << " pixel " << p;
        }
    }
}

// A negative margin would address pixels before the buffers or past the
// width: refused, nothing touched (the margins are 16-bit, so 0xFFFF is -1).
TEST(BitmapCorrection, NegativeMarginsAreRefused) {
    Corrected c(FlatGrid(9), 14);
    const std::pair<int32_t, int32_t> margins[] = {{-1, 0}, {0, -1}, {0xFFFF, 0}, {0, 0x1FFFF}};
    for (const auto &[start, end] : margins) {
        std::vector<uint8_t> source(3 * 10, 100), destination(3 * 10, 0xEE);
        // Both pointers start one pixel into the buffers, so a start margin of -1 would still land
        // inside them and a stray write would show up in the comparison below.
        EXPECT_EQ(WC4BitmapColorCorrection(3, source.data() + 3, destination.data() + 3, 4, start,
                                           end, c.Get()),
                  ERR_PARAM)
            << start << ", " << end;
        EXPECT_EQ(destination, std::vector<uint8_t>(3 * 10, 0xEE));
    }
}

TEST(BitmapCorrection, InvalidLayoutsTouchNothing) {
    Corrected c(FlatGrid(9), 14);
    // An unsupported layout returns 0, as success does, so the untouched buffers are the only sign
    // of it. The pixel function differs here: it returns ERR_PARAM for a type it does not take.
    for (int format : {6, 7, 8, 10, 14, 17, 20, 23, 128, -1, 100000}) {
        std::vector<uint8_t> source(64, 100), destination(64, 0xEE);
        EXPECT_EQ(
            WC4BitmapColorCorrection(format, source.data(), destination.data(), 4, 0, 0, c.Get()),
            0);
        EXPECT_EQ(destination, std::vector<uint8_t>(64, 0xEE)) << "layout " << format;
        EXPECT_EQ(source, std::vector<uint8_t>(64, 100)) << "layout " << format;
    }
}

// The cache slot comes from the low four bits of the components: green * 256 + blue * 16 + red.
// White has 15 in all three and maps to slot 4095. The three steps share one context and depend on
// their order, since the last one changes that slot.
TEST(BitmapCorrection, WhiteKeepsItsStartingResultUntilSlot4095IsTaken) {
    Corrected c(FlatGrid(100), 14);  // maps every colour, white too, to 100
    const std::vector<int> white(3, 255), flat(3, 100);
    EXPECT_EQ(CorrectAlone(c.Get(), 255, 255, 255), white) << "first pixel";
    // (1, 2, 3) goes to slot 2 * 256 + 3 * 16 + 1 = 561, so slot 4095 stays as it was and white
    // still comes out as 255 instead of the grid's 100.
    std::vector<uint8_t> run = {1, 2, 3, 255, 255, 255};
    WC4BitmapColorCorrection(3, run.data(), run.data(), 2, 0, 0, c.Get());
    EXPECT_EQ((std::vector<int>{run[3], run[4], run[5]}), white) << "slot 4095 untouched";
    // (15, 255, 255) has the low bits of white and so takes slot 4095. The white pixel after it no
    // longer finds its starting result and is interpolated to 100.
    std::vector<uint8_t> taken = {15, 255, 255, 255, 255, 255};
    WC4BitmapColorCorrection(3, taken.data(), taken.data(), 2, 0, 0, c.Get());
    EXPECT_EQ((std::vector<int>{taken[3], taken[4], taken[5]}), flat) << "slot 4095 replaced";
}

TEST(BitmapCorrection, WithoutACorrectionGridCopiesThePixels) {
    TempDatabase db(colortest::ColorDatabase(colortest::BasicRecipe()));
    const DriverParams params = db.Params();
    ColorContext *ctx = nullptr;
    ASSERT_EQ(WC4Init(&ctx, &params), 0);
    std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8}, destination(8, 0xEE);
    // Without a grid the fourth byte of each pixel, 4 and 8 here, is copied too, whereas a
    // corrected pixel leaves that byte of the destination alone.
    EXPECT_EQ(WC4BitmapColorCorrection(1, source.data(), destination.data(), 2, 0, 0, ctx), 0);
    EXPECT_EQ(destination, source);
    // Four pixels of two bytes cover the whole buffer, with source and destination the same.
    EXPECT_EQ(WC4BitmapColorCorrection(4, source.data(), source.data(), 4, 0, 0, ctx), 0);
    EXPECT_EQ(source, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    uint32_t out = 0;
    EXPECT_EQ(WC4PixelColorCorrection(5, 0x00123456u, &out, ctx), 0);
    EXPECT_EQ(out, 0x00123456u);
    WC4Close(ctx);
}

TEST(PixelCorrection, UnpacksByTypeAndClearsTheTopByte) {
    std::mt19937 rng(12);
    Corrected c(colortest::RandomGrid(3, 5, rng), 14);
    const std::vector<int> red = CorrectAlone(c.Get(), 255, 0, 0);
    const std::vector<int> blue = CorrectAlone(c.Get(), 0, 0, 255);
    uint32_t out = 0xDEADBEEF;
    // The input has 0xFF in its top byte and out starts with a non-zero one; the expected value
    // has neither.
    ASSERT_EQ(WC4PixelColorCorrection(5, 0xFFFF0000u, &out, c.Get()), 0);
    EXPECT_EQ(out, uint32_t(red[0]) << 16 | uint32_t(red[1]) << 8 | uint32_t(red[2]));
    ASSERT_EQ(WC4PixelColorCorrection(2, 0x00FF0000u, &out, c.Get()), 0);
    EXPECT_EQ(out, uint32_t(blue[2]) << 16 | uint32_t(blue[1]) << 8 | uint32_t(blue[0]))
        << "type 2 holds blue in bits 16-23";
    // Types 3, 0 and 13 are accepted as bitmap layouts but refused for a single pixel. A refusal
    // also sets the result to zero, so the old value of out does not survive.
    for (int type : {3, 0, 13, -5}) {
        out = 0xDEADBEEF;
        EXPECT_EQ(WC4PixelColorCorrection(type, 0x00FF0000u, &out, c.Get()), ERR_PARAM);
        EXPECT_EQ(out, 0u);
    }
}

}  // namespace
