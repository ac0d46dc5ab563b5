// Vector conversion kernels: the RGB and grey to ink loops of kernels.cpp,
// eight pixels a step, for processors that have the instructions. A context
// gets them at set-up when its grid and curves allow (kernel_choice.cpp).
// They give the bytes, result-cache contents and cache slot of the portable
// loops, which stay the reference.
#pragma once

#include <cstdint>

#include "formats/pixel_layouts.h"

struct ColorContext;

// The pixels to convert: the first, the step from one to the next, the
// count, and where R, G and B lie in a pixel (all three the grey byte for
// grey input).
struct FastSource {
    const uint8_t *first;
    int32_t step;
    int32_t count;
    uint8_t red, green, blue;
};

// Interleaved pixels from `first` (channel k at offset[k], `step` bytes a
// pixel), or, when `planes` is not null, one byte a pixel into planes[k].
struct FastDestination {
    uint8_t *first;
    int32_t step;
    uint8_t offset[kColorFormatChannels];
    uint8_t *const *planes;
};

using FastRowKernel = void (*)(const FastSource &source, const FastDestination &destination,
                               ColorContext *ctx);

// The kernels of one instruction set, by the channel count they interpolate.
struct FastKernelSet {
    const char *name;
    FastRowKernel four, six, seven;
};

#if defined(__x86_64__) && defined(INK_AVX2_KERNELS)
#define INK_HAVE_AVX2_KERNELS 1
// AVX2 and the bit-manipulation instructions that come with it.
const FastKernelSet *Avx2KernelSet();
#endif

// Picks the context's kernels once its tables are loaded: the vector set
// when the processor has it and the context qualifies, else none.
void ConversionKernelsChoose(ColorContext *ctx);
