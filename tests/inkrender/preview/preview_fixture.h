// A small printer model and pages of dot codes for the preview tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "preview.h"

namespace render::testing {

// Coated-paper aims for paper, process solids and overprints, assumed light
// inks, tone value increases of 12..22 % at 50 %, Yule–Nielsen n 1.8.
inline const char *kModelJson = R"({
  "paper": {"L": 95, "a": 0, "b": -2},
  "yuleNielsenN": 1.8,
  "inks": [
    {"channel": 0, "name": "cyan", "solid": {"L": 55, "a": -37, "b": -50}, "tvi50": 0.18},
    {"channel": 1, "name": "magenta", "solid": {"L": 48, "a": 74, "b": -3}, "tvi50": 0.15},
    {"channel": 2, "name": "yellow", "solid": {"L": 89, "a": -5, "b": 93}, "tvi50": 0.12},
    {"channel": 3, "name": "black", "solid": {"L": 16, "a": 0, "b": 0}, "tvi50": 0.22},
    {"channel": 4, "name": "light cyan", "solid": {"L": 75, "a": -22, "b": -25}, "tvi50": 0.16},
    {"channel": 5, "name": "light magenta", "solid": {"L": 70, "a": 35, "b": -10}, "tvi50": 0.16},
    {"channel": 6, "name": "light black", "solid": {"L": 55, "a": 0, "b": 0}, "tvi50": 0.18}
  ],
  "overprints": [
    {"name": "red", "inks": ["magenta", "yellow"], "lab": {"L": 47, "a": 68, "b": 48}},
    {"name": "blue", "inks": ["cyan", "magenta"], "lab": {"L": 24, "a": 22, "b": -46}}
  ],
  "totalInkLimit": {"blackOnly": 1.0, "fourInks": 3.0, "sixInks": 3.2, "sevenInks": 3.2}
})";

// The model is parsed from the JSON on the first call and then shared by all callers as one const
// object, so the tests compare against the same inks.
inline const pm::PrinterModel &TestModel() {
    static const pm::PrinterModel model = pm::PrinterModel::FromJsonText(kModelJson, "test model");
    return model;
}

// Codes of one plane a dot, row-major, dotsX × dotsY.
using Codes = std::function<int(int x, int y)>;

// Packs one row with the first dot in the highest bits of its byte. At 2 bits a dot, four dots
// fill a byte and take shifts 6, 4, 2 and 0; five dots need (5 + 3) / 4 = 2 bytes, and the unused
// low bits stay zero.
inline std::vector<uint8_t> PackRow(const PlaneDots &plane, const Codes &codes, int y, int width) {
    const int perByte = 8 / plane.bitsPerDot;
    std::vector<uint8_t> row(size_t((width + perByte - 1) / perByte), 0);
    for (int x = 0; x < width; ++x) {
        const int shift = 8 - plane.bitsPerDot * (x % perByte + 1);
        // OR relies on the bytes starting at zero. A code must fit in bitsPerDot bits, or it would
        // spill into the dot on its left.
        row[x / perByte] |= uint8_t(codes(x, y) << shift);
    }
    return row;
}

// Feeds every dot row of the page to the builder.
inline void AddDots(PreviewBuilder &builder, const std::vector<PlaneDots> &planes,
                    const std::vector<Codes> &codes, const PreviewGeometry &geometry) {
    // The rows go in from top to bottom. Planes and codes run in parallel, so codes needs an entry
    // for each plane.
    for (int y = 0; y < geometry.dotsY; ++y) {
        std::vector<std::vector<uint8_t>> rows;
        std::vector<const uint8_t *> pointers;
        for (size_t p = 0; p < planes.size(); ++p)
            rows.push_back(PackRow(planes[p], codes[p], y, geometry.dotsX));
        // The pointers borrow the row buffers, which last until the end of this pass of the loop.
        for (const auto &row : rows) pointers.push_back(row.data());
        builder.AddDotRow(pointers);
    }
}

// Feeds dot rows but no image rows, so callers may leave the image width of the geometry at 0.
inline XyzImage PrintOf(const std::vector<PlaneDots> &planes, const std::vector<Codes> &codes,
                        const PreviewGeometry &geometry, pm::InkSet inks = {4}) {
    PreviewBuilder builder(TestModel(), inks, planes, geometry);
    AddDots(builder, planes, codes, geometry);
    return builder.Print();
}

inline pm::Lab LabOf(const pm::Xyz &xyz) { return pm::XyzToLab(xyz, pm::D50White()); }

inline double DeltaE(const pm::Xyz &a, const pm::Xyz &b) {
    return pm::DeltaE2000(LabOf(a), LabOf(b));
}

inline pm::Xyz PixelAt(const XyzImage &image, int x, int y) {
    // The cast comes before the product so that it is computed in size_t. Both x and y must lie
    // inside the image.
    return image.pixels[size_t(y) * image.width + x];
}

}  // namespace render::testing
