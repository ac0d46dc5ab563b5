/*
 * Decides how an image's pixels are handed to the colour lookup, and repacks rows to match.
 * ChooseRoute picks the layout, input kind and palette once; each row then either goes through
 * ExpandToRgb and PackRgbRow, when the route is marked viaRgb, or directly through PackOwnRow. The
 * row functions keep no state and write into buffers supplied by the caller, for which
 * LayoutRowBytes gives the packed size.
 */
#include "source_route.h"

#include <cstring>

namespace inkrender {

namespace {

using render::PixelKind;

constexpr int kPaletteEntries = 256;
constexpr int kEntryBytes = 4;

// Kinds 2 and 3 read their colours as B, G, R, unused.
std::vector<uint8_t> LibraryPalette(const std::vector<render::PaletteEntry> &colours,
                                    size_t entries) {
    // Zero filling leaves missing entries black and the fourth byte of each entry at 0; colours
    // beyond the requested count are dropped.
    std::vector<uint8_t> bytes(entries * kEntryBytes, 0);
    for (size_t i = 0; i < colours.size() && i < entries; ++i) {
        bytes[i * kEntryBytes + 0] = colours[i].b;
        bytes[i * kEntryBytes + 1] = colours[i].g;
        bytes[i * kEntryBytes + 2] = colours[i].r;
    }
    return bytes;
}

SourceRoute ViaRgb(InputLayout layout, uint32_t kind, bool correct) {
    SourceRoute route;
    route.inputKind = kind;
    route.layout = layout;
    route.viaRgb = true;
    route.correct = correct;
    return route;
}

SourceRoute Own(InputLayout layout, uint32_t kind, std::vector<uint8_t> palette = {}) {
    SourceRoute route;
    route.inputKind = kind;
    route.layout = layout;
    route.palette = std::move(palette);
    return route;
}

}  // namespace

SourceRoute ChooseRoute(const render::PageInfo &info,
                        const std::vector<render::PaletteEntry> &palette, InputPath path,
                        int channels, bool colorAdjust) {
    // Tested first, so bilevel images keep their bits whatever the ink count or input path.
    if (info.kind == PixelKind::kBilevel) return Own(kLayoutBits, 3, LibraryPalette(palette, 2));
    if (channels == 1) {
        // One ink: grey through the grey curve; colours by their luminance,
        // as the one-ink lookup tables weigh them.
        if (info.kind == PixelKind::kGrey) return Own(kLayoutGrey, 0);
        return ViaRgb(kLayoutGrey, 0, colorAdjust);
    }
    // The 16-bit and indexed lookups serve four-ink output only.
    if (path == InputPath::kRgb555 && channels == 4) return ViaRgb(kLayoutRgb555, 1, false);
    // Reached only after the 16-bit test, so grey and palette images also go through RGB when that
    // path applies. A palette image with another ink count falls through to plain RGB below.
    if (info.kind == PixelKind::kGrey) return Own(kLayoutGrey, 0);
    if (info.kind == PixelKind::kPalette && channels == 4) {
        return Own(kLayoutIndexed, 2, LibraryPalette(palette, kPaletteEntries));
    }
    return ViaRgb(kLayoutRgb, 0, colorAdjust);
}

size_t LayoutRowBytes(InputLayout layout, int width) {
    // The 1-bit layout has no whole bytes a pixel.
    if (layout == kLayoutBits) return (size_t(width) + 7) / 8;
    return size_t(width) * ColorFormatFind(layout).bytesPerPixel;
}

// Grey and palette rows hold one byte a pixel. An index past the end of the palette gives black
// instead of reading beyond it.
void ExpandToRgb(const uint8_t *row, PixelKind kind,
                 const std::vector<render::PaletteEntry> &palette, int width, uint8_t *rgb) {
    if (kind == PixelKind::kRgb) {
        std::memcpy(rgb, row, size_t(width) * 3);
        return;
    }
    for (int x = 0; x < width; ++x) {
        uint8_t *out = rgb + 3 * x;
        if (kind == PixelKind::kGrey) {
            out[0] = out[1] = out[2] = row[x];
        } else if (row[x] < palette.size()) {
            out[0] = palette[row[x]].r;
            out[1] = palette[row[x]].g;
            out[2] = palette[row[x]].b;
        } else {
            out[0] = out[1] = out[2] = 0;
        }
    }
}

void PackRgbRow(const uint8_t *rgb, InputLayout layout, int width, uint8_t *out) {
    for (int x = 0; x < width; ++x) {
        const uint8_t *p = rgb + 3 * x;
        if (layout == kLayoutRgb555) {
            // Keeps the top five bits of each channel, red highest, and stores the low byte first:
            // pure red is 0x7C00, written as 00 7C.
            const uint16_t v = uint16_t((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
            out[2 * x] = uint8_t(v & 0xFF);
            out[2 * x + 1] = uint8_t(v >> 8);
        } else if (layout == kLayoutGrey) {
            // The weights add up to 256, so the shift by 8 divides by their sum, and 128 rounds.
            // White stays 255 and pure red gives 77.
            out[x] = uint8_t((77 * p[0] + 151 * p[1] + 28 * p[2] + 128) >> 8);
        } else {
            out[3 * x] = p[0];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[2];
        }
    }
}

void PackOwnRow(const uint8_t *row, InputLayout layout, int width, uint8_t *out) {
    if (layout != kLayoutBits) {
        std::memcpy(out, row, size_t(width));
        return;
    }
    // Bits are only ever set below, so the row, including the padding in its last byte, must be
    // cleared first.
    std::memset(out, 0, LayoutRowBytes(kLayoutBits, width));
    for (int x = 0; x < width; ++x) {
        // The leftmost pixel takes the top bit: pixel 9 sets 0x40 in byte 1. Only the lowest bit
        // of the source byte counts.
        if (row[x] & 1) out[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

}  // namespace inkrender
