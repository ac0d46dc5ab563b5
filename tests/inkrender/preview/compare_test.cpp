// The print-quality figure: zero for equal images, the colour difference
// for a flat error, and a small figure for detail the eye cannot resolve.
#include "compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "preview_fixture.h"

namespace render::testing {
namespace {

XyzImage Flat(int width, int height, const pm::Lab &lab) {
    XyzImage image{width, height, {}};
    image.pixels.assign(size_t(width) * height, pm::LabToXyz(lab, pm::D50White()));
    return image;
}

// Vertical lines of period 3 pixels (10 cycles a degree at 150 dpi and 300 mm), a sine in L* around
// mid grey, inside a mid-grey margin of 16 pixels (so both images share their edge pixels).
XyzImage Lines(int width, int height, double offsetPixels) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kMargin = 16;
    XyzImage image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inside = std::min({x, y, width - 1 - x, height - 1 - y}) >= kMargin;
            const double wave = std::sin(2 * kPi * (x + offsetPixels) / 3.0);
            const double L = 50 + (inside ? 30 * wave : 0);
            image.pixels.push_back(pm::LabToXyz({L, 0, 0}, pm::D50White()));
        }
    return image;
}

TEST(ComparePrint, ImageAgainstItselfIsZero) {
    const XyzImage lines = Lines(64, 48, 0);
    const CompareResult result = ComparePrint(lines, lines, {});
    EXPECT_EQ(result.meanDeltaE, 0);
    EXPECT_EQ(result.p95DeltaE, 0);
    EXPECT_EQ(result.viewingDistanceMm, 300);
    EXPECT_FALSE(result.filter.empty());
}

TEST(ComparePrint, FlatErrorGivesItsColourDifference) {
    const std::pair<pm::Lab, pm::Lab> pairs[] = {
        {{50, 0, 0}, {52, 0, 0}}, {{60, 40, -20}, {60, 35, -20}}, {{30, -10, 50}, {33, -5, 45}}};
    for (const auto &[a, b] : pairs) {
        const double expected = pm::DeltaE2000(a, b);
        const CompareResult result = ComparePrint(Flat(40, 30, a), Flat(40, 30, b), {});
        EXPECT_NEAR(result.meanDeltaE, expected, 0.02 * expected) << a.L << " " << b.L;
        EXPECT_NEAR(result.p95DeltaE, expected, 0.02 * expected) << a.L << " " << b.L;
    }
}

TEST(ComparePrint, HalfPixelShiftOfFineLinesIsSmallButSeen) {
    const XyzImage a = Lines(96, 64, 0), b = Lines(96, 64, 0.5);
    double unfiltered = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) unfiltered += DeltaE(a.pixels[i], b.pixels[i]);
    unfiltered /= double(a.pixels.size());
    const CompareResult result = ComparePrint(a, b, {});
    EXPECT_GT(result.meanDeltaE, 0.05);
    EXPECT_LT(result.meanDeltaE, 0.25 * unfiltered);
    // Closer, the eye resolves more of the lines.
    const CompareResult near = ComparePrint(a, b, {150, 100});
    EXPECT_GT(near.meanDeltaE, result.meanDeltaE);
}

TEST(ComparePrint, RefusesImagesOfDifferentSize) {
    EXPECT_THROW(ComparePrint(Flat(4, 3, {}), Flat(3, 4, {}), {}), std::invalid_argument);
    XyzImage shortImage = Flat(4, 3, {});
    shortImage.pixels.pop_back();
    EXPECT_THROW(ComparePrint(shortImage, Flat(4, 3, {}), {}), std::invalid_argument);
}

}  // namespace
}  // namespace render::testing
