// The patch figures on inputs whose answers are known, and the reference
// halftones against the figures published for them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "metrics.h"
#include "references.h"

namespace quality {
namespace {

constexpr int kPatch = 576;
constexpr double kPi = 3.14159265358979323846;

Field WhiteNoise(double paper, uint32_t seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution dot(paper);
    Field field(kPatch, kPatch);
    for (double &v : field.values) v = dot(random) ? 1.0 : 0.0;
    return field;
}

Field Flat(double value) { return Field(kPatch, kPatch, value); }

const DiffusionTables &Tables() {
    static const DiffusionTables tables = LoadDiffusionTables(INK_DIFFUSION_TABLES_PATH);
    return tables;
}

PatchFigures MeasureReference(Reference reference, int grey) {
    const Field input = Flat(grey / 255.0);
    return MeasurePatch(HalftoneReference(reference, input, Tables(), kReferenceSeed), input, 2);
}

TEST(PatchFigures, WhiteNoiseIsFlatIsotropicAndFiltersAsTheEyeKernel) {
    const Field noise = WhiteNoise(0.5, 7);
    const Region region = CentralRegion(noise, kEvaluatedSize);
    // Uncorrelated error of variance 1/4 keeps 1/(4πσ²) of it through a 2-D
    // Gaussian; asking 0.4 adds a mean error of 0.1 that only the RMS keeps.
    for (double sigma : {2.0, 4.0}) {
        const double texture = 255 * std::sqrt(0.25 / (4 * kPi * sigma * sigma));
        const FilteredError error = FilterError(noise, Flat(0.4), region, sigma);
        EXPECT_NEAR(error.rmsLessMean, texture, 0.05 * texture) << sigma;
        EXPECT_NEAR(error.rms, std::hypot(texture, 25.5), 0.05 * texture) << sigma;
    }
    const PatchFigures figures = MeasurePatch(noise, Flat(0.5), 2);
    ASSERT_TRUE(figures.spectrum && figures.anisotropyDb && figures.lowFrequencyDb);
    EXPECT_NEAR(*figures.anisotropyDb, -18.1, 1.0);  // 10 log10(1/64): 64 tiles averaged
    EXPECT_NEAR(*figures.lowFrequencyDb, 0, 1.0);
    for (int r = 4; r <= 32; ++r) EXPECT_NEAR(figures.spectrum->power[r], 1, 0.15) << r;
}

TEST(PatchFigures, LinesAreStronglyAnisotropic) {
    Field lines = Flat(1);
    for (int y = 0; y < kPatch; y += 4)
        for (int x = 0; x < kPatch; ++x) lines.At(x, y) = 0;
    const PatchFigures figures = MeasurePatch(lines, Flat(0.75), 2);
    ASSERT_TRUE(figures.anisotropyDb);
    EXPECT_GT(*figures.anisotropyDb, 10);
    EXPECT_NEAR(figures.toneError, 0, 1e-9);
}

// Bayer at grey 128 prints 32 of every 64 cells white: 0.5 against 128/255.
TEST(PatchFigures, ToneErrorIsPrintedLessAskedInGreyLevels) {
    const PatchFigures figures = MeasureReference(Reference::kBayer, 128);
    EXPECT_NEAR(figures.paper, 0.5, 1e-12);
    EXPECT_NEAR(figures.toneError, 127.5 - 128, 1e-9);
}

TEST(PatchFigures, SolidPatchesHaveNoSpectrum) {
    for (double value : {0.0, 1.0}) {
        const PatchFigures figures = MeasurePatch(Flat(value), Flat(value), 2);
        EXPECT_FALSE(figures.spectrum);
        EXPECT_FALSE(figures.anisotropyDb);
        EXPECT_DOUBLE_EQ(figures.error.rms, 0);
    }
}

TEST(PatchFigures, PrincipalFrequencyReadsDeeperOutputBetweenItsLevels) {
    EXPECT_DOUBLE_EQ(PrincipalFrequency(0.25, 2), 0.5);
    EXPECT_DOUBLE_EQ(PrincipalFrequency(0.75, 2), 0.5);
    // Four levels: 0.5 lies halfway between dot levels 1/3 and 2/3.
    EXPECT_DOUBLE_EQ(PrincipalFrequency(0.5, 4), std::sqrt(0.5));
}

// Blue noise: the power sits near the principal frequency, not below it.
TEST(PatchFigures, FloydSteinbergKeepsLowFrequenciesQuietAtMidGrey) {
    const PatchFigures figures = MeasureReference(Reference::kFloydSteinberg, 128);
    ASSERT_TRUE(figures.lowFrequencyDb);
    EXPECT_LT(*figures.lowFrequencyDb, -10);  // white noise: 0 dB
}

TEST(ReferenceHalftones, LandNearTheirPublishedFigures) {
    ASSERT_FALSE(PublishedComparison().empty());
    for (const PublishedFigures &p : PublishedComparison()) {
        const PatchFigures figures = MeasureReference(p.reference, p.grey);
        SCOPED_TRACE(std::string(ReferenceName(p.reference)) + " at " + std::to_string(p.grey));
        ASSERT_TRUE(figures.anisotropyDb);
        EXPECT_NEAR(figures.error.rms, p.rms, 0.1 * p.rms);
        EXPECT_NEAR(*figures.anisotropyDb, p.anisotropyDb, 1.5);
    }
}

// A short table would otherwise leave levels with zero weights.
TEST(ReferenceHalftones, TablesOfTheWrongShapeAreRefused) {
    const std::string path = ::testing::TempDir() + "short-diffusion-tables.json";
    std::ofstream(path) << R"({"ostromoukhov2001": [[13, 0, 5, 18]],
                               "zhou_fang2003": {"coefficients": [], "strength_percent": []}})";
    EXPECT_THROW(LoadDiffusionTables(path), std::runtime_error);
    EXPECT_THROW(LoadDiffusionTables(path + ".missing"), std::runtime_error);
}

}  // namespace
}  // namespace quality
