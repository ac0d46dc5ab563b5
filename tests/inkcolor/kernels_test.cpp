// The fifteen conversion kernels against a plain reference computation of
// curves, cells, weights, rounding and the result cache.
#include "kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "color_grid.h"
#include "color_reference.h"
#include "interpolate_core.h"

namespace {

using colortest::HandContext;
using colortest::RefCache;
using colortest::RefCurves;
using colortest::RefGrid;

// Decides where RunKernel reads the result and how many values a pixel has. kInk and kPlanes give
// one value per grid channel, interleaved or in separate planes. kRgbFromInk reads a four-channel
// grid but gives three bytes, and kCurvesOnly gives three bytes without using a grid.
enum class Output { kInk, kPlanes, kRgbFromInk, kCurvesOnly };

// Everything a kernel call takes; each table row below passes it on in the
// kernel's own argument order.
struct Call {
    const uint8_t *source;
    uint8_t *destination;
    int32_t sourceStep;
    int32_t in[3];
    int32_t destinationStep;
    int32_t out[7];
    // Used by the plane kernels only; the others write to destination through the out offsets.
    uint8_t *plane[7];
    int32_t count;
    ColorContext *ctx;
};

struct Kernel {
    const char *name;
    // 0 marks a kernel that reads no grid: the tests then build none, and the reference classes
    // are given at least one channel.
    int channels;  // of the grid it reads
    bool grey;
    Output output;
    // A plain function pointer is enough because the table's lambdas capture nothing.
    void (*run)(const Call &);
};

// The call's layouts as the kernels take them: R, G, B at input offsets
// 0..2, the grey byte at offset 3 (the call's first input offset), one
// output offset per channel and the destination step as the output's width.
ColorFormatRow InputRow(const Call &c) {
    // Offsets are narrowed to a byte, so RunKernel has to choose values from 0 to 255. The row's
    // own width is left as kNoChannel because the source step travels separately in the SourceRun.
    auto byte = [](int32_t v) { return static_cast<uint8_t>(v); };
    return {{byte(c.in[0]), byte(c.in[1]), byte(c.in[2]), byte(c.in[0]), kNoChannel, kNoChannel,
             kNoChannel},
            kNoChannel};
}

ColorFormatRow OutputRow(const Call &c) {
    ColorFormatRow row{};
    // Reads one entry of out per format channel, including channels the kernel does not produce,
    // so RunKernel fills all seven entries whatever the kernel.
    for (int k = 0; k < kColorFormatChannels; ++k) row.offset[k] = static_cast<uint8_t>(c.out[k]);
    row.bytesPerPixel = static_cast<uint8_t>(c.destinationStep);
    return row;
}

SourceRun RunOf(const Call &c) { return {c.source, c.sourceStep, c.count}; }

// clang-format off
const Kernel kKernels[] = {
    {"InterpolateRgb4", 4, false, Output::kInk, [](const Call &c) {
        InterpolateRgb4(InputRow(c), OutputRow(c), RunOf(c), c.destination, c.ctx); }},
    {"InterpolateGrey4", 4, true, Output::kInk, [](const Call &c) {
        InterpolateGrey4(InputRow(c), OutputRow(c), RunOf(c), c.destination, c.ctx); }},
    {"InterpolateRgb6", 6, false, Output::kInk, [](const Call &c) {
        InterpolateRgb6(InputRow(c), OutputRow(c), RunOf(c), c.destination, c.ctx); }},
    {"InterpolateGrey6", 6, true, Output::kInk, [](const Call &c) {
        InterpolateGrey6(InputRow(c), OutputRow(c), RunOf(c), c.destination, c.ctx); }},
    {"InterpolateRgb7", 7, false, Output::kInk, [](const Call &c) {
        InterpolateRgb7(InputRow(c), OutputRow(c), RunOf(c), c.destination, c.ctx); }},
    {"InterpolateGrey7", 7, true, Output::kInk, [](const Call &c) {
        InterpolateGrey7(InputRow(c), OutputRow(c), RunOf(c), c.destination, c.ctx); }},
    {"InterpolateRgb4Planes", 4, false, Output::kPlanes, [](const Call &c) {
        InterpolateRgb4Planes(InputRow(c), RunOf(c), c.plane, c.ctx); }},
    {"InterpolateGrey4Planes", 4, true, Output::kPlanes, [](const Call &c) {
        InterpolateGrey4Planes(InputRow(c), RunOf(c), c.plane, c.ctx); }},
    {"InterpolateRgb6Planes", 6, false, Output::kPlanes, [](const Call &c) {
        InterpolateRgb6Planes(InputRow(c), RunOf(c), c.plane, c.ctx); }},
    {"InterpolateGrey6Planes", 6, true, Output::kPlanes, [](const Call &c) {
        InterpolateGrey6Planes(InputRow(c), RunOf(c), c.plane, c.ctx); }},
    {"InterpolateRgb7Planes", 7, false, Output::kPlanes, [](const Call &c) {
        InterpolateRgb7Planes(InputRow(c), RunOf(c), c.plane, c.ctx); }},
    {"InterpolateGrey7Planes", 7, true, Output::kPlanes, [](const Call &c) {
        InterpolateGrey7Planes(InputRow(c), RunOf(c), c.plane, c.ctx); }},
    {"InterpolateRgbToRgb", 4, false, Output::kRgbFromInk, [](const Call &c) {
        InterpolateRgbToRgb(InputRow(c), OutputRow(c), RunOf(c), c.destination, c.ctx); }},
    {"InterpolateGreyToRgb", 4, true, Output::kRgbFromInk, [](const Call &c) {
        InterpolateGreyToRgb(InputRow(c), OutputRow(c), RunOf(c), c.destination, c.ctx); }},
    {"CurveRgbToRgb", 0, false, Output::kCurvesOnly, [](const Call &c) {
        CurveRgbToRgb(InputRow(c), OutputRow(c), RunOf(c), c.destination, c.ctx); }},
};
// clang-format on

void PrintTo(const Kernel &k, std::ostream *os) { *os << k.name; }

using Pixel = std::array<uint8_t, 3>;
using Results = std::vector<std::vector<int>>;

int OutputChannels(const Kernel &k) {
    // The two RGB outputs have three values whatever the grid width: 4 for the ink preview
    // kernels, 0 for the curve kernel.
    return k.output == Output::kInk || k.output == Output::kPlanes ? k.channels : 3;
}

// Runs one kernel call over `pixels` with awkward steps and offsets: source
// pixels of 5 bytes with R, G, B at 3, 0, 1 (grey at 2; the other bytes hold
// junk the kernel must not read), destination pixels of 9 bytes with the
// channels in reverse order from byte 8 down.
Results RunKernel(const Kernel &k, const std::vector<Pixel> &pixels, ColorContext *ctx) {
    constexpr int kSourceStep = 5, kDestinationStep = 9;
    const int count = static_cast<int>(pixels.size());
    // The extra byte keeps the buffer non-empty when there are no pixels. The 0x5A filler stays in
    // the bytes that carry no colour, so a read at a wrong offset changes the result.
    std::vector<uint8_t> source(count * kSourceStep + 1, 0x5A);
    for (int p = 0; p < count; ++p) {
        uint8_t *s = source.data() + p * kSourceStep;
        if (k.grey) {
            s[2] = pixels[p][0];
        } else {
            // R goes to byte 3, G to byte 0 and B to byte 1, matching the {3, 0, 1} offsets in the
            // call below. The two must be changed together.
            s[3] = pixels[p][0], s[0] = pixels[p][1], s[1] = pixels[p][2];
        }
    }
    // Both kinds of output are prepared for every kernel, each with one more byte than the run
    // needs. The 0xEE fill makes a stray write visible.
    std::vector<uint8_t> destination(count * kDestinationStep + 1, 0xEE);
    std::vector<std::vector<uint8_t>> planes(7, std::vector<uint8_t>(count + 1, 0xEE));
    Call call{source.data(),
              destination.data(),
              kSourceStep,
              {3, 0, 1},
              kDestinationStep,
              {},
              {},
              count,
              ctx};
    // Grey kernels find their byte through the first input offset. The other two point beyond the
    // 5-byte pixel, so a grey kernel that used them would take its value from a different pixel or
    // from outside the run.
    if (k.grey) call.in[0] = 2, call.in[1] = 77, call.in[2] = 88;
    for (int c = 0; c < 7; ++c) {
        // Channel 0 lands on byte 8 and channel 6 on byte 2, so bytes 0 and 1 of each destination
        // pixel belong to no channel.
        call.out[c] = 8 - c;
        call.plane[c] = planes[c].data();
    }
    k.run(call);

    Results results(count);
    for (int p = 0; p < count; ++p) {
        for (int c = 0; c < OutputChannels(k); ++c) {
            // Reads back through the same offsets the kernel was given, so results[p][c] is
            // channel c for every kind of output and compares directly with the model.
            results[p].push_back(k.output == Output::kPlanes
                                     ? planes[c][p]
                                     : destination[p * kDestinationStep + call.out[c]]);
        }
    }
    EXPECT_EQ(planes[OutputChannels(k) % 7][count], 0xEE) << "a plane ran past the run";
    EXPECT_EQ(destination[count * kDestinationStep], 0xEE) << "wrote past the run";
    return results;
}

// The fourth ink is added to each of the first three, the sum is capped at 255 and then inverted.
// Inks {100, 200, 0, 80} give sums 180, 280 and 80, hence RGB {75, 0, 175}.
std::vector<int> RgbFromInks(const std::vector<int> &ink) {
    std::vector<int> rgb(3);
    for (int k = 0; k < 3; ++k) rgb[k] = 255 - std::min(ink[k] + ink[3], 255);
    return rgb;
}

// The expected results of successive calls on one context.
class Model {
  public:
    // The cache belongs to the model and lasts as long as it does, which is how entries carry over
    // from one Call to the next. The minimum of one channel gives the curve kernel's unused cache
    // a valid width.
    Model(const Kernel &k, const RefGrid &grid, const RefCurves &curves)
        : kernel_(k), grid_(grid), curves_(curves), cache_(std::max(k.channels, 1), 0) {}

    Results Call(const std::vector<Pixel> &pixels) {
        // Each call begins again from a result of zero in every channel, while the cache entries
        // of earlier calls stay. The kernels are expected to do the same.
        cache_.StartCall(std::vector<int>(std::max(kernel_.channels, 1), 0));
        Results results;
        std::vector<int> previousAxes = {255, 255, 255};
        // This is the key of white: 255 << 8 | 255 << 16 | 255 << 24 = 0xFFFFFF00. A call that
        // opens with white therefore yields the starting {255, 255, 255} without consulting the
        // curves, even where the curves would map white to something else.
        uint32_t previousKey = 0xFFFFFF00u;
        for (const Pixel &px : pixels) {
            // A grey pixel uses only its first byte and stands for the triple (g, g, g), so the
            // other two random bytes of the pixel have no influence on the expected result.
            const int r = px[0], g = kernel_.grey ? px[0] : px[1], b = kernel_.grey ? px[0] : px[2];
            if (kernel_.output == Output::kCurvesOnly) {
                const uint32_t key = uint32_t(r) << 8 | uint32_t(g) << 16 | uint32_t(b) << 24;
                // A repeated colour reuses the last axes. That changes the outcome only for white
                // at the start of a call; elsewhere the curves would give the same values again.
                if (key != previousKey) {
                    previousKey = key;
                    const auto axes = curves_.Axes(r, g, b);
                    previousAxes.assign(axes.begin(), axes.end());
                }
                results.push_back(previousAxes);
                continue;
            }
            // The interpolation is passed as a function so that the cache decides whether it is
            // needed. A hit must return the stored inks, which for an initial entry differ from
            // what the grid would give.
            const std::vector<int> ink = cache_.Lookup(r, g, b, [&] {
                const auto axes = curves_.Axes(r, g, b);
                return colortest::RefInterpolate(grid_, axes[0], axes[1], axes[2]);
            });
            // The cache holds inks for the RGB preview kernels too; the conversion to RGB comes
            // after the lookup.
            results.push_back(kernel_.output == Output::kRgbFromInk ? RgbFromInks(ink) : ink);
        }
        return results;
    }

  private:
    // Held by reference: the kernel, grid and curves must outlive the model.
    const Kernel &kernel_;
    const RefGrid &grid_;
    const RefCurves &curves_;
    RefCache cache_;
};

// Mostly random colours, with runs, edge values and white mixed in.
std::vector<Pixel> MixedPixels(int count, std::mt19937 &rng) {
    // A pick of 0 gives white and 1 gives edge values, so about eight colours in ten are fully
    // random.
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 9);
    const uint8_t edges[] = {0, 1, 15, 16, 254, 255};
    std::vector<Pixel> pixels;
    while (static_cast<int>(pixels.size()) < count) {
        Pixel px;
        switch (pick(rng)) {
            case 0:
                px = {255, 255, 255};
                break;
            case 1:
                for (uint8_t &v : px) v = edges[byte(rng) % 6];
                break;
            default:
                for (uint8_t &v : px) v = static_cast<uint8_t>(byte(rng));
        }
        // About one colour in ten is repeated, for 1 to 10 pixels, so that the path for a colour
        // equal to the one before gets used.
        const int run = pick(rng) == 0 ? 1 + pick(rng) : 1;
        for (int i = 0; i < run; ++i) pixels.push_back(px);
    }
    // The last run can overshoot the requested count, so the surplus is cut off.
    pixels.resize(count);
    return pixels;
}

// Every test of this suite runs once for each row of kKernels, so a new kernel is covered as soon
// as it has a row.
class KernelTest : public ::testing::TestWithParam<Kernel> {};

TEST_P(KernelTest, MatchesReferenceOnRandomTablesAcrossCalls) {
    const Kernel &k = GetParam();
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Tables and pixels all come from this one generator, so the seed and kernel named in a
        // failure message are enough to repeat it.
        std::mt19937 rng(seed * 7919 + k.channels);
        HandContext hand;
        hand.RandomCurves(rng);
        // For the curve kernel this grid stays as a placeholder with no node data. The model never
        // interpolates it, because that output leaves the loop before the lookup.
        RefGrid grid{std::max(k.channels, 1), dbw::DefaultColorPositions(), {}};
        if (k.channels > 0) {
            // Seed 1 always uses 17 nodes per axis; the others use 2 to 21, so the kernels cannot
            // depend on one grid size.
            const int nodes = seed == 1 ? 17 : 2 + static_cast<int>(rng() % 20);
            grid = colortest::RandomGrid(k.channels, nodes, rng);
            ASSERT_EQ(hand.Build(kGridSlotConversion, grid), 0);
        }
        // Taken from the context after RandomCurves has filled it, so the model and the kernel
        // work from the same curve tables.
        const RefCurves curves = RefCurves::Of(hand.Get());
        Model model(k, grid, curves);
        // Several calls: the cache carries over, the short cut does not.
        for (int call = 0; call < 3; ++call) {
            const std::vector<Pixel> pixels = MixedPixels(600, rng);
            // The model and the kernel must see the same pixels in the same order, one call each
            // per round. Their caches are both carried forward, and an extra call on one side
            // would make later rounds differ.
            const Results expected = model.Call(pixels);
            const Results actual = RunKernel(k, pixels, hand.Get());
            for (size_t p = 0; p < pixels.size(); ++p) {
                ASSERT_EQ(actual[p], expected[p])
                    << k.name << " seed " << seed << " call " << call << " pixel " << p << " = "
                    << int(pixels[p][0]) << "," << int(pixels[p][1]) << "," << int(pixels[p][2]);
            }
        }
    }
}

TEST_P(KernelTest, WritesNothingForAnEmptyRun) {
    const Kernel &k = GetParam();
    std::mt19937 rng(2);
    HandContext hand;
    hand.RandomCurves(rng);
    if (k.channels > 0) {
        ASSERT_EQ(hand.Build(0, colortest::RandomGrid(k.channels, 3, rng)), 0);
    }
    // With no pixels the destination is a single guard byte, so a kernel that handles one pixel
    // before testing the count has no room to write in.
    EXPECT_TRUE(RunKernel(k, {}, hand.Get()).empty());  // RunKernel checks the guard bytes
}

INSTANTIATE_TEST_SUITE_P(AllKernels, KernelTest, ::testing::ValuesIn(kKernels),
                         [](const ::testing::TestParamInfo<Kernel> &info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, so a row's name has to remain a plain
                             // identifier.
                             return std::string(info.param.name);
                         });

// The reference points into the static table and stays valid for the whole run. An unknown name
// throws, so a misspelt kernel fails its test instead of running another one.
const Kernel &KernelNamed(const std::string &name) {
    for (const Kernel &k : kKernels) {
        if (name == k.name) return k;
    }
    throw std::invalid_argument(name);
}

TEST(GreyKernels, GiveTheRgbResultOfTheTriple) {
    const std::pair<const char *, const char *> pairs[] = {
        {"InterpolateGrey4", "InterpolateRgb4"},
        {"InterpolateGrey6Planes", "InterpolateRgb6Planes"},
        {"InterpolateGrey7", "InterpolateRgb7"},
        {"InterpolateGreyToRgb", "InterpolateRgbToRgb"},
    };
    for (const auto &pair : pairs) {
        const Kernel &grey = KernelNamed(pair.first), &rgb = KernelNamed(pair.second);
        std::mt19937 rng(9);
        // Two contexts keep the caches apart: with a shared one, the second kernel could return
        // inks the first had stored. The curves are copied from a to b because a second
        // RandomCurves call would draw different ones.
        HandContext a, b;
        a.RandomCurves(rng);
        std::copy_n(reinterpret_cast<const uint8_t *>(a.Get()->inputCurve), 256,
                    b.Get()->inputCurve);
        std::memcpy(b.Get()->componentCurves, a.Get()->componentCurves,
                    sizeof a.Get()->componentCurves);
        std::memcpy(b.Get()->greyCurve, a.Get()->greyCurve, 256);
        const RefGrid grid = colortest::RandomGrid(grey.channels, 9, rng);
        ASSERT_EQ(a.Build(0, grid), 0);
        ASSERT_EQ(b.Build(0, grid), 0);
        std::vector<Pixel> pixels;
        // The grey kernel reads only the first of the three equal bytes, while the RGB kernel
        // reads all of them. The 256 pixels cover every grey level once.
        for (int g = 0; g < 256; ++g) pixels.push_back({uint8_t(g), uint8_t(g), uint8_t(g)});
        EXPECT_EQ(RunKernel(grey, pixels, a.Get()), RunKernel(rgb, pixels, b.Get())) << pair.first;
    }
}

// A grid that maps every colour, white included, to 200 in every channel.
RefGrid FlatGrid(int channels, int value) {
    // Two positions per axis make 2 x 2 x 2 = 8 nodes, each with one byte per channel, so four
    // channels take 32 bytes. With equal nodes, interpolation returns the value itself for any
    // colour.
    return RefGrid{channels, {0, 255}, dbw::Bytes(channels * 8, static_cast<uint8_t>(value))};
}

TEST(WhitePixels, EmitTheStartingResultUntilSlot4095IsTaken) {
    HandContext hand;
    hand.PlainCurves();
    ASSERT_EQ(hand.Build(0, FlatGrid(4, 200)), 0);
    const Kernel &ink = KernelNamed("InterpolateRgb4");
    const Kernel &preview = KernelNamed("InterpolateRgbToRgb");
    const std::vector<int> none(4, 0), flat(4, 200);

    // The grid would give 200 here, so zeros show that the opening white took the starting result.
    EXPECT_EQ(RunKernel(ink, {{255, 255, 255}}, hand.Get())[0], none) << "first white";
    // No ink converts to 255 - 0 = 255 in all three RGB bytes.
    EXPECT_EQ(RunKernel(preview, {{255, 255, 255}}, hand.Get())[0], std::vector<int>(3, 255));
    // The leading (10, 20, 30) ends the starting state, so the white after it has to go through
    // the cache instead of matching the previous colour.
    const Results later = RunKernel(ink, {{10, 20, 30}, {255, 255, 255}}, hand.Get());
    EXPECT_EQ(later[0], flat);
    EXPECT_EQ(later[1], none) << "slot 4095 still holds its initial entry";
    // (15, 255, 255) shares slot 4095 with white and replaces the entry.
    const Results taken = RunKernel(ink, {{15, 255, 255}, {255, 255, 255}}, hand.Get());
    // White now finds another colour in its slot, so it is interpolated and gives 200 like
    // everything else.
    EXPECT_EQ(taken[1], flat);
    // The slot holds 200 for white by this point, yet a call that opens with white still gives
    // zeros.
    EXPECT_EQ(RunKernel(ink, {{255, 255, 255}}, hand.Get())[0], none)
        << "a first white never reaches the cache";
}

TEST(WideCache, StartsWithNoInkInEveryChannel) {
    HandContext hand;
    hand.PlainCurves();
    ASSERT_EQ(hand.Build(0, FlatGrid(7, 90)), 0);
    // White must come second: as the first pixel it would take the starting result and say nothing
    // about the cache's initial entry.
    const Results results =
        RunKernel(KernelNamed("InterpolateRgb7"), {{1, 2, 3}, {255, 255, 255}}, hand.Get());
    EXPECT_EQ(results[0], std::vector<int>(7, 90));
    EXPECT_EQ(results[1], std::vector<int>(7, 0));
}

TEST(Interpolation, ReturnsNodeValuesOnNodesAndReadsSlackAtTheTop) {
    std::mt19937 rng(4);
    HandContext hand;
    hand.PlainCurves();                                     // axis value = input value
    const RefGrid grid = colortest::RandomGrid(4, 2, rng);  // positions 0 and 255 only
    ASSERT_EQ(hand.Build(0, grid), 0);
    const Results results =
        RunKernel(KernelNamed("InterpolateRgb4"),
                  {{0, 0, 0}, {255, 0, 0}, {0, 255, 255}, {255, 255, 0}}, hand.Get());
    // Node indices for the pixels above, with 0 as node 0 and 255 as node 1, the last on its axis.
    // The white corner (1, 1, 1) is left out because the cache's initial entry answers white with
    // zeros, not with the node's value.
    const int corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {1, 1, 0}};
    for (int p = 0; p < 4; ++p) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(results[p][k], grid.Node(corners[p][0], corners[p][1], corners[p][2], k))
                << "pixel " << p << " channel " << k;
        }
    }
}

TEST(Interpolation, ClampsLargeCurveSumsToTheDarkEnd) {
    HandContext hand;
    hand.PlainCurves();
    for (int i = 0; i < 256; ++i) {
        // All 256 entries are equal, so the sum is 255 + 200 = 455 whatever the pixel and the
        // input curve are.
        for (auto &curve : hand.Get()->componentCurves) curve[i] = 255;
        hand.Get()->greyCurve[i] = 200;
    }
    RefGrid grid = FlatGrid(4, 0);
    // Every other node byte is 0, so 77 in the result shows that all three axes ended at the dark
    // corner.
    grid.planar[0] = 77;  // channel 0 of node (0, 0, 0), the dark corner
    ASSERT_EQ(hand.Build(0, grid), 0);
    // Every sum is 455: each axis value clamps to 0.
    const Results results = RunKernel(KernelNamed("InterpolateRgb4"), {{10, 20, 30}}, hand.Get());
    EXPECT_EQ(results[0], (std::vector<int>{77, 0, 0, 0}));
}

// The tetrahedron choice, where equal fractions pick the lower-numbered
// tetrahedron of each group; the vertex offsets show which was taken.
TEST(CellChoice, FollowsTheTieRules) {
    HandContext hand;
    // With one channel and two nodes per axis the strides are 4 for A, 2 for B and 1 for C, so a
    // vertex offset directly names the axes that have been stepped along.
    ASSERT_EQ(hand.Build(0, FlatGrid(1, 0)), 0);  // strides 4, 2, 1
    // The view reads the grid data held by the context, so hand must stay alive while view is in
    // use.
    const grid_core::GridView view(
        static_cast<const uint8_t *>(hand.Get()->gridSlots[0].grid.data));
    struct Case {
        int vA, vB, vC;
        int tetrahedron;
    };
    const Case cases[] = {
        {0, 0, 0, 0},     // all fractions 0
        {10, 20, 20, 0},  // fb = fc, fa < fb
        {20, 20, 20, 0},  // all equal
        {30, 20, 20, 2},  // fb = fc, fa > fc
        {20, 30, 20, 3},  // fb > fc, fa = fc
        {30, 30, 20, 4},  // fb > fc, fa = fb
        {40, 30, 20, 5},  // fa > fb > fc
        {25, 20, 30, 1},  // fb < fa < fc
        {30, 20, 30, 1},  // fb < fa = fc
    };
    // Offsets of vertices 1 to 3 from the cell's first node, by tetrahedron. Each path steps along
    // one axis at a time, largest fraction first, and ends at 4 + 2 + 1 = 7. Tetrahedron 5, for fa
    // > fb > fc, steps A, B, C and so passes 4, 6 and 7.
    const int vertices[6][3] = {{1, 3, 7}, {1, 5, 7}, {4, 5, 7}, {2, 3, 7}, {2, 6, 7}, {4, 6, 7}};
    for (const Case &c : cases) {
        const grid_core::Cell cell = grid_core::CellFor(view, c.vA, c.vB, c.vC);
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(cell.node[v + 1] - cell.node[0], vertices[c.tetrahedron][v])
                << c.vA << "," << c.vB << "," << c.vC << " vertex " << v + 1;
        }
        // The weights are 16-bit fractions that must add up to exactly 65536, or a grid of equal
        // nodes would not return its own value.
        EXPECT_EQ(cell.weight[0] + cell.weight[1] + cell.weight[2] + cell.weight[3], 65536u);
    }
    // On a node the first vertex takes the whole weight and the other three count for nothing.
    EXPECT_EQ(grid_core::CellFor(view, 0, 0, 0).weight[0], 65536u);
}

}  // namespace
