#include "fixed_threshold.h"

#include <cstring>
#include <new>

#include "diffusion_common.h"
#include "table_store.h"

namespace {

constexpr int32_t kGuardCells = 2;
constexpr int32_t kLargestWidth = 32767;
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

int16_t *ErrorLine(FixedDiffusionState *state) { return reinterpret_cast<int16_t *>(state + 1); }

template <int Bits, bool LeftToRight>
void FixedKernelLine(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t stride,
                     FixedDiffusionState *state) {
    const DiffusedDot *table = state->levelTable;
    // The low nine bits of the value pick the entry; no comparison at all.
    auto quantize = [table](int32_t value, uint8_t) {
        return table[static_cast<uint32_t>(value) & (kLevelTableSize - 1)];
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

// The level counter m and the error t of every entry of the even table.
struct EvenLevels {
    int32_t m[kLevelTableSize];
    int32_t t[kLevelTableSize];
    int32_t u;  // 1 when the steps are uneven
};

// Level 0 covers values up to f, each further level 2f + 1 more, plus one for
// each of the first g steps; from top to wrap nothing prints and no error is
// left, above wrap the index stands for a negative value. The counter is not
// capped: with a large g it can reach n just below top.
void BuildEvenLevels(int32_t n, EvenLevels *levels) {
    const int32_t f = (256 - n) / (2 * n - 2);
    int32_t g = (256 - n) % (2 * n - 2);
    levels->u = g != 0 ? 1 : 0;
    const int32_t top = f + 255;
    const int32_t wrap = 511 - f - levels->u;
    int32_t m = 0, r = 0, o = f;
    for (int32_t i = 0; i < kLevelTableSize; ++i) {
        if (i > top) {
            m = 0;
            r = i > wrap ? 512 : i;
        } else if (i > o) {
            r = o + f + 1;
            o = o + 2 * f + 1;
            if (g > 0) {
                ++r;
                ++o;
                --g;
            }
            ++m;
        }
        levels->m[i] = m;
        levels->t[i] = i - r;
    }
}

void FillTable(const EvenLevels &levels, int32_t bitsPerDot, DiffusedDot *table) {
    for (int32_t i = 0; i < kLevelTableSize; ++i) {
        table[i] = {ReplicateCode(static_cast<uint32_t>(levels.m[i]), bitsPerDot),
                    SpreadOf(levels.t[i])};
    }
}

constexpr int32_t kSwapErrors[] = {-20, -10, -5, 0, 5, 10, 20};

// Values that level 1 meets at these exact errors print level 2, and the
// reverse. The tests run in order on the value each one leaves, so an entry
// can change twice.
void SwapLevelsOneAndTwo(int32_t i, int32_t u, int32_t *m, int32_t *t) {
    if (*m == 1) {
        for (const int32_t s : kSwapErrors) {
            if (*t == s) {
                *t = 2 * s - i + u;
                *m = 2;
            }
        }
    }
    if (*m == 2) {
        for (const int32_t s : kSwapErrors) {
            if (*t == s) {
                *t = (i - s) / 2 + s + u;
                *m = 1;
            }
        }
    }
}

struct DoubledRange {
    int32_t end;  // one past the last index
    uint8_t code;
    int32_t reference;  // t = i - reference; kNoError leaves none
};
constexpr int32_t kNoError = 1 << 20;

// Normal form: nothing, the left sub-dot or both; from 319 to 447 nothing
// prints and no error is left. Single-sub-dot form: the left sub-dot only,
// counted as full coverage.
constexpr DoubledRange kDoubledNormal[] = {
    {64, 0x00, 0}, {192, 0xAA, 128}, {319, 0xFF, 255}, {448, 0x00, kNoError}, {512, 0x00, 512}};
constexpr DoubledRange kDoubledSingle[] = {{128, 0x00, 0}, {384, 0xAA, 255}, {512, 0x00, 512}};

bool DepthIsValid(int32_t bitsPerDot, int32_t levels) {
    const bool widthOk = bitsPerDot == 1 || bitsPerDot == 2 || bitsPerDot == 4 || bitsPerDot == 8;
    return widthOk && levels >= 2 && levels <= (1 << bitsPerDot);
}

int32_t SetUp(const MethodInitArgs *args, FixedDiffusionState *s) {
    if (!DepthIsValid(args->bitsPerDot, args->levels)) return ERR_PARAM;
    const int16_t status = ToneCurveFind(args->commonTables, args->planeIndex, s->toneCurve);
    if (status != 0) return status;
    s->errorLineLength = args->maxWidth + 2 * kGuardCells;
    if (DiffusionBandHeight(args->planeFlags, args->bandHeight, &s->bandHeight) != 0) {
        return ERR_PARAM;
    }
    s->directionPeriod = kDirectionPeriod;
    s->directionPattern = kDirectionTable[args->planeIndex & 3];
    std::memset(ErrorLine(s), 0, sizeof(int16_t) * static_cast<size_t>(s->errorLineLength));

    if (DoubledWidthMode(args->inputResolutionX, args->inputResolutionY, args->outputResolutionX,
                         args->outputResolutionY)) {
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

FixedDiffusionState *StateOf(MemBlock *state) {
    return state ? static_cast<FixedDiffusionState *>(MemBlockLock(state)) : nullptr;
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
            SwapLevelsOneAndTwo(i, swapped.u, &swapped.m[i], &swapped.t[i]);
        }
    }
    FillTable(swapped, bitsPerDot, table);
}

void BuildDoubledLevelTable(bool singleSubDot, DiffusedDot table[kLevelTableSize]) {
    const DoubledRange *range = singleSubDot ? kDoubledSingle : kDoubledNormal;
    for (int32_t i = 0; i < kLevelTableSize; ++i) {
        while (i >= range->end) ++range;
        const int32_t t = range->reference == kNoError ? 0 : i - range->reference;
        table[i] = {range->code, SpreadOf(t)};
    }
}

int32_t FixedThresholdInit(const MethodInitArgs *args, MemBlock *state) {
    if (!args || !state) return ERR_PARAM;
    if (args->maxWidth < 0 || args->maxWidth > kLargestWidth) return ERR_PARAM;
    const int32_t cells = args->maxWidth + 2 * kGuardCells;
    const int32_t size = static_cast<int32_t>(sizeof(FixedDiffusionState)) +
                         cells * static_cast<int32_t>(sizeof(int16_t));
    if (MemBlockAlloc(size, state) != 0) return ERR_NOMEM;
    auto *s = new (MemBlockLock(state)) FixedDiffusionState{};
    const int32_t status = SetUp(args, s);
    MemBlockUnlock(state);
    if (status != 0) FixedThresholdClose(state);
    return status;
}

int32_t FixedThresholdBinarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x,
                               int32_t y, int32_t stride, MemBlock *state) {
    FixedDiffusionState *s = StateOf(state);
    if (!s) return ERR_PARAM;
    const int32_t maxWidth = s->errorLineLength - 2 * kGuardCells;
    if (count < 0 || x < 0 || x > maxWidth - count ||
        (count > 0 && (!src || !dst || stride <= 0))) {
        MemBlockUnlock(state);
        return ERR_PARAM;
    }
    if (!ErrorLineContinues(y, s->lastLine, s->bandHeight)) {
        std::memset(ErrorLine(s), 0, sizeof(int16_t) * static_cast<size_t>(s->errorLineLength));
    }
    if (count != 0) {
        s->kernels[s->directionPattern[y & (kDirectionPeriod - 1)]](src, dst, count, x, stride, s);
    }
    s->lastLine = y;
    MemBlockUnlock(state);
    return 0;
}

void FixedThresholdClose(MemBlock *state) {
    if (state) MemBlockFree(state);
}
