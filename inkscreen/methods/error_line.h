// The error line of the error-diffusion methods: one signed 16-bit cell per
// column plus two guard cells on each side (cell k belongs to column k - 2),
// kept after the method's state record in the same block. Sizing and
// allocating that block, the per-line argument check, the continuity rule
// that clears the line, the scan direction of a line and the per-line entry
// of the per-plane methods live here, once for every method.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "inkcommon.h"
#include "method.h"
#include "platform.h"

constexpr int32_t kErrorLineGuardCells = 2;
// maxWidth reaches the methods from a 16-bit field: no line is longer, and
// the block size stays far inside int32.
constexpr int32_t kLongestErrorLine = 32767;

// Doubled-width output writes two sub-dots, 2 bits, for each input pixel
// whatever the plane's entry says, while the caller sizes the plane's line,
// and the skips are cleared, by the entry's bits per dot: an entry of fewer
// bits would have its line overrun. The error-diffusion methods refuse such
// a plane at set-up (ERR_PARAM), as ordered dither and the paired method
// refuse every depth but 2 there.
constexpr int32_t kDoubledWidthBitsPerPixel = 2;
inline bool DoubledWidthDepthFits(int32_t bitsPerDot) {
    return bitsPerDot >= kDoubledWidthBitsPerPixel;
}

inline int32_t ErrorLineCells(int32_t maxWidth) { return maxWidth + 2 * kErrorLineGuardCells; }
inline int32_t ErrorLineWidth(int32_t cells) { return cells - 2 * kErrorLineGuardCells; }

// The first cell of the error lines that follow `record` in its block.
template <typename State>
int16_t *ErrorLinesAfter(State *record) {
    return reinterpret_cast<int16_t *>(record + 1);
}

// Allocates `block` for a cleared State record followed by `lines` cleared
// error lines for lines of up to `maxWidth` pixels; returns the record locked.
// ERR_PARAM for a width outside 0..32767, ERR_NOMEM when the block cannot be
// had; the block is empty then.
template <typename State>
int32_t AllocateWithErrorLines(int32_t maxWidth, int32_t lines, MemBlock *block, State **record) {
    MemBlockClear(block);
    if (maxWidth < 0 || maxWidth > kLongestErrorLine) return ERR_PARAM;
    const int32_t cells = lines * ErrorLineCells(maxWidth);
    const auto size = static_cast<int32_t>(sizeof(State) + sizeof(int16_t) * cells);
    if (MemBlockAlloc(size, block) != 0) return ERR_NOMEM;
    *record = new (MemBlockLock(block)) State{};
    std::memset(ErrorLinesAfter(*record), 0, sizeof(int16_t) * static_cast<size_t>(cells));
    return 0;
}

// Continuity: the error lines are kept for the next line number, always
// when the band height is -1 (plain matrix-export mode), and from the last
// line of a band to line 0 of the next; otherwise all `cells` are cleared.
inline bool ErrorLineContinues(int32_t y, int32_t lastLine, int32_t bandHeight) {
    return int64_t{y} == int64_t{lastLine} + 1 || bandHeight == -1 ||
           (bandHeight != 0 && lastLine == bandHeight - 1 && y == 0);
}

inline void KeepOrClearErrorLines(int16_t *lines, int32_t cells, int32_t y, int32_t lastLine,
                                  int32_t bandHeight) {
    if (!ErrorLineContinues(y, lastLine, bandHeight)) {
        std::memset(lines, 0, sizeof(int16_t) * static_cast<size_t>(cells));
    }
}

// The band height an error-diffusion plane keeps: -1 in plain matrix-export
// mode (never cleared by a jump in line numbers). HS export (0x100) cannot be
// served by error diffusion: ERR_PARAM.
inline int32_t DiffusionBandHeight(int32_t planeFlags, int32_t bandHeight, int32_t *out) {
    const int32_t mode = planeFlags & kPlaneFlagExportMask;
    if (mode == kPlaneFlagExportHs) return ERR_PARAM;
    *out = mode == kPlaneFlagExportPlain ? -1 : bandHeight;
    return 0;
}

// Scan directions: 0 = right-to-left kernel, 1 = left-to-right kernel.
// The two-line serpentine turns every two lines, with a phase per plane:
// [planeIndex mod 4][y mod 4].
constexpr int32_t kDirectionPeriod = 4;
inline constexpr int16_t kDirectionTable[4][4] = {
    {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}};

inline int32_t SerpentineDirection(const int16_t *pattern, int32_t y) {
    return pattern[y & (kDirectionPeriod - 1)];
}
// Every line turns: even lines right to left, odd lines left to right.
inline int32_t AlternateDirection(int32_t y) { return y & 1; }

// The arguments of one binarize call of a per-plane method.
struct PlaneLine {
    const uint8_t *src;
    uint8_t *dst;
    int32_t count;
    int32_t x;
    int32_t y;
    int32_t stride;
};

// Which line numbers a method takes: a method that reduces y modulo a table
// height with a remainder has no row for a negative y.
enum class LineNumbers { kAny, kNonNegative };

// The span lies inside the error line and has its buffers.
inline bool LineFits(const PlaneLine &line, int32_t maxWidth, LineNumbers numbers) {
    if (numbers == LineNumbers::kNonNegative && line.y < 0) return false;
    return line.count >= 0 && line.x >= 0 && line.x <= maxWidth - line.count &&
           (line.count == 0 || (line.src && line.dst && line.stride > 0));
}

// The init of a per-plane method: the block, then `setUp(args, record)`;
// a failed set-up closes the state, so every failure leaves it empty.
template <typename State, typename SetUp>
int32_t InitPlaneState(const MethodInitArgs *args, MemBlock *block, SetUp &&setUp,
                       void (*close)(MemBlock *)) {
    if (!block) return ERR_PARAM;
    if (!args) {
        MemBlockClear(block);
        return ERR_PARAM;
    }
    State *record = nullptr;
    int32_t status = AllocateWithErrorLines(args->maxWidth, 1, block, &record);
    if (status != 0) return status;
    status = setUp(args, record);
    MemBlockUnlock(block);
    if (status != 0) close(block);
    return status;
}

// The binarize of a per-plane method. State has `kernels`[2],
// `errorLineLength`, `bandHeight` and `lastLine`, and its error line after
// the record. `directionOf(state, y)` picks the kernel; `run(kernel, state)`
// diffuses the span. ERR_PARAM, with nothing changed, for an empty state, a
// span outside the error line or a missing kernel.
template <typename State, typename DirectionOf, typename RunKernel>
int32_t BinarizePlaneLine(MemBlock *block, const PlaneLine &line, LineNumbers numbers,
                          DirectionOf &&directionOf, RunKernel &&run) {
    State *state = block ? static_cast<State *>(MemBlockLock(block)) : nullptr;
    if (!state) return ERR_PARAM;
    const bool fits = LineFits(line, ErrorLineWidth(state->errorLineLength), numbers);
    const auto kernel = fits ? state->kernels[directionOf(*state, line.y)] : nullptr;
    if (kernel) {
        KeepOrClearErrorLines(ErrorLinesAfter(state), state->errorLineLength, line.y,
                              state->lastLine, state->bandHeight);
        if (line.count != 0) run(kernel, state);
        state->lastLine = line.y;
    }
    MemBlockUnlock(block);
    return kernel ? 0 : ERR_PARAM;
}
