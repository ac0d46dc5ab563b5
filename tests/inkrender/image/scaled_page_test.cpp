// The resampler on pages held in memory: exact at the same size, bilinear
// between pixel centres (pixel by pixel against the rule on the whole
// source), nearest neighbour for indices, rows read in order.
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

// Output pixel i of `out` sits at source (i + 0.5) · in / out − 0.5, in
// 1/256 of a pixel rounded half up, clamped to the first and last pixel.
void CentrePosition(int i, int out, int in, int &left, int &weight) {
    const long offset = ((2L * i + 1) * in - out) * 128;  // out × the position in 1/256
    const long position = offset <= 0 ? 0 : (2 * offset + out) / (2L * out);
    left = int(position / 256), weight = int(position % 256);
    if (left >= in - 1) left = in - 1, weight = 0;
}

// Every scaled pixel against the bilinear rule on the whole source: the
// rows streamed through two kept rows give what random access gives.
TEST(ScaledPage, StreamedRowsMatchBilinearOnTheWholeSource) {
    struct Size {
        int inWidth, inHeight, outWidth, outHeight;
    };
    const Size sizes[] = {{7, 5, 23, 31}, {31, 29, 9, 8}, {10, 40, 37, 13}, {3, 3, 3, 3}};
    for (PixelKind kind : {PixelKind::kRgb, PixelKind::kGrey}) {
        const int channels = kind == PixelKind::kRgb ? 3 : 1;
        for (const Size &size : sizes) {
            std::vector<Bytes> rows(size_t(size.inHeight));
            for (int y = 0; y < size.inHeight; ++y) {
                for (int v = 0; v < size.inWidth * channels; ++v)
                    rows[size_t(y)].push_back(uint8_t((v * 89 + y * 151 + v * y * 7) % 256));
            }
            MemoryPage page(kind, size.inWidth, rows);
            const std::vector<Bytes> scaled = Scale(page, size.outWidth, size.outHeight);
            for (int y = 0; y < size.outHeight; ++y) {
                int top, wy;
                CentrePosition(y, size.outHeight, size.inHeight, top, wy);
                const Bytes &upper = rows[size_t(top)];
                const Bytes &lower = rows[size_t(wy ? top + 1 : top)];
                for (int x = 0; x < size.outWidth; ++x) {
                    int left, wx;
                    CentrePosition(x, size.outWidth, size.inWidth, left, wx);
                    const int right = wx ? left + 1 : left;
                    for (int c = 0; c < channels; ++c) {
                        auto across = [&](const Bytes &r) {
                            return r[size_t(left * channels + c)] * (256 - wx) +
                                   r[size_t(right * channels + c)] * wx;
                        };
                        const int expected =
                            (across(upper) * (256 - wy) + across(lower) * wy + 32768) >> 16;
                        ASSERT_EQ(scaled[size_t(y)][size_t(x * channels + c)], expected)
                            << size.inWidth << "x" << size.inHeight << " to " << size.outWidth
                            << "x" << size.outHeight << " at " << x << "," << y << "." << c;
                    }
                }
            }
        }
    }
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
