// The paired-plane line kernel: one template over dot width and direction.
// Both planes of the pair advance column by column in lockstep, because the
// codes of the two planes at a column come from one grid cell chosen with
// both planes' targets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dot_packer.h"
#include "inkcommon.h"
#include "paired_plane.h"

namespace pairkernel {

// The carried error is 32-bit arithmetic that wraps by design (only the cells
// are narrowed to 16 bits), so it runs on unsigned values.
inline int32_t AsSigned(uint32_t value) { return static_cast<int32_t>(value); }
inline int16_t Narrow16(uint32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// Working values of one plane for one line; the plane's constants are
// copied in once a line, not read through the record every pixel.
struct PlaneRun {
    const uint8_t *source;  // plane byte of pixel 0
    uint8_t *destination;
    const int8_t *noiseRow;
    int16_t *errorLine;
    const uint16_t *toneCurve;
    const uint8_t (*weightSets)[4];
    const uint16_t *cellOffset;  // indexed by the target itself
    int32_t zeroNominal;         // nominal value of code 0, what a zero pixel receives
    int32_t noiseColumn;
    int32_t noiseWidth;
    int32_t lowestTarget, highestTarget;  // the code-value range
    int32_t errorShift, toneBits;
    uint32_t toneMask;
    uint32_t ahead = 0;      // weighted error for the next pixel of the line
    uint32_t below = 0;      // owed to the next line one column back
    uint32_t belowBack = 0;  // owed to the next line two columns back
    // The fraction of a pixel's sum enters the sum two pixels later.
    uint32_t fractionLater = 0;
    uint32_t fractionNext = 0;
    uint32_t tonePrevious = 0;
    // Of the last pixel, for the end-of-line flush.
    uint32_t error = 0;
    const uint8_t *weights = nullptr;
};

struct PairRun {
    PlaneRun planes[2];
    ptrdiff_t stride;
    const int8_t *pairThreshold;
    const PairCell *cells;
};

inline uint32_t ToneAt(const PlaneRun &run, ptrdiff_t stride, int32_t c) {
    return run.toneCurve[run.source[c * stride]];
}

// Sum of the carried error and the tone; returns the value in whole levels.
inline int32_t LevelValue(PlaneRun &run, int32_t c, uint32_t tone) {
    const uint32_t carried = static_cast<uint32_t>(int32_t{run.errorLine[c + 2]}) + run.ahead;
    const uint32_t sum = (carried << run.errorShift) + tone + run.fractionLater;
    run.fractionLater = run.fractionNext;
    run.fractionNext = sum & run.toneMask;
    return AsSigned(sum) >> run.toneBits;
}

// Weights for the mean of this and the previous pixel's tone level.
inline const uint8_t *WeightsFor(PlaneRun &run, uint32_t tone) {
    const uint32_t level = (run.tonePrevious + tone) >> (run.toneBits + 1);
    run.tonePrevious = tone;
    return run.weightSets[std::min<uint32_t>(level, kPairToneLevels - 1)];
}

template <bool LeftToRight>
inline int32_t NoiseAt(PlaneRun &run) {
    const int32_t width = run.noiseWidth;
    if (LeftToRight) {
        const int32_t value = run.noiseRow[run.noiseColumn];
        if (++run.noiseColumn == width) run.noiseColumn = 0;
        return value;
    }
    if (--run.noiseColumn < 0) run.noiseColumn = width - 1;
    return run.noiseRow[run.noiseColumn];
}

// Out of line, so that the compiler keeps the test in CellOffsetOf a branch.
[[gnu::cold, gnu::noinline]] inline int32_t ClampedTarget(int32_t target, int32_t low,
                                                          int32_t high) {
    return std::clamp(target, low, high);
}

// Target clamped to the code-value range, then its nearest grid level as an
// offset into the grid. The value has at least two fractional bits shifted
// out, so subtracting two signed bytes cannot overflow. Targets almost never
// leave the range: a branch keeps the clamp off the chain each pixel waits for.
inline uint32_t CellOffsetOf(const PlaneRun &run, int32_t value, int32_t noise, int32_t threshold) {
    int32_t target = value - noise - threshold;
    if (__builtin_expect(static_cast<uint32_t>(target - run.lowestTarget) >
                             static_cast<uint32_t>(run.highestTarget - run.lowestTarget),
                         0)) {
        target = ClampedTarget(target, run.lowestTarget, run.highestTarget);
    }
    return run.cellOffset[target];
}

// The error against the nominal value of the received code, spread over the
// next pixel and three cells of the next line.
template <bool LeftToRight>
inline void Diffuse(PlaneRun &run, int32_t c, int32_t value, int32_t nominal,
                    const uint8_t *weights) {
    const uint32_t error = static_cast<uint32_t>(value) - static_cast<uint32_t>(nominal);
    run.errorLine[LeftToRight ? c : c + 4] = Narrow16(weights[3] * error + run.below);
    run.below = weights[2] * error + run.belowBack;
    run.belowBack = weights[1] * error;
    run.ahead = weights[0] * error;
    run.error = error;
    run.weights = weights;
}

// Both planes' code bytes at column c (each code in every dot field).
template <bool LeftToRight>
inline void PairPixel(PairRun &run, int32_t c, uint8_t codes[2]) {
    PlaneRun &a = run.planes[0];
    PlaneRun &b = run.planes[1];
    const uint8_t pixelA = a.source[c * run.stride];
    const uint8_t pixelB = b.source[c * run.stride];
    const uint32_t toneA = a.toneCurve[pixelA];
    const uint32_t toneB = b.toneCurve[pixelB];
    const int32_t valueA = LevelValue(a, c, toneA);
    const int32_t valueB = LevelValue(b, c, toneB);
    // The first plane's toneBits index the pair threshold for both: with
    // different toneBits the sum can pass 511, hence the clamp.
    const uint32_t pairLevel = (toneA + toneB) >> a.toneBits;
    const int32_t threshold =
        run.pairThreshold[std::min<uint32_t>(pairLevel, kPairThresholdEntries - 1)];
    const uint8_t *weightsA = WeightsFor(a, toneA);
    const uint8_t *weightsB = WeightsFor(b, toneB);
    const uint32_t offsetA = CellOffsetOf(a, valueA, NoiseAt<LeftToRight>(a), threshold);
    const uint32_t offsetB = CellOffsetOf(b, valueB, NoiseAt<LeftToRight>(b), threshold);
    const PairCell &cell = run.cells[offsetA + offsetB];
    // A zero pixel never prints, but its target still took part in the cell.
    codes[0] = pixelA != 0 ? cell.codes[0] : 0;
    codes[1] = pixelB != 0 ? cell.codes[1] : 0;
    Diffuse<LeftToRight>(a, c, valueA, pixelA != 0 ? cell.nominals[0] : a.zeroNominal, weightsA);
    Diffuse<LeftToRight>(b, c, valueB, pixelB != 0 ? cell.nominals[1] : b.zeroNominal, weightsB);
}

// The carried state the next line starts from, as in the dot-history method:
// the last pixel's two-back share lands in three cells, its below-back share
// in two, and its share for the next pixel waits beyond the span for a line
// that runs the other way.
template <bool LeftToRight>
inline void FlushLine(const PlaneRun &run, int32_t last) {
    const uint32_t e = run.error;
    const uint8_t *w = run.weights;
    int16_t *line = run.errorLine;
    if (LeftToRight) {
        line[last + 1] = Narrow16(w[3] * e + run.below);
        line[last + 2] = Narrow16((w[2] + w[3]) * e + run.belowBack);
        line[last + 3] = Narrow16(run.ahead);
    } else {
        line[last + 3] = Narrow16(w[3] * e + run.below);
        line[last + 2] = Narrow16((w[2] + w[3]) * e + run.belowBack);
        line[last + 1] = Narrow16(run.ahead);
    }
}

inline bool StartPlane(PairDiffusionState *state, int k, const uint8_t *const sources[8],
                       uint8_t *const destinations[8], int32_t y, PlaneRun *run) {
    PairPlaneRecord &p = state->planes[k];
    const auto *noise = static_cast<const int8_t *>(MemBlockLock(&p.noise));
    if (!noise) return false;
    run->source = sources[p.planeIndex];
    run->destination = destinations[p.planeIndex];
    run->noiseRow = noise + static_cast<ptrdiff_t>(y % p.noiseHeight) * p.noiseWidth;
    run->errorLine = PairErrorLine(state, k);
    run->toneCurve = p.toneCurve;
    run->weightSets = p.weightSets;
    run->cellOffset = p.cellOffset - kPairLowestTarget;
    run->zeroNominal = p.codeValues[1];
    run->noiseWidth = p.noiseWidth;
    run->lowestTarget = p.codeValues[0];
    run->highestTarget = p.codeValues[2 * p.codeCount];
    run->errorShift = p.errorShift;
    run->toneBits = p.toneBits;
    run->toneMask = static_cast<uint32_t>(p.toneMask);
    return true;
}

// Requires 0 <= start < end <= maxWidth, y >= 0, and both planes' sources
// and destinations valid over [start, end).
template <int Bits, bool LeftToRight>
int32_t PairKernelRun(const uint8_t *const sources[8], uint8_t *const destinations[8], int32_t end,
                      int32_t start, int32_t y, PairDiffusionState *state) {
    static_assert(Bits == 1 || Bits == 2 || Bits == 4, "dot width");
    PairRun run;
    const auto *cells = static_cast<const PairCell *>(MemBlockLock(&state->cells));
    if (!cells || !StartPlane(state, 0, sources, destinations, y, &run.planes[0]) ||
        !StartPlane(state, 1, sources, destinations, y, &run.planes[1])) {
        return ERR_NOMEM;
    }
    run.stride = state->stride;
    run.pairThreshold = state->pairThreshold;
    run.cells = cells;

    const int32_t first = LeftToRight ? start : end - 1;
    for (PlaneRun &plane : run.planes) {
        plane.ahead =
            static_cast<uint32_t>(int32_t{plane.errorLine[LeftToRight ? start + 1 : end + 2]});
        plane.noiseColumn = (LeftToRight ? start : end) % plane.noiseWidth;
        plane.tonePrevious = ToneAt(plane, run.stride, first);
    }

    uint8_t *const pairLines[2] = {run.planes[0].destination, run.planes[1].destination};
    PackDotPlanes<Bits, LeftToRight, 2>(
        pairLines, start, end - start,
        [&run](int32_t c, uint8_t(&codes)[2]) { PairPixel<LeftToRight>(run, c, codes); });

    const int32_t last = LeftToRight ? end - 1 : start;
    FlushLine<LeftToRight>(run.planes[0], last);
    FlushLine<LeftToRight>(run.planes[1], last);
    return 0;
}

}  // namespace pairkernel
