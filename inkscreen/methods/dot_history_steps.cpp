#include "dot_history_steps.h"

#include <algorithm>
#include <cstddef>

#include "dot_packer.h"

namespace {

// Every error cell is one 1/16, one 3/16 and one 5/16 share of errors
// clamped to -256..255, or one 7/16 share: -2304..2294. A sum adds a tone,
// two such cells (the line's first carry is a cell) and a fraction, so a tone
// inside this bound never lets a sum leave 16 bits, and the sums need no wrap.
constexpr int32_t kCellLowest = -2304;
constexpr int32_t kCellHighest = 2294;
constexpr int32_t kToneLowest = INT16_MIN - 2 * kCellLowest;
constexpr int32_t kToneHighest = INT16_MAX - 2 * kCellHighest - 15;
constexpr int32_t kHistoryMostSteps = 3;
// Far above any sum and any limit, yet far from overflowing.
constexpr int32_t kZeroPixelBias = 1 << 24;

// --- Step sets -------------------------------------------------------------

// A quantiser in step form: the base entry (level 0, field 0) below
// boundary[1], step k from boundary[k] on. These are the quantisers that
// BuildLevelQuantizer and BuildDoubledQuantizer make with at most three steps;
// a plane runs a step kernel only when its table matches one of them.
struct StepSet {
    int32_t steps;
    int32_t boundary[kHistoryMostSteps + 1];
    int32_t level[kHistoryMostSteps + 1];
    uint32_t field[kHistoryMostSteps + 1];
};
constexpr StepSet kStepSets[] = {
    {1, {0, 128}, {0, 255}, {0, 1}},                          // two levels
    {2, {0, 64, 191}, {0, 128, 255}, {0, 1, 2}},              // three levels
    {3, {0, 43, 128, 213}, {0, 85, 170, 255}, {0, 1, 2, 3}},  // four levels
    {2, {0, 64, 192}, {0, 128, 255}, {0, 2, 3}},              // two sub-dots
    {1, {0, 128}, {0, 255}, {0, 2}},                          // the left sub-dot only
};
constexpr int32_t kStepSetCount = static_cast<int32_t>(sizeof kStepSets / sizeof kStepSets[0]);

// The quantiser table is exactly the step set at `bits` per dot. A zero pixel
// reads the entry of difference 0, which is the base entry since every
// boundary lies above 0.
bool TableIsStepSet(const HistoryQuantizerEntry *quantizer, const StepSet &set, int32_t bits) {
    int32_t k = 0;
    for (int32_t i = 0; i < kHistoryQuantizerSize; ++i) {
        while (k < set.steps && i + kHistoryQuantizerLow >= set.boundary[k + 1]) ++k;
        const HistoryQuantizerEntry &q = quantizer[i];
        if (q.level != set.level[k] || q.code != ReplicateCode(set.field[k], bits)) return false;
    }
    return true;
}

int32_t FindStepSet(const HistoryQuantizerEntry *quantizer, int32_t bits) {
    for (int32_t i = 0; i < kStepSetCount; ++i) {
        if (kStepSets[i].field[kStepSets[i].steps] < (1u << bits) &&
            TableIsStepSet(quantizer, kStepSets[i], bits)) {
            return i;
        }
    }
    return -1;
}

// --- Set-up ----------------------------------------------------------------

// The sums stay inside 16 bits, no threshold wraps when noise is added, and
// the limits and the noise, in sixteenths, fit 16-bit entries.
bool TablesFitStepKernels(const HistoryDiffusionState &s, const StepSet &set) {
    const auto [toneLow, toneHigh] = std::minmax_element(s.toneCurve, s.toneCurve + 256);
    if (*toneLow < kToneLowest || *toneHigh > kToneHighest) return false;
    const auto *noise = static_cast<const int16_t *>(s.noise.data);
    const auto [noiseLow, noiseHigh] =
        std::minmax_element(noise, noise + s.noiseWidth * s.noiseHeight);
    const int32_t lowest = std::min<int32_t>(*noiseLow, 0);
    const int32_t highest = std::max<int32_t>(*noiseHigh, 0);
    if (16 * lowest < INT16_MIN || 16 * highest > INT16_MAX) return false;
    for (const auto &thresholds : s.threshold) {
        const auto [low, high] = std::minmax_element(thresholds, thresholds + 256);
        if (*low + lowest < INT16_MIN || *high + highest > INT16_MAX) return false;
        if (16 * (*low + set.boundary[1]) < INT16_MIN || 16 * (*high + set.boundary[1]) > INT16_MAX)
            return false;
    }
    return true;
}

// The history that field f leads to from group g (the history without the
// dot that falls out).
uint32_t NextHistory(uint32_t group, uint32_t field, int32_t bits, bool leftToRight) {
    return leftToRight ? ((group << bits) | field) & 0xFFu : group | (field << (8 - bits));
}

void FillStepTables(HistoryDiffusionState *s, const StepSet &set, int32_t bits) {
    HistoryStepTables &t = s->steps;
    for (int32_t p = 0; p < 256; ++p) t.pixels[p] = {s->toneCurve[p], p == 0 ? kZeroPixelBias : 0};
    const auto perGroup = static_cast<uint32_t>(set.steps + 1);
    for (int32_t direction = 0; direction < 2; ++direction) {
        for (uint32_t group = 0; group < (256u >> bits); ++group) {
            for (uint32_t k = 0; k < perGroup; ++k) {
                const uint32_t h = NextHistory(group, set.field[k], bits, direction == 0);
                t.limits[direction][group * perGroup + k] = {
                    static_cast<int16_t>(16 * (s->threshold[direction][h] + set.boundary[1])),
                    static_cast<int16_t>(s->noiseGate[direction][h] == 0 ? -1 : 0)};
            }
        }
    }
}

// --- Kernels ---------------------------------------------------------------

// The noise values of the line in the order the pixels would use them, in
// sixteenths: the counter starts at the span's left end (or one past its
// right end, counting down) and moves only when noise is used, so a line
// uses at most `count` values and reads one more.
template <bool LeftToRight>
const int32_t *FillNoiseRun(HistoryDiffusionState *s, int32_t x, int32_t count, int32_t y) {
    auto *run = static_cast<int32_t *>(s->noiseRun.data);
    const int32_t width = s->noiseWidth;
    const int16_t *row = static_cast<const int16_t *>(s->noise.data) + (y % s->noiseHeight) * width;
    const int32_t total = count + 1;
    int32_t column = (LeftToRight ? x : x + count - 1) % width;
    for (int32_t filled = 0; filled < total;) {
        const int32_t length = std::min(total - filled, LeftToRight ? width - column : column + 1);
        for (int32_t i = 0; i < length; ++i) {
            run[filled + i] = 16 * row[LeftToRight ? column + i : column - i];
        }
        filled += length;
        column = LeftToRight ? 0 : width - 1;
    }
    return run;
}

// Visits the columns [x, x + count) in scan order; step(c) shifts the
// column's field into `history`, which holds the last dots as they lie in an
// output byte, so a whole byte is stored as it stands. Bits of columns
// outside the span keep their value.
template <int Bits, bool LeftToRight, typename Step>
inline void PackFromHistory(uint8_t *dst, int32_t x, int32_t count, const uint32_t &history,
                            Step &&step) {
    constexpr int32_t kPerByte = 8 / Bits;
    // Inlined, so that the running values of `step` stay in registers.
    auto partial = [&](int32_t lo, int32_t hi) __attribute__((always_inline)) {
        uint8_t mask = 0;
        for (int32_t k = 0; k < hi - lo; ++k) {
            const int32_t c = LeftToRight ? lo + k : hi - 1 - k;
            step(c);
            mask = static_cast<uint8_t>(mask | DotFieldMask<Bits>(c));
        }
        // Left to right the last column's field is lowest, right to left the
        // first column's field is highest.
        const uint32_t placed = LeftToRight ? history << (8 - Bits * ((hi - 1) % kPerByte + 1))
                                            : history >> (Bits * (lo % kPerByte));
        uint8_t &byte = dst[lo / kPerByte];
        byte = static_cast<uint8_t>((byte & ~mask) | (placed & mask));
    };
    auto whole = [&](int32_t lo) __attribute__((always_inline)) {
#pragma GCC unroll 8
        for (int32_t k = 0; k < kPerByte; ++k) step(LeftToRight ? lo + k : lo + kPerByte - 1 - k);
        dst[lo / kPerByte] = static_cast<uint8_t>(history);
    };
    VisitByteRuns<Bits, LeftToRight>(x, count, partial, whole);
}

// What a pixel's dot decides: its level and field, and the next pixel's
// limit and noise use.
struct StepPick {
    int32_t level;
    int32_t field;
    int32_t limit;
    int32_t noiseUsed;
};

// Takes `step` into `pick` when the sum reaches the limit. The dots follow no
// pattern a predictor could learn, so this must not become a branch; the
// compiler turns these selects into branches, hence conditional moves by
// hand where the target has them.
inline void TakeStepIfReached(int32_t sum, int32_t limit, int32_t level, int32_t field,
                              int32_t next, int32_t noiseUsed, StepPick *pick) {
#if defined(__x86_64__)
    asm("cmpl %[limit], %[sum]\n\t"
        "cmovgel %[level], %[pickLevel]\n\t"
        "cmovgel %[field], %[pickField]\n\t"
        "cmovgel %[next], %[pickNext]\n\t"
        "cmovgel %[used], %[pickUsed]"
        : [pickLevel] "+r"(pick->level), [pickField] "+r"(pick->field),
          [pickNext] "+r"(pick->limit), [pickUsed] "+r"(pick->noiseUsed)
        : [sum] "r"(sum), [limit] "r"(limit), [level] "r"(level), [field] "r"(field),
          [next] "r"(next), [used] "r"(noiseUsed)
        : "cc");
#else
    const int32_t mask = -static_cast<int32_t>(sum >= limit);
    auto take = [mask](int32_t &to, int32_t from) { to ^= (to ^ from) & mask; };
    take(pick->level, level);
    take(pick->field, field);
    take(pick->limit, next);
    take(pick->noiseUsed, noiseUsed);
#endif
}

// One line of the step kernel: the sum, fraction, shares and end-of-line
// flush of the serpentine kernel, with the quantiser as compares. A plane of
// its own (stride 1) keeps the pixel step out of a register.
template <int Bits, int Set, bool LeftToRight, bool UnitStride>
void StepRun(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y, int32_t stride,
             HistoryDiffusionState *state) {
    constexpr const StepSet &kSet = kStepSets[Set];
    constexpr int32_t kSteps = kSet.steps;
    static_assert((256 >> Bits) * (kSteps + 1) <= 256, "the limit groups fit their table");
    const HistoryStepTables &t = state->steps;
    const HistoryLimit *limits = t.limits[LeftToRight ? 0 : 1];
    const HistoryPixelTerms *terms = t.pixels;
    int16_t *errorLine = HistoryErrorLine(state);
    const int32_t *noise = FillNoiseRun<LeftToRight>(state, x, count, y);
    uint32_t noiseUses = 0;
    // Columns are visited one after the other in scan order.
    const ptrdiff_t pixelStep = (UnitStride ? 1 : stride) * (LeftToRight ? 1 : -1);
    const uint8_t *in = LeftToRight ? src : src + static_cast<ptrdiff_t>(count - 1) * stride;

    int32_t carry = LeftToRight ? errorLine[x + 1] : errorLine[x + count + 2];
    int32_t pendingOneBack = 0, pendingTwoBack = 0;
    int32_t fractionLater = 0, fractionNext = 0;
    uint32_t history = 0;
    // History 0 is entry 0 of group 0, as the base step's field is 0.
    int32_t limit = limits[0].limit + (limits[0].noiseMask & noise[0]);
    int32_t noiseUsed = limits[0].noiseMask;

    auto pixel = [&](int32_t c) __attribute__((always_inline)) {
        const HistoryPixelTerms &p = terms[*in];
        in += pixelStep;
        const int32_t sum = p.tone + errorLine[c + 2] + fractionLater + carry;
        fractionLater = fractionNext;
        fractionNext = sum & 15;

        // The next pixel's limit for each dot this one can print: they wait
        // only on the history before this dot, not on the sum. With one step
        // the noise goes into both before the choice, off the chain; with
        // more it goes into the chosen one, which saves adding it to each.
        constexpr bool kNoiseFirst = kSteps == 1;
        noiseUses -= static_cast<uint32_t>(noiseUsed);
        const int32_t nextNoise = noise[noiseUses];
        const HistoryLimit *next =
            limits + (LeftToRight ? history & (0xFFu >> Bits) : history >> Bits) * (kSteps + 1);
        int32_t candidate[kSteps + 1];
        for (int32_t k = 0; k <= kSteps; ++k) {
            candidate[k] = next[k].limit + (kNoiseFirst ? next[k].noiseMask & nextNoise : 0);
        }

        const int32_t own = limit + p.zeroBias;
        StepPick pick{0, 0, candidate[0], next[0].noiseMask};
        for (int32_t k = 1; k <= kSteps; ++k) {
            TakeStepIfReached(sum, own + 16 * (kSet.boundary[k] - kSet.boundary[1]), kSet.level[k],
                              static_cast<int32_t>(kSet.field[k]), candidate[k], next[k].noiseMask,
                              &pick);
        }
        const int32_t level = pick.level;
        const auto field = static_cast<uint32_t>(pick.field);
        limit = pick.limit + (kNoiseFirst ? 0 : pick.noiseUsed & nextNoise);
        noiseUsed = pick.noiseUsed;
        int32_t error = (sum >> 4) - level;
        // Content almost never reaches the clamp: a branch keeps it off the chain.
        if (__builtin_expect(static_cast<uint32_t>(error - kHistorySpreadLow) >=
                                 static_cast<uint32_t>(kHistorySpreadSize),
                             0)) {
            error =
                std::clamp(error, kHistorySpreadLow, kHistorySpreadLow + kHistorySpreadSize - 1);
        }
        errorLine[LeftToRight ? c : c + 4] = static_cast<int16_t>(error + pendingOneBack);
        pendingOneBack = ((3 * error) & ~1) + pendingTwoBack;
        pendingTwoBack = 5 * error;
        carry = 7 * error;
        history =
            LeftToRight ? (history << Bits) | field : (history >> Bits) | (field << (8 - Bits));
    };
    PackFromHistory<Bits, LeftToRight>(dst, x, count, history, pixel);

    // The last pixel's error is a fifth of the 5/16 share it left pending.
    const int32_t lastError = pendingTwoBack / 5;
    const int32_t lastBack = (3 * lastError) & ~1;
    const int32_t c = LeftToRight ? x + count - 1 : x;
    const int32_t step = LeftToRight ? 1 : -1;
    errorLine[c + 2 - step] = static_cast<int16_t>(lastError + pendingOneBack);
    errorLine[c + 2] = static_cast<int16_t>(lastBack + lastError + pendingTwoBack);
    errorLine[c + 2 + step] = static_cast<int16_t>(carry);
}

template <int Bits, int Set, bool LeftToRight>
void StepLine(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y, int32_t stride,
              HistoryDiffusionState *state) {
    if (stride == 1) {
        StepRun<Bits, Set, LeftToRight, true>(src, dst, count, x, y, 1, state);
    } else {
        StepRun<Bits, Set, LeftToRight, false>(src, dst, count, x, y, stride, state);
    }
}

template <int Bits, int Set>
constexpr HistoryKernel kStepKernels[2] = {StepLine<Bits, Set, false>, StepLine<Bits, Set, true>};

// The kernels of `set` among the step sets a dot width runs, or null.
template <int Bits, int... Sets>
const HistoryKernel *KernelsAmong(int32_t set) {
    const HistoryKernel *found = nullptr;
    ((found = set == Sets ? kStepKernels<Bits, Sets> : found), ...);
    return found;
}

// Two bits code every step set; one bit only two levels; four bits all but
// the sub-dot forms, which are 2-bit by definition.
const HistoryKernel *StepKernelsFor(int32_t bits, int32_t set) {
    switch (bits) {
        case 1:
            return KernelsAmong<1, 0>(set);
        case 2:
            return KernelsAmong<2, 0, 1, 2, 3, 4>(set);
        case 4:
            return KernelsAmong<4, 0, 1, 2>(set);
        default:
            return nullptr;
    }
}

}  // namespace

bool ChooseHistoryStepKernels(HistoryDiffusionState *state, int32_t maxWidth, int32_t bits) {
    state->steps.stepSet = -1;
    const int32_t set = FindStepSet(state->quantizer, bits);
    const HistoryKernel *kernels = set < 0 ? nullptr : StepKernelsFor(bits, set);
    if (!kernels || !TablesFitStepKernels(*state, kStepSets[set])) return false;
    const auto runBytes = static_cast<int32_t>(sizeof(int32_t)) * (maxWidth + 1);
    if (MemBlockAlloc(runBytes, &state->noiseRun) != 0) return false;
    state->steps.stepSet = set;
    FillStepTables(state, kStepSets[set], bits);
    state->kernels[0] = kernels[0];
    state->kernels[1] = kernels[1];
    return true;
}
