#include "dot_history.h"

#include <cstring>

#include "byte_order.h"
#include "dot_history_steps.h"
#include "halftone_nodes.h"
#include "serpentine_kernel.h"
#include "table_store.h"

namespace {

constexpr uint32_t kTable256Tag = ArrayTag(2, true, 256);

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// --- Kernels ---------------------------------------------------------------

// The quantise step: threshold by dot history, noise where the gate says so,
// then one look-up for code and level; the four error shares are arithmetic.
template <int Bits, bool LeftToRight>
class HistoryQuantizer {
  public:
    HistoryQuantizer(const HistoryDiffusionState *state, int32_t x, int32_t count, int32_t y)
        : threshold_(state->threshold[LeftToRight ? 0 : 1]),
          gate_(state->noiseGate[LeftToRight ? 0 : 1]),
          noiseRow_(static_cast<const int16_t *>(state->noise.data) +
                    (y % state->noiseHeight) * state->noiseWidth),
          noiseWidth_(state->noiseWidth),
          // The noise counter starts at the span's left end, or one past its
          // right end; kept reduced modulo the width instead of divided.
          noiseColumn_((LeftToRight ? x : x + count) % state->noiseWidth),
          quantizer_(state->quantizer - kHistoryQuantizerLow) {}

    DiffusedDot operator()(int32_t sum, uint8_t pixel) {
        const int32_t value = Wrap16(sum) >> 4;
        const int16_t threshold = Wrap16(threshold_[history_] + NoiseFor(gate_[history_] == 0));
        // A zero pixel never prints: it passes its whole value on as error.
        const int32_t index = pixel != 0 ? Clamp(value - threshold, kHistoryQuantizerLow,
                                                 kHistoryQuantizerLow + kHistoryQuantizerSize - 1)
                                         : 0;
        const HistoryQuantizerEntry &q = quantizer_[index];
        const int32_t error =
            Clamp(value - q.level, kHistorySpreadLow, kHistorySpreadLow + kHistorySpreadSize - 1);
        Remember(q.code);
        // The shares by arithmetic: a look-up would add a load to the chain
        // that each pixel waits for.
        return {q.code, SpreadOf(error)};
    }

  private:
    // The history byte is the image of the last 8 / Bits dots as they lie in
    // an output byte, whichever way the line runs.
    void Remember(uint8_t code) {
        constexpr uint32_t kField = (1u << Bits) - 1u;
        if (LeftToRight) {
            history_ = ((history_ << Bits) | (code & kField)) & 0xFFu;
        } else {
            history_ = (history_ >> Bits) | (code & (kField << (8 - Bits)));
        }
    }

    // The noise that the gate asks for, or 0; the counter moves only when
    // noise is used. Written without branches: gates follow the dot pattern,
    // which no predictor can guess.
    int32_t NoiseFor(bool used) {
        if (LeftToRight) {
            const int32_t noise = noiseRow_[noiseColumn_];
            const int32_t next = noiseColumn_ + 1 == noiseWidth_ ? 0 : noiseColumn_ + 1;
            noiseColumn_ = used ? next : noiseColumn_;
            return used ? noise : 0;
        }
        const int32_t previous = noiseColumn_ == 0 ? noiseWidth_ - 1 : noiseColumn_ - 1;
        noiseColumn_ = used ? previous : noiseColumn_;
        return used ? noiseRow_[noiseColumn_] : 0;
    }

    const int16_t *threshold_;
    const int16_t *gate_;
    const int16_t *noiseRow_;
    int32_t noiseWidth_;
    int32_t noiseColumn_;
    const HistoryQuantizerEntry *quantizer_;  // indexed by -384..639
    uint32_t history_ = 0;
};

template <int Bits, bool LeftToRight>
void HistoryLine(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                 int32_t stride, HistoryDiffusionState *state) {
    HistoryQuantizer<Bits, LeftToRight> quantize(state, x, count, y);
    DiffuseLine<Bits, LeftToRight>(src, dst, count, x, stride, state->toneCurve,
                                   HistoryErrorLine(state), quantize);
}

template <int Bits>
void ChooseTableKernels(HistoryDiffusionState *state) {
    state->kernels[0] = HistoryLine<Bits, false>;
    state->kernels[1] = HistoryLine<Bits, true>;
}

// The step kernels where the tables allow them, else the table kernels.
void ChooseKernels(HistoryDiffusionState *state, int32_t maxWidth, int32_t bits) {
    if (ChooseHistoryStepKernels(state, maxWidth, bits)) return;
    switch (bits) {
        case 1:
            ChooseTableKernels<1>(state);
            break;
        case 2:
            ChooseTableKernels<2>(state);
            break;
        default:
            ChooseTableKernels<4>(state);
            break;
    }
}

// --- Tables ----------------------------------------------------------------

// `levels` evenly spaced levels: level L stands for L * 255 / (levels - 1) rounded half
// up, and a difference prints the highest level whose boundary it reaches.
void BuildLevelQuantizer(HistoryDiffusionState *state, int32_t levels, int bitsPerDot) {
    const int32_t divisor = 2 * levels - 2;
    for (int32_t i = 0; i < kHistoryQuantizerSize; ++i) {
        const int32_t v = i + kHistoryQuantizerLow;
        int32_t level = 0;
        while (level + 1 < levels && ((2 * level + 1) * 255 + levels - 1) / divisor <= v) ++level;
        state->quantizer[i] = {ReplicateCode(static_cast<uint32_t>(level), bitsPerDot),
                               static_cast<int16_t>((2 * level * 255 + levels - 1) / divisor)};
    }
}

// Two sub-dots per pixel: nothing, the left sub-dot, or both. The single
// sub-dot form prints the left one only and counts it as full coverage.
void BuildDoubledQuantizer(HistoryDiffusionState *state, bool singleSubDot) {
    for (int32_t i = 0; i < kHistoryQuantizerSize; ++i) {
        const int32_t v = i + kHistoryQuantizerLow;
        HistoryQuantizerEntry entry{0x00, 0};
        if (singleSubDot) {
            if (v >= 128) entry = {0xAA, 255};
        } else if (v >= 192) {
            entry = {0xFF, 255};
        } else if (v >= 64) {
            entry = {0xAA, 128};
        }
        state->quantizer[i] = entry;
    }
}

void CopyTable256(const NodeArrayView &array, int16_t *out) {
    std::memcpy(out, array.data, 256 * sizeof(int16_t));
}

// "HTTHRESHOLD000" or "HTERRISZERO000": int 0, then the left-to-right and
// right-to-left arrays.
bool ReadTablePair(const NodeView &parent, uint32_t index, const char *name, int16_t out[2][256]) {
    NodeView node;
    NodeArrayView first, second;
    if (!NodeChild(parent, index, &node) || !NodeNameIs(node, name) || !NodeIntegerIs(node, 1, 0) ||
        !NodeArrayTagged(node, 2, kTable256Tag, &first) ||
        !NodeArrayTagged(node, 3, kTable256Tag, &second)) {
        return false;
    }
    CopyTable256(first, out[0]);
    CopyTable256(second, out[1]);
    return true;
}

int32_t ReadNoise(const NodeView &parent, HistoryDiffusionState *state) {
    NodeView node;
    NoiseNode noise;
    if (!NodeChild(parent, 1, &node) || !ReadNoiseNode(node, sizeof(int16_t), &noise)) {
        return ERR_PARAM;
    }
    const int32_t status = CopyNoise(noise, &state->noise);
    if (status != 0) return status;
    state->noiseWidth = noise.width;
    state->noiseHeight = noise.height;
    return 0;
}

int32_t ReadPlaneTables(const uint8_t *planeTables, HistoryDiffusionState *state) {
    NodeView table;
    if (!NodeOpenLoaded(planeTables, &table) || !NodeNameIs(table, "HTMDTBL000") ||
        NodeItemCount(table) != 4) {
        return ERR_PARAM;
    }
    const int32_t status = ReadNoise(table, state);
    if (status != 0) return status;
    if (!ReadTablePair(table, 2, "HTTHRESHOLD000", state->threshold) ||
        !ReadTablePair(table, 3, "HTERRISZERO000", state->noiseGate)) {
        return ERR_PARAM;
    }
    return 0;
}

int32_t ChooseQuantizer(const MethodInitArgs *args, HistoryDiffusionState *state) {
    if (DoubledWidthMode(args->inputResolutionX, args->inputResolutionY, args->outputResolutionX,
                         args->outputResolutionY)) {
        if (!DoubledWidthDepthFits(args->bitsPerDot)) return ERR_PARAM;
        BuildDoubledQuantizer(state, (args->planeFlags & kPlaneFlagSingleSubDot) != 0);
        ChooseKernels(state, args->maxWidth, kDoubledWidthBitsPerPixel);
        return 0;
    }
    // 8 bits per dot only in doubled-width mode.
    if (args->bitsPerDot != 1 && args->bitsPerDot != 2 && args->bitsPerDot != 4) return ERR_PARAM;
    BuildLevelQuantizer(state, args->levels, args->bitsPerDot);
    ChooseKernels(state, args->maxWidth, args->bitsPerDot);
    return 0;
}

int32_t SetUp(const MethodInitArgs *args, HistoryDiffusionState *state) {
    // A negative plane has no row of the direction table.
    if (args->planeIndex < 0 || !DotDepthIsValid(args->bitsPerDot, args->levels)) {
        return ERR_PARAM;
    }
    if (ToneCurveFind(args->commonTables, args->planeIndex, state->toneCurve) != 0) {
        return ERR_PARAM;
    }
    int32_t status = ReadPlaneTables(args->planeTables, state);
    if (status != 0) return status;
    state->errorLineLength = ErrorLineCells(args->maxWidth);
    status = DiffusionBandHeight(args->planeFlags, args->bandHeight, &state->bandHeight);
    if (status != 0) return status;
    state->directionPeriod = kDirectionPeriod;
    state->directionPattern = kDirectionTable[args->planeIndex % 4];
    return ChooseQuantizer(args, state);
}

}  // namespace

int32_t HistoryDiffusionInit(const MethodInitArgs *args, MemBlock *state) {
    return InitPlaneState<HistoryDiffusionState>(args, state, SetUp, HistoryDiffusionClose);
}

// Refuses negative line numbers: the noise row is y mod noiseHeight.
int32_t HistoryDiffusionBinarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x,
                                 int32_t y, int32_t stride, MemBlock *state) {
    return BinarizePlaneLine<HistoryDiffusionState>(
        state, {src, dst, count, x, y, stride}, LineNumbers::kNonNegative,
        [](const HistoryDiffusionState &s, int32_t line) {
            return SerpentineDirection(s.directionPattern, line);
        },
        [&](HistoryKernel kernel, HistoryDiffusionState *s) {
            kernel(src, dst, count, x, y, stride, s);
        });
}

void HistoryDiffusionClose(MemBlock *state) {
    if (!state) return;
    auto *record = static_cast<HistoryDiffusionState *>(MemBlockLock(state));
    if (record) {
        MemBlockFree(&record->noise);
        MemBlockFree(&record->noiseRun);
    }
    MemBlockFree(state);
}
