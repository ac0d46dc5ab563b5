// Paired-plane error diffusion (method 6, the component method): two planes
// are diffused together. Each plane's target is snapped to the nearest level
// of its own level list, and the pair of level indices selects one cell of a
// joint grid that holds the dot code of both planes, so the grid decides
// jointly where the two inks print.
//
// The pair's first plane owns the whole state; the second plane's state only
// marks it as the second, and calls on it do nothing.
#pragma once

#include <cstdint>

#include "error_line.h"
#include "method.h"

constexpr int32_t kPairRoleOwner = 0;
constexpr int32_t kPairRoleSecond = 1;

constexpr int32_t kPairToneLevels = 256;
constexpr int32_t kPairThresholdCount = 2;  // 2 × 256 entries, indexed 0..511
constexpr int32_t kPairThresholdEntries = kPairThresholdCount * 256;
constexpr int32_t kPairLowestTarget = -128;
constexpr int32_t kPairHighestTarget = 383;
constexpr int32_t kPairLevelIndexEntries = kPairHighestTarget - kPairLowestTarget + 1;
constexpr int32_t kPairMaxCodes = 256;
constexpr int32_t kPairMaxCodeValues = 2 * kPairMaxCodes + 1;

struct PairDiffusionState;

// One cell of the joint grid: the code of each plane, in every dot field,
// and the nominal value of that code, against which the plane's error is
// measured. Eight bytes, so that a cell's address is one scaled index.
struct alignas(8) PairCell {
    uint8_t codes[2];
    int16_t nominals[2];
};

// One line of the pair over columns [start, end): 0 or ERR_NOMEM.
using PairKernel = int32_t (*)(const uint8_t *const sources[8], uint8_t *const destinations[8],
                               int32_t end, int32_t start, int32_t y, PairDiffusionState *state);

struct PairPlaneRecord {
    int32_t planeIndex;
    int32_t noiseWidth;
    int32_t noiseHeight;
    MemBlock noise;       // noiseWidth × noiseHeight signed bytes, row after row
    int32_t weightShift;  // every weight set sums to 2^weightShift
    uint8_t weightSets[kPairToneLevels][4];  // per tone level: next, below, below-back, two back
    int32_t codeCount;
    // Entry 2c + 1 is the nominal value of code c; entries 0 and 2 × codeCount
    // are the lowest and highest target let through.
    int16_t codeValues[kPairMaxCodeValues];
    int32_t toneBits;  // fractional bits of the expanded tone curve
    int32_t toneMask;
    uint16_t toneCurve[kPairToneLevels];
    uint8_t levelIndex[kPairLevelIndexEntries];  // target + 128 -> nearest level of the grid
    // The same level times the plane's stride in the grid, so that a cell is
    // the sum of one entry of each plane, with no multiply between the
    // look-ups.
    uint16_t cellOffset[kPairLevelIndexEntries];
    int32_t errorShift;  // toneBits - weightShift
};

struct PairDiffusionState {
    int32_t role;           // must stay first: the second plane's state holds only this field
    PairKernel kernels[2];  // [0] right-to-left, [1] left-to-right
    int32_t maxWidth;
    int32_t bandHeight;  // -1 = never cleared by a jump in line numbers
    int32_t lastLine;
    int32_t stride;  // bytes between successive pixels of a plane
    int16_t directionPattern[4];
    int8_t pairThreshold[kPairThresholdEntries];
    uint8_t levelCounts[2];  // grid levels of the first and the second plane
    MemBlock cells;          // q0 × q1 PairCell, cell (i0, i1) at i1 × q0 + i0
    PairPlaneRecord planes[2];
    int32_t errorLineLength;  // maxWidth + 4 cells per plane
    // Followed in the same block by the two error lines, first plane first.
};

// Error line of plane k of the pair; cell i belongs to column i - 2.
inline int16_t *PairErrorLine(PairDiffusionState *state, int k) {
    return ErrorLinesAfter(state) + k * state->errorLineLength;
}

// The method's operations (see method.h for the contracts).
int32_t PairedPlaneInitComponent(int32_t plane, const HalftoneCommon *common, PlaneSetup *setups,
                                 MemBlock *state);
int32_t PairedPlaneBinarizeComponent(const uint8_t *const sources[8],
                                     uint8_t *const destinations[8], int32_t ends[8],
                                     int32_t starts[8], int32_t y, int32_t stride, MemBlock *state);
void PairedPlaneClose(MemBlock *state);

// The kernel pair for a dot width of 1, 2 or 4 bits; false for any other.
bool PairKernelsFor(int32_t bitsPerDot, PairKernel kernels[2]);
