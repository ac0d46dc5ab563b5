// The conversion kernels: one loop template over the interpolated channel
// count, the input kind and the output arrangement, stamped out once per
// exported kernel so that no per-pixel branch depends on the mode.

#include <algorithm>
#include <cstdint>

#include "interpolate.h"
#include "interpolate_core.h"

namespace {

using grid_core::Cell;
using grid_core::CellFor;
using grid_core::GridView;
using grid_core::InterpolateCell;
using grid_core::KeyShifts;
using grid_core::ResultCache;

// The curve chain up to the three axis values: input curve, split into the
// common part and the remainders, their curves, and the reversal from ink
// amount to the light-is-255 axis scale.
struct AxisValues {
    uint32_t a, b, c;
};

inline AxisValues CurveChain(const ColorContext *ctx, uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t ia = ctx->inputCurve[r];
    const uint32_t ib = ctx->inputCurve[g];
    const uint32_t ic = ctx->inputCurve[b];
    const uint32_t m = std::min(ia, std::min(ib, ic));
    const uint32_t common = ctx->greyCurve[m];
    const uint32_t sa = ctx->componentCurves[0][ia - m] + common;
    const uint32_t sb = ctx->componentCurves[1][ib - m] + common;
    const uint32_t sc = ctx->componentCurves[2][ic - m] + common;
    return {255 - std::min(sa, 255u), 255 - std::min(sb, 255u), 255 - std::min(sc, 255u)};
}

inline uint8_t Channel(uint64_t result, int k) { return static_cast<uint8_t>(result >> (8 * k)); }

template <int Channels>
struct InterleavedSink {
    uint8_t *destination;
    int32_t step;
    int32_t offset[Channels];
    void Emit(uint64_t result) {
        for (int k = 0; k < Channels; ++k) destination[offset[k]] = Channel(result, k);
        destination += step;
    }
};

template <int Channels>
struct PlanesSink {
    uint8_t *plane[Channels];
    void Emit(uint64_t result) {
        for (int k = 0; k < Channels; ++k) *plane[k]++ = Channel(result, k);
    }
};

// A preview of what the four inks print: each of R, G, B loses its ink
// and the black.
struct RgbFromInkSink {
    uint8_t *destination;
    int32_t step;
    int32_t offset[3];
    void Emit(uint64_t result) {
        const uint32_t black = Channel(result, 3);
        for (int k = 0; k < 3; ++k) {
            const uint32_t ink = Channel(result, k) + black;
            destination[offset[k]] = static_cast<uint8_t>(255 - std::min(ink, 255u));
        }
        destination += step;
    }
};

template <bool Grey>
struct PixelReader {
    const uint8_t *source;
    int32_t step;
    int32_t red, green, blue;
    void Read(uint32_t *r, uint32_t *g, uint32_t *b) const {
        if (Grey) {
            *r = *g = *b = source[red];
        } else {
            *r = source[red];
            *g = source[green];
            *b = source[blue];
        }
    }
    void Advance() { source += step; }
};

template <int Channels, bool Grey, typename Sink>
void Convert(PixelReader<Grey> reader, Sink sink, int32_t count, ColorContext *ctx) {
    constexpr bool kWide = Channels > 4;
    GridSlot &slot = ctx->gridSlots[kGridSlotConversion];
    const GridView view(static_cast<const uint8_t *>(slot.grid.data));
    ResultCache<kWide> cache(static_cast<uint8_t *>((kWide ? slot.wideCache : slot.cache).data));
    const KeyShifts shifts(ctx->keyShifts);
    uint32_t previousKey = kEmptyKey;
    uint64_t previous = kConversionEmptyResult;
    for (; count > 0; --count) {
        uint32_t r, g, b;
        reader.Read(&r, &g, &b);
        const uint32_t key = shifts.Key(r, g, b);
        if (key != previousKey) {
            previousKey = key;
            if (cache.Probe(key)) {
                previous = cache.Result();
            } else {
                const AxisValues v = CurveChain(ctx, r, g, b);
                previous = InterpolateCell<Channels>(CellFor(view, v.a, v.b, v.c));
                cache.Store(key, previous);
            }
        }
        sink.Emit(previous);
        reader.Advance();
    }
}

}  // namespace

void InterpolateRgb4(const uint8_t *source, uint8_t *destination, int32_t sourceStep,
                     int32_t redOffset, int32_t greenOffset, int32_t blueOffset,
                     int32_t destinationStep, int32_t out0, int32_t out1, int32_t out2,
                     int32_t out3, int32_t count, ColorContext *ctx) {
    Convert<4>(PixelReader<false>{source, sourceStep, redOffset, greenOffset, blueOffset},
               InterleavedSink<4>{destination, destinationStep, {out0, out1, out2, out3}}, count,
               ctx);
}

void InterpolateGrey4(const uint8_t *source, uint8_t *destination, int32_t sourceStep,
                      int32_t greyOffset, int32_t, int32_t, int32_t destinationStep, int32_t out0,
                      int32_t out1, int32_t out2, int32_t out3, int32_t count, ColorContext *ctx) {
    Convert<4>(PixelReader<true>{source, sourceStep, greyOffset, greyOffset, greyOffset},
               InterleavedSink<4>{destination, destinationStep, {out0, out1, out2, out3}}, count,
               ctx);
}

void InterpolateRgb6(const uint8_t *source, uint8_t *destination, int32_t sourceStep,
                     int32_t redOffset, int32_t greenOffset, int32_t blueOffset,
                     int32_t destinationStep, int32_t out0, int32_t out1, int32_t out2,
                     int32_t out3, int32_t out4, int32_t out5, int32_t count, ColorContext *ctx) {
    Convert<6>(
        PixelReader<false>{source, sourceStep, redOffset, greenOffset, blueOffset},
        InterleavedSink<6>{destination, destinationStep, {out0, out1, out2, out3, out4, out5}},
        count, ctx);
}

void InterpolateGrey6(const uint8_t *source, uint8_t *destination, int32_t sourceStep,
                      int32_t greyOffset, int32_t, int32_t, int32_t destinationStep, int32_t out0,
                      int32_t out1, int32_t out2, int32_t out3, int32_t out4, int32_t out5,
                      int32_t count, ColorContext *ctx) {
    Convert<6>(
        PixelReader<true>{source, sourceStep, greyOffset, greyOffset, greyOffset},
        InterleavedSink<6>{destination, destinationStep, {out0, out1, out2, out3, out4, out5}},
        count, ctx);
}

void InterpolateRgb7(const uint8_t *source, uint8_t *destination, int32_t sourceStep,
                     int32_t redOffset, int32_t greenOffset, int32_t blueOffset,
                     int32_t destinationStep, int32_t out0, int32_t out1, int32_t out2,
                     int32_t out3, int32_t out4, int32_t out5, int32_t out6, int32_t count,
                     ColorContext *ctx) {
    Convert<7>(PixelReader<false>{source, sourceStep, redOffset, greenOffset, blueOffset},
               InterleavedSink<7>{
                   destination, destinationStep, {out0, out1, out2, out3, out4, out5, out6}},
               count, ctx);
}

void InterpolateGrey7(const uint8_t *source, uint8_t *destination, int32_t sourceStep,
                      int32_t greyOffset, int32_t, int32_t, int32_t destinationStep, int32_t out0,
                      int32_t out1, int32_t out2, int32_t out3, int32_t out4, int32_t out5,
                      int32_t out6, int32_t count, ColorContext *ctx) {
    Convert<7>(PixelReader<true>{source, sourceStep, greyOffset, greyOffset, greyOffset},
               InterleavedSink<7>{
                   destination, destinationStep, {out0, out1, out2, out3, out4, out5, out6}},
               count, ctx);
}

void InterpolateRgbToRgb(const uint8_t *source, uint8_t *destination, int32_t sourceStep,
                         int32_t redOffset, int32_t greenOffset, int32_t blueOffset,
                         int32_t destinationStep, int32_t out0, int32_t out1, int32_t out2, int32_t,
                         int32_t count, ColorContext *ctx) {
    Convert<4>(PixelReader<false>{source, sourceStep, redOffset, greenOffset, blueOffset},
               RgbFromInkSink{destination, destinationStep, {out0, out1, out2}}, count, ctx);
}

void InterpolateGreyToRgb(const uint8_t *source, uint8_t *destination, int32_t sourceStep,
                          int32_t greyOffset, int32_t, int32_t, int32_t destinationStep,
                          int32_t out0, int32_t out1, int32_t out2, int32_t, int32_t count,
                          ColorContext *ctx) {
    Convert<4>(PixelReader<true>{source, sourceStep, greyOffset, greyOffset, greyOffset},
               RgbFromInkSink{destination, destinationStep, {out0, out1, out2}}, count, ctx);
}

// No grid and no cache: only the previous pixel's curve results are kept.
void CurveRgbToRgb(const uint8_t *source, uint8_t *destination, int32_t sourceStep,
                   int32_t redOffset, int32_t greenOffset, int32_t blueOffset,
                   int32_t destinationStep, int32_t out0, int32_t out1, int32_t out2, int32_t,
                   int32_t count, ColorContext *ctx) {
    const KeyShifts shifts(ctx->keyShifts);
    uint32_t previousKey = kEmptyKey;
    AxisValues previous = {255, 255, 255};  // curve results 0: no ink
    for (; count > 0; --count) {
        const uint32_t r = source[redOffset];
        const uint32_t g = source[greenOffset];
        const uint32_t b = source[blueOffset];
        const uint32_t key = shifts.Key(r, g, b);
        if (key != previousKey) {
            previousKey = key;
            previous = CurveChain(ctx, r, g, b);
        }
        destination[out0] = static_cast<uint8_t>(previous.a);
        destination[out1] = static_cast<uint8_t>(previous.b);
        destination[out2] = static_cast<uint8_t>(previous.c);
        destination += destinationStep;
        source += sourceStep;
    }
}

void InterpolateRgb4Planes(const uint8_t *source, int32_t sourceStep, int32_t redOffset,
                           int32_t greenOffset, int32_t blueOffset, int32_t, uint8_t *plane0,
                           uint8_t *plane1, uint8_t *plane2, uint8_t *plane3, int32_t count,
                           ColorContext *ctx) {
    Convert<4>(PixelReader<false>{source, sourceStep, redOffset, greenOffset, blueOffset},
               PlanesSink<4>{{plane0, plane1, plane2, plane3}}, count, ctx);
}

void InterpolateGrey4Planes(const uint8_t *source, int32_t sourceStep, int32_t greyOffset, int32_t,
                            int32_t, int32_t, uint8_t *plane0, uint8_t *plane1, uint8_t *plane2,
                            uint8_t *plane3, int32_t count, ColorContext *ctx) {
    Convert<4>(PixelReader<true>{source, sourceStep, greyOffset, greyOffset, greyOffset},
               PlanesSink<4>{{plane0, plane1, plane2, plane3}}, count, ctx);
}

void InterpolateRgb6Planes(const uint8_t *source, int32_t sourceStep, int32_t redOffset,
                           int32_t greenOffset, int32_t blueOffset, int32_t, uint8_t *plane0,
                           uint8_t *plane1, uint8_t *plane2, uint8_t *plane3, uint8_t *plane4,
                           uint8_t *plane5, int32_t count, ColorContext *ctx) {
    Convert<6>(PixelReader<false>{source, sourceStep, redOffset, greenOffset, blueOffset},
               PlanesSink<6>{{plane0, plane1, plane2, plane3, plane4, plane5}}, count, ctx);
}

void InterpolateGrey6Planes(const uint8_t *source, int32_t sourceStep, int32_t greyOffset, int32_t,
                            int32_t, int32_t, uint8_t *plane0, uint8_t *plane1, uint8_t *plane2,
                            uint8_t *plane3, uint8_t *plane4, uint8_t *plane5, int32_t count,
                            ColorContext *ctx) {
    Convert<6>(PixelReader<true>{source, sourceStep, greyOffset, greyOffset, greyOffset},
               PlanesSink<6>{{plane0, plane1, plane2, plane3, plane4, plane5}}, count, ctx);
}

void InterpolateRgb7Planes(const uint8_t *source, int32_t sourceStep, int32_t redOffset,
                           int32_t greenOffset, int32_t blueOffset, int32_t, uint8_t *plane0,
                           uint8_t *plane1, uint8_t *plane2, uint8_t *plane3, uint8_t *plane4,
                           uint8_t *plane5, uint8_t *plane6, int32_t count, ColorContext *ctx) {
    Convert<7>(PixelReader<false>{source, sourceStep, redOffset, greenOffset, blueOffset},
               PlanesSink<7>{{plane0, plane1, plane2, plane3, plane4, plane5, plane6}}, count, ctx);
}

void InterpolateGrey7Planes(const uint8_t *source, int32_t sourceStep, int32_t greyOffset, int32_t,
                            int32_t, int32_t, uint8_t *plane0, uint8_t *plane1, uint8_t *plane2,
                            uint8_t *plane3, uint8_t *plane4, uint8_t *plane5, uint8_t *plane6,
                            int32_t count, ColorContext *ctx) {
    Convert<7>(PixelReader<true>{source, sourceStep, greyOffset, greyOffset, greyOffset},
               PlanesSink<7>{{plane0, plane1, plane2, plane3, plane4, plane5, plane6}}, count, ctx);
}
