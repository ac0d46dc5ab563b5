// Ordered dither with one 8 x 8 threshold matrix per plane (method indices
// 0 and 1). Init pushes the matrix through the inverse of the plane's tone
// curve, so a kernel only compares raw input bytes with 8-bit thresholds. In
// the matrix-export modes init hands the converted matrix node to the
// framework instead of binarising.
#pragma once

#include <cstdint>

#include "method.h"
#include "platform.h"

constexpr int32_t kDitherRows = 8;
constexpr int32_t kDitherColumns = 8;
constexpr int32_t kDitherWideColumns = 16;  // two sub-dots per pixel
constexpr int32_t kToneLevels = 4096;       // thresholds in sixteenths of a level
constexpr int32_t kCurveLevels = 256;

struct DitherState;

// One line of one plane: `count` pixels from column `x`, input bytes
// `stride` apart, on line `y`.
using DitherKernel = void (*)(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                              int16_t stride, const DitherState *state);

struct DitherState {
    DitherKernel kernel;  // null in the export path
    // Normal path: converted thresholds, width x 8 int16 cells (width 8 or
    // 16) whose low bytes the kernels read. Export path: the whole matrix
    // node with its first matrix converted.
    MemBlock matrix;
};

int32_t OrderedDitherInit(const MethodInitArgs *args, MemBlock *state);
int32_t OrderedDitherBinarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                              int32_t stride, MemBlock *state);
void OrderedDitherClose(MemBlock *state);
int32_t OrderedDitherExport(void *destination, MemBlock *state);

// Q[j] = the input level at which `curve` reaches j sixteenths.
void InverseToneBuild(const int16_t curve[kCurveLevels], uint8_t q[kToneLevels]);

// The three kernels: 1 bit per pixel from an 8 x 8 matrix; 2 bits per pixel
// with only the left sub-dot (8 x 8); 2 bits per pixel from a 16 x 8 matrix.
void DitherPlainKernel(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                       int16_t stride, const DitherState *state);
void DitherSingleSubDotKernel(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                              int16_t stride, const DitherState *state);
void DitherPairedKernel(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                        int16_t stride, const DitherState *state);
