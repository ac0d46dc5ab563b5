#include "coefficient_table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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

// Eight bytes, so that an entry's address is one scaled index.
struct alignas(8) CoefficientEntry {
    int8_t threshold;
    uint8_t w1, w2, w3, w4;  // next pixel, below, below-back, below-two-back
    uint16_t w1OfFull;       // w1 times the level of a printed dot (one-step quantisers)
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
    MemBlock noise;      // noiseWidth x noiseHeight signed bytes, row after row
    MemBlock noiseLine;  // maxWidth signed bytes: the line's noise row laid over its columns
    CoefQuantizerEntry quantizer[kQuantizerSize];
    int16_t weightShift;
    int16_t fractionMask;
    CoefficientEntry coefficients[kLevelCount];
    uint8_t dotCode;  // one-step quantisers: the code of a printed dot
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

[[gnu::cold, gnu::noinline]] int32_t ClampedLevel(int32_t level) {
    return level < 0 ? 0 : kLevelCount - 1;
}

// The mean of two scaled tones as a level (`levelShift` is the weight shift
// plus one); tone curves outside 0..4080 can push it past the table, so it is
// clamped. They rarely do: out of line, the clamp stays a branch that costs
// nothing while it is not taken.
inline int32_t LevelOfMean(int32_t sum, int32_t levelShift) {
    const int32_t level = sum >> levelShift;
    return static_cast<uint32_t>(level) < kLevelCount ? level : ClampedLevel(level);
}

// A quantiser of one step: nothing below difference 128, a dot of level 255
// from 128 to 639, nothing again where the index stands for a negative value.
constexpr int32_t kOneStepBoundary = 128;
constexpr int32_t kOneStepLevel = 255;

// The noise of column c is entry c mod noiseWidth of the line's row, in
// either direction. Laid out over the span's columns, it is one load a pixel
// with no counter to wrap.
const int8_t *LayNoise(const CoefDiffusionState *s, int32_t x, int32_t count, int32_t y) {
    const int32_t width = s->noiseWidth;
    const auto *row =
        static_cast<const int8_t *>(s->noise.data) + PositiveModulo(y, s->noiseHeight) * width;
    auto *line = static_cast<int8_t *>(s->noiseLine.data);
    for (int32_t c = x; c < x + count;) {
        const int32_t column = c % width;
        const int32_t length = std::min(width - column, x + count - c);
        std::memcpy(line + c, row + column, static_cast<size_t>(length));
        c += length;
    }
    return line;
}

// One line of the serpentine, pixel by pixel in scan order. The running
// values are 64-bit so that no table, however extreme, can overflow them;
// only the error cells are cut to 16 bits. The plane's constants are copied
// in: the stores into the error cells could otherwise alias them, and they
// would be read again every pixel. A plane of its own (stride 1) keeps the
// stride out of the addressing.
template <bool kLeftToRight, bool kOneStep, bool kUnitStride>
class CoefLine {
  public:
    static constexpr int32_t kStep = kLeftToRight ? 1 : -1;

    // `first` is the column the scan starts at; src holds column x.
    CoefLine(const CoefDiffusionState *s, int16_t *cell, const uint8_t *src, int32_t x,
             int32_t first, const int8_t *noise, int32_t stride)
        : s_(s),
          cell_(cell),
          src_(src),
          x_(x),
          stride_(stride),
          noise_(noise),
          shift_(s->weightShift),
          levelShift_(s->weightShift + 1),
          fractionMask_(s->fractionMask),
          dotCode_(s->dotCode),
          carry_(cell[first - kStep]),
          previous_(s->scaledCurve[src[(first - x) * stride]]) {}

    // Diffuses the pixel of `column` and returns its code byte.
    uint8_t operator()(int32_t column) {
        const uint8_t input = src_[(column - x_) * (kUnitStride ? 1 : stride_)];
        const int32_t current = s_->scaledCurve[input];
        // The fraction of a pixel enters the sum two pixels later. The carry
        // comes last: it is the one term that waits for the pixel before.
        const int64_t total = fractionOlder_ + cell_[column] + current + carry_;
        fractionOlder_ = fractionLast_;
        fractionLast_ = total & fractionMask_;
        const int64_t value = total >> shift_;

        // Read where it lies: a copy would be one more thing to keep in registers.
        weights_ = &s_->coefficients[LevelOfMean(previous_ + current, levelShift_)];
        previous_ = current;
        const int32_t noise = noise_[column];
        const uint8_t code = kOneStep ? OneStep(input, value, noise) : Table(input, value, noise);

        cell_[column - 2 * kStep] = Wrap16(below2_ + weights_->w4 * error_);
        below2_ = below1_ + weights_->w3 * error_;
        below1_ = weights_->w2 * error_;
        return code;
    }

    // The carry is parked one beyond the last pixel, where the next line,
    // running the other way, starts.
    void Finish(int32_t last) {
        cell_[last - kStep] = Wrap16(below2_ + weights_->w4 * error_);
        cell_[last] = Wrap16(below1_ + (weights_->w3 + weights_->w4) * error_);
        cell_[last + kStep] = Wrap16(carry_);
    }

  private:
    // A zero input never prints; its whole value still spreads. The mask that wraps the index also
    // sends a zero input to entry 0: one operation on the chain instead of two.
    uint8_t Table(uint8_t input, int64_t value, int32_t noise) {
        const uint32_t wrap = input == 0 ? 0u : static_cast<uint32_t>(kQuantizerSize - 1);
        const uint32_t index = static_cast<uint32_t>(value - weights_->threshold - noise) & wrap;
        const CoefQuantizerEntry q = s_->quantizer[index];
        error_ = value - q.level;
        carry_ = weights_->w1 * error_;
        return q.code;
    }

    // The index prints when it lies in 128..639, that is when bit 9 of the
    // difference less 128 is clear, or set in its complement `below`. The
    // carry is w1 * value less w1 * 255 for a dot, so the multiply runs beside
    // the test instead of after it. A zero input clears the masks the test is
    // applied to, not the test.
    uint8_t OneStep(uint8_t input, int64_t value, int32_t noise) {
        const int64_t any = -int64_t{input != 0};
        const int64_t below = weights_->threshold + noise + kOneStepBoundary - 1 - value;
        const int64_t prints = static_cast<int64_t>(static_cast<uint64_t>(below) << 54) >> 63;
        error_ = value - (prints & (any & kOneStepLevel));
        carry_ = weights_->w1 * value - (prints & (any & weights_->w1OfFull));
        return static_cast<uint8_t>(prints & (any & dotCode_));
    }

    const CoefDiffusionState *s_;
    int16_t *cell_;  // cell_[c] belongs to column c
    const uint8_t *src_;
    int32_t x_, stride_;
    const int8_t *noise_;  // noise_[c] belongs to column c
    int32_t shift_;
    int32_t levelShift_;  // the mean of two tones, shifted down to a level
    int64_t fractionMask_;
    int64_t dotCode_;
    int64_t carry_;              // to the next pixel of the line
    int64_t below1_ = 0;         // owed to the cell one back of the next pixel
    int64_t below2_ = 0;         // owed to the cell two back
    int64_t fractionOlder_ = 0;  // of the pixel two back
    int64_t fractionLast_ = 0;   // of the pixel one back
    int32_t previous_;           // scaled tone of the pixel before
    int64_t error_ = 0;
    const CoefficientEntry *weights_ = &s_->coefficients[0];
};

template <int kBits, bool kLeftToRight, bool kOneStep, bool kUnitStride>
void CoefRun(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y, int32_t stride,
             CoefDiffusionState *s) {
    const int32_t first = kLeftToRight ? x : x + count - 1;
    const int32_t last = kLeftToRight ? x + count - 1 : x;
    CoefLine<kLeftToRight, kOneStep, kUnitStride> line(s, ErrorLine(s) + kErrorLineGuardCells, src,
                                                       x, first, LayNoise(s, x, count, y), stride);
    PackDots<kBits, kLeftToRight>(dst, x, count, line);
    line.Finish(last);
}

template <int kBits, bool kLeftToRight, bool kOneStep>
void CoefKernelLine(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                    int32_t stride, CoefDiffusionState *s) {
    if (stride == 1) {
        CoefRun<kBits, kLeftToRight, kOneStep, true>(src, dst, count, x, y, 1, s);
    } else {
        CoefRun<kBits, kLeftToRight, kOneStep, false>(src, dst, count, x, y, stride, s);
    }
}

struct KernelPair {
    CoefKernel rightToLeft, leftToRight;
};

template <int kBits, bool kOneStep>
constexpr KernelPair PairOf() {
    return {CoefKernelLine<kBits, false, kOneStep>, CoefKernelLine<kBits, true, kOneStep>};
}

template <bool kOneStep>
bool PairFor(int32_t bitsPerDot, KernelPair *pair) {
    switch (bitsPerDot) {
        case 1:
            *pair = PairOf<1, kOneStep>();
            return true;
        case 2:
            *pair = PairOf<2, kOneStep>();
            return true;
        case 4:
            *pair = PairOf<4, kOneStep>();
            return true;
        default:
            return false;
    }
}

// The quantiser prints one code of level 255 exactly over 128..639 and
// nothing elsewhere: the one-step kernels test a bit instead of reading it.
bool QuantizerHasOneStep(const CoefQuantizerEntry *quantizer, uint8_t *dotCode) {
    *dotCode = quantizer[kOneStepBoundary].code;
    for (int32_t i = 0; i < kQuantizerSize; ++i) {
        const bool dot = i >= kOneStepBoundary && i < kFirstNegativeIndex;
        const CoefQuantizerEntry expected =
            dot ? CoefQuantizerEntry{*dotCode, kOneStepLevel} : CoefQuantizerEntry{0, 0};
        if (quantizer[i].code != expected.code || quantizer[i].level != expected.level) {
            return false;
        }
    }
    return true;
}

bool SelectKernels(int32_t bitsPerDot, CoefDiffusionState *s) {
    KernelPair pair{};
    const bool oneStep = QuantizerHasOneStep(s->quantizer, &s->dotCode);
    if (!(oneStep ? PairFor<true>(bitsPerDot, &pair) : PairFor<false>(bitsPerDot, &pair))) {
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
        entry.w1OfFull = static_cast<uint16_t>(entry.w1 * kOneStepLevel);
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
    if (args->maxWidth > 0 && MemBlockAlloc(args->maxWidth, &s->noiseLine) != 0) return ERR_NOMEM;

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
    MemBlockFree(&s->noiseLine);
    MemBlockFree(state);
}
