// The resampler on pages held in memory: exact at the same size, bilinear
// between pixel centres, nearest neighbour for indices, rows read in order.
#include <gtest/gtest.h>

#include <cstring>

#include "image_source.h"

namespace {

using render::ImageError;
using render::PixelKind;
using Bytes = std::vector<uint8_t>;

// A page whose rows are given; reading past the last row fails the test.
class MemoryPage : public render::PageReader {
  public:
    // The height is read from rows_ because the parameter has already been moved from. The width
    // is taken as given, so each row must hold width bytes, or width * 3 for RGB.
    MemoryPage(PixelKind kind, int width, std::vector<Bytes> rows) : rows_(std::move(rows)) {
        info_.kind = kind;
        info_.width = width;
        info_.height = static_cast<int>(rows_.size());
        if (kind == PixelKind::kPalette) palette_ = {{0, 0, 0}, {9, 9, 9}, {200, 0, 0}};
    }
    const render::PageInfo &Info() const override { return info_; }
    const std::vector<render::PaletteEntry> &Palette() const override { return palette_; }
    void ReadRow(uint8_t *row) override {
        // Checked before the copy, so a failed read leaves next_ unchanged. The copy takes the
        // stored row's full length, which the caller's buffer must hold.
        if (next_ >= rows_.size()) throw ImageError("source read past its end");
        std::memcpy(row, rows_[next_].data(), rows_[next_].size());
        ++next_;
    }
    size_t RowsRead() const { return next_; }

  private:
    render::PageInfo info_;
    std::vector<render::PaletteEntry> palette_;
    std::vector<Bytes> rows_;
    size_t next_ = 0;
};

std::vector<Bytes> Scale(MemoryPage &page, int width, int height) {
    render::ScaledPage scaled(page, width, height);
    const size_t channels = page.Info().kind == PixelKind::kRgb ? 3 : 1;
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row(width * channels);
        scaled.ReadRow(row.data());
        rows.push_back(row);
    }
    return rows;
}

TEST(ScaledPage, SameSizeIsExact) {
    std::vector<Bytes> rows;
    for (int y = 0; y < 5; ++y) {
        Bytes row;
        // The bytes wrap modulo 256, so neighbours differ sharply: sample 6 of row 0 is 222 and
        // sample 7 is 259 − 256 = 3. Blending between pixels would show.
        for (int x = 0; x < 7 * 3; ++x) row.push_back(static_cast<uint8_t>(x * 37 + y * 91));
        rows.push_back(row);
    }
    MemoryPage page(PixelKind::kRgb, 7, rows);
    EXPECT_EQ(Scale(page, 7, 5), rows);
}

// Output pixel x sits at source (x + 0.5) · 2 / 4 − 0.5: −0.25, 0.25, 0.75,
// 1.25, clamped at the edges.
TEST(ScaledPage, DoublingTwoPixelsIsBilinearBetweenCentres) {
    MemoryPage page(PixelKind::kGrey, 2, {{0, 255}, {100, 100}});
    const std::vector<Bytes> rows = Scale(page, 4, 4);
    EXPECT_EQ(rows[0], (Bytes{0, 64, 191, 255}));
    EXPECT_EQ(rows[1], (Bytes{25, 73, 168, 216}));  // a quarter of the way to row 1
    EXPECT_EQ(rows[3], (Bytes{100, 100, 100, 100}));
}

TEST(ScaledPage, HalvingAveragesTheFourPixels) {
    MemoryPage page(PixelKind::kGrey, 2, {{0, 100}, {200, 255}});
    // The one output centre lands at 0.5 in both directions, so each pixel weighs a quarter: 555 /
    // 4 = 138.75, rounded to 139.
    EXPECT_EQ(Scale(page, 1, 1), (std::vector<Bytes>{{139}}));
}

TEST(ScaledPage, PaletteAndBilevelStayIndices) {
    MemoryPage palette(PixelKind::kPalette, 3, {{0, 1, 2}});
    // Both output rows need the single source row, which can be read only once, so the scaler has
    // to keep it. Column 1 maps to 1.5 · 3 / 7 = 0.64, index 0; column 2 maps to 1.07, index 1.
    EXPECT_EQ(Scale(palette, 7, 2),
              (std::vector<Bytes>{{0, 0, 1, 1, 1, 2, 2}, {0, 0, 1, 1, 1, 2, 2}}));
    // Output pixel x takes source column (2x + 1) · 4 / 4 / 2: columns 1 and 3, row 1.
    MemoryPage bilevel(PixelKind::kBilevel, 4, {{1, 1, 1, 1}, {0, 1, 1, 0}, {1, 1, 1, 1}});
    EXPECT_EQ(Scale(bilevel, 2, 1), (std::vector<Bytes>{{1, 0}}));
}

TEST(ScaledPage, ShrinkingFarReadsEachSourceRowOnce) {
    std::vector<Bytes> rows(100, Bytes(40 * 3, 50));
    MemoryPage page(PixelKind::kRgb, 40, rows);
    const std::vector<Bytes> scaled = Scale(page, 10, 25);
    // A bound, not an equality: output row 24 is centred at 24.5 · 4 − 0.5 = 97.5, between rows 97
    // and 98, so row 99 need not be read.
    EXPECT_LE(page.RowsRead(), 100u);
    EXPECT_EQ(scaled[24], Bytes(30, 50));
}

TEST(ScaledPage, RefusesEmptySizeAndReadsPastTheEnd) {
    MemoryPage page(PixelKind::kGrey, 1, {{5}});
    // The refused construction must leave the page's only row unread, since the next scaler draws
    // both its output rows from it.
    EXPECT_THROW(render::ScaledPage(page, 0, 3), ImageError);
    render::ScaledPage scaled(page, 2, 2);
    uint8_t row[2];
    scaled.ReadRow(row);
    scaled.ReadRow(row);
    EXPECT_THROW(scaled.ReadRow(row), ImageError);
}

}  // namespace
