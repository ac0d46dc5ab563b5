// Conversion kernels: RGB or grey pixels into ink amounts (or back into RGB)
// through the curves of the context and a tetrahedral interpolation in grid
// slot 0. All never fail and convert the run's pixels in increasing address
// order.
//
// The input row gives R, G, B at offsets 0, 1, 2; the grey kernels read the
// grey byte at offset 3 and give exactly what the RGB kernel gives for
// (g, g, g). The output row gives one byte offset per output channel and the
// destination step (bytesPerPixel). The source step is the run's, so a
// caller may step through pixels wider than the input layout.
//
// A context whose set-up chose vector kernels (fast_kernels.h) hands them
// the interpolating runs they can take; they give the same bytes and leave
// the cache as these loops do.
#pragma once

#include <cstdint>

#include "color_context.h"
#include "formats/pixel_layouts.h"

// The pixels a kernel converts: the first source pixel, the bytes from one
// source pixel to the next, and how many pixels.
struct SourceRun {
    const uint8_t *first;
    int32_t step;
    int32_t count;
};

// Interleaved output into `destination` (its first pixel).
void InterpolateRgb4(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                     uint8_t *destination, ColorContext *ctx);
void InterpolateGrey4(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                      uint8_t *destination, ColorContext *ctx);
void InterpolateRgb6(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                     uint8_t *destination, ColorContext *ctx);
void InterpolateGrey6(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                      uint8_t *destination, ColorContext *ctx);
void InterpolateRgb7(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                     uint8_t *destination, ColorContext *ctx);
void InterpolateGrey7(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                      uint8_t *destination, ColorContext *ctx);
// RGB output: a 4-channel grid whose inks are turned back into R, G, B
// (output offsets 0..2), or the curves alone without a grid.
void InterpolateRgbToRgb(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                         uint8_t *destination, ColorContext *ctx);
void InterpolateGreyToRgb(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                          uint8_t *destination, ColorContext *ctx);
void CurveRgbToRgb(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                   uint8_t *destination, ColorContext *ctx);

// Planar output: planes[k] receives channel k, one byte per pixel; the
// kernels of n channels read planes[0..n-1].
void InterpolateRgb4Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                           ColorContext *ctx);
void InterpolateGrey4Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                            ColorContext *ctx);
void InterpolateRgb6Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                           ColorContext *ctx);
void InterpolateGrey6Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                            ColorContext *ctx);
void InterpolateRgb7Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                           ColorContext *ctx);
void InterpolateGrey7Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                            ColorContext *ctx);
