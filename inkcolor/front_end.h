// Checks shared by the bitmap, line and pixel conversions: which grid a
// request needs, and the pixel run given by a width and two margins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "color_context.h"

// 1 when the context converts RGB through the curves alone.
inline bool ContextIsCurveOnly(const ColorContext *ctx) { return ContextRgbOutputMode(ctx) == 1; }

// Channels of the conversion grid, 0 when there is none (one-ink contexts).
inline int32_t ContextGridChannels(const ColorContext *ctx) {
    const GridSlot &slot = ctx->gridSlots[kGridSlotConversion];
    return GridSlotHasGrid(slot) ? slot.channels : 0;
}

// A kernel reads node bytes and a cache of its own channel count, so a
// request is served only by a grid of exactly that width (0 = no grid read).
inline bool GridServes(const ColorContext *ctx, int32_t requiredChannels) {
    return requiredChannels == 0 || ContextGridChannels(ctx) == requiredChannels;
}

// Pixels start .. start + count - 1 of a line.
struct PixelRun {
    int32_t start;
    int32_t count;
};

// The margins and the width are 16-bit. Negative margins would address
// pixels before the buffers or let a run outgrow its width: false.
inline bool PixelRunFromMargins(int32_t width, int32_t start, int32_t end, PixelRun *run) {
    const int32_t w = static_cast<int16_t>(width);
    const int32_t s = static_cast<int16_t>(start);
    const int32_t e = static_cast<int16_t>(end);
    if (s < 0 || e < 0) return false;
    run->start = s;
    run->count = w - s - e;
    return true;
}

inline ptrdiff_t ByteOffset(int32_t pixel, int32_t step) {
    return static_cast<ptrdiff_t>(pixel) * static_cast<ptrdiff_t>(step);
}
