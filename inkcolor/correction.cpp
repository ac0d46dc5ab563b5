// Colour correction: RGB to corrected RGB through the correction grid
// (slot 1) and its gamma curve, with the same cell arithmetic and result
// cache as the ink conversion.

#include <cstring>

#include "byte_order.h"
#include "color_context.h"
#include "color_grid.h"
#include "formats/pixel_layouts.h"
#include "inkcolor.h"
#include "interpolate_core.h"

namespace {

using grid_core::CellFor;
using grid_core::GridView;
using grid_core::InterpolateCell;
using grid_core::KeyShifts;
using grid_core::ResultCache;

constexpr uint32_t kWhiteResult = 0x00FFFFFFu;

// Everything one correction call keeps between its pixels.
class Corrector {
  public:
    explicit Corrector(ColorContext *ctx)
        : ctx_(ctx),
          view_(static_cast<const uint8_t *>(ctx->gridSlots[kGridSlotCorrection].grid.data)),
          cache_(static_cast<uint8_t *>(ctx->gridSlots[kGridSlotCorrection].cache.data)),
          shifts_(ctx->keyShifts) {}

    // Corrected R, G, B in bytes 0, 1, 2.
    uint32_t Correct(uint32_t r, uint32_t g, uint32_t b) {
        const uint32_t key = shifts_.Key(r, g, b);
        if (key == previousKey_) return previous_;
        previousKey_ = key;
        if (cache_.Probe(key)) {
            previous_ = static_cast<uint32_t>(cache_.Result());
        } else {
            // No input curve, no common part and no reversal here: the gamma
            // curve feeds the axes directly.
            const uint8_t *gamma = ctx_->gammaCurve;
            previous_ = static_cast<uint32_t>(
                InterpolateCell<3>(CellFor(view_, gamma[r], gamma[g], gamma[b])));
            cache_.Store(key, previous_);
        }
        return previous_;
    }

  private:
    ColorContext *ctx_;
    GridView view_;
    ResultCache<false> cache_;
    KeyShifts shifts_;
    uint32_t previousKey_ = kEmptyKey;
    uint32_t previous_ = kWhiteResult;
};

// Writes red, green, blue in that order, so a byte that serves as all three
// channels ends up holding blue.
void CorrectBytes(const uint8_t *source, uint8_t *destination, const ColorFormatRow &row,
                  int32_t count, ColorContext *ctx) {
    Corrector corrector(ctx);
    const int32_t red = row.offset[0], green = row.offset[1], blue = row.offset[2];
    const int32_t step = row.bytesPerPixel;
    for (; count > 0; --count) {
        const uint32_t result = corrector.Correct(source[red], source[green], source[blue]);
        destination[red] = static_cast<uint8_t>(result);
        destination[green] = static_cast<uint8_t>(result >> 8);
        destination[blue] = static_cast<uint8_t>(result >> 16);
        source += step;
        destination += step;
    }
}

uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }

// 5-5-5 words; bit 15 is dropped.
void Correct555(const uint8_t *source, uint8_t *destination, int32_t count, ColorContext *ctx) {
    Corrector corrector(ctx);
    for (; count > 0; --count) {
        const uint32_t word = LoadLe16(source);
        const uint32_t result = corrector.Correct(Widen5((word >> 10) & 31),
                                                  Widen5((word >> 5) & 31), Widen5(word & 31));
        const uint32_t red = result & 0xFF, green = (result >> 8) & 0xFF, blue = result >> 16;
        StoreLe16(destination,
                  static_cast<uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3)));
        source += 2;
        destination += 2;
    }
}

}  // namespace

int16_t WC4BitmapColorCorrection(int32_t format, const uint8_t *source, uint8_t *destination,
                                 int32_t width, int32_t start, int32_t end, ColorContext *ctx) {
    if (ctx == nullptr) return ERR_PARAM;
    const ColorFormatRow &row = ColorFormatFind(format);
    if (row.offset[0] == kNoChannel) return 0;
    const int32_t first = static_cast<int16_t>(start);
    const int32_t last = static_cast<int16_t>(end);
    // Negative margins would reach before the buffers or past the width.
    if (first < 0 || last < 0) return ERR_PARAM;
    const int32_t count = static_cast<int16_t>(width) - first - last;
    if (count <= 0) return 0;
    const int32_t step = row.bytesPerPixel;
    source += first * step;
    destination += first * step;
    if (!GridSlotHasGrid(ctx->gridSlots[kGridSlotCorrection])) {
        // Nothing to correct with: the pixels pass unchanged.
        if (source != destination) std::memmove(destination, source, count * step);
        return 0;
    }
    if (format == kFormatRgb555) {
        Correct555(source, destination, count, ctx);
    } else {
        CorrectBytes(source, destination, row, count, ctx);
    }
    return 0;
}

int16_t WC4PixelColorCorrection(int32_t type, uint32_t color, uint32_t *result, ColorContext *ctx) {
    if (result == nullptr || ctx == nullptr) return ERR_PARAM;
    *result = 0;
    if (type != kFormatXbgr && type != kFormatXrgb) return ERR_PARAM;
    // Type 5 carries red in bits 16-23, type 2 blue there.
    const int highShift = 16, lowShift = 0;
    const int redShift = type == kFormatXrgb ? highShift : lowShift;
    const int blueShift = type == kFormatXrgb ? lowShift : highShift;
    uint8_t pixel[3] = {static_cast<uint8_t>(color >> redShift), static_cast<uint8_t>(color >> 8),
                        static_cast<uint8_t>(color >> blueShift)};
    WC4BitmapColorCorrection(kFormatRgb, pixel, pixel, 1, 0, 0, ctx);
    *result = (static_cast<uint32_t>(pixel[0]) << redShift) |
              (static_cast<uint32_t>(pixel[1]) << 8) |
              (static_cast<uint32_t>(pixel[2]) << blueShift);
    return 0;
}
