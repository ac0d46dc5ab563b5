// Colour science of the printer model: CIEDE2000 against the published test
// data, sRGB and CIELAB conversions, and the deterministic elementary
// functions the table generators use.
#include "colorimetry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "det_math.h"

namespace {

// Checks the colour arithmetic of pm and pm::det against outside references. Each row of
// De2000Pair holds two Lab colours and their expected difference, and one test walks the table in
// both argument orders. The sRGB tests pin white, greys and primaries before a round-trip test
// runs Lab and sRGB values through both directions. The last test compares the elementary
// functions with the C library under relative tolerances and pins their special results.
struct De2000Pair {
    pm::Lab x, y;
    double deltaE;
};

// Sharma, Wu and Dalal (2005), table 1: pairs chosen to exercise the hue
// rotation, the mean-hue and hue-difference branches near 0/360 degrees,
// and the lightness and chroma weights.
const De2000Pair kSharmaPairs[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(Colorimetry, DeltaE2000MatchesTheSharmaTestData) {
    for (size_t i = 0; i < sizeof kSharmaPairs / sizeof kSharmaPairs[0]; ++i) {
        const De2000Pair &p = kSharmaPairs[i];
        // The table gives four decimals, so a correct result may differ from it by half a unit in
        // the last place, which is 5e-5. The printed number is i + 1, counting the pairs from one.
        EXPECT_NEAR(pm::DeltaE2000(p.x, p.y), p.deltaE, 5e-5) << "pair " << i + 1;
        // The difference is symmetric, but its hue branches depend on which hue is larger, so
        // swapping the colours drives the opposite branch.
        EXPECT_NEAR(pm::DeltaE2000(p.y, p.x), p.deltaE, 5e-5) << "pair " << i + 1 << " swapped";
    }
    EXPECT_EQ(pm::DeltaE2000({50, 10, 10}, {50, 10, 10}), 0);
}

TEST(Colorimetry, SrgbWhiteIsD50AndGreysAreNeutral) {
    const pm::Xyz w = pm::SrgbToXyzD50(1, 1, 1);
    const pm::Xyz d50 = pm::D50White();
    EXPECT_NEAR(w.X, d50.X, 1e-12);
    EXPECT_NEAR(w.Y, 1, 1e-12);
    EXPECT_NEAR(w.Z, d50.Z, 1e-12);
    // Equal channels must land on the neutral axis: a and b vanish only if the conversion's white
    // is the same white that XyzToLab divides by.
    for (double g : {0.1, 0.5, 0.8}) {
        const pm::Lab lab = pm::XyzToLab(pm::SrgbToXyzD50(g, g, g), d50);
        EXPECT_NEAR(lab.a, 0, 1e-9);
        EXPECT_NEAR(lab.b, 0, 1e-9);
    }
    const pm::Xyz black = pm::SrgbToXyzD50(0, 0, 0);
    EXPECT_EQ(black.Y, 0);
}

TEST(Colorimetry, SrgbPrimariesHaveTheirPublishedD50Values) {
    // Bradford-adapted sRGB primaries (the columns of the well-known
    // D50 sRGB matrix 0.4361 0.3851 0.1431 / 0.2225 0.7169 0.0606 / ...).
    const pm::Xyz red = pm::SrgbToXyzD50(1, 0, 0);
    const pm::Xyz green = pm::SrgbToXyzD50(0, 1, 0);
    const pm::Xyz blue = pm::SrgbToXyzD50(0, 0, 1);
    EXPECT_NEAR(red.X, 0.4361, 2e-4);
    EXPECT_NEAR(red.Y, 0.2225, 2e-4);
    EXPECT_NEAR(green.Y, 0.7169, 2e-4);
    EXPECT_NEAR(blue.Z, 0.7142, 3e-4);
}

TEST(Colorimetry, ConversionsRoundTrip) {
    const pm::Xyz d50 = pm::D50White();
    // The first two colours use the cube-root part of CIELAB. L of 3 and 0.5 lie below 8, where
    // the standard switches to a straight line, so both branches of the inverse are covered.
    for (const pm::Lab lab :
         {pm::Lab{50, 20, -30}, pm::Lab{95, 0, -2}, pm::Lab{3, 1, 1}, pm::Lab{0.5, 0, 0}}) {
        const pm::Lab back = pm::XyzToLab(pm::LabToXyz(lab, d50), d50);
        EXPECT_NEAR(back.L, lab.L, 1e-9);
        EXPECT_NEAR(back.a, lab.a, 1e-9);
        EXPECT_NEAR(back.b, lab.b, 1e-9);
    }
    // The 0.01 lies on the linear part of the sRGB curve (below 0.04045), and the zeros check that
    // a channel without light comes back within rounding of zero.
    const double colours[][3] = {{0.2, 0.5, 0.9}, {1, 0, 0}, {0, 0, 0.01}, {0.7, 0.7, 0.1}};
    for (const auto &rgb : colours) {
        double back[3];
        pm::XyzD50ToSrgb(pm::SrgbToXyzD50(rgb[0], rgb[1], rgb[2]), back);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], rgb[i], 1e-12);
    }
    for (double v = 0; v <= 1; v += 0.01) EXPECT_NEAR(pm::SrgbEncode(pm::SrgbDecode(v)), v, 1e-12);
    // A round trip would also pass with two wrong functions that undo each other, so one absolute
    // value is fixed: ((0.5 + 0.055) / 1.055)^2.4 is about 0.21404.
    EXPECT_NEAR(pm::SrgbDecode(0.5), 0.214041, 1e-6);
}

TEST(Colorimetry, DeterministicFunctionsMatchTheCLibrary) {
    for (double x : {1e-300, 1e-12, 0.0031308, 0.25, 0.5, 0.7071, 1.0, 1.5, 2.0, 10.0, 1e10}) {
        // The bound is about two machine epsilons, relative to the result. At x = 1 the logarithm
        // is 0 and the relative part vanishes, which leaves only the 1e-300.
        EXPECT_NEAR(pm::det::Log(x), std::log(x), 4e-16 * std::fabs(std::log(x)) + 1e-300) << x;
        EXPECT_NEAR(pm::det::Cbrt(x), std::cbrt(x), 4e-16 * std::cbrt(x)) << x;
        EXPECT_NEAR(pm::det::Cbrt(-x), -std::cbrt(x), 4e-16 * std::cbrt(x)) << x;
    }
    for (double x : {-700.0, -20.0, -1.0, -1e-9, 0.0, 0.3, 1.0, 5.0, 700.0}) {
        EXPECT_NEAR(pm::det::Exp(x), std::exp(x), 4e-16 * std::exp(x)) << x;
    }
    for (double x : {0.001, 0.2, 0.9, 1.0}) {
        for (double y : {1 / 2.4, 1.8, 1 / 1.8, 2.4, 3.0}) {
            EXPECT_NEAR(pm::det::Pow(x, y), std::pow(x, y), 2e-15 * std::pow(x, y))
                << x << "^" << y;
        }
    }
    // These results are pinned exactly because a relative tolerance says nothing at zero.
    // exp(-800) lies below the smallest double and becomes 0, and a NaN compares unequal even to
    // itself, so it needs isnan.
    EXPECT_EQ(pm::det::Pow(0, 1.8), 0);
    EXPECT_EQ(pm::det::Pow(0.3, 0), 1);
    EXPECT_EQ(pm::det::Exp(-800), 0);
    EXPECT_TRUE(std::isnan(pm::det::Log(-1)));
}

}  // namespace
