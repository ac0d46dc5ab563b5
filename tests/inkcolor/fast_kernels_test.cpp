// The vector kernels against the portable loops they stand in for: random
// grids, input curves, layouts and pixels through both on twin contexts,
// with every output byte, cache entry and the last slot compared.
#include "fast_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "color_grid.h"
#include "color_reference.h"
#include "inkcolor_tooling.h"
#include "kernels.h"

namespace {

using colortest::HandContext;
using colortest::RefGrid;

using InterleavedKernel = void (*)(const ColorFormatRow &, const ColorFormatRow &,
                                   const SourceRun &, uint8_t *, ColorContext *);
using PlanesKernel = void (*)(const ColorFormatRow &, const SourceRun &, uint8_t *const[],
                              ColorContext *);

struct Kernel {
    const char *name;
    int channels;
    InterleavedKernel interleaved;  // one of the two is set
    PlanesKernel planes;
};

const Kernel kKernels[] = {
    {"Rgb4", 4, InterpolateRgb4, nullptr},
    {"Grey4", 4, InterpolateGrey4, nullptr},
    {"Rgb6", 6, InterpolateRgb6, nullptr},
    {"Grey6", 6, InterpolateGrey6, nullptr},
    {"Rgb7", 7, InterpolateRgb7, nullptr},
    {"Grey7", 7, InterpolateGrey7, nullptr},
    {"Rgb4Planes", 4, nullptr, InterpolateRgb4Planes},
    {"Grey4Planes", 4, nullptr, InterpolateGrey4Planes},
    {"Rgb6Planes", 6, nullptr, InterpolateRgb6Planes},
    {"Grey6Planes", 6, nullptr, InterpolateGrey6Planes},
    {"Rgb7Planes", 7, nullptr, InterpolateRgb7Planes},
    {"Grey7Planes", 7, nullptr, InterpolateGrey7Planes},
};

void PrintTo(const Kernel &k, std::ostream *os) { *os << k.name; }

// Where R, G, B and the grey byte sit, and the source step: the shuffled
// 3- and 4-byte pixels, and pixels the kernels read byte by byte.
struct SourceLayout {
    const char *name;
    uint8_t red, green, blue, grey;
    int32_t step;
};

const SourceLayout kSources[] = {
    {"rgb", 0, 1, 2, 1, 3},  {"bgr", 2, 1, 0, 2, 3},  {"xrgb", 1, 2, 3, 3, 4},
    {"bgrx", 2, 1, 0, 0, 4}, {"wide", 4, 0, 2, 1, 5}, {"byte", 0, 0, 0, 0, 1},
};

enum class OutputKind { kInOrder, kReversed, kScattered };
constexpr OutputKind kOutputs[] = {OutputKind::kInOrder, OutputKind::kReversed,
                                   OutputKind::kScattered};

// In order (layouts 13, 16, 19), the reversed ink layouts (15, 18, 21), or
// two spare bytes a pixel with the channels from the top down.
ColorFormatRow OutputRow(OutputKind kind, int channels) {
    ColorFormatRow row{};
    std::fill(std::begin(row.offset), std::end(row.offset), kNoChannel);
    const uint8_t reversed[7] = {3, 2, 1, 0, 5, 4, 6};
    const uint8_t reversed7[7] = {3, 2, 1, 0, 6, 5, 4};
    row.bytesPerPixel = static_cast<uint8_t>(channels + (kind == OutputKind::kScattered ? 2 : 0));
    for (int k = 0; k < channels; ++k) {
        switch (kind) {
            case OutputKind::kInOrder:
                row.offset[k] = static_cast<uint8_t>(k);
                break;
            case OutputKind::kReversed:
                row.offset[k] = channels == 7 ? reversed7[k] : reversed[k];
                break;
            case OutputKind::kScattered:
                row.offset[k] = static_cast<uint8_t>(channels + 1 - k);
                break;
        }
    }
    return row;
}

using Pixel = std::array<uint8_t, 3>;

// Random colours mixed with what the cache treats apart: white, runs,
// colours met a few pixels before, and slot mates (same low nibbles).
std::vector<Pixel> Pixels(int count, std::mt19937 &rng) {
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 9), back(1, 12);
    std::vector<Pixel> pixels;
    while (static_cast<int>(pixels.size()) < count) {
        const int n = static_cast<int>(pixels.size());
        Pixel px;
        for (uint8_t &v : px) v = static_cast<uint8_t>(byte(rng));
        const int choice = pick(rng);
        if (choice == 0) px = {255, 255, 255};
        if (choice == 1 && n > 0) {  // a run, across the eight-pixel steps
            pixels.insert(pixels.end(), back(rng), pixels[n - 1]);
            continue;
        }
        if (choice == 2 && n > 0) px = pixels[std::max(0, n - back(rng))];
        if (choice == 3 && n > 0) {
            const Pixel &mate = pixels[std::max(0, n - back(rng))];
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<uint8_t>((px[c] & 0xF0) | (mate[c] & 15));
        }
        if (choice == 4) {
            for (uint8_t &v : px) v = static_cast<uint8_t>(v | 0x0F);  // white's slot
        }
        pixels.push_back(px);
    }
    pixels.resize(count);
    return pixels;
}

std::vector<uint8_t> SourceBytes(const std::vector<Pixel> &pixels, const SourceLayout &s,
                                 std::mt19937 &rng) {
    std::vector<uint8_t> bytes = colortest::RandomBytes(pixels.size() * s.step + 8, rng);
    for (size_t p = 0; p < pixels.size(); ++p) {
        uint8_t *at = bytes.data() + p * s.step;
        if (s.step == 1) {
            at[0] = pixels[p][0];
            continue;
        }
        at[s.red] = pixels[p][0], at[s.green] = pixels[p][1], at[s.blue] = pixels[p][2];
    }
    return bytes;
}

// The byte-a-pixel source serves the grey kernels alone (grey layout 9).
bool Fits(const Kernel &k, const SourceLayout &s) {
    const bool grey = std::string(k.name).find("Grey") == 0;
    return grey || s.step > 1;
}

// Output bytes (with guards) and the cache of one context after one call.
struct Outcome {
    std::vector<uint8_t> output;
    std::vector<uint8_t> cache;
};

Outcome Convert(const Kernel &k, const SourceLayout &s, const ColorFormatRow &out,
                const std::vector<uint8_t> &source, int count, ColorContext *ctx) {
    const ColorFormatRow in = {{s.red, s.green, s.blue, s.grey, kNoChannel, kNoChannel, kNoChannel},
                               static_cast<uint8_t>(s.step)};
    const SourceRun run{source.data(), s.step, count};
    Outcome o;
    if (k.planes != nullptr) {
        const size_t stride = static_cast<size_t>(count) + 16;
        o.output.assign(stride * 7, 0xEE);
        uint8_t *planes[7];
        for (int c = 0; c < 7; ++c) planes[c] = o.output.data() + stride * c;
        k.planes(in, run, planes, ctx);
    } else {
        o.output.assign(static_cast<size_t>(count) * out.bytesPerPixel + 16, 0xEE);
        k.interleaved(in, out, run, o.output.data(), ctx);
    }
    const GridSlot &slot = ctx->gridSlots[kGridSlotConversion];
    const bool wide = k.channels > 4;
    const auto *cache = static_cast<const uint8_t *>((wide ? slot.wideCache : slot.cache).data);
    o.cache.assign(cache, cache + (wide ? kWideCacheBytes : kCacheBytes));
    return o;
}

// Twin contexts: the same random grid and input curve, identity balance
// curves (as a set-up without adjustments leaves them); one portable.
struct Twins {
    HandContext portable, fast;

    Twins(int channels, int nodes, std::mt19937 &rng) {
        RefGrid grid = colortest::RandomGrid(channels, nodes, rng);
        if (nodes == 17) grid.positions = dbw::DefaultColorPositions();
        const dbw::Bytes curve = colortest::RandomBytes(256, rng);
        for (HandContext *hand : {&portable, &fast}) {
            hand->PlainCurves();
            std::copy(curve.begin(), curve.end(), hand->Get()->inputCurve);
            EXPECT_EQ(hand->Build(kGridSlotConversion, grid), 0);
        }
        ColorContextUseKernels(fast.Get(), ColorKernels::kFastest);
    }
};

class FastKernels : public ::testing::TestWithParam<Kernel> {
  protected:
    void SetUp() override {
        std::mt19937 rng(1);
        Twins probe(4, 3, rng);
        if (std::string(ColorContextKernelsName(probe.fast.Get())) == "portable") {
            GTEST_SKIP() << "this processor has no vector kernels";
        }
    }
};

TEST_P(FastKernels, GiveThePortableBytesAndCacheOnEveryLayout) {
    const Kernel &k = GetParam();
    const int counts[] = {0, 1, 7, 8, 9, 15, 16, 17, 23, 600};
    const int nodeCounts[] = {2, 5, 17, 21};
    uint32_t seed = 1;
    for (const SourceLayout &s : kSources) {
        if (!Fits(k, s)) continue;
        for (OutputKind kind : kOutputs) {
            if (k.planes != nullptr && kind != OutputKind::kInOrder) continue;
            const ColorFormatRow out = OutputRow(kind, k.channels);
            std::mt19937 rng(seed++);
            Twins twins(k.channels, nodeCounts[seed % 4], rng);
            ASSERT_STRNE(ColorContextKernelsName(twins.fast.Get()), "portable");
            for (int call = 0; call < 3; ++call) {
                for (int count : counts) {
                    const std::vector<Pixel> pixels = Pixels(count, rng);
                    const std::vector<uint8_t> source = SourceBytes(pixels, s, rng);
                    const Outcome expected =
                        Convert(k, s, out, source, count, twins.portable.Get());
                    const Outcome actual = Convert(k, s, out, source, count, twins.fast.Get());
                    ASSERT_EQ(actual.output, expected.output)
                        << k.name << " from " << s.name << " layout " << int(kind) << " count "
                        << count << " call " << call;
                    ASSERT_EQ(actual.cache, expected.cache)
                        << k.name << " from " << s.name << " count " << count;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Interpolating, FastKernels, ::testing::ValuesIn(kKernels),
                         [](const ::testing::TestParamInfo<Kernel> &info) {
                             return std::string(info.param.name);
                         });

// A run whose output lands on input not yet read is left to the portable
// loop, which reads each pixel just before it writes the one before.
TEST(FastKernelsOverlap, ConvertAsThePortableLoopDoes) {
    std::mt19937 rng(5);
    Twins twins(4, 17, rng);
    const std::vector<Pixel> pixels = Pixels(300, rng);
    const SourceLayout xrgb = kSources[2];
    std::vector<uint8_t> a = SourceBytes(pixels, xrgb, rng), b = a;
    const ColorFormatRow in = {{1, 2, 3, 3, kNoChannel, kNoChannel, kNoChannel}, 4};
    const ColorFormatRow out = OutputRow(OutputKind::kInOrder, 4);
    InterpolateRgb4(in, out, {a.data(), 4, 300}, a.data() + 4, twins.portable.Get());
    InterpolateRgb4(in, out, {b.data(), 4, 300}, b.data() + 4, twins.fast.Get());
    EXPECT_EQ(a, b);
}

// The vector kernels read the axis tables through the input curve alone,
// and node offsets in 16 bits: other contexts stay with the portable loops.
TEST(FastKernelChoice, NeedsIdentityBalanceCurvesAndAGridOfHalfWordOffsets) {
    struct Case {
        const char *what;
        int channels, nodes;
        bool adjustedBalance;
        bool fast;
    };
    const Case cases[] = {
        {"17 nodes, 7 channels", 7, 17, false, true},
        {"21 nodes, 7 channels: offsets to 61740", 7, 21, false, true},
        {"22 nodes, 7 channels: offsets to 71148", 7, 22, false, false},
        {"26 nodes, 4 channels: offsets to 67600", 4, 26, false, false},
        {"an adjusted balance curve", 4, 17, true, false},
    };
    std::mt19937 rng(3);
    HandContext none;
    ColorContextUseKernels(none.Get(), ColorKernels::kFastest);
    EXPECT_STREQ(ColorContextKernelsName(none.Get()), "portable") << "no grid";
    Twins probe(4, 3, rng);
    const bool vector = std::string(ColorContextKernelsName(probe.fast.Get())) != "portable";
    for (const Case &c : cases) {
        HandContext hand;
        hand.PlainCurves();
        if (c.adjustedBalance) hand.Get()->componentCurves[1][40] = 41;
        ASSERT_EQ(hand.Build(kGridSlotConversion, colortest::RandomGrid(c.channels, c.nodes, rng)),
                  0);
        ColorContextUseKernels(hand.Get(), ColorKernels::kFastest);
        EXPECT_EQ(std::string(ColorContextKernelsName(hand.Get())) != "portable", c.fast && vector)
            << c.what;
        ColorContextUseKernels(hand.Get(), ColorKernels::kPortable);
        EXPECT_STREQ(ColorContextKernelsName(hand.Get()), "portable") << c.what;
    }
}

}  // namespace
