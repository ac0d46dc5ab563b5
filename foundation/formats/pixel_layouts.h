// Pixel layouts, by format code: where each channel sits in a pixel and how
// many bytes a pixel takes (the colour library's ColorFormat rows), and which
// byte of a pixel feeds each halftoning plane (the plane-order rows). The
// codes are the public INK_LAYOUT_* values; both libraries and the tools take
// them from here.
#pragma once

#include <cstdint>

#include "inkcommon.h"

// Input and output layouts of the colour conversion.
constexpr int32_t kFormatBgr = INK_LAYOUT_BGR;
constexpr int32_t kFormatBgrx = INK_LAYOUT_BGRX;
constexpr int32_t kFormatXbgr = INK_LAYOUT_XBGR;
constexpr int32_t kFormatRgb = INK_LAYOUT_RGB;
constexpr int32_t kFormatRgb555 = INK_LAYOUT_RGB555;  // 5-5-5 in one little-endian 16-bit word
constexpr int32_t kFormatXrgb = INK_LAYOUT_XRGB;
constexpr int32_t kFormatIndexed = INK_LAYOUT_INDEXED;  // one palette index a pixel
constexpr int32_t kFormatGrey = INK_LAYOUT_GREY;
constexpr int32_t kFormatBitmap = INK_LAYOUT_BITMAP;  // one bit a pixel, top bit first
constexpr int32_t kFormatBlack = INK_LAYOUT_BLACK;
constexpr int32_t kFormatBlackInByte3 = INK_LAYOUT_BLACK_IN_BYTE3;
constexpr int32_t kFormatInk4 = INK_LAYOUT_INK4;
constexpr int32_t kFormatInk4Reversed = INK_LAYOUT_INK4_REVERSED;
constexpr int32_t kFormatInk6 = INK_LAYOUT_INK6;
constexpr int32_t kFormatInk6Reversed = INK_LAYOUT_INK6_REVERSED;
constexpr int32_t kFormatInk7 = INK_LAYOUT_INK7;
constexpr int32_t kFormatInk7Reversed = INK_LAYOUT_INK7_REVERSED;
constexpr int32_t kFormatGreyInByte3 = INK_LAYOUT_GREY_IN_BYTE3;
constexpr int32_t kColorFormatCount = 23;  // codes 0..22
// Halftoning only: one component a pixel, fed to every plane.
constexpr int32_t kFormatSinglePlane = INK_LAYOUT_SINGLE_PLANE;

constexpr uint8_t kNoChannel = 255;
constexpr int kColorFormatChannels = 7;

// Entries 0..6: byte offset of channel 0..6 (for RGB layouts red, green,
// blue, then the grey or black byte). A row of 255s is not a layout.
struct ColorFormatRow {
    uint8_t offset[kColorFormatChannels];
    uint8_t bytesPerPixel;
};

namespace pixel_layouts {

constexpr uint8_t X = kNoChannel;
constexpr ColorFormatRow kInvalidRow = {{X, X, X, X, X, X, X}, X};

inline constexpr ColorFormatRow kColorFormatRows[kColorFormatCount] = {
    {{2, 1, 0, X, X, X, X}, 3},  // 0: blue, green, red
    {{2, 1, 0, X, X, X, X}, 4},  // 1: blue, green, red, ignored
    {{3, 2, 1, X, X, X, X}, 4},  // 2: ignored, blue, green, red
    {{0, 1, 2, X, X, X, X}, 3},  // 3: red, green, blue
    // 4: 5-5-5 in one 16-bit word; offsets mark it as RGB for the correction.
    {{0, 0, 0, X, X, X, X}, 2},
    {{1, 2, 3, X, X, X, X}, 4},  // 5: ignored, red, green, blue
    kInvalidRow,                 // 6
    {{X, X, X, X, X, X, X}, 1},  // 7: palette index, no RGB bytes
    kInvalidRow,                 // 8
    {{0, 0, 0, 0, X, X, X}, 1},  // 9: grey
    kInvalidRow,                 // 10: one bit per pixel, no byte layout
    {{0, 0, 0, 0, X, X, X}, 1},  // 11: black
    {{3, 3, 3, 3, X, X, X}, 4},  // 12: black at byte 3
    {{0, 1, 2, 3, X, X, X}, 4},  // 13
    kInvalidRow,                 // 14
    {{3, 2, 1, 0, X, X, X}, 4},  // 15
    {{0, 1, 2, 3, 4, 5, X}, 6},  // 16
    kInvalidRow,                 // 17
    {{3, 2, 1, 0, 5, 4, X}, 6},  // 18
    {{0, 1, 2, 3, 4, 5, 6}, 7},  // 19
    kInvalidRow,                 // 20
    {{3, 2, 1, 0, 6, 5, 4}, 7},  // 21
    {{3, 3, 3, 3, X, X, X}, 4},  // 22: grey at byte 3
};

}  // namespace pixel_layouts

// The row of a code; any code outside the table (128 included) gives the
// all-255 row of an invalid layout.
constexpr const ColorFormatRow &ColorFormatFind(int32_t code) {
    return code < 0 || code >= kColorFormatCount ? pixel_layouts::kInvalidRow
                                                 : pixel_layouts::kColorFormatRows[code];
}

constexpr bool ColorFormatIsLayout(const ColorFormatRow &row) {
    return row.bytesPerPixel != kNoChannel;
}

// The interleaved ink layout, channel k at byte k, that carries a channel
// count of the colour library (1, 4, 6 or 7; a one-ink line holds black
// alone); both libraries read it the same way.
constexpr int32_t InkLayoutOf(int channels) {
    return channels == 1   ? kFormatBlack
           : channels == 6 ? kFormatInk6
           : channels == 7 ? kFormatInk7
                           : kFormatInk4;
}

// Halftoning: the byte of each of the eight planes within a pixel of a
// format, -1 where the format carries no such plane; a pixel of the format
// takes planeCount bytes.
constexpr int kPlaneOrderPlanes = 8;

struct PlaneOrderRow {
    int16_t formatCode;
    int16_t planeCount;
    int16_t position[kPlaneOrderPlanes];
};

// Searched in this order.
inline constexpr PlaneOrderRow kPlaneOrderRows[] = {
    {kFormatBlack, 1, {-1, -1, -1, 0, -1, -1, -1, -1}},
    {kFormatBlackInByte3, 4, {-1, -1, -1, 3, -1, -1, -1, -1}},
    {kFormatInk4, 4, {0, 1, 2, 3, -1, -1, -1, -1}},
    {kFormatInk4Reversed, 4, {3, 2, 1, 0, -1, -1, -1, -1}},
    {kFormatInk6, 6, {0, 1, 2, 3, 4, 5, -1, -1}},
    {kFormatInk6Reversed, 6, {3, 2, 1, 0, 5, 4, -1, -1}},
    {kFormatInk7, 7, {0, 1, 2, 3, 4, 5, 6, -1}},
    {kFormatInk7Reversed, 7, {3, 2, 1, 0, 6, 5, 4, -1}},
    {kFormatSinglePlane, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
};
