// The simulated print: paper, solids, dot gain of patterns, the mix of inks,
// block geometry, and the intended image of the input.
#include "preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <stdexcept>

#include "compare.h"
#include "preview_fixture.h"

namespace render::testing {
namespace {

std::array<double, pm::kInkChannels> Only(int channel, double coverage) {
    std::array<double, pm::kInkChannels> coverages{};
    coverages[channel] = coverage;
    return coverages;
}

// Finds what share of a blank dot is covered when all four neighbours are inked. In a random half
// tone a blank dot has two inked neighbours on average, so the gain is 0.5 × 0.5 × share, a
// quarter of the share; hence the factor 4. An effective coverage of 0.68 would give 4 × 0.18 =
// 0.72.
double GainShare(int channel) { return 4.0 * (TestModel().EffectiveCoverage(channel, 0.5) - 0.5); }

const std::vector<PlaneDots> kFourInks = {
    {pm::kCyan, 1, 2}, {pm::kMagenta, 1, 2}, {pm::kYellow, 1, 2}, {pm::kBlack, 1, 2}};

Codes Blank() {
    return [](int, int) { return 0; };
}

// Feeds both the dots and the input image to one builder, so the two results must agree with the
// paper and with each other. The 20 × 9 dots in 4 × 4 blocks give 5 × 3 pixels, with the last
// block row 1 dot high.
TEST(PreviewPaper, BlankPageAndWhiteImageAreThePaper) {
    const PreviewGeometry geometry{20, 9, 20, 4, 4};
    PreviewBuilder builder(TestModel(), pm::InkSet{4}, kFourInks, geometry);
    AddDots(builder, kFourInks, {Blank(), Blank(), Blank(), Blank()}, geometry);
    const std::vector<uint8_t> white(3 * 20, 255);
    for (int y = 0; y < geometry.dotsY; ++y) builder.AddImageRow(white.data());
    const XyzImage print = builder.Print(), intended = builder.Intended();
    ASSERT_EQ(print.pixels.size(), 5u * 3u);
    for (size_t i = 0; i < print.pixels.size(); ++i) {
        EXPECT_LT(DeltaE(print.pixels[i], TestModel().PaperXyz()), 1e-3) << i;
        EXPECT_LT(DeltaE(intended.pixels[i], TestModel().PaperXyz()), 1e-3) << i;
    }
    EXPECT_LT(ComparePrint(print, intended, {}).meanDeltaE, 1e-3);
}

// The number of levels may be smaller than the bits allow: yellow has 2 bits but 3 levels, so its
// solid is code 2, not 3.
struct SolidCase {
    int channel, bitsPerDot, levels;
};

// GoogleTest finds this overload by the argument's type and uses it to describe the parameter in
// its messages.
void PrintTo(const SolidCase &c, std::ostream *out) {
    *out << "channel " << c.channel << ", " << c.bitsPerDot << " bits";
}

class PreviewSolid : public ::testing::TestWithParam<SolidCase> {};

TEST_P(PreviewSolid, FullPlaneIsTheInkSolid) {
    const SolidCase c = GetParam();
    // The solid ink among blank planes of the other inks of a six-ink set.
    std::vector<PlaneDots> planes = {{c.channel, c.bitsPerDot, c.levels}};
    std::vector<Codes> codes = {[&](int, int) { return c.levels - 1; }};
    // The ink under test is skipped here because the builder refuses two planes of one channel.
    // Planes and codes must grow together to stay in step.
    for (int other : {pm::kCyan, pm::kMagenta, pm::kYellow, pm::kBlack, pm::kLightCyan})
        if (other != c.channel) planes.push_back({other, 1, 2}), codes.push_back(Blank());
    // With 13 dots in blocks of 5, the last pixel column averages 3 dots; it must still show the
    // full solid.
    const XyzImage print = PrintOf(planes, codes, {13, 6, 13, 5, 3}, pm::InkSet{6});
    const pm::Lab solid = TestModel().Ink(c.channel).solid;
    for (const pm::Xyz pixel : print.pixels) EXPECT_LT(pm::DeltaE2000(LabOf(pixel), solid), 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Inks, PreviewSolid,
    ::testing::Values(SolidCase{pm::kCyan, 1, 2}, SolidCase{pm::kMagenta, 2, 4},
                      SolidCase{pm::kYellow, 2, 3}, SolidCase{pm::kBlack, 4, 16},
                      SolidCase{pm::kLightMagenta, 1, 2}),
    [](const auto &info) {
        const SolidCase &c = info.param;
        // GoogleTest needs unique test names of letters, digits and underscores. Channel and bit
        // depth together tell these cases apart.
        return "channel" + std::to_string(c.channel) + "_bits" + std::to_string(c.bitsPerDot);
    });

struct PatternCase {
    const char *name;
    PlaneDots plane;
    Codes codes;
    // Mean effective coverage inside the page, from the plane's gain share.
    double (*expectedCoverage)(double gainShare);
};

void PrintTo(const PatternCase &c, std::ostream *out) { *out << c.name; }

class PreviewPattern : public ::testing::TestWithParam<PatternCase> {};

// The middle preview pixel of a 3 × 3 grid sees no page edge.
TEST_P(PreviewPattern, InteriorBlockHasTheMeanOfTheSpreadDots) {
    const PatternCase &c = GetParam();
    // The page is 360 dots square, so the middle block has 120 dots of pattern on each side and
    // its spread does not depend on the page border.
    const int block = 120;
    const XyzImage print = PrintOf({c.plane}, {c.codes}, {3 * block, 3 * block, 0, block, block});
    const double coverage = c.expectedCoverage(GainShare(c.plane.channel));
    // The expected coverage already includes the gain, so it goes to Mix, which takes effective
    // coverages; Print would add the gain again.
    const pm::Xyz expected = TestModel().Mix(Only(c.plane.channel, coverage));
    EXPECT_LT(DeltaE(PixelAt(print, 1, 1), expected), 0.01);
}

// With a gain share of 0.72, the checkerboard expects (1 + 0.72) / 2 = 0.86. The two-bit pattern
// expects 1/3 + 0.72 × 2/9, about 0.493, since the spread fills just the uncovered two thirds of a
// dot.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PreviewPattern,
    ::testing::Values(
        // Every empty dot of a checkerboard has four covered neighbours.
        PatternCase{"checkerboard",
                    {pm::kCyan, 1, 2},
                    [](int x, int y) { return (x + y) % 2; },
                    [](double g) { return (1.0 + g) / 2; }},
        // Code 1 of 3 everywhere: a third plus the spread of third-covered neighbours.
        PatternCase{"two_bit_third",
                    {pm::kBlack, 2, 4},
                    [](int, int) { return 1; },
                    [](double g) { return 1.0 / 3 + g * (2.0 / 3) * (1.0 / 3); }}),
    [](const auto &info) { return std::string(info.param.name); });

// Exactly half the dots of the page inked at random places: the whole page
// averages the model's 50 % tone (the few edge dots barely count).
TEST(PreviewPatternRandom, RandomHalfPrintsAsTheModelsHalfTone) {
    constexpr int kSide = 360;
    std::vector<uint8_t> bits(kSide * kSide, 0);
    // Inking the first half and then shuffling keeps the count exact, 64800 of 129600 dots;
    // drawing each dot at random would let the mean tone drift.
    std::fill(bits.begin(), bits.begin() + long(bits.size() / 2), 1);
    // The fixed seed makes runs repeatable with one standard library, though the shuffled order
    // may differ between libraries.
    std::shuffle(bits.begin(), bits.end(), std::mt19937(7));
    for (int channel : {pm::kMagenta, pm::kBlack}) {
        const XyzImage print =
            PrintOf({{channel, 1, 2}}, {[&](int x, int y) { return bits[size_t(y) * kSide + x]; }},
                    {kSide, kSide, 0, kSide, kSide});
        // Here the nominal half goes to Print, which adds the dot gain itself. The builder has to
        // reach the same tone from the neighbours of single dots. The limit is wider than for
        // regular patterns because the random layout and the page edges leave a small difference.
        const pm::Xyz expected = TestModel().Print(Only(channel, 0.5));
        EXPECT_LT(DeltaE(print.pixels[0], expected), 0.15) << channel;
    }
}

TEST(PreviewMix, OverprintedPlanesMixInTheModel) {
    // Cyan everywhere, magenta on a checkerboard: magenta's spread is on cyan.
    const std::vector<PlaneDots> planes = {{pm::kCyan, 1, 2}, {pm::kMagenta, 1, 2}};
    const XyzImage print =
        PrintOf(planes, {[](int, int) { return 1; }, [](int x, int y) { return (x + y) % 2; }},
                {24, 24, 0, 8, 8});
    std::array<double, pm::kInkChannels> full{}, spread{};
    // Both arrays get full cyan, but only the first gets full magenta. The second stands for the
    // blank squares, where magenta is just the spread from its neighbours.
    full[pm::kCyan] = spread[pm::kCyan] = full[pm::kMagenta] = 1;
    spread[pm::kMagenta] = GainShare(pm::kMagenta);
    const auto a = TestModel().YnOf(full), b = TestModel().YnOf(spread);
    // Half the dots are of each kind, so their Yule–Nielsen values are averaged and then turned
    // back to XYZ. Averaging the XYZ values directly would give another colour.
    const pm::Xyz expected =
        TestModel().FromYn({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
    EXPECT_LT(DeltaE(PixelAt(print, 1, 1), expected), 0.01);
}

TEST(PreviewGeometry, PartialBlocksAverageWhatTheyHave) {
    // 10 × 7 dots in 4 × 3 blocks: the last column of blocks is 2 dots wide,
    // the last row 1 dot high. Black fills dot columns 8, 9 and dot row 6.
    const PreviewGeometry geometry{10, 7, 10, 4, 3};
    const XyzImage print = PrintOf(
        {{pm::kBlack, 1, 2}}, {[](int x, int y) { return x >= 8 || y == 6 ? 1 : 0; }}, geometry);
    ASSERT_EQ(print.width, 3);
    ASSERT_EQ(print.height, 3);
    const pm::Lab black = TestModel().Ink(pm::kBlack).solid;
    // Column 2 and row 2 of the pixels hold nothing but inked dots, so dividing by a full block of
    // 12 dots instead of the 6, 4 or 2 present would make them too light.
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(pm::DeltaE2000(LabOf(PixelAt(print, 2, i)), black), 0.01) << i;
        EXPECT_LT(pm::DeltaE2000(LabOf(PixelAt(print, i, 2)), black), 0.01) << i;
    }
    // The top left block covers dots 0..3, well away from the ink. The next block to the right
    // ends at dot 7, beside inked column 8, and would pick up some spread.
    EXPECT_LT(DeltaE(PixelAt(print, 0, 0), TestModel().PaperXyz()), 1e-3);
}

// Asks the model directly for the colour of one input pixel, scaled from 0..255 to 0..1, as a
// reference for the builder's result.
pm::Xyz IntendedXyz(uint8_t r, uint8_t g, uint8_t b) {
    return pm::LabToXyz(
        pm::IntendedPrintLab(TestModel(), pm::InkSet{4}, r / 255.0, g / 255.0, b / 255.0),
        pm::D50White());
}

// An image pixel spans 10 / 5 = 2 dots, so a full block averages two pixels and the last block
// holds the black one alone. No dot rows are needed for the intended image.
TEST(PreviewIntended, DoubledWidthPixelsCoverTwoDots) {
    // 5 pixels over 10 dots in blocks of 4: white white | white red | black.
    const PreviewGeometry geometry{10, 2, 5, 4, 2};
    PreviewBuilder builder(TestModel(), pm::InkSet{4}, {{pm::kBlack, 1, 2}}, geometry);
    const std::vector<uint8_t> row = {255, 255, 255, 255, 255, 255, 255, 255,
                                      255, 255, 0,   0,   0,   0,   0};
    builder.AddImageRow(row.data());
    builder.AddImageRow(row.data());
    const XyzImage intended = builder.Intended();
    ASSERT_EQ(intended.width, 3);
    const pm::Xyz white = IntendedXyz(255, 255, 255), red = IntendedXyz(255, 0, 0);
    // The intended image averages in XYZ, so the half white, half red block is the mean of the two
    // XYZ colours, not of their RGB or Lab values.
    const pm::Xyz half{(white.X + red.X) / 2, (white.Y + red.Y) / 2, (white.Z + red.Z) / 2};
    EXPECT_LT(DeltaE(PixelAt(intended, 0, 0), white), 1e-3);
    EXPECT_LT(DeltaE(PixelAt(intended, 1, 0), half), 1e-3);
    EXPECT_LT(DeltaE(PixelAt(intended, 2, 0), IntendedXyz(0, 0, 0)), 1e-3);
}

TEST(PreviewIntended, GridFollowsTheModelBetweenNodes) {
    const std::vector<std::array<uint8_t, 3>> colours = {
        {200, 120, 40}, {13, 77, 190}, {128, 128, 128}, {250, 3, 140}, {90, 200, 90}};
    const PreviewGeometry geometry{1, 1, 1, 1, 1};
    for (const auto &rgb : colours) {
        // The one-dot page has room for a single image row, so each colour needs its own builder.
        // The limit of 0.5 allows for interpolation, where the pure colours of the other tests
        // must agree within 1e-3.
        PreviewBuilder builder(TestModel(), pm::InkSet{4}, {{pm::kBlack, 1, 2}}, geometry);
        builder.AddImageRow(rgb.data());
        EXPECT_LT(DeltaE(builder.Intended().pixels[0], IntendedXyz(rgb[0], rgb[1], rgb[2])), 0.5)
            << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
    }
}

TEST(PreviewErrors, RefusesBadPlanesGeometryAndRowCounts) {
    const pm::PrinterModel &model = TestModel();
    const pm::InkSet inks{4};
    const PreviewGeometry geometry{8, 2, 8, 2, 2};
    const PlaneDots cyan{pm::kCyan, 1, 2};
    // The bad planes are, in order, 3 bits a dot, five levels in 2 bits, which hold four, a
    // channel beyond the model's 0..6, and the same channel twice.
    EXPECT_THROW(PreviewBuilder(model, inks, {{pm::kCyan, 3, 2}}, geometry), std::invalid_argument);
    EXPECT_THROW(PreviewBuilder(model, inks, {{pm::kCyan, 2, 5}}, geometry), std::invalid_argument);
    EXPECT_THROW(PreviewBuilder(model, inks, {{7, 1, 2}}, geometry), std::invalid_argument);
    EXPECT_THROW(PreviewBuilder(model, inks, {cyan, cyan}, geometry), std::invalid_argument);
    // Three pixels do not divide 8 dots evenly, and a block cannot be 0 dots wide.
    EXPECT_THROW(PreviewBuilder(model, inks, {cyan}, {8, 2, 3, 2, 2}), std::invalid_argument);
    EXPECT_THROW(PreviewBuilder(model, inks, {cyan}, {8, 2, 8, 0, 2}), std::invalid_argument);

    PreviewBuilder builder(model, inks, {cyan}, geometry);
    const uint8_t row[1] = {0xAA};
    // Two rows for one plane are refused without counting as a dot row: the page of two rows still
    // accepts two more below.
    EXPECT_THROW(builder.AddDotRow({row, row}), std::invalid_argument);
    builder.AddDotRow({row});
    // Print needs the whole page, and one of its two rows is still to come.
    EXPECT_THROW(builder.Print(), std::logic_error);
    builder.AddDotRow({row});
    EXPECT_THROW(builder.AddDotRow({row}), std::logic_error);
    // The refused third row leaves the finished page usable. Intended still throws because no
    // image rows were fed.
    EXPECT_NO_THROW(builder.Print());
    EXPECT_THROW(builder.Intended(), std::logic_error);
}

}  // namespace
}  // namespace render::testing
