// How the pixels of an image reach inkcolor: which input kind the lookup
// table is prepared for and which input layout each row is packed into,
// chosen as a driver would for the image's pixel kind and the ink count.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/pixel_layouts.h"
#include "image_source.h"
#include "presets.h"

namespace inkrender {

// The input layouts a page's rows are packed into, by the shared codes.
enum InputLayout : int {
    kLayoutRgb = kFormatRgb,
    kLayoutRgb555 = kFormatRgb555,
    kLayoutIndexed = kFormatIndexed,
    kLayoutGrey = kFormatGrey,
    kLayoutBits = kFormatBitmap,
};

struct SourceRoute {
    uint32_t inputKind = 0;  // WC4InitColorConversion's input kind
    InputLayout layout = kLayoutRgb;
    bool viaRgb = false;           // the row is first expanded to RGB
    bool correct = false;          // WC4BitmapColorCorrection on the RGB row first
    std::vector<uint8_t> palette;  // 4 bytes an entry (B, G, R, 0) for kinds 2 and 3
};

SourceRoute ChooseRoute(const render::PageInfo &info,
                        const std::vector<render::PaletteEntry> &palette, InputPath path,
                        int channels, bool colorAdjust);

// Bytes of one row in `layout` for `width` pixels.
size_t LayoutRowBytes(InputLayout layout, int width);

// A row of the image's own kind as R, G, B bytes.
void ExpandToRgb(const uint8_t *row, render::PixelKind kind,
                 const std::vector<render::PaletteEntry> &palette, int width, uint8_t *rgb);

// Packs an RGB row (or, for kinds that keep their own pixels, the image row)
// into the route's layout.
void PackRgbRow(const uint8_t *rgb, InputLayout layout, int width, uint8_t *out);
void PackOwnRow(const uint8_t *row, InputLayout layout, int width, uint8_t *out);

}  // namespace inkrender
