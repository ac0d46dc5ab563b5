// The printer model of data/printer-model.json: paper and solids, measured
// overprints, dot gain, the Yule-Nielsen domain, the black points and the
// intended print; and the loader's refusals.
#include "printer_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "colorimetry.h"
#include "model_fixture.h"

namespace {

using modeltest::Model;
using modeltest::ModelJson;

using nlohmann::json;
using ::testing::HasSubstr;

// Tests the printer model loaded from the JSON data file, from stored facts up to predicted
// colours. Most tests read the one shared, constant Model(), while the loader tests spoil copies
// of the JSON and look at the message. The predictions build on each other: nominal coverages pass
// through the dot gain, the effective ones are mixed from the primaries in the Yule-Nielsen
// domain, and the resulting XYZ is turned into Lab here, always against the D50 white. Black
// points and intended prints are then checked on top of that.
pm::Lab LabOf(const pm::Xyz &xyz) { return pm::XyzToLab(xyz, pm::D50White()); }

// The tolerance applies to each component separately and isn't a colour difference. A tolerance of
// 0 demands exact equality, which fits values read straight from the file.
void ExpectLabNear(const pm::Lab &x, const pm::Lab &y, double tolerance) {
    EXPECT_NEAR(x.L, y.L, tolerance);
    EXPECT_NEAR(x.a, y.a, tolerance);
    EXPECT_NEAR(x.b, y.b, tolerance);
}

// The empty braces set all channels to zero; without them the other inks would hold indeterminate
// values.
std::array<double, pm::kInkChannels> Only(int channel, double coverage) {
    std::array<double, pm::kInkChannels> c{};
    c[channel] = coverage;
    return c;
}

TEST(PrinterModel, DataMatchesTheFacts) {
    const pm::PrinterModel &m = Model();
    ExpectLabNear(m.Paper(), {95, 0, -2}, 0);
    EXPECT_EQ(m.YuleNielsenN(), 1.8);
    EXPECT_EQ(m.Ink(pm::kCyan).name, "cyan");
    EXPECT_EQ(m.Ink(pm::kLightBlack).name, "light black");
    ExpectLabNear(m.Ink(pm::kBlack).solid, {16, 0, 0}, 0);
    ExpectLabNear(m.Ink(pm::kLightMagenta).solid, {70, 35, -10}, 0);
    EXPECT_EQ(m.TotalInkLimit(pm::InkSet{4}), 3.0);
    EXPECT_EQ(m.TotalInkLimit(pm::InkSet{6}), 3.2);
    EXPECT_EQ(m.TotalInkLimit(pm::InkSet{7}), 3.2);
    EXPECT_EQ(m.TotalInkLimit(pm::InkSet{1}), 1.0);
    for (int c = 0; c < pm::kInkChannels; ++c) {
        EXPECT_GE(m.Ink(c).tvi50, 0.12) << c;
        EXPECT_LE(m.Ink(c).tvi50, 0.25) << c;
    }
    // A limit exists only for sets of 1, 4, 6 and 7 inks, so 5 has to throw instead of borrowing a
    // neighbour's limit.
    EXPECT_THROW(m.TotalInkLimit(pm::InkSet{5}), std::invalid_argument);
}

TEST(PrinterModel, InkSetsHoldTheirChannels) {
    EXPECT_TRUE(pm::InkSet{1}.Has(pm::kBlack));
    EXPECT_FALSE(pm::InkSet{1}.Has(pm::kCyan));
    EXPECT_TRUE(pm::InkSet{4}.Has(pm::kYellow));
    EXPECT_FALSE(pm::InkSet{4}.Has(pm::kLightCyan));
    EXPECT_TRUE(pm::InkSet{6}.Has(pm::kLightMagenta));
    EXPECT_FALSE(pm::InkSet{6}.Has(pm::kLightBlack));
    EXPECT_TRUE(pm::InkSet{7}.Has(pm::kLightBlack));
    // Channels run from 0 to 6, so 7 is the first index past the end and must give false even for
    // the full set.
    EXPECT_FALSE(pm::InkSet{7}.Has(7));
    EXPECT_FALSE(pm::InkSet{3}.Valid());
}

TEST(PrinterModel, NoInkPrintsThePaper) {
    // Print applies the dot gain first and Mix doesn't, yet both must give bare paper, because a
    // coverage of 0 has no gain.
    const std::array<double, pm::kInkChannels> none{};
    ExpectLabNear(LabOf(Model().Print(none)), Model().Paper(), 1e-9);
    ExpectLabNear(LabOf(Model().Mix(none)), Model().Paper(), 1e-9);
}

TEST(PrinterModel, SolidsPrintTheirLab) {
    for (int c = 0; c < pm::kInkChannels; ++c) {
        // At full coverage the dot gain maps 1 to 1 and the only primary with any weight is the
        // solid itself, so its Lab must come back within rounding.
        ExpectLabNear(LabOf(Model().Print(Only(c, 1))), Model().Ink(c).solid, 1e-9);
    }
}

TEST(PrinterModel, MeasuredOverprintsPrintTheirLab) {
    const json facts = ModelJson();
    int measured = 0;
    for (const json &o : facts.at("overprints")) {
        std::array<double, pm::kInkChannels> nominal{};
        int mask = 0;
        for (const json &name : o.at("inks")) {
            // The file lists inks by name, so each name is turned into a channel. That channel
            // gets full coverage and sets its bit in the mask: cyan and yellow together give 1 + 4
            // = 5.
            for (int c = 0; c < pm::kInkChannels; ++c) {
                if (Model().Ink(c).name == name.get<std::string>()) {
                    nominal[c] = 1;
                    mask |= 1 << c;
                }
            }
        }
        const pm::Lab lab{o.at("lab").at("L"), o.at("lab").at("a"), o.at("lab").at("b")};
        ExpectLabNear(LabOf(Model().Print(nominal)), lab, 1e-9);
        EXPECT_TRUE(Model().IsMeasured(mask));
        ++measured;
    }
    EXPECT_EQ(measured, 4);  // red, green, blue and the three-colour grey
}

TEST(PrinterModel, UnmeasuredPrimariesFilterLikeTransmissions) {
    const pm::PrinterModel &m = Model();
    const pm::Xyz p = m.PaperXyz();
    // Black over the measured three-colour grey: the grey times black's
    // transmission relative to the paper.
    const int cmy = (1 << pm::kCyan) | (1 << pm::kMagenta) | (1 << pm::kYellow);
    const pm::Xyz grey = m.Primary(cmy), k = m.Primary(1 << pm::kBlack);
    const pm::Xyz cmyk = m.Primary(cmy | (1 << pm::kBlack));
    EXPECT_FALSE(m.IsMeasured(cmy | (1 << pm::kBlack)));
    // Dividing by the paper counts its reflectance once instead of twice. If the grey returned 10%
    // of the paper's light and black 5%, both together would return 0.5%.
    EXPECT_NEAR(cmyk.X, grey.X * k.X / p.X, 1e-15);
    EXPECT_NEAR(cmyk.Y, grey.Y * k.Y / p.Y, 1e-15);
    EXPECT_NEAR(cmyk.Z, grey.Z * k.Z / p.Z, 1e-15);
    // Two light inks, neither measured together.
    const pm::Xyz lc = m.Primary(1 << pm::kLightCyan), lm = m.Primary(1 << pm::kLightMagenta);
    const pm::Xyz both = m.Primary((1 << pm::kLightCyan) | (1 << pm::kLightMagenta));
    EXPECT_NEAR(both.Y, lc.Y * lm.Y / p.Y, 1e-15);
    // Every primary is darker than each of its parts.
    for (int mask = 1; mask < 128; ++mask) {
        for (int c = 0; c < pm::kInkChannels; ++c) {
            if ((mask & (1 << c)) && mask != (1 << c)) {
                EXPECT_LE(m.Primary(mask).Y, m.Primary(mask & ~(1 << c)).Y + 1e-15) << mask;
            }
        }
    }
}

TEST(PrinterModel, DotGainIsMonotonicAndGivesTheTviAtHalf) {
    const pm::PrinterModel &m = Model();
    for (int c = 0; c < pm::kInkChannels; ++c) {
        EXPECT_EQ(m.EffectiveCoverage(c, 0), 0);
        EXPECT_EQ(m.EffectiveCoverage(c, 1), 1);
        // With a tvi50 of 0.2, for example, a nominal half tone prints as 0.7.
        EXPECT_NEAR(m.EffectiveCoverage(c, 0.5), 0.5 + m.Ink(c).tvi50, 1e-15);
        double previous = 0;
        for (int i = 1; i <= 1000; ++i) {
            const double nominal = i / 1000.0;
            const double eff = m.EffectiveCoverage(c, nominal);
            // The increase must be strict, since NominalCoverage inverts this curve and a flat
            // stretch would have no single inverse. The slope is checked at the same points and
            // must stay positive up to and including 1.
            EXPECT_GT(eff, previous) << c << " at " << nominal;
            EXPECT_GE(eff, nominal);
            EXPECT_NEAR(m.NominalCoverage(c, eff), nominal, 1e-12);
            EXPECT_GT(m.DotGainSlope(c, nominal), 0);
            previous = eff;
        }
    }
}

TEST(PrinterModel, MixIsYuleNielsenNeugebauer) {
    const pm::PrinterModel &m = Model();
    const double n = m.YuleNielsenN();
    // Half cyan, effective: ((P^(1/n) + C^(1/n)) / 2)^n per component.
    const pm::Xyz p = m.PaperXyz(), c = m.Primary(1 << pm::kCyan);
    // Mix takes effective coverages, so 0.5 here really is half the area; Print would add the dot
    // gain first.
    const pm::Xyz half = m.Mix(Only(pm::kCyan, 0.5));
    EXPECT_NEAR(half.Y, std::pow((std::pow(p.Y, 1 / n) + std::pow(c.Y, 1 / n)) / 2, n), 1e-12);
    // Two inks: Demichel weights.
    std::array<double, pm::kInkChannels> two{};
    two[pm::kCyan] = 0.3;
    two[pm::kYellow] = 0.6;
    // Mask 5 has bits 0 and 2 set, the overprint of cyan and yellow.
    const pm::Xyz y = m.Primary(1 << pm::kYellow), g = m.Primary(5);
    // Each weight is the chance that a point carries exactly that combination: 0.28 for paper,
    // 0.12 for cyan alone, 0.42 for yellow alone and 0.18 for both, which add up to 1.
    const double yn = 0.7 * 0.4 * std::pow(p.Z, 1 / n) + 0.3 * 0.4 * std::pow(c.Z, 1 / n) +
                      0.7 * 0.6 * std::pow(y.Z, 1 / n) + 0.3 * 0.6 * std::pow(g.Z, 1 / n);
    EXPECT_NEAR(m.Mix(two).Z, std::pow(yn, n), 1e-12);
    // The preview's average in the YN domain: half solid, half paper dots
    // average to the half-coverage mix.
    const std::array<double, 3> a = m.YnOf(Only(pm::kCyan, 1)), b = m.YnOf(Only(pm::kCyan, 0));
    const pm::Xyz averaged = m.FromYn({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
    EXPECT_NEAR(averaged.X, half.X, 1e-12);
    EXPECT_NEAR(averaged.Z, half.Z, 1e-12);
    // Print is Mix after the dot gain.
    EXPECT_NEAR(m.Print(Only(pm::kMagenta, 0.5)).Y,
                m.Mix(Only(pm::kMagenta, m.EffectiveCoverage(pm::kMagenta, 0.5))).Y, 1e-15);
}

TEST(PrinterModel, BlackPointsAreNeutralAndWithinTheLimit) {
    const pm::PrinterModel &m = Model();
    // With only black and a limit of 1.0, the darkest print is the black solid itself.
    ExpectLabNear(m.BlackPoint(pm::InkSet{1}), m.Ink(pm::kBlack).solid, 1e-9);
    double previousL = 100;
    // The order matters, since each set is compared with the one before. The limits are 3.0, 3.2
    // and 3.2, so the last two may be equally dark, and the comparison allows equality with a
    // little slack for rounding.
    for (int set : {4, 6, 7}) {
        const pm::Lab k = m.BlackPoint(pm::InkSet{set});
        EXPECT_NEAR(k.a, 0, 1e-6) << set;
        EXPECT_NEAR(k.b, 0, 1e-6) << set;
        EXPECT_LT(k.L, m.Ink(pm::kBlack).solid.L) << set;
        EXPECT_LE(k.L, previousL + 1e-12) << set;  // a larger limit prints darker
        previousL = k.L;
    }
}

TEST(PrinterModel, IntendedPrintMapsWhiteToPaperAndBlackToTheBlackPoint) {
    const pm::PrinterModel &m = Model();
    for (int set : {1, 4, 6, 7}) {
        const pm::InkSet inks{set};
        ExpectLabNear(pm::IntendedPrintLab(m, inks, 1, 1, 1), m.Paper(), 1e-9);
        ExpectLabNear(pm::IntendedPrintLab(m, inks, 0, 0, 0), m.BlackPoint(inks), 1e-9);
        // Starting above 100, the largest L, lets the first step from white pass. From there each
        // darker grey must print strictly darker, so no two of the 256 levels merge, even in the
        // compressed range of a black-only printer.
        double previous = 101;
        for (int g = 255; g >= 0; --g) {
            const pm::Lab lab = pm::IntendedPrintLab(m, inks, g / 255.0, g / 255.0, g / 255.0);
            EXPECT_LT(lab.L, previous);
            previous = lab.L;
        }
    }
    // Colours keep their hue roughly: sRGB red stays red.
    const pm::Lab red = pm::IntendedPrintLab(m, pm::InkSet{4}, 1, 0, 0);
    EXPECT_GT(red.a, 50);
    EXPECT_GT(red.b, 40);
    // A black-only printer aims at the grey of the colour's luminance.
    const pm::Lab monoRed = pm::IntendedPrintLab(m, pm::InkSet{1}, 1, 0, 0);
    // Red has a luminance of about 0.2225, which encodes to a grey level of about 0.51. Giving
    // that level to all three channels must therefore aim at the same print as red does.
    const double redY = pm::SrgbToXyzD50(1, 0, 0).Y;
    const double grey = pm::SrgbEncode(redY);
    ExpectLabNear(monoRed, pm::IntendedPrintLab(m, pm::InkSet{1}, grey, grey, grey), 1e-6);
}

// --- Loader refusals ------------------------------------------------------------

std::string LoadError(const json &model) {
    try {
        pm::PrinterModel::FromJson(model, "model.json");
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "";
}

TEST(PrinterModel, LoaderNamesTheFileAndTheField) {
    json m = ModelJson();
    // The unspoiled model must load first; only then can each refusal below be put down to its
    // single change. Each case starts again from a fresh copy of m.
    EXPECT_EQ(LoadError(m), "");

    json bad = m;
    bad["paper"].erase("L");
    EXPECT_THAT(LoadError(bad), HasSubstr("model.json: paper.L: missing"));

    bad = m;
    bad["inks"][2]["tvi50"] = 0.3;
    EXPECT_THAT(LoadError(bad), HasSubstr("inks[2].tvi50: 0.3 is outside 0..0.25"));

    bad = m;
    bad["inks"][1]["colour"] = "red";
    EXPECT_THAT(LoadError(bad), HasSubstr("inks[1].colour: unknown key"));

    bad = m;
    // Seven inks remain, so the count is right, but channel 0 is now claimed twice.
    bad["inks"][1]["channel"] = 0;
    EXPECT_THAT(LoadError(bad), HasSubstr("a second ink for channel 0"));

    bad = m;
    bad["inks"].erase(6);
    EXPECT_THAT(LoadError(bad), HasSubstr("inks: 6 inks"));

    bad = m;
    bad["overprints"][0]["inks"][1] = "orange";
    EXPECT_THAT(LoadError(bad), HasSubstr("overprints[0].inks[1]: no ink is named \"orange\""));

    bad = m;
    // A single ink isn't an overprint; the list needs two names or more.
    bad["overprints"][1]["inks"] = {"cyan"};
    EXPECT_THAT(LoadError(bad), HasSubstr("overprints[1].inks: expected the names of two"));

    bad = m;
    bad["yuleNielsenN"] = "1.8";
    EXPECT_THAT(LoadError(bad), HasSubstr("yuleNielsenN: expected a number"));

    bad = m;
    bad["totalInkLimit"]["fourInks"] = 0.5;
    EXPECT_THAT(LoadError(bad), HasSubstr("totalInkLimit.fourInks: 0.5 is outside 1..4"));

    bad = m;
    bad["illuminant"] = "D65";
    EXPECT_THAT(LoadError(bad), HasSubstr("illuminant"));

    bad = m;
    // The paper has an L of 95, so 97 would make the ink lighter than the sheet it is printed on.
    bad["inks"][0]["solid"]["L"] = 97;
    EXPECT_THAT(LoadError(bad), HasSubstr("inks[0].solid.L: an ink must be darker than the paper"));

    EXPECT_THAT(LoadError(json::array()), HasSubstr("expected an object"));
}

TEST(PrinterModel, LoaderReportsFilesAndSyntax) {
    try {
        pm::PrinterModel::LoadFile("/nonexistent/printer-model.json");
        // Reached only if nothing was thrown; without it a loader that accepted the missing file
        // would pass unnoticed.
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_THAT(e.what(), HasSubstr("/nonexistent/printer-model.json: cannot open"));
    }
    try {
        // The text breaks off after the key. The JSON library's own parse error doesn't derive
        // from runtime_error, so this also requires the loader to translate it and put the name in
        // front.
        pm::PrinterModel::FromJsonText("{\"paper\": ", "text.json");
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_THAT(e.what(), HasSubstr("text.json: "));
    }
}

TEST(PrinterModel, DisplayColoursComeFromTheSolids) {
    // The bounds are loose because the display colour is derived from the solid: cyan must show
    // less red than blue, and yellow plenty of red with little blue.
    const pm::InkProperties &cyan = Model().Ink(pm::kCyan);
    EXPECT_LT(cyan.srgb[0], cyan.srgb[2]);
    const pm::InkProperties &yellow = Model().Ink(pm::kYellow);
    EXPECT_GT(yellow.srgb[0], 200);
    EXPECT_LT(yellow.srgb[2], 60);
}

}  // namespace
