// Pixel layouts of the colour library, by ColorFormat code: where each
// channel sits in a pixel and how many bytes a pixel takes.
#pragma once

#include <cstdint>

constexpr uint8_t kNoChannel = 255;
constexpr int kColorFormatChannels = 7;

// Entries 0..6: byte offset of channel 0..6 (for RGB layouts red, green,
// blue, then the grey or black byte). A row of 255s is not a layout.
struct ColorFormatRow {
    uint8_t offset[kColorFormatChannels];
    uint8_t bytesPerPixel;
};

constexpr int32_t kFormatBgr = 0;
constexpr int32_t kFormatBgrx = 1;
constexpr int32_t kFormatXbgr = 2;
constexpr int32_t kFormatRgb = 3;
constexpr int32_t kFormatRgb555 = 4;
constexpr int32_t kFormatXrgb = 5;
constexpr int32_t kFormatIndexed = 7;
constexpr int32_t kFormatGrey = 9;
constexpr int32_t kFormatBitmap = 10;
constexpr int32_t kFormatBlack = 11;
constexpr int32_t kFormatBlackInByte3 = 12;
constexpr int32_t kFormatInk4 = 13;
constexpr int32_t kFormatInk4Reversed = 15;
constexpr int32_t kFormatInk6 = 16;
constexpr int32_t kFormatInk6Reversed = 18;
constexpr int32_t kFormatInk7 = 19;
constexpr int32_t kFormatInk7Reversed = 21;
constexpr int32_t kFormatGreyInByte3 = 22;
constexpr int32_t kColorFormatCount = 23;  // codes 0..22

// The row of a code; any code outside the table (128 included) gives the
// all-255 row of an invalid layout.
const ColorFormatRow &ColorFormatFind(int32_t code);

inline bool ColorFormatIsLayout(const ColorFormatRow &row) {
    return row.bytesPerPixel != kNoChannel;
}
