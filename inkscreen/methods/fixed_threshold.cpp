#include "fixed_threshold.h"

#include "diffusion_common.h"
#include "table_store.h"

namespace {

constexpr int32_t kMethodEvenLevels = 2;
constexpr int32_t kMethodSwappedLevels = 3;

struct FixedDiffusionState;
using FixedKernel = void (*)(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x,
                             int32_t stride, FixedDiffusionState *state);

// Followed in its block by errorLineLength int16 cells; cell k carries the
// error into column k - 2.
struct FixedDiffusionState {
    FixedKernel kernels[2];  // [0] right to left, [1] left to right
    int32_t errorLineLength;
    int32_t bandHeight;  // -1: never cleared by a jump in line numbers
    int32_t lastLine;
    int16_t directionPeriod;
    const int16_t *directionPattern;
    DiffusedDot levelTable[kLevelTableSize];
    int16_t toneCurve[256];
};

int16_t *ErrorLine(FixedDiffusionState *state) { return ErrorLinesAfter(state); }

template <int Bits, bool LeftToRight>
void FixedKernelLine(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t stride,
                     FixedDiffusionState *state) {
    const DiffusedDot *table = state->levelTable;
    // The low nine bits of the value (bits 4 to 12 of the sum) pick the
    // entry; no comparison at all.
    auto quantize = [table](int32_t sum, uint8_t) {
        return table[(static_cast<uint32_t>(sum) >> 4) & (kLevelTableSize - 1)];
    };
    DiffuseLine<Bits, LeftToRight>(src, dst, count, x, stride, state->toneCurve, ErrorLine(state),
                                   quantize);
}

bool SelectKernels(int32_t bitsPerDot, FixedDiffusionState *s) {
    switch (bitsPerDot) {
        case 1:
            s->kernels[0] = FixedKernelLine<1, false>;
            s->kernels[1] = FixedKernelLine<1, true>;
            return true;
        case 2:
            s->kernels[0] = FixedKernelLine<2, false>;
            s->kernels[1] = FixedKernelLine<2, true>;
            return true;
        case 4:
            s->kernels[0] = FixedKernelLine<4, false>;
            s->kernels[1] = FixedKernelLine<4, true>;
            return true;
        default:
            return false;
    }
}

// The level and the error left of every entry of the even table.
struct EvenLevels {
    int32_t level[kLevelTableSize];
    int32_t error[kLevelTableSize];
    int32_t unevenSteps;  // 1 when the steps are not all the same size
};

// Level 0 covers values up to halfStep, each further level 2 halfStep + 1
// more, plus one for each of the first `longer` steps; from top to wrap
// nothing prints and no error is left, above wrap the index stands for a
// negative value. The level is not capped: with many longer steps it can
// reach `levelCount` just below top.
void BuildEvenLevels(int32_t levelCount, EvenLevels *levels) {
    const int32_t halfStep = (256 - levelCount) / (2 * levelCount - 2);
    int32_t longer = (256 - levelCount) % (2 * levelCount - 2);
    levels->unevenSteps = longer != 0 ? 1 : 0;
    const int32_t top = halfStep + 255;
    const int32_t wrap = 511 - halfStep - levels->unevenSteps;
    int32_t level = 0, reference = 0, boundary = halfStep;
    for (int32_t i = 0; i < kLevelTableSize; ++i) {
        if (i > top) {
            level = 0;
            reference = i > wrap ? 512 : i;
        } else if (i > boundary) {
            reference = boundary + halfStep + 1;
            boundary = boundary + 2 * halfStep + 1;
            if (longer > 0) {
                ++reference;
                ++boundary;
                --longer;
            }
            ++level;
        }
        levels->level[i] = level;
        levels->error[i] = i - reference;
    }
}

void FillTable(const EvenLevels &levels, int32_t bitsPerDot, DiffusedDot *table) {
    for (int32_t i = 0; i < kLevelTableSize; ++i) {
        table[i] = {ReplicateCode(static_cast<uint32_t>(levels.level[i]), bitsPerDot),
                    SpreadOf(levels.error[i])};
    }
}

constexpr int32_t kSwapErrors[] = {-20, -10, -5, 0, 5, 10, 20};

// Values that level 1 meets at these exact errors print level 2, and the
// reverse. The tests run in order on the value each one leaves, so an entry
// can change twice.
void SwapLevelsOneAndTwo(int32_t i, int32_t unevenSteps, int32_t *level, int32_t *error) {
    if (*level == 1) {
        for (const int32_t swapError : kSwapErrors) {
            if (*error == swapError) {
                *error = 2 * swapError - i + unevenSteps;
                *level = 2;
            }
        }
    }
    if (*level == 2) {
        for (const int32_t swapError : kSwapErrors) {
            if (*error == swapError) {
                *error = (i - swapError) / 2 + swapError + unevenSteps;
                *level = 1;
            }
        }
    }
}

struct DoubledRange {
    int32_t end;  // one past the last index
    uint8_t code;
    int32_t reference;  // the error is i - reference; kNoError leaves none
};
constexpr int32_t kNoError = 1 << 20;

// Normal form: nothing, the left sub-dot or both; from 319 to 447 nothing
// prints and no error is left. Single-sub-dot form: the left sub-dot only,
// counted as full coverage.
constexpr DoubledRange kDoubledNormal[] = {
    {64, 0x00, 0}, {192, 0xAA, 128}, {319, 0xFF, 255}, {448, 0x00, kNoError}, {512, 0x00, 512}};
constexpr DoubledRange kDoubledSingle[] = {{128, 0x00, 0}, {384, 0xAA, 255}, {512, 0x00, 512}};

int32_t SetUp(const MethodInitArgs *args, FixedDiffusionState *s) {
    if (!DotDepthIsValid(args->bitsPerDot, args->levels)) return ERR_PARAM;
    const int16_t status = ToneCurveFind(args->commonTables, args->planeIndex, s->toneCurve);
    if (status != 0) return status;
    s->errorLineLength = ErrorLineCells(args->maxWidth);
    if (DiffusionBandHeight(args->planeFlags, args->bandHeight, &s->bandHeight) != 0) {
        return ERR_PARAM;
    }
    s->directionPeriod = kDirectionPeriod;
    s->directionPattern = kDirectionTable[args->planeIndex & 3];

    if (DoubledWidthMode(args->inputResolutionX, args->inputResolutionY, args->outputResolutionX,
                         args->outputResolutionY)) {
        if (!DoubledWidthDepthFits(args->bitsPerDot)) return ERR_PARAM;
        BuildDoubledLevelTable((args->planeFlags & kPlaneFlagSingleSubDot) != 0, s->levelTable);
        SelectKernels(2, s);
        return 0;
    }
    if (args->methodIndex == kMethodEvenLevels) {
        BuildEvenLevelTable(args->levels, args->bitsPerDot, s->levelTable);
    } else if (args->methodIndex == kMethodSwappedLevels) {
        BuildSwappedLevelTable(args->levels, args->bitsPerDot, s->levelTable);
    } else {
        return ERR_PARAM;
    }
    return SelectKernels(args->bitsPerDot, s) ? 0 : ERR_PARAM;
}

}  // namespace

void BuildEvenLevelTable(int32_t levels, int32_t bitsPerDot, DiffusedDot table[kLevelTableSize]) {
    EvenLevels even;
    BuildEvenLevels(levels, &even);
    FillTable(even, bitsPerDot, table);
}

void BuildSwappedLevelTable(int32_t levels, int32_t bitsPerDot,
                            DiffusedDot table[kLevelTableSize]) {
    EvenLevels swapped;
    BuildEvenLevels(levels, &swapped);
    if (levels > 3) {
        for (int32_t i = 0; i < kLevelTableSize; ++i) {
            SwapLevelsOneAndTwo(i, swapped.unevenSteps, &swapped.level[i], &swapped.error[i]);
        }
    }
    FillTable(swapped, bitsPerDot, table);
}

void BuildDoubledLevelTable(bool singleSubDot, DiffusedDot table[kLevelTableSize]) {
    const DoubledRange *range = singleSubDot ? kDoubledSingle : kDoubledNormal;
    for (int32_t i = 0; i < kLevelTableSize; ++i) {
        while (i >= range->end) ++range;
        const int32_t error = range->reference == kNoError ? 0 : i - range->reference;
        table[i] = {range->code, SpreadOf(error)};
    }
}

int32_t FixedThresholdInit(const MethodInitArgs *args, MemBlock *state) {
    return InitPlaneState<FixedDiffusionState>(args, state, SetUp, FixedThresholdClose);
}

int32_t FixedThresholdBinarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x,
                               int32_t y, int32_t stride, MemBlock *state) {
    return BinarizePlaneLine<FixedDiffusionState>(
        state, {src, dst, count, x, y, stride}, LineNumbers::kAny,
        [](const FixedDiffusionState &s, int32_t line) {
            return SerpentineDirection(s.directionPattern, line);
        },
        [&](FixedKernel kernel, FixedDiffusionState *s) { kernel(src, dst, count, x, stride, s); });
}

void FixedThresholdClose(MemBlock *state) {
    if (state) MemBlockFree(state);
}
