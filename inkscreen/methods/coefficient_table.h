// Coefficient-table error diffusion (method 5): serpentine error diffusion
// whose threshold and four weights are looked up per pixel from a 256-entry
// table, indexed by the mean tone of this pixel and the one before it, with
// a tiled noise matrix subtracted before quantising.
#pragma once

#include <cstdint>

#include "method.h"

int32_t CoefficientTableInit(const MethodInitArgs *args, MemBlock *state);
int32_t CoefficientTableBinarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x,
                                 int32_t y, int32_t stride, MemBlock *state);
void CoefficientTableClose(MemBlock *state);
