// Dot-history error diffusion (method index 4): a threshold looked up from
// the pattern of the last dots of the line, noise for some patterns, and a
// quantiser to 2..16 levels or to doubled-width sub-dots.
#pragma once

#include <cstdint>

#include "diffusion_common.h"
#include "method.h"
#include "platform.h"

struct HistoryDiffusionState;

using HistoryKernel = void (*)(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x,
                               int32_t y, int32_t stride, HistoryDiffusionState *state);

// One quantiser entry: the code byte (the level's code in every field) and
// the level the code stands for.
struct HistoryQuantizerEntry {
    uint8_t code;
    int16_t level;
};

constexpr int32_t kHistoryQuantizerLow = -384;  // quantiser covers -384..639
constexpr int32_t kHistoryQuantizerSize = 1024;
constexpr int32_t kHistorySpreadLow = -256;  // errors are clamped to -256..255
constexpr int32_t kHistorySpreadSize = 512;

// The quantiser and the thresholds merged for the step kernels
// (dot_history_steps.h). The limits are in sixteenths, the sum's own unit, so
// no shift stands between a sum and its test.
struct HistoryPixelTerms {
    int32_t tone;
    int32_t zeroBias;  // lifts a zero pixel's limit past every sum
};
struct HistoryLimit {
    int16_t limit;      // 16 times (threshold + the first step's boundary)
    int16_t noiseMask;  // -1 where the history adds noise
};
struct HistoryStepTables {
    int32_t stepSet;  // -1: the quantiser-table kernels run
    HistoryPixelTerms pixels[256];
    // Per direction ([0] left to right), entry g * (steps + 1) + k belongs to
    // the history that step k's dot leads to from history group g.
    HistoryLimit limits[2][256];
};

// The plane's state; its error line (maxWidth + 4 cells) follows the record
// in the same block.
struct HistoryDiffusionState {
    HistoryKernel kernels[2];  // [0] right-to-left, [1] left-to-right
    int32_t errorLineLength;
    int32_t bandHeight;  // -1: never cleared by a jump in line numbers
    int32_t lastLine;
    int16_t toneCurve[256];
    int16_t directionPeriod;
    const int16_t *directionPattern;
    int32_t noiseWidth;
    int32_t noiseHeight;
    MemBlock noise;  // noiseWidth x noiseHeight int16, row after row
    HistoryQuantizerEntry quantizer[kHistoryQuantizerSize];
    int16_t threshold[2][256];  // [0] left-to-right, [1] right-to-left
    int16_t noiseGate[2][256];  // 0 = add noise for this history
    HistoryStepTables steps;
    MemBlock noiseRun;  // step kernels: maxWidth + 1 int32, the line's noise in order of use
};

inline int16_t *HistoryErrorLine(HistoryDiffusionState *state) { return ErrorLinesAfter(state); }

int32_t HistoryDiffusionInit(const MethodInitArgs *args, MemBlock *state);
int32_t HistoryDiffusionBinarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x,
                                 int32_t y, int32_t stride, MemBlock *state);
void HistoryDiffusionClose(MemBlock *state);
