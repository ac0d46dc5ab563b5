/*
 * Draws into a row-major array of colours and clips writes to the canvas, so that callers may draw
 * partly outside it. Lines come down to single pixels through Set and glyphs to small squares
 * through Fill. Both write pixels_, which WritePng converts and hands to the preview writer.
 */
#include "canvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "colorimetry.h"
#include "font5x7.h"
#include "preview.h"

namespace quality {

namespace {

constexpr int kGlyphWidth = 5, kGlyphAdvance = 6;

// Packs a colour into one integer, {1, 2, 3} giving 0x010203, because Rgb has no ordering that a
// map key needs.
uint32_t Key(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

Canvas::Canvas(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(size_t(width) * height, background) {}

void Canvas::Set(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[size_t(y) * width_ + x] = colour;
}

void Canvas::Fill(int x, int y, int w, int h, Rgb colour) {
    for (int j = std::max(0, y); j < std::min(height_, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(width_, x + w); ++i)
            pixels_[size_t(j) * width_ + i] = colour;
}

void Canvas::Line(double x0, double y0, double x1, double y1, Rgb colour) {
    // The added step keeps the divisor above zero when both ends coincide, and each move under a
    // pixel so that no gaps show: (0, 0) to (3, 1) takes 4 steps.
    const int steps = int(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        Set(int(std::lround(x0 + t * (x1 - x0))), int(std::lround(y0 + t * (y1 - y0))), colour);
    }
}

void Canvas::Text(int x, int y, const std::string &text, Rgb colour, int scale) {
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast matters: toupper on a negative char is undefined behaviour.
        const uint8_t *rows =
            render::GlyphRows(char(std::toupper(static_cast<unsigned char>(text[i]))));
        if (!rows) continue;
        // Taken from the index, so that a skipped sign still leaves its blank cell.
        const int left = x + int(i) * kGlyphAdvance * scale;
        for (int row = 0; row < kTextHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column)
                if (rows[row] & (0x10 >> column))
                    Fill(left + column * scale, y + row * scale, scale, scale, colour);
    }
}

int Canvas::TextWidth(const std::string &text, int scale) {
    // The blank column after the last glyph is not counted: two signs at scale 2 are (2 · 6 − 1) ·
    // 2 = 22 pixels wide.
    return text.empty() ? 0 : (int(text.size()) * kGlyphAdvance - 1) * scale;
}

// The preview writer takes XYZ; the few colours drawn are converted once each.
void Canvas::WritePng(const std::string &path) const {
    std::map<uint32_t, render::XyzPixel> converted;
    render::XyzImage image;
    image.width = width_;
    image.height = height_;
    image.pixels.reserve(pixels_.size());
    for (const Rgb &c : pixels_) {
        auto found = converted.find(Key(c));
        if (found == converted.end())
            found = converted
                        .emplace(Key(c), render::XyzPixel(pm::SrgbToXyzD50(c.r / 255.0, c.g / 255.0,
                                                                           c.b / 255.0)))
                        .first;
        image.pixels.push_back(found->second);
    }
    render::WritePreviewPng(image, path);
}

}  // namespace quality
