// The test chart: the same picture at any size, and true pixel-wide lines.
#include "chart.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> Draw(int width, int height) {
    auto chart = render::MakeChart(width, height, 300);
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row(static_cast<size_t>(width) * 3);
        chart->ReadRow(row.data());
        rows.push_back(row);
    }
    EXPECT_THROW(chart->ReadRow(rows.back().data()), render::ImageError);
    return rows;
}

TEST(Chart, DescribesItselfAsRgbAtTheGivenResolution) {
    auto chart = render::MakeChart(300, 200, 600);
    EXPECT_EQ(chart->Info().kind, render::PixelKind::kRgb);
    EXPECT_EQ(chart->Info().width, 300);
    EXPECT_EQ(chart->Info().height, 200);
    EXPECT_EQ(chart->Info().dpiX, 600);
}

// Points inside the ramps, wheel, skin patches and photo field, in fractions
// of the page, have the same colour at two sizes.
TEST(Chart, KeepsItsProportionsAtAnySize) {
    const std::vector<Bytes> small = Draw(400, 566), large = Draw(1200, 1700);
    const double points[][2] = {{0.10, 0.035}, {0.90, 0.035}, {0.50, 0.065}, {0.50, 0.113},
                                {0.80, 0.293}, {0.25, 0.40},  {0.16, 0.47},  {0.55, 0.355},
                                {0.94, 0.355}, {0.50, 0.80},  {0.20, 0.93}};
    for (const auto &p : points) {
        const int xs = static_cast<int>(p[0] * 400), ys = static_cast<int>(p[1] * 566);
        const int xl = static_cast<int>(p[0] * 1200), yl = static_cast<int>(p[1] * 1700);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(small[ys][3 * xs + c], large[yl][3 * xl + c], 12)
                << "at " << p[0] << ", " << p[1] << " channel " << c;
        }
    }
    // The stepped grey ramp runs from white to black.
    EXPECT_EQ(large[59][3 * 40], 255);
    EXPECT_EQ(large[59][3 * 1160], 0);
}

// In the fine-line panel, a horizontal black 1-pixel line crosses each of
// its columns in exactly one pixel, and a 2-pixel one in two.
TEST(Chart, HorizontalFineLinesAreOneAndTwoPixelsThick) {
    const std::vector<Bytes> rows = Draw(1200, 1700);
    const int x = static_cast<int>(0.535 * 1200);
    int oneWide = 0, twoWide = 0;
    for (int y = static_cast<int>(0.40 * 1700); y < static_cast<int>(0.4325 * 1700); ++y) {
        oneWide += rows[y][3 * x] < 128;
    }
    for (int y = static_cast<int>(0.4325 * 1700); y < static_cast<int>(0.465 * 1700); ++y) {
        twoWide += rows[y][3 * x] < 128;
    }
    EXPECT_EQ(oneWide, 1);
    EXPECT_EQ(twoWide, 2);
}

}  // namespace
