// Line conversion into planes and single-colour conversion, checked against
// the bitmap conversion of the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace {

using fixture::Context;
using fixture::Inks;

// Seven output planes together with the LineBuffers that point into them. The source is only
// referenced and must outlive the object. A copy's buffers would still point at the planes of the
// original.
struct Planes {
    std::vector<std::vector<uint8_t>> data;
    LineBuffers buffers{};

    // The 0xEE fill lets a test tell an untouched byte from a written one, and a fresh object with
    // the same arguments serves as the picture of untouched planes.
    Planes(int32_t input, const uint8_t *source, size_t width, uint8_t fill = 0xEE)
        : data(7, std::vector<uint8_t>(width, fill)) {
        buffers.inputFormat = input;
        buffers.source = source;
        for (int k = 0; k < 7; ++k) buffers.planes[k] = data[k].data();
    }
};

// The bitmap output layout that stores these inks side by side with channel 0 first, so byte p * n
// + k belongs to plane k.
int32_t InterleavedLayout(int inks) { return inks == 4 ? 13 : inks == 6 ? 16 : 19; }

// One image through the three calls: the bitmap result, the planes and,
// where the context has a pixel type for it, every single colour agree.
TEST(ConversionAgreement, BitmapLineAndPixelGiveTheSameInks) {
    constexpr int32_t kWidth = 64, kLines = 6;
    for (Inks inks : {Inks::kFour, Inks::kSix, Inks::kSeven}) {
        Context context(inks);
        ColorContext *ctx = context.get();
        const int n = fixture::InkCount(inks);
        for (int line = 0; line < kLines; ++line) {
            // Layout 5 pixels (0, R, G, B), with runs of repeated colours.
            std::vector<uint8_t> src = fixture::RandomBytes(kWidth * 4, 100 + line);
            // Pixels 1, 4, 7 and so on become copies of the pixel before them, so each call also
            // meets a colour equal to the previous one.
            for (int p = 1; p < kWidth; p += 3) std::copy_n(&src[(p - 1) * 4], 4, &src[p * 4]);
            std::vector<uint8_t> interleaved(kWidth * n);
            ASSERT_EQ(WC4BitmapColorConversion(5, InterleavedLayout(n), src.data(),
                                               interleaved.data(), kWidth, 0, 0, 0, ctx),
                      0);
            // The line call gets the same source and the same context as the bitmap call, so
            // results kept from the first conversion must not change the second.
            Planes planes(5, src.data(), kWidth);
            ASSERT_EQ(WC4LineColorConversion(&planes.buffers, kWidth, 0, 0, 0, ctx), 0);
            for (int p = 0; p < kWidth; ++p) {
                for (int k = 0; k < n; ++k) {
                    EXPECT_EQ(planes.data[k][p], interleaved[p * n + k]) << "pixel " << p;
                }
                // Contexts with six or seven inks accept no pixel type, so only the four-ink one
                // is compared colour by colour.
                if (n != 4) continue;
                // Skips the leading zero byte of the layout and packs the colour as 0x00RRGGBB.
                const uint32_t rgb = (uint32_t{src[p * 4 + 1]} << 16) |
                                     (uint32_t{src[p * 4 + 2]} << 8) | src[p * 4 + 3];
                uint32_t packed = 0;
                ASSERT_EQ(WC4PixelColorConversion(0, 13, rgb, &packed, ctx), 0);
                for (int k = 0; k < 4; ++k) {
                    // Channel 0 sits in the top byte: k = 0 shifts by 24 and k = 3 by 0.
                    EXPECT_EQ((packed >> (24 - 8 * k)) & 0xFF, interleaved[p * 4 + k]);
                }
            }
        }
    }
}

TEST(ConversionAgreement, OneInkGreyThroughAllThreeCalls) {
    Context context(Inks::kOne);
    ColorContext *ctx = context.get();
    std::vector<uint8_t> greys(256);
    // 77 is odd, so the products modulo 256 visit every grey level exactly once in scattered
    // order: 0, 77, 154, 231, 52 and so on.
    for (int g = 0; g < 256; ++g) greys[g] = static_cast<uint8_t>(g * 77);
    std::vector<uint8_t> black(256);
    ASSERT_EQ(WC4BitmapColorConversion(9, 11, greys.data(), black.data(), 256, 0, 0, 0, ctx), 0);
    Planes planes(9, greys.data(), 256);
    for (int k = 0; k < 3; ++k) planes.buffers.planes[k] = nullptr;  // only plane 3 is used
    ASSERT_EQ(WC4LineColorConversion(&planes.buffers, 256, 0, 0, 0, ctx), 0);
    EXPECT_EQ(planes.data[3], black);
    for (int g = 0; g < 256; ++g) {
        uint32_t packed = 0;
        // The grey level is taken from the top byte; the 0xABCDEF below it must have no effect.
        ASSERT_EQ(WC4PixelColorConversion(0, 22, uint32_t{greys[g]} << 24 | 0xABCDEF, &packed, ctx),
                  0);
        // The single-colour call returns the inverted ink in the top byte and zeros below. A
        // bitmap value of 40 is expected as 215, that is 0xD7000000.
        EXPECT_EQ(packed, uint32_t(255 - black[g]) << 24) << g;
    }
}

TEST(LineConversion, RefusesRgbOutputAndIgnoresInputsWithoutAPath) {
    std::vector<uint8_t> src(64, 0x40);
    {
        Context curveOnly(Inks::kCurveOnly);
        Planes planes(3, src.data(), 16);
        EXPECT_EQ(WC4LineColorConversion(&planes.buffers, 16, 0, 0, 0, curveOnly.get()), ERR_PARAM);
        // Compared with freshly filled planes: the refused call must not have written anything.
        EXPECT_EQ(planes.data, Planes(3, src.data(), 16).data);
    }
    // These inputs are not refused. The call returns 0 and leaves the planes alone, so the status
    // does not tell whether anything was converted.
    const struct {
        Inks inks;
        int32_t input;
    } nothing[] = {{Inks::kOne, 22}, {Inks::kOne, 3},   {Inks::kFour, 4},  {Inks::kFour, 7},
                   {Inks::kSix, 10}, {Inks::kSeven, 6}, {Inks::kFour, 128}};
    for (const auto &c : nothing) {
        Context context(c.inks);
        Planes planes(c.input, src.data(), 16);
        EXPECT_EQ(WC4LineColorConversion(&planes.buffers, 16, 0, 0, 0, context.get()), 0);
        EXPECT_EQ(planes.data, Planes(c.input, src.data(), 16).data) << "input " << c.input;
    }
}

// Source from pixel start at the given step, every plane from byte start.
TEST(LineConversion, MarginsAndSteps) {
    Context context(Inks::kSix);
    ColorContext *ctx = context.get();
    constexpr int32_t kWidth = 12, kStart = 3, kEnd = 4, kStep = 5;
    const std::vector<uint8_t> src = fixture::RandomBytes(kWidth * kStep, 31);
    Planes planes(3, src.data(), kWidth);
    ASSERT_EQ(WC4LineColorConversion(&planes.buffers, kWidth, kStart, kEnd, kStep, ctx), 0);
    for (int p = 0; p < kWidth; ++p) {
        // With 12 pixels, 3 skipped in front and 4 behind, the run is pixels 3 to 7.
        const bool inRun = p >= kStart && p < kWidth - kEnd;
        // Source and planes share the pixel index: the start margin skips pixels in the source as
        // well as bytes in each plane.
        const uint8_t *px = &src[p * kStep];
        const auto expect = inRun ? fixture::InksOfColor(ctx, 6, px[0], px[1], px[2])
                                  : std::vector<uint8_t>(6, 0xEE);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(planes.data[k][p], expect[k]) << "pixel " << p;
        // A six-ink context must leave the seventh plane alone, inside the run too.
        EXPECT_EQ(planes.data[6][p], 0xEE);
    }
    EXPECT_EQ(WC4LineColorConversion(&planes.buffers, kWidth, -1, 0, 0, ctx), ERR_PARAM);
}

TEST(PixelConversion, AcceptsOnlyTheTypesOfItsInkSet) {
    const struct {
        Inks inks;
        std::vector<int32_t> types;
    } cases[] = {{Inks::kOne, {22}},
                 {Inks::kCurveOnly, {2, 5}},
                 {Inks::kFour, {13, 15}},
                 {Inks::kSix, {}},
                 {Inks::kSeven, {}}};
    for (const auto &c : cases) {
        Context context(c.inks);
        // The range starts below zero and ends one past the highest accepted type, 22, so both
        // ends are tested as well.
        for (int32_t type = -1; type <= 23; ++type) {
            uint32_t result = 0xDEADBEEF;
            const bool accepted = std::find(c.types.begin(), c.types.end(), type) != c.types.end();
            EXPECT_EQ(WC4PixelColorConversion(0, type, 0x00406080, &result, context.get()),
                      accepted ? 0 : ERR_PARAM)
                << "type " << type;
            if (!accepted) {
                // A refused type must leave the caller's result as it was.
                EXPECT_EQ(result, 0xDEADBEEF);
            }
        }
    }
}

// Pure red: type 13 puts channel 0 in the top byte, type 15 (the same red
// as 0x000000FF) channel 3; the top input byte is ignored.
TEST(PixelConversion, InkPackings) {
    Context context(Inks::kFour);
    const auto red = fixture::InksOfColor(context.get(), 4, 255, 0, 0);
    uint32_t as13 = 0, as15 = 0;
    ASSERT_EQ(WC4PixelColorConversion(0, 13, 0xABFF0000u, &as13, context.get()), 0);
    ASSERT_EQ(WC4PixelColorConversion(0, 15, 0xCD0000FFu, &as15, context.get()), 0);
    EXPECT_EQ(as13,
              uint32_t{red[0]} << 24 | uint32_t{red[1]} << 16 | uint32_t{red[2]} << 8 | red[3]);
    // The same four inks in reverse byte order: {1, 2, 3, 4} would be 0x01020304 as type 13 and
    // 0x04030201 as type 15.
    EXPECT_EQ(as15,
              uint32_t{red[3]} << 24 | uint32_t{red[2]} << 16 | uint32_t{red[1]} << 8 | red[0]);
}

// Types 2 and 5 give the RGB output of the context in their own packing.
TEST(PixelConversion, RgbPackings) {
    Context context(Inks::kCurveOnly);
    const uint8_t src5[4] = {0, 0x12, 0x9A, 0xF0};  // R, G, B in bytes 1..3
    uint8_t out5[4] = {};
    // The bitmap conversion of this one pixel supplies the expected values for both packings.
    ASSERT_EQ(WC4BitmapColorConversion(5, 5, src5, out5, 1, 0, 0, 0, context.get()), 0);
    uint32_t as5 = 0, as2 = 0;
    ASSERT_EQ(WC4PixelColorConversion(0, 5, 0xFF129AF0u, &as5, context.get()), 0);
    // The same colour as the line above with red in the low byte: 0x12, 0x9A, 0xF0 becomes
    // 0xF09A12. The 0xFF on top must not reach the result, whose top byte is expected to be 0.
    ASSERT_EQ(WC4PixelColorConversion(0, 2, 0xFFF09A12u, &as2, context.get()), 0);
    EXPECT_EQ(as5, uint32_t{out5[1]} << 16 | uint32_t{out5[2]} << 8 | out5[3]);
    EXPECT_EQ(as2, uint32_t{out5[3]} << 16 | uint32_t{out5[2]} << 8 | out5[1]);
}

}  // namespace
