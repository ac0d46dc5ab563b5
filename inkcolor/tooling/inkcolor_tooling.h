// What the tools may know of the colour library beyond its C interface.
#pragma once

#include <cstdint>

#include "inkcolor.h"

// The 256-entry input curve that a colour set-up uses when its print mode
// names none.
const uint8_t *DefaultInputCurve();

// The kernels that convert a context's RGB and grey pixels to inks: the
// portable loops, which are the reference, or the fastest that the
// processor and the context's tables allow (the set-up's choice).
enum class ColorKernels { kPortable, kFastest };
void ColorContextUseKernels(ColorContext *ctx, ColorKernels kernels);
// "portable", or the instruction set of the kernels in use ("avx2").
const char *ColorContextKernelsName(const ColorContext *ctx);
