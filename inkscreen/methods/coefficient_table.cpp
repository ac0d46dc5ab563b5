#include "coefficient_table.h"

#include <cstddef>

#include "diffusion_common.h"
#include "dot_packer.h"
#include "halftone_nodes.h"
#include "table_store.h"

namespace {

constexpr int32_t kQuantizerSize = 1024;
constexpr int32_t kLevelCount = 256;
// Differences from this index up stand for negative values (i - 1024).
constexpr int32_t kFirstNegativeIndex = 640;

struct CoefQuantizerEntry {
    uint8_t code;   // the level index in every dot field of the byte
    int16_t level;  // the tone that the code prints
};

struct CoefficientEntry {
    int8_t threshold;
    uint8_t w1, w2, w3, w4;  // next pixel, below, below-back, below-two-back
};

struct CoefDiffusionState;
using CoefKernel = void (*)(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                            int32_t stride, CoefDiffusionState *state);

// Followed in its block by errorLineLength int16 cells; cell i carries the
// error into column i - 2.
struct CoefDiffusionState {
    CoefKernel kernels[2];  // [0] right to left (even lines), [1] left to right
    int32_t errorLineLength;
    int32_t bandHeight;
    int32_t lastLine;
    int32_t scaledCurve[kLevelCount];
    int32_t noiseWidth;
    int32_t noiseHeight;
    MemBlock noise;  // noiseWidth x noiseHeight signed bytes, row after row
    CoefQuantizerEntry quantizer[kQuantizerSize];
    int16_t weightShift;
    int16_t fractionMask;
    CoefficientEntry coefficients[kLevelCount];
};

int16_t *ErrorLine(CoefDiffusionState *state) { return ErrorLinesAfter(state); }

// Error cells are 16 bits wide by design; larger values wrap.
int16_t Wrap16(int64_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value)));
}

int32_t PositiveModulo(int32_t value, int32_t modulus) {
    const int32_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// The mean of two scaled tones as a level; tone curves outside 0..4080 can
// push it past the table, so it is clamped.
int32_t LevelOfMean(int32_t sum, int32_t shift) {
    const int32_t level = sum >> (shift + 1);
    return level < 0 ? 0 : level > kLevelCount - 1 ? kLevelCount - 1 : level;
}

// One line of the serpentine, pixel by pixel in scan order. The running
// values are 64-bit so that no table, however extreme, can overflow them;
// only the error cells are cut to 16 bits.
template <bool kLeftToRight>
class CoefLine {
  public:
    static constexpr int32_t kStep = kLeftToRight ? 1 : -1;

    // `first` is the column the scan starts at; src holds column x.
    CoefLine(const CoefDiffusionState *s, int16_t *cell, const uint8_t *src, int32_t x,
             int32_t first, int32_t y, int32_t stride)
        : s_(s),
          cell_(cell),
          src_(src),
          x_(x),
          stride_(stride),
          noiseRow_(static_cast<const int8_t *>(s->noise.data) +
                    PositiveModulo(y, s->noiseHeight) * s->noiseWidth),
          noiseColumn_(first % s->noiseWidth),
          carry_(cell[first - kStep]),
          previous_(s->scaledCurve[src[(first - x) * stride]]) {}

    // Diffuses the pixel of `column` and returns its code byte.
    uint8_t operator()(int32_t column) {
        const uint8_t input = src_[(column - x_) * stride_];
        const int32_t current = s_->scaledCurve[input];
        // The fraction of a pixel enters the sum two pixels later.
        const int64_t total = fractionOlder_ + cell_[column] + carry_ + current;
        fractionOlder_ = fractionLast_;
        fractionLast_ = total & s_->fractionMask;
        const int64_t value = total >> s_->weightShift;

        weights_ = s_->coefficients[LevelOfMean(previous_ + current, s_->weightShift)];
        previous_ = current;
        const int32_t noise = NextNoise();
        // A zero input never prints; its whole value still spreads.
        const uint32_t index = input == 0
                                   ? 0u
                                   : static_cast<uint32_t>(value - weights_.threshold - noise) &
                                         static_cast<uint32_t>(kQuantizerSize - 1);
        const CoefQuantizerEntry q = s_->quantizer[index];
        error_ = value - q.level;

        cell_[column - 2 * kStep] = Wrap16(below2_ + weights_.w4 * error_);
        below2_ = below1_ + weights_.w3 * error_;
        below1_ = weights_.w2 * error_;
        carry_ = weights_.w1 * error_;
        return q.code;
    }

    // The carry is parked one beyond the last pixel, where the next line,
    // running the other way, starts.
    void Finish(int32_t last) {
        cell_[last - kStep] = Wrap16(below2_ + weights_.w4 * error_);
        cell_[last] = Wrap16(below1_ + (weights_.w3 + weights_.w4) * error_);
        cell_[last + kStep] = Wrap16(carry_);
    }

  private:
    int32_t NextNoise() {
        const int32_t noise = noiseRow_[noiseColumn_];
        const int32_t width = s_->noiseWidth;
        if (kLeftToRight) {
            noiseColumn_ = noiseColumn_ + 1 == width ? 0 : noiseColumn_ + 1;
        } else {
            noiseColumn_ = noiseColumn_ == 0 ? width - 1 : noiseColumn_ - 1;
        }
        return noise;
    }

    const CoefDiffusionState *s_;
    int16_t *cell_;  // cell_[c] belongs to column c
    const uint8_t *src_;
    int32_t x_, stride_;
    const int8_t *noiseRow_;
    int32_t noiseColumn_;
    int64_t carry_;              // to the next pixel of the line
    int64_t below1_ = 0;         // owed to the cell one back of the next pixel
    int64_t below2_ = 0;         // owed to the cell two back
    int64_t fractionOlder_ = 0;  // of the pixel two back
    int64_t fractionLast_ = 0;   // of the pixel one back
    int32_t previous_;           // scaled tone of the pixel before
    int64_t error_ = 0;
    CoefficientEntry weights_{};
};

template <int kBits, bool kLeftToRight>
void CoefKernelLine(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                    int32_t stride, CoefDiffusionState *s) {
    const int32_t first = kLeftToRight ? x : x + count - 1;
    const int32_t last = kLeftToRight ? x + count - 1 : x;
    CoefLine<kLeftToRight> line(s, ErrorLine(s) + kErrorLineGuardCells, src, x, first, y, stride);
    PackDots<kBits, kLeftToRight>(dst, x, count, line);
    line.Finish(last);
}

struct KernelPair {
    CoefKernel rightToLeft, leftToRight;
};

template <int kBits>
constexpr KernelPair PairOf() {
    return {CoefKernelLine<kBits, false>, CoefKernelLine<kBits, true>};
}

bool SelectKernels(int32_t bitsPerDot, CoefDiffusionState *s) {
    KernelPair pair{};
    switch (bitsPerDot) {
        case 1:
            pair = PairOf<1>();
            break;
        case 2:
            pair = PairOf<2>();
            break;
        case 4:
            pair = PairOf<4>();
            break;
        default:
            return false;
    }
    s->kernels[0] = pair.rightToLeft;
    s->kernels[1] = pair.leftToRight;
    return true;
}

// --- Quantisers --------------------------------------------------------------

int32_t DifferenceOfIndex(int32_t i) { return i < kFirstNegativeIndex ? i : i - kQuantizerSize; }

// `levels` evenly spaced levels rounded half up; a difference takes the level of
// every lower bound it reaches.
void BuildLevelQuantizer(int32_t bitsPerDot, int32_t levels, CoefQuantizerEntry *quantizer) {
    const int32_t divisor = 2 * (levels - 1);
    for (int32_t i = 0; i < kQuantizerSize; ++i) {
        const int32_t d = DifferenceOfIndex(i);
        int32_t m = 0;
        while (m + 1 < levels && (255 * (2 * (m + 1) - 1) + levels - 1) / divisor <= d) ++m;
        const int32_t level = (255 * 2 * m + levels - 1) / divisor;
        quantizer[i] = {ReplicateCode(static_cast<uint32_t>(m), bitsPerDot),
                        static_cast<int16_t>(level)};
    }
}

// Two sub-dots per pixel: none, the left one, or both; the single-sub-dot
// form prints the left one only and counts it as full coverage.
void BuildDoubledQuantizer(bool singleSubDot, CoefQuantizerEntry *quantizer) {
    for (int32_t i = 0; i < kQuantizerSize; ++i) {
        const int32_t d = DifferenceOfIndex(i);
        if (singleSubDot) {
            quantizer[i] = d >= 128 ? CoefQuantizerEntry{0xAA, 255} : CoefQuantizerEntry{0, 0};
        } else {
            quantizer[i] = d < 64    ? CoefQuantizerEntry{0x00, 0}
                           : d < 192 ? CoefQuantizerEntry{0xAA, 128}
                                     : CoefQuantizerEntry{0xFF, 255};
        }
    }
}

// --- Plane table ---------------------------------------------------------------

constexpr int32_t kLargestWeightShift = 8;
constexpr uint32_t kThresholdTag = ArrayTag(1, true, kLevelCount);

// "HTNOISE000" with signed bytes: copied into the state's own block.
int32_t ReadNoise(const NodeView &node, CoefDiffusionState *s) {
    NoiseNode noise;
    if (!ReadNoiseNode(node, 1, &noise)) return ERR_PARAM;
    const int32_t status = CopyNoise(noise, &s->noise);
    if (status != 0) return status;
    s->noiseWidth = noise.width;
    s->noiseHeight = noise.height;
    return 0;
}

// "HTEDCOF000": the weights of every level, and the weight shift.
int32_t ReadWeights(const NodeView &node, CoefDiffusionState *s) {
    WeightNode weights;
    if (!ReadWeightNode(node, kLargestWeightShift, &weights)) return ERR_PARAM;
    for (uint32_t level = 0; level < kWeightToneLevels; ++level) {
        CoefficientEntry &entry = s->coefficients[level];
        entry.w1 = WeightOfLevel(weights, level, 0);
        entry.w2 = WeightOfLevel(weights, level, 1);
        entry.w3 = WeightOfLevel(weights, level, 2);
        entry.w4 = WeightOfLevel(weights, level, 3);
    }
    s->weightShift = static_cast<int16_t>(weights.shift);
    s->fractionMask = static_cast<int16_t>((1 << weights.shift) - 1);
    return 0;
}

// "HTTHRESHOLD001": one signed threshold per level.
int32_t ReadThresholds(const NodeView &node, CoefDiffusionState *s) {
    NodeArrayView thresholds;
    if (!NodeIntegerIs(node, 1, 0) || !NodeArrayTagged(node, 2, kThresholdTag, &thresholds)) {
        return ERR_PARAM;
    }
    for (int32_t level = 0; level < kLevelCount; ++level) {
        s->coefficients[level].threshold = static_cast<int8_t>(ArrayElement(thresholds, level));
    }
    return 0;
}

int32_t ReadPlaneTable(const uint8_t *planeTable, CoefDiffusionState *s) {
    NodeView root, noise, weights, thresholds;
    if (!planeTable || !NodeOpenLoaded(planeTable, &root) || !NodeNameIs(root, "HTEDCOFTBL000") ||
        NodeItemCount(root) != 4 || !NodeNamedChild(root, 1, "HTNOISE000", 5, &noise) ||
        !NodeNamedChild(root, 2, "HTEDCOF000", 6, &weights) ||
        !NodeNamedChild(root, 3, "HTTHRESHOLD001", 3, &thresholds)) {
        return ERR_PARAM;
    }
    int32_t status = ReadWeights(weights, s);
    if (status == 0) status = ReadThresholds(thresholds, s);
    if (status == 0) status = ReadNoise(noise, s);
    return status;
}

// --- Set-up ----------------------------------------------------------------------

// The curve holds sixteenths of a level; rescale it to weightShift fractional bits.
void ScaleCurve(const int16_t *curve, int32_t shift, int32_t *scaled) {
    for (int32_t i = 0; i < kLevelCount; ++i) {
        scaled[i] = shift > 4 ? curve[i] * (1 << (shift - 4)) : curve[i] >> (4 - shift);
    }
}

int32_t SetUp(const MethodInitArgs *args, CoefDiffusionState *s) {
    if (!DotDepthIsValid(args->bitsPerDot, args->levels)) return ERR_PARAM;
    int32_t status = ReadPlaneTable(args->planeTables, s);
    if (status != 0) return status;
    int16_t curve[kLevelCount];
    status = ToneCurveFind(args->commonTables, args->planeIndex, curve);
    if (status != 0) return status;
    ScaleCurve(curve, s->weightShift, s->scaledCurve);

    s->errorLineLength = ErrorLineCells(args->maxWidth);
    if (DiffusionBandHeight(args->planeFlags, args->bandHeight, &s->bandHeight) != 0) {
        return ERR_PARAM;
    }

    if (DoubledWidthMode(args->inputResolutionX, args->inputResolutionY, args->outputResolutionX,
                         args->outputResolutionY)) {
        if (!DoubledWidthDepthFits(args->bitsPerDot)) return ERR_PARAM;
        BuildDoubledQuantizer((args->planeFlags & kPlaneFlagSingleSubDot) != 0, s->quantizer);
        SelectKernels(2, s);
        return 0;
    }
    BuildLevelQuantizer(args->bitsPerDot, args->levels, s->quantizer);
    return SelectKernels(args->bitsPerDot, s) ? 0 : ERR_PARAM;
}

CoefDiffusionState *StateOf(MemBlock *state) {
    return state ? static_cast<CoefDiffusionState *>(MemBlockLock(state)) : nullptr;
}

}  // namespace

int32_t CoefficientTableInit(const MethodInitArgs *args, MemBlock *state) {
    return InitPlaneState<CoefDiffusionState>(args, state, SetUp, CoefficientTableClose);
}

int32_t CoefficientTableBinarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x,
                                 int32_t y, int32_t stride, MemBlock *state) {
    return BinarizePlaneLine<CoefDiffusionState>(
        state, {src, dst, count, x, y, stride}, LineNumbers::kAny,
        [](const CoefDiffusionState &, int32_t line) { return AlternateDirection(line); },
        [&](CoefKernel kernel, CoefDiffusionState *s) {
            kernel(src, dst, count, x, y, stride, s);
        });
}

void CoefficientTableClose(MemBlock *state) {
    CoefDiffusionState *s = StateOf(state);
    if (!s) return;
    MemBlockFree(&s->noise);
    MemBlockFree(state);
}
