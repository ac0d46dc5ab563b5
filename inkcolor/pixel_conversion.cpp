// Pixel conversion: one packed colour, for palette entries and solid fills.
// The colour is unpacked into a one-pixel line and converted by the bitmap
// conversion, so it gets exactly what a pixel of an image would.
#include <cstdint>

#include "color_context.h"
#include "formats/pixel_layouts.h"
#include "front_end.h"
#include "inkcolor.h"

namespace {

// A pixel type is the layout whose bytes, read as a big-endian word, pack
// the colour.
constexpr int32_t kTypeBgr = kFormatXbgr;  // B in bits 16-23, G 8-15, R 0-7
constexpr int32_t kTypeRgb = kFormatXrgb;  // R in bits 16-23, G 8-15, B 0-7
constexpr int32_t kTypeInkFromRgb = kFormatInk4;
constexpr int32_t kTypeInkFromBgr = kFormatInk4Reversed;
constexpr int32_t kTypeGrey = kFormatGreyInByte3;  // grey in bits 24-31

bool TypeFitsContext(int32_t type, int16_t channels) {
    switch (channels) {
        case 1:
            return type == kTypeGrey;
        case 3:
            return type == kTypeBgr || type == kTypeRgb;
        case 4:
            return type == kTypeInkFromRgb || type == kTypeInkFromBgr;
        default:
            return false;
    }
}

int32_t GridChannelsForType(int32_t type, bool curveOnly) {
    if (type == kTypeInkFromRgb || type == kTypeInkFromBgr) return 4;
    if (type == kTypeBgr || type == kTypeRgb) return curveOnly ? 0 : 4;
    return 0;
}

uint32_t Byte(uint32_t v, int shift) { return (v >> shift) & 0xFFu; }

// Bits 16-23, 8-15 and 0-7 go to bytes 1, 2 and 3: layout 5 for an RGB
// packing, layout 2 for a BGR packing.
void UnpackToFourBytes(uint32_t color, uint8_t *pixel) {
    pixel[0] = 0;
    pixel[1] = static_cast<uint8_t>(Byte(color, 16));
    pixel[2] = static_cast<uint8_t>(Byte(color, 8));
    pixel[3] = static_cast<uint8_t>(Byte(color, 0));
}

// A layout-5 result (0, R, G, B) packed like the type's input.
uint32_t PackRgb(int32_t type, const uint8_t *xrgb) {
    const uint32_t r = xrgb[1], g = xrgb[2], b = xrgb[3];
    return type == kTypeRgb ? (r << 16) | (g << 8) | b : (b << 16) | (g << 8) | r;
}

struct Conversion {
    int32_t inputFormat;
    int32_t outputFormat;
};

Conversion ConversionOf(int32_t type) {
    switch (type) {
        case kTypeRgb:
            return {kFormatXrgb, kFormatXrgb};
        // Layout 2 is no output layout: the result comes back in layout 5.
        case kTypeBgr:
            return {kFormatXbgr, kFormatXrgb};
        case kTypeInkFromRgb:
            return {kFormatXrgb, kFormatInk4Reversed};
        case kTypeInkFromBgr:
            return {kFormatXbgr, kFormatInk4Reversed};
        default:
            return {kFormatGrey, kFormatGrey};
    }
}

// Layout 15 holds channel 3 - i at byte i.
uint32_t PackInk(int32_t type, const uint8_t *ink15) {
    const uint32_t c0 = ink15[3], c1 = ink15[2], c2 = ink15[1], c3 = ink15[0];
    if (type == kTypeInkFromRgb) return (c0 << 24) | (c1 << 16) | (c2 << 8) | c3;
    return (c3 << 24) | (c2 << 16) | (c1 << 8) | c0;
}

}  // namespace

extern "C" INK_API int16_t WC4PixelColorConversion(int32_t /*unused*/, int32_t pixelType,
                                                   uint32_t color, uint32_t *result,
                                                   ColorContext *ctx) {
    if (ctx == nullptr || result == nullptr) return ERR_PARAM;
    if (!TypeFitsContext(pixelType, ctx->channelCount)) return ERR_PARAM;
    if (!GridServes(ctx, GridChannelsForType(pixelType, ContextIsCurveOnly(ctx)))) {
        return ERR_PARAM;
    }
    uint8_t source[4] = {0, 0, 0, 0};
    uint8_t converted[4] = {0, 0, 0, 0};
    const Conversion conversion = ConversionOf(pixelType);
    if (pixelType == kTypeGrey) {
        source[0] = static_cast<uint8_t>(Byte(color, 24));
    } else {
        UnpackToFourBytes(color, source);
    }
    // The checks above leave no failure the inner call could report.
    WC4BitmapColorConversion(conversion.inputFormat, conversion.outputFormat, source, converted, 1,
                             0, 0, 0, ctx);
    switch (pixelType) {
        case kTypeGrey:
            *result = uint32_t{converted[0]} << 24;
            break;
        case kTypeInkFromRgb:
        case kTypeInkFromBgr:
            *result = PackInk(pixelType, converted);
            break;
        default:
            *result = PackRgb(pixelType, converted);
            break;
    }
    return 0;
}
