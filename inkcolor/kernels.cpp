// The conversion kernels: one loop template over the interpolated channel
// count, the input kind and the output arrangement, stamped out once per
// exported kernel so that no per-pixel branch depends on the mode.

#include "kernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "color_grid.h"
#include "fast_kernels.h"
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
    // Each value lies in 0..255, which CurveChain ensures by clamping, so callers may use them as
    // axis positions or cast them straight to bytes.
    uint32_t a, b, c;
};

// Works on ink amounts, not light. With inputCurve giving 100, 60 and 30, m is 30 and the
// remainders are 70, 30 and 0. If greyCurve[30] is 20 and the component curves are identities, the
// sums are 90, 50 and 20, and the axis values 165, 205 and 235.
inline AxisValues CurveChain(const ColorContext *ctx, uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t ia = ctx->inputCurve[r];
    const uint32_t ib = ctx->inputCurve[g];
    const uint32_t ic = ctx->inputCurve[b];
    // The minimum of all three keeps every remainder below at zero or more. The values are
    // unsigned, so a negative difference would wrap to a huge curve index.
    const uint32_t m = std::min(ia, std::min(ib, ic));
    const uint32_t common = ctx->greyCurve[m];
    const uint32_t sa = ctx->componentCurves[0][ia - m] + common;
    const uint32_t sb = ctx->componentCurves[1][ib - m] + common;
    const uint32_t sc = ctx->componentCurves[2][ic - m] + common;
    // A remainder and the common part are a byte each and can add up to 510. Without the clamp,
    // 255 minus the sum would wrap around instead of stopping at 0.
    return {255 - std::min(sa, 255u), 255 - std::min(sb, 255u), 255 - std::min(sc, 255u)};
}

// The result must be 64 bits wide: channel 6 sits in bits 48..55, beyond a 32-bit word.
inline uint8_t Channel(uint64_t result, int k) { return static_cast<uint8_t>(result >> (8 * k)); }

template <int Channels>
struct InterleavedSink {
    uint8_t *destination;
    int32_t step;
    int32_t offset[Channels];
    InterleavedSink(const ColorFormatRow &out, uint8_t *first)
        : destination(first), step(out.bytesPerPixel) {
        for (int k = 0; k < Channels; ++k) offset[k] = out.offset[k];
    }
    // Writes only the bytes at the copied offsets. When the step is larger than Channels, the
    // other bytes of each output pixel keep what they held.
    void Emit(uint64_t result) {
        for (int k = 0; k < Channels; ++k) destination[offset[k]] = Channel(result, k);
        destination += step;
    }
};

// The ink layouts whose channel k sits at byte k (13, 16, 19): one store a
// pixel instead of one a channel. The result holds channel k in bits 8k..8k+7,
// which is that byte order on a little-endian host.
template <int Channels>
struct InOrderSink {
    uint8_t *destination;
    explicit InOrderSink(uint8_t *first) : destination(first) {}
    void Emit(uint64_t result) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // Copies exactly Channels bytes, for example 6 of the 8 in the result. Storing the whole
        // word would run past the end of the last pixel.
        std::memcpy(destination, &result, Channels);
#else
        for (int k = 0; k < Channels; ++k) destination[k] = Channel(result, k);
#endif
        destination += Channels;
    }
};

template <int Channels>
bool IsInOrder(const ColorFormatRow &out) {
    // InOrderSink advances by Channels, so offsets 0, 1, 2, 3 in a five-byte pixel must fail here,
    // or each pixel would land one byte further off than the one before.
    if (out.bytesPerPixel != Channels) return false;
    for (int k = 0; k < Channels; ++k) {
        if (out.offset[k] != k) return false;
    }
    return true;
}

template <int Channels>
struct PlanesSink {
    // The sink's own copies of the pointers advance; the caller's array still points at the first
    // byte of each plane after the run.
    uint8_t *plane[Channels];
    explicit PlanesSink(uint8_t *const planes[]) {
        for (int k = 0; k < Channels; ++k) plane[k] = planes[k];
    }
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
    RgbFromInkSink(const ColorFormatRow &out, uint8_t *first)
        : destination(first),
          step(out.bytesPerPixel),
          offset{out.offset[0], out.offset[1], out.offset[2]} {}
    void Emit(uint64_t result) {
        const uint32_t black = Channel(result, 3);
        for (int k = 0; k < 3; ++k) {
            // Ink 100 with black 50 gives 105. Ink 200 with black 100 adds up to 300, is clamped
            // to 255 and gives 0 rather than wrapping to a light value.
            const uint32_t ink = Channel(result, k) + black;
            destination[offset[k]] = static_cast<uint8_t>(255 - std::min(ink, 255u));
        }
        destination += step;
    }
};

// The grey readers take the grey byte (offset 3) for all three channels.
template <bool Grey>
struct PixelReader {
    const uint8_t *source;
    int32_t step;
    int32_t red, green, blue;
    PixelReader(const ColorFormatRow &in, const SourceRun &run)
        : source(run.first),
          step(run.step),
          red(Grey ? in.offset[3] : in.offset[0]),
          green(Grey ? in.offset[3] : in.offset[1]),
          blue(Grey ? in.offset[3] : in.offset[2]) {}
    void Read(uint32_t *r, uint32_t *g, uint32_t *b) const {
        // Grey is a template constant, so the test costs nothing per pixel. The constructor has
        // set red, green and blue to the same offset, so reading one of them is enough.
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

// Looks for each pixel's result in three places, cheapest first: the previous pixel, the context's
// cache, then the curves and the grid. The conversion slot must hold a grid before the call, as
// its data pointer goes to the view untested. A count of zero or less converts nothing.
template <int Channels, bool Grey, typename Sink>
void Convert(PixelReader<Grey> reader, Sink sink, int32_t count, ColorContext *ctx) {
    constexpr bool kWide = Channels > 4;
    GridSlot &slot = ctx->gridSlots[kGridSlotConversion];
    const GridView view(static_cast<const uint8_t *>(slot.grid.data));
    // The block must match kWide, since wide entries have a second result word. Entries are keyed
    // by colour alone and record no channel count, so six- and seven-channel results must not mix
    // in one wide cache.
    ResultCache<kWide> cache(static_cast<uint8_t *>((kWide ? slot.wideCache : slot.cache).data));
    const KeyShifts shifts(ctx->keyShifts);
    // These two starting values form a pair: a first pixel whose key equals kEmptyKey takes
    // kConversionEmptyResult without a probe.
    uint32_t previousKey = kEmptyKey;
    uint64_t previous = kConversionEmptyResult;
    for (; count > 0; --count) {
        uint32_t r, g, b;
        // The whole pixel is read before its output is written, so converting in place works when
        // both start at the same byte and the output step is no larger than the source step.
        reader.Read(&r, &g, &b);
        const uint32_t key = shifts.Key(r, g, b);
        if (key != previousKey) {
            previousKey = key;
            // Result takes no key and answers for the last probe, so nothing may probe in between.
            // A repeated pixel skips this block and leaves the cache's last slot alone.
            if (cache.Probe(key)) {
                previous = cache.Result();
            } else {
                // The key is built from the raw input bytes, before the curves. Stored results
                // therefore hold only for the curves and grid they were made with.
                const AxisValues v = CurveChain(ctx, r, g, b);
                previous = InterpolateCell<Channels>(CellFor(view, v.a, v.b, v.c));
                cache.Store(key, previous);
            }
        }
        sink.Emit(previous);
        reader.Advance();
    }
}

// --- runs for the vector kernels ---------------------------------------------

template <int Channels>
FastRowKernel FastKernelOf(const ColorContext *ctx) {
    const FastKernelSet *set = ctx->fastKernels;
    if (set == nullptr) return nullptr;
    // Any count other than 4 or 6 falls through to the seven-channel kernel, so a new channel
    // count needs its own case here.
    return Channels == 4 ? set->four : Channels == 6 ? set->six : set->seven;
}

template <bool Grey>
FastSource FastSourceOf(const ColorFormatRow &in, const SourceRun &run) {
    // The reader is built only for its offsets, so the vector kernels follow the same grey rule as
    // the portable loop: all three offsets name the grey byte.
    const PixelReader<Grey> reader(in, run);
    return {run.first,
            run.step,
            run.count,
            static_cast<uint8_t>(reader.red),
            static_cast<uint8_t>(reader.green),
            static_cast<uint8_t>(reader.blue)};
}

// The bytes a run of `count` pixels of `step` spans, offsets up to `last`.
struct Span {
    uintptr_t begin, end;
    // The ends are exclusive, so 0..30 and 30..60 touch without meeting.
    bool Meets(const Span &other) const { return begin < other.end && other.begin < end; }
};

Span SpanOf(const uint8_t *first, int32_t step, int32_t count, int32_t last) {
    const auto begin = reinterpret_cast<uintptr_t>(first);
    // Ten pixels of step 3 with last offset 2 span 9 * 3 + 3 = 30 bytes; with last offset 3 they
    // span 31. A count below 1 gives a meaningless span, which FastTakes never looks at because it
    // tests the count first.
    return {begin, begin + static_cast<uintptr_t>(count - 1) * step + std::max(last + 1, step)};
}

int32_t LastOffset(const uint8_t *offset, int count) {
    // Needs a count of at least 1, because the maximum of an empty range points past its end.
    return *std::max_element(offset, offset + count);
}

// The vector kernels read eight pixels before they write them: they take a
// run only when its output cannot land on its input.
bool FastTakes(const FastSource &source, const Span *outputs, int outputCount) {
    if (source.step <= 0 || source.count <= 0) return false;
    const uint8_t offsets[3] = {source.red, source.green, source.blue};
    const Span input = SpanOf(source.first, source.step, source.count, LastOffset(offsets, 3));
    for (int i = 0; i < outputCount; ++i) {
        // Compares whole spans, so output that falls only in unused bytes between input pixels
        // also counts as meeting and goes to the portable loop.
        if (input.Meets(outputs[i])) return false;
    }
    return true;
}

template <int Channels, bool Grey>
bool ConvertFastInterleaved(const ColorFormatRow &in, const ColorFormatRow &out,
                            const SourceRun &run, uint8_t *destination, ColorContext *ctx) {
    const FastRowKernel kernel = FastKernelOf<Channels>(ctx);
    if (kernel == nullptr) return false;
    const FastSource source = FastSourceOf<Grey>(in, run);
    const Span output =
        SpanOf(destination, out.bytesPerPixel, run.count, LastOffset(out.offset, Channels));
    // Nothing has been written when this returns false, so the caller can still convert the whole
    // run from its first pixel.
    if (!FastTakes(source, &output, 1)) return false;
    FastDestination d{destination, out.bytesPerPixel, {}, nullptr};
    std::copy_n(out.offset, kColorFormatChannels, d.offset);
    kernel(source, d, ctx);
    return true;
}

template <int Channels, bool Grey>
bool ConvertFastPlanes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                       ColorContext *ctx) {
    const FastRowKernel kernel = FastKernelOf<Channels>(ctx);
    if (kernel == nullptr) return false;
    const FastSource source = FastSourceOf<Grey>(in, run);
    Span outputs[Channels];
    // A plane has step 1 and one byte per pixel, so its span is run.count bytes. Each plane is
    // tested against the input, but not against the other planes.
    for (int k = 0; k < Channels; ++k) outputs[k] = SpanOf(planes[k], 1, run.count, 0);
    if (!FastTakes(source, outputs, Channels)) return false;
    // The non-null planes pointer is what makes the vector kernel write planes; the null first
    // pixel and the empty offsets go unused.
    kernel(source, FastDestination{nullptr, 1, {}, planes}, ctx);
    return true;
}

// --- each kernel: the vector kernels when they take the run, else its loop ----

template <int Channels, bool Grey>
void ConvertInterleaved(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                        uint8_t *destination, ColorContext *ctx) {
    if (ConvertFastInterleaved<Channels, Grey>(in, out, run, destination, ctx)) return;
    // Decided once per run, so the choice of sink costs nothing per pixel.
    if (IsInOrder<Channels>(out)) {
        Convert<Channels>(PixelReader<Grey>(in, run), InOrderSink<Channels>(destination), run.count,
                          ctx);
        return;
    }
    Convert<Channels>(PixelReader<Grey>(in, run), InterleavedSink<Channels>(out, destination),
                      run.count, ctx);
}

template <int Channels, bool Grey>
void ConvertPlanes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                   ColorContext *ctx) {
    if (ConvertFastPlanes<Channels, Grey>(in, run, planes, ctx)) return;
    Convert<Channels>(PixelReader<Grey>(in, run), PlanesSink<Channels>(planes), run.count, ctx);
}

// Goes straight to the portable loop, because the vector sinks write ink channels as they are. The
// cache holds the four inks, not the RGB made from them, so its entries also serve the
// four-channel ink kernels.
template <bool Grey>
void ConvertRgbFromInk(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                       uint8_t *destination, ColorContext *ctx) {
    Convert<4>(PixelReader<Grey>(in, run), RgbFromInkSink(out, destination), run.count, ctx);
}

}  // namespace

void InterpolateRgb4(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                     uint8_t *destination, ColorContext *ctx) {
    ConvertInterleaved<4, false>(in, out, run, destination, ctx);
}

// A grey g has the same key as the RGB pixel (g, g, g), so both kernels can use each other's cache
// entries.
void InterpolateGrey4(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                      uint8_t *destination, ColorContext *ctx) {
    ConvertInterleaved<4, true>(in, out, run, destination, ctx);
}

void InterpolateRgb6(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                     uint8_t *destination, ColorContext *ctx) {
    ConvertInterleaved<6, false>(in, out, run, destination, ctx);
}

void InterpolateGrey6(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                      uint8_t *destination, ColorContext *ctx) {
    ConvertInterleaved<6, true>(in, out, run, destination, ctx);
}

void InterpolateRgb7(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                     uint8_t *destination, ColorContext *ctx) {
    ConvertInterleaved<7, false>(in, out, run, destination, ctx);
}

void InterpolateGrey7(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                      uint8_t *destination, ColorContext *ctx) {
    ConvertInterleaved<7, true>(in, out, run, destination, ctx);
}

void InterpolateRgbToRgb(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                         uint8_t *destination, ColorContext *ctx) {
    ConvertRgbFromInk<false>(in, out, run, destination, ctx);
}

void InterpolateGreyToRgb(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                          uint8_t *destination, ColorContext *ctx) {
    ConvertRgbFromInk<true>(in, out, run, destination, ctx);
}

// No grid and no cache: only the previous pixel's curve results are kept.
void CurveRgbToRgb(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                   uint8_t *destination, ColorContext *ctx) {
    const KeyShifts shifts(ctx->keyShifts);
    const int32_t redIn = in.offset[0], greenIn = in.offset[1], blueIn = in.offset[2];
    const int32_t redOut = out.offset[0], greenOut = out.offset[1], blueOut = out.offset[2];
    const int32_t destinationStep = out.bytesPerPixel;
    const uint8_t *source = run.first;
    uint32_t previousKey = kEmptyKey;
    AxisValues previous = {255, 255, 255};  // curve results 0: no ink
    for (int32_t count = run.count; count > 0; --count) {
        const uint32_t r = source[redIn];
        const uint32_t g = source[greenIn];
        const uint32_t b = source[blueIn];
        const uint32_t key = shifts.Key(r, g, b);
        // Neighbouring equal pixels skip the curves; a colour that returns after a different one
        // is computed again.
        if (key != previousKey) {
            previousKey = key;
            previous = CurveChain(ctx, r, g, b);
        }
        destination[redOut] = static_cast<uint8_t>(previous.a);
        destination[greenOut] = static_cast<uint8_t>(previous.b);
        destination[blueOut] = static_cast<uint8_t>(previous.c);
        destination += destinationStep;
        // The source moves by the run's step, not by in.bytesPerPixel, which may be smaller.
        source += run.step;
    }
}

// Needs planes[0..3], each with room for run.count bytes.
void InterpolateRgb4Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                           ColorContext *ctx) {
    ConvertPlanes<4, false>(in, run, planes, ctx);
}

void InterpolateGrey4Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                            ColorContext *ctx) {
    ConvertPlanes<4, true>(in, run, planes, ctx);
}

void InterpolateRgb6Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                           ColorContext *ctx) {
    ConvertPlanes<6, false>(in, run, planes, ctx);
}

void InterpolateGrey6Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                            ColorContext *ctx) {
    ConvertPlanes<6, true>(in, run, planes, ctx);
}

void InterpolateRgb7Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                           ColorContext *ctx) {
    ConvertPlanes<7, false>(in, run, planes, ctx);
}

// Needs all seven planes. If even one of them overlaps the input span, the whole run takes the
// portable loop.
void InterpolateGrey7Planes(const ColorFormatRow &in, const SourceRun &run, uint8_t *const planes[],
                            ColorContext *ctx) {
    ConvertPlanes<7, true>(in, run, planes, ctx);
}
