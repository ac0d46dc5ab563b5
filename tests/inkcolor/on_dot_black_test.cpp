// On-dot black against a bit-by-bit model of the rule, over hand-worked
// cases and over random planes and ranges.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "color_context.h"
#include "inkcolor.h"

namespace {

// Runs WC4OnDotBlack in place on four planes of one bit per pixel and compares the whole planes
// with hand-worked bytes or with the output of Model. The contexts are built directly with just an
// ink count set, so no database is needed. ApplyOnDot overwrites the planes it is given, while
// Model works on its own copy, so the random test keeps the input and hands each side the same
// data.
std::unique_ptr<ColorContext> ContextWithInks(int16_t channels) {
    auto ctx = std::make_unique<ColorContext>();
    ctx->channelCount = channels;
    return ctx;
}

using Plane = std::vector<uint8_t>;

struct Lines {
    Plane c, m, y, k;
};

// The leftmost pixel is the top bit of a byte: x = 10 reads byte 1, shifted right by 5.
int Bit(const Plane &p, int x) { return (p[x / 8] >> (7 - x % 8)) & 1; }

// Changes one bit and keeps its seven neighbours: x = 10 gives mask 0x20 in byte 1.
void SetBit(Plane &p, int x, int v) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
    p[x / 8] = static_cast<uint8_t>(v ? p[x / 8] | mask : p[x / 8] & ~mask);
}

// The rule evaluated pixel by pixel: the reference the byte-wise code must match.
Lines Model(Lines in, int channels, int width, int start, int end) {
    // Equality goes on, because with four inks an empty range still clears the black plane.
    if (start > width - end) return in;
    if (channels == 1) {
        // With one ink the range is inverted in black, and everything outside it keeps its value.
        for (int x = start; x < width - end; ++x) SetBit(in.k, x, !Bit(in.k, x));
        return in;
    }
    // Black is cleared over all bytes of the line, including pixels outside the range and padding
    // bits, before the range is filled in. A width of 10 clears two bytes.
    for (int i = 0; i < (width + 7) / 8; ++i) in.k[i] = 0;
    for (int x = start; x < width - end; ++x) {
        // All three colours are read before any is written, because k depends on the original
        // bits.
        const int c = Bit(in.c, x), m = Bit(in.m, x), y = Bit(in.y, x);
        const int k = !(c | m | y);
        // Black is set where no colour bit is. Bits 1, 0, 0 give k = 0 and turn into 0, 1, 1; bits
        // 0, 0, 0 give k = 1 and stay 0.
        SetBit(in.c, x, !(c | k));
        SetBit(in.m, x, !(m | k));
        SetBit(in.y, x, !(y | k));
        SetBit(in.k, x, k);
    }
    return in;
}

int16_t ApplyOnDot(Lines &l, ColorContext *ctx, int width, int start, int end) {
    return WC4OnDotBlack(l.c.data(), l.m.data(), l.y.data(), l.k.data(), width, start, end, 0, ctx);
}

Lines Filled(size_t bytes, uint8_t colour, uint8_t black) {
    return {Plane(bytes, colour), Plane(bytes, colour), Plane(bytes, colour), Plane(bytes, black)};
}

TEST(OnDotBlack, HandWorkedLinesOfEveryInkCount) {
    auto four = ContextWithInks(4);
    {
        Lines l = Filled(2, 0x00, 0x5A);
        ASSERT_EQ(ApplyOnDot(l, four.get(), 16, 0, 0), 0);
        EXPECT_EQ(l.c, Plane(2, 0x00));
        EXPECT_EQ(l.k, Plane(2, 0xFF));
    }
    {
        Lines l = Filled(2, 0xFF, 0x5A);
        ASSERT_EQ(ApplyOnDot(l, four.get(), 16, 0, 0), 0);
        EXPECT_EQ(l.y, Plane(2, 0x00));
        EXPECT_EQ(l.k, Plane(2, 0x00));
    }
    {
        // Pixels 3..7: bits 4..0 of byte 0 change, byte 1 of the colours stays.
        Lines l = Filled(2, 0x00, 0xFF);
        // The range ends before pixel 10 - 2 = 8. Byte 1 of black goes from 0xFF to 0 although no
        // pixel of it is in the range.
        ASSERT_EQ(ApplyOnDot(l, four.get(), 10, 3, 2), 0);
        EXPECT_EQ(l.m, Plane({0x00, 0x00}));
        EXPECT_EQ(l.k, Plane({0x1F, 0x00}));
    }
    {
        // One ink: bits 3..0 of byte 0 and 7..4 of byte 1; no other plane read.
        auto one = ContextWithInks(1);
        Plane k = {0x00, 0x00};
        ASSERT_EQ(WC4OnDotBlack(nullptr, nullptr, nullptr, k.data(), 12, 4, 0, 0, one.get()), 0);
        EXPECT_EQ(k, Plane({0x0F, 0xF0}));
    }
}

TEST(OnDotBlack, OtherInkCountsAreRefusedUntouched) {
    for (int16_t channels : {0, 3, 6, 7}) {
        auto ctx = ContextWithInks(channels);
        Lines l = Filled(2, 0x00, 0x5A);
        EXPECT_EQ(ApplyOnDot(l, ctx.get(), 16, 0, 0), ERR_PARAM);
        EXPECT_EQ(l.k, Plane(2, 0x5A));
        EXPECT_EQ(l.c, Plane(2, 0x00));
    }
}

TEST(OnDotBlack, EmptyAndInvertedRanges) {
    auto four = ContextWithInks(4);
    {
        Lines l = Filled(2, 0x00, 0x5A);
        ASSERT_EQ(ApplyOnDot(l, four.get(), 10, 8, 5), 0);  // start > width - end: nothing at all
        EXPECT_EQ(l.k, Plane(2, 0x5A));
        EXPECT_EQ(l.c, Plane(2, 0x00));
    }
    {
        Lines l = Filled(2, 0x00, 0x5A);
        ASSERT_EQ(ApplyOnDot(l, four.get(), 10, 5, 5), 0);  // an empty range still clears black
        EXPECT_EQ(l.k, Plane(2, 0x00));
        EXPECT_EQ(l.c, Plane(2, 0x00));
    }
    {
        Lines l = Filled(2, 0x00, 0x5A);
        // A negative margin on either side is refused before black is cleared, so one look at the
        // planes afterwards covers both calls.
        EXPECT_EQ(ApplyOnDot(l, four.get(), 10, -1, 0), ERR_PARAM);
        EXPECT_EQ(ApplyOnDot(l, four.get(), 10, 0, -3), ERR_PARAM);
        EXPECT_EQ(l.k, Plane(2, 0x5A));
    }
}

// Random planes and every kind of range: inside one byte, across odd and
// even numbers of whole bytes, aligned and unaligned ends.
TEST(OnDotBlack, MatchesTheBitModel) {
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(42);
    for (int16_t channels : {1, 4}) {
        auto ctx = ContextWithInks(channels);
        for (int trial = 0; trial < 3000; ++trial) {
            const int width = 1 + static_cast<int>(rng() % 90);
            const int start = static_cast<int>(rng() % (width + 1));
            // Keeps start <= width - end, so the call must succeed, while empty ranges still
            // occur: width 10 and start 4 allow an end of 0 to 6.
            const int end = static_cast<int>(rng() % (width - start + 1));
            // Two spare bytes past the line reveal a write beyond its end, as whole planes are
            // compared.
            const size_t bytes = static_cast<size_t>((width + 7) / 8) + 2;
            Lines in = Filled(bytes, 0, 0);
            for (Plane *p : {&in.c, &in.m, &in.y, &in.k}) {
                // Each bit is 1 with a chance of 1/4, so all three colours are 0 in about 42% of
                // pixels instead of 1 in 8, and black is set often.
                for (auto &b : *p) b = static_cast<uint8_t>(rng() & rng());  // many 0 bits
            }
            Lines got = in;
            ASSERT_EQ(ApplyOnDot(got, ctx.get(), width, start, end), 0);
            const Lines want = Model(in, channels, width, start, end);
            ASSERT_EQ(got.c, want.c) << width << " " << start << " " << end;
            ASSERT_EQ(got.m, want.m) << width << " " << start << " " << end;
            ASSERT_EQ(got.y, want.y) << width << " " << start << " " << end;
            ASSERT_EQ(got.k, want.k) << width << " " << start << " " << end;
        }
    }
}

}  // namespace
