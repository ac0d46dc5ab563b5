// Fixed-threshold error diffusion (method indices 2 and 3): the serpentine
// diffusion of the dot-history method, quantised by one 512-entry level table
// indexed by the pixel's value modulo 512. Index 2 spaces the levels evenly;
// index 3 also swaps the codes of levels 1 and 2 at a few exact values.
#pragma once

#include <cstdint>

#include "method.h"
#include "serpentine_kernel.h"

constexpr int32_t kLevelTableSize = 512;

// Level tables: entry i holds the code byte and the shares of the error left
// when the value that i stands for is printed with that code.
void BuildEvenLevelTable(int32_t levels, int32_t bitsPerDot, DiffusedDot table[kLevelTableSize]);
void BuildSwappedLevelTable(int32_t levels, int32_t bitsPerDot, DiffusedDot table[kLevelTableSize]);
void BuildDoubledLevelTable(bool singleSubDot, DiffusedDot table[kLevelTableSize]);

int32_t FixedThresholdInit(const MethodInitArgs *args, MemBlock *state);
int32_t FixedThresholdBinarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x,
                               int32_t y, int32_t stride, MemBlock *state);
void FixedThresholdClose(MemBlock *state);
