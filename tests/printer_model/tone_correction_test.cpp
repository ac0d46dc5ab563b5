// Tone curves and colour corrections computed from the printer model.
#include <gtest/gtest.h>

#include <cmath>

#include "colorimetry.h"
#include "correction.h"
#include "curves.h"
#include "model_fixture.h"
#include "printer_model.h"
#include "separation.h"
#include "tone_curves.h"

namespace {

using modeltest::Model;

// Checks a curve from ink amounts 0 to 255 to output levels 0 to 4080, 16 for each amount. A wrong
// size leaves only this helper, as ASSERT does, and the calling test goes on.
void ExpectMonotonicWithEnds(const std::vector<int32_t> &curve) {
    ASSERT_EQ(curve.size(), 256u);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[255], 4080);
    // Equal neighbours pass, so flat stretches are allowed. The strict rise from 127 to 128 below
    // rejects a curve that is flat in the middle.
    for (int a = 1; a < 256; ++a) EXPECT_GE(curve[a], curve[a - 1]) << a;
    EXPECT_GT(curve[128], curve[127]);
}

TEST(ToneCurves, CoverageUndoesEachInksDotGain) {
    for (int c = 0; c < pm::kInkChannels; ++c) {
        const std::vector<int32_t> curve = pm::PrinterToneCurve(Model(), c, pm::ToneAim::kCoverage);
        ExpectMonotonicWithEnds(curve);
        for (int a = 0; a < 256; ++a) {
            // The nominal coverage the curve prints has the effective coverage a / 255.
            const double effective = Model().EffectiveCoverage(c, curve[a] / 4080.0);
            // Rounding to a whole output level is off by at most half of 1/4080, or 0.03125 on the
            // 255 scale. The factor 2 leaves room for an effective coverage that rises up to twice
            // as fast as the nominal one.
            EXPECT_NEAR(effective * 255, a, 0.5 * 255 / 4080.0 * 2) << c << " at " << a;
        }
        // Dot gain is undone: less nominal ink than the linear curve.
        EXPECT_LT(curve[128], 128 * 16);
        EXPECT_NEAR(curve[128] / 4080.0, Model().NominalCoverage(c, 128 / 255.0), 1.0 / 4080);
    }
}

TEST(ToneCurves, LightnessMakesTheBlackOnlyGreyRampPrintTheIntendedLightness) {
    const std::vector<int32_t> curve =
        pm::PrinterToneCurve(Model(), pm::kBlack, pm::ToneAim::kLightness);
    ExpectMonotonicWithEnds(curve);
    // Makes the aim run from the paper to what black ink alone can reach, instead of the deeper
    // black of a colour set.
    const pm::InkSet blackOnly{1};
    // Since 255 is 17 * 15, the loop includes both ends, bare paper and solid black.
    for (int a = 0; a < 256; a += 15) {
        const int grey = 255 - a;
        std::array<double, pm::kInkChannels> nominal{};
        // Print takes nominal coverages and applies the dot gain itself, whereas Mix expects
        // effective ones. The curve's output is nominal, so Mix would leave the gain out.
        nominal[pm::kBlack] = curve[a] / 4080.0;
        const double printed = pm::XyzToLab(Model().Print(nominal), pm::D50White()).L;
        const double wanted =
            pm::IntendedPrintLab(Model(), blackOnly, grey / 255.0, grey / 255.0, grey / 255.0).L;
        EXPECT_NEAR(printed, wanted, 0.1) << "grey " << grey;
    }
    // sRGB's mid grey lands near the middle of the paper-to-black range.
    std::array<double, pm::kInkChannels> mid{};
    mid[pm::kBlack] = curve[128] / 4080.0;
    const double l = pm::XyzToLab(Model().Print(mid), pm::D50White()).L;
    EXPECT_GT(l, 45);
    EXPECT_LT(l, 65);
}

// A mono print mode without the colour adjustments feeds the library's
// default input curve, which has flat steps and jumps of several levels.
TEST(ToneCurves, LightnessThroughTheBuiltInInputCurvePrintsTheIntendedGreys) {
    const uint8_t *input = DefaultInputCurve();
    // The input curve is passed in so that the tone curve is built for the ink amounts that curve
    // really delivers. Without it the tone curve would assume that amount a comes from grey 255 -
    // a.
    const std::vector<int32_t> curve =
        pm::PrinterToneCurve(Model(), pm::kBlack, pm::ToneAim::kLightness, input);
    ExpectMonotonicWithEnds(curve);
    const pm::InkSet blackOnly{1};
    for (int grey : {16, 64, 128, 192, 240}) {
        std::array<double, pm::kInkChannels> inks{};
        // The two curves are chained as in printing: the grey picks an ink amount, and that amount
        // picks the output level. Both must be the pair built together above.
        inks[pm::kBlack] = curve[input[grey]] / 4080.0;
        const double printed = pm::XyzToLab(Model().Print(inks), pm::D50White()).L;
        const double g = grey / 255.0;
        // Within the lightness step of one ink level of the flat stretches.
        EXPECT_NEAR(printed, pm::IntendedPrintLab(Model(), blackOnly, g, g, g).L, 2.5) << grey;
    }
}

TEST(ToneCurves, GreyForInkAmountFollowsAFallingCurve) {
    uint8_t curve[256];
    // Falls by two per grey, from 255 at grey 0 to 1 at grey 127, then stays at 0. This gives the
    // inverse amounts that no grey produces and one that many greys share.
    for (int g = 0; g < 256; ++g) curve[g] = static_cast<uint8_t>(g < 128 ? 255 - 2 * g : 0);
    EXPECT_DOUBLE_EQ(pm::GreyForInkAmount(nullptr, 255), 0.0);
    EXPECT_DOUBLE_EQ(pm::GreyForInkAmount(curve, 255), 0.0);
    // Grey 0 gives 255 and grey 1 gives 253, so 254 lies halfway at 0.5. Amount 0 belongs to all
    // greys from 128 to 255 and is read as their middle, 191.5.
    EXPECT_DOUBLE_EQ(pm::GreyForInkAmount(curve, 254), 0.5 / 255);  // between greys 0 and 1
    EXPECT_DOUBLE_EQ(pm::GreyForInkAmount(curve, 0), (128 + 255) / 2.0 / 255);  // the flat end
}

TEST(ToneCurves, Refusals) {
    // Channels run from 0 to 6, so 7 and -1 lie just outside on either side.
    EXPECT_THROW(pm::PrinterToneCurve(Model(), 7, pm::ToneAim::kCoverage), std::invalid_argument);
    EXPECT_THROW(pm::PrinterToneCurve(Model(), -1, pm::ToneAim::kCoverage), std::invalid_argument);
    EXPECT_THROW(pm::PrinterToneCurve(Model(), pm::kCyan, pm::ToneAim::kLightness),
                 std::invalid_argument);
    // Starts without a value and is read only after a lookup that succeeded. The refused name
    // below is judged by its return value alone.
    pm::ToneAim aim;
    EXPECT_TRUE(pm::ToneAimNamed("lightness", &aim));
    EXPECT_EQ(aim, pm::ToneAim::kLightness);
    EXPECT_FALSE(pm::ToneAimNamed("density", &aim));
}

// --- Corrections ----------------------------------------------------------------

pm::Lab LabOfRgb(const double rgb[3]) {
    // The conversion gives XYZ relative to D50, so the Lab step must use the same white. With
    // another white, greys would get a colour cast and the chroma checks would be off.
    return pm::XyzToLab(pm::SrgbToXyzD50(rgb[0], rgb[1], rgb[2]), pm::D50White());
}

double Chroma(const pm::Lab &lab) { return std::hypot(lab.a, lab.b); }

TEST(Correction, NeutralIsTheIdentity) {
    const std::vector<uint8_t> positions = pm::DefaultNodePositions();
    const std::vector<uint8_t> nodes =
        pm::CorrectionNodes(pm::CorrectionStyle::kNeutral, positions);
    // The nodes are three planes of n * n * n values, one for each output channel, with the first
    // input varying slowest, as in the separation tables.
    const size_t n = positions.size(), cube = n * n * n;
    ASSERT_EQ(nodes.size(), 3 * cube);
    size_t i = 0;
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            for (size_t c = 0; c < n; ++c, ++i) {
                EXPECT_EQ(nodes[i], positions[a]);
                EXPECT_EQ(nodes[cube + i], positions[b]);
                EXPECT_EQ(nodes[2 * cube + i], positions[c]);
            }
        }
    }
}

TEST(Correction, StylesKeepGreysGreyAndWhiteAndBlack) {
    for (pm::CorrectionStyle style : {pm::CorrectionStyle::kVivid, pm::CorrectionStyle::kSoft}) {
        for (int g = 0; g <= 255; g += 17) {
            const double in[3] = {g / 255.0, g / 255.0, g / 255.0};
            double out[3];
            pm::CorrectRgb(style, in, out);
            // Compared exactly, since even a tiny difference between the channels would tint a
            // grey.
            EXPECT_EQ(out[0], out[1]);
            EXPECT_EQ(out[1], out[2]);
        }
        const double white[3] = {1, 1, 1}, black[3] = {0, 0, 0};
        double out[3];
        pm::CorrectRgb(style, white, out);
        EXPECT_NEAR(out[0], 1, 1e-12);
        pm::CorrectRgb(style, black, out);
        EXPECT_NEAR(out[0], 0, 1e-12);
    }
}

TEST(Correction, VividAddsChromaAtTheSameLightnessAndHueInsideSrgb) {
    // Entries 2 and 4 are used by index below as the dull colour and the red primary, so their
    // places must be kept.
    const double colours[][3] = {{0.6, 0.4, 0.3}, {0.3, 0.5, 0.7}, {0.5, 0.55, 0.45},
                                 {0.9, 0.2, 0.2}, {1, 0, 0},       {0.2, 0.8, 0.4}};
    for (const auto &in : colours) {
        double out[3];
        pm::CorrectRgb(pm::CorrectionStyle::kVivid, in, out);
        for (double v : out) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 1);
        }
        const pm::Lab before = LabOfRgb(in), after = LabOfRgb(out);
        EXPECT_NEAR(after.L, before.L, 0.01);
        // No gain is demanded here, because a colour at the edge of sRGB has no room for more
        // chroma at its lightness and hue.
        EXPECT_GE(Chroma(after), Chroma(before) - 0.01);
        // Hue angles in radians. atan2 jumps by a full turn at the negative a axis, so a colour
        // added to the list should not have its hue right beside it.
        EXPECT_NEAR(std::atan2(after.b, after.a), std::atan2(before.b, before.a), 0.001);
    }
    // Dull colours gain clearly; the sRGB primaries stay where they are.
    double out[3];
    pm::CorrectRgb(pm::CorrectionStyle::kVivid, colours[2], out);
    EXPECT_GT(Chroma(LabOfRgb(out)), 1.2 * Chroma(LabOfRgb(colours[2])));
    pm::CorrectRgb(pm::CorrectionStyle::kVivid, colours[4], out);
    EXPECT_NEAR(out[0], 1, 1e-6);
    EXPECT_NEAR(out[1], 0, 1e-6);
    EXPECT_NEAR(out[2], 0, 1e-6);
}

TEST(Correction, SoftLowersChromaAndLightensTheMidTones) {
    const double colours[][3] = {{0.6, 0.4, 0.3}, {0.3, 0.5, 0.7}, {0.9, 0.2, 0.2}, {1, 1, 0}};
    for (const auto &in : colours) {
        double out[3];
        pm::CorrectRgb(pm::CorrectionStyle::kSoft, in, out);
        const pm::Lab before = LabOfRgb(in), after = LabOfRgb(out);
        // At least 15 percent of the chroma must go. Lightness may only rise, and by no more than
        // 2, apart from the small slack.
        EXPECT_LE(Chroma(after), 0.85 * Chroma(before) + 0.01);
        EXPECT_GE(after.L, before.L - 0.01);
        EXPECT_LE(after.L, before.L + 2.01);
    }
    const double mid[3] = {0.5, 0.5, 0.5};
    double out[3];
    pm::CorrectRgb(pm::CorrectionStyle::kSoft, mid, out);
    EXPECT_GT(LabOfRgb(out).L, LabOfRgb(mid).L + 1.5);
}

TEST(Correction, StyleNames) {
    pm::CorrectionStyle style;
    EXPECT_TRUE(pm::CorrectionStyleNamed("soft", &style));
    EXPECT_EQ(style, pm::CorrectionStyle::kSoft);
    EXPECT_TRUE(pm::CorrectionStyleNamed("neutral", &style));
    EXPECT_EQ(style, pm::CorrectionStyle::kNeutral);
    // Names are matched with their case, so the capital makes this one unknown.
    EXPECT_FALSE(pm::CorrectionStyleNamed("Vivid", &style));
}

}  // namespace
