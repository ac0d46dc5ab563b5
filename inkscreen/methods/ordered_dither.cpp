// Set-up, export and close of the ordered-dither method. The kernels are in
// ordered_dither_kernels.cpp.
#include "ordered_dither.h"

#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "diffusion_common.h"
#include "dot_packer.h"
#include "inkcommon.h"
#include "node.h"
#include "table_store.h"

namespace {

constexpr char kMatrixNodeName[] = "HTDTM000";
constexpr uint32_t kMatrixItemWidth = 1;
constexpr uint32_t kMatrixItemHeight = 2;
constexpr uint32_t kMatrixItemCount = 3;
constexpr uint32_t kMatrixItemAdjust = 4;
constexpr uint32_t kMatrixItemLowest = 5;
constexpr uint32_t kMatrixItemHighest = 6;
constexpr uint32_t kMatrixItemFirst = 7;
constexpr int32_t kMatrixHighest = 4080;
constexpr uint32_t kAdjustLowerUpperHalf = 0x80000000u;
constexpr int32_t kUpperHalfStart = 2048;
constexpr int32_t kUpperHalfDrop = 16;
// Offset of the upper sub-dot's threshold; with the adjust flag it is then
// lowered by 16, so the pair is (t/2, t/2 + 2032) either way.
constexpr int32_t kUpperSubDotAdjusted = 2048;
constexpr int32_t kUpperSubDotPlain = 2032;
constexpr int32_t kMatrixCells = kDitherColumns * kDitherRows;
constexpr int32_t kWideCells = kDitherWideColumns * kDitherRows;

// The one matrix of a plane table that this method accepts.
struct MatrixNode {
    NodeView node;
    uint32_t adjustFlags;
    uint32_t dataOffset;  // offset of the first matrix inside the node
    int32_t values[kMatrixCells];
};

bool IntegerIs(const NodeView &node, uint32_t index, int32_t expected) {
    int32_t value;
    return NodeInteger(node, index, &value) && value == expected;
}

// An "HTDTM000" node holding exactly one 8 x 8 matrix of signed 16-bit
// thresholds in 0..4080 declared, as this method requires.
bool MatrixNodeRead(const uint8_t *table, MatrixNode *out) {
    if (!table || !NodeOpenLoaded(table, &out->node)) return false;
    const NodeView &node = out->node;
    if (NodeItemCount(node) != kMatrixItemFirst + 1 || !NodeNameIs(node, kMatrixNodeName))
        return false;
    int32_t adjust;
    if (!IntegerIs(node, kMatrixItemWidth, kDitherColumns) ||
        !IntegerIs(node, kMatrixItemHeight, kDitherRows) || !IntegerIs(node, kMatrixItemCount, 1) ||
        !NodeInteger(node, kMatrixItemAdjust, &adjust) || !IntegerIs(node, kMatrixItemLowest, 0) ||
        !IntegerIs(node, kMatrixItemHighest, kMatrixHighest))
        return false;
    NodeArrayView array;
    if (!NodeArrayTagged(node, kMatrixItemFirst, ArrayTag(2, true, kMatrixCells), &array))
        return false;
    out->adjustFlags = static_cast<uint32_t>(adjust);
    out->dataOffset = static_cast<uint32_t>(array.data - node.base);
    for (int32_t i = 0; i < kMatrixCells; ++i) out->values[i] = ArrayElement(array, i);
    return true;
}

// The adjust flag reads every value of the upper half 16 lower (tables of
// the compact matrix set always carry it).
void LowerUpperHalf(int32_t *values, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (values[i] >= kUpperHalfStart) values[i] -= kUpperHalfDrop;
}

// The 8 x 8 matrix widened for the plane's variant into `wide`; its width,
// or 0 for an unknown variant or a negative threshold (t / 2 would hide it).
int32_t MatrixWiden(const int32_t *values, int32_t variant, int32_t upperOffset, int32_t *wide) {
    if (variant == 0) {
        std::memcpy(wide, values, sizeof(int32_t) * kMatrixCells);
        return kDitherColumns;
    }
    if (variant != 1 && variant != 2) return 0;
    for (int32_t i = 0; i < kMatrixCells; ++i) {
        if (values[i] < 0) return 0;
        const int32_t lower = values[i] / 2;
        const int32_t upper = lower + upperOffset;
        wide[2 * i] = variant == 1 ? lower : upper;
        wide[2 * i + 1] = variant == 1 ? upper : lower;
    }
    return kDitherWideColumns;
}

// Each threshold t to Q[t] (or 255 - Q[t]); false when a threshold lies
// outside the 4096 levels of Q.
bool ThresholdsConvert(const int16_t curve[kCurveLevels], bool invert, int32_t *values, int32_t n) {
    uint8_t q[kToneLevels];
    InverseToneBuild(curve, q);
    for (int32_t i = 0; i < n; ++i) {
        if (values[i] < 0 || values[i] >= kToneLevels) return false;
        values[i] = invert ? 255 - q[values[i]] : q[values[i]];
    }
    return true;
}

int32_t ThresholdsFromCurve(const MethodInitArgs &args, bool invert, int32_t *values, int32_t n) {
    int16_t curve[kCurveLevels];
    const int16_t status = ToneCurveFind(args.commonTables, args.planeIndex, curve);
    if (status != 0) return status;
    return ThresholdsConvert(curve, invert, values, n) ? 0 : ERR_PARAM;
}

DitherKernel KernelChoose(const MethodInitArgs &args, int32_t width) {
    if (!DoubledWidthMode(args.inputResolutionX, args.inputResolutionY, args.outputResolutionX,
                          args.outputResolutionY))
        return args.bitsPerDot == 1 && width == kDitherColumns ? DitherPlainKernel : nullptr;
    // Both doubled-width kernels write 2 bits per pixel; any other plane
    // depth would let them write past the line the caller sized.
    if (args.bitsPerDot != 2) return nullptr;
    if (args.planeFlags & kPlaneFlagSingleSubDot)
        return width == kDitherColumns ? DitherSingleSubDotKernel : nullptr;
    return width == kDitherWideColumns ? DitherPairedKernel : nullptr;
}

int32_t NormalPathInit(const MethodInitArgs &args, DitherState *state) {
    MatrixNode matrix;
    if (!MatrixNodeRead(args.planeTables, &matrix)) return ERR_PARAM;
    const bool lowerUpperHalf = (matrix.adjustFlags & kAdjustLowerUpperHalf) != 0;
    int32_t wide[kWideCells];
    const int32_t width =
        MatrixWiden(matrix.values, PlaneVariantOf(args.planeFlags),
                    lowerUpperHalf ? kUpperSubDotAdjusted : kUpperSubDotPlain, wide);
    if (width == 0) return ERR_PARAM;
    const int32_t cells = width * kDitherRows;
    if (lowerUpperHalf) LowerUpperHalf(wide, cells);
    const int32_t status = ThresholdsFromCurve(args, false, wide, cells);
    if (status != 0) return status;

    const DitherKernel kernel = KernelChoose(args, width);
    if (!kernel) return ERR_PARAM;
    if (MemBlockAlloc(cells * 2, &state->matrix) != 0) return ERR_NOMEM;
    auto *cellsOut = static_cast<uint8_t *>(MemBlockLock(&state->matrix));
    for (int32_t i = 0; i < cells; ++i)
        StoreHost<int16_t>(cellsOut + 2 * i, static_cast<int16_t>(wide[i]));
    state->kernel = kernel;
    return 0;
}

// The HS export mode always hands out inverted matrices; the plain mode
// only when the screen option is set.
bool ExportInverts(int32_t planeFlags) {
    const int32_t mode = planeFlags & kPlaneFlagExportMask;
    return mode == kPlaneFlagExportHs ||
           (mode == kPlaneFlagExportPlain && (planeFlags & kPlaneFlagScreenOption) != 0);
}

int32_t ExportPathInit(const MethodInitArgs &args, DitherState *state) {
    if (!args.planeTables) return ERR_SKIP_PLANE;
    if (PlaneVariantOf(args.planeFlags) != 0) return ERR_PARAM;
    MatrixNode matrix;
    if (!MatrixNodeRead(args.planeTables, &matrix)) return ERR_PARAM;
    const uint32_t totalSize = matrix.node.size;
    if (totalSize > 0x7FFFFFFFu) return ERR_PARAM;  // the result must stay positive

    if (matrix.adjustFlags & kAdjustLowerUpperHalf) LowerUpperHalf(matrix.values, kMatrixCells);
    const int32_t status =
        ThresholdsFromCurve(args, ExportInverts(args.planeFlags), matrix.values, kMatrixCells);
    if (status != 0) return status;

    if (MemBlockAlloc(static_cast<int32_t>(totalSize), &state->matrix) != 0) return ERR_NOMEM;
    auto *copy = static_cast<uint8_t *>(MemBlockLock(&state->matrix));
    std::memcpy(copy, matrix.node.base, totalSize);
    // The copy's values are final, so its adjust flag no longer applies.
    const uint32_t adjustValueOffset = kNodeHeaderSize + kMatrixItemAdjust * kNodeItemSize + 4;
    StoreHost<uint32_t>(copy + adjustValueOffset, matrix.adjustFlags & ~kAdjustLowerUpperHalf);
    for (int32_t i = 0; i < kMatrixCells; ++i)
        StoreHost<int16_t>(copy + matrix.dataOffset + 2 * i,
                           static_cast<int16_t>(matrix.values[i]));
    return static_cast<int32_t>(totalSize);
}

}  // namespace

void InverseToneBuild(const int16_t curve[kCurveLevels], uint8_t q[kToneLevels]) {
    int32_t level = 0;
    int32_t target = curve[1];
    for (int32_t j = 0; j < kToneLevels; ++j) {
        if (level < 255 && j == target) {
            ++level;
            while (level < 255 && curve[level + 1] == curve[level]) ++level;
            if (level < 255) target = curve[level + 1];
        }
        q[j] = static_cast<uint8_t>(level);
    }
}

int32_t OrderedDitherInit(const MethodInitArgs *args, MemBlock *state) {
    if (!args || !state) return ERR_PARAM;
    if (MemBlockAlloc(sizeof(DitherState), state) != 0) return ERR_NOMEM;
    auto *dither = static_cast<DitherState *>(MemBlockLock(state));
    std::memset(dither, 0, sizeof *dither);

    int32_t result = ERR_PARAM;
    if (DotDepthIsValid(args->bitsPerDot, args->levels))
        result = (args->planeFlags & kPlaneFlagExportMask) != 0 ? ExportPathInit(*args, dither)
                                                                : NormalPathInit(*args, dither);
    if (result < 0) OrderedDitherClose(state);
    return result;
}

int32_t OrderedDitherBinarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                              int32_t stride, MemBlock *state) {
    if (!state || !state->data) return ERR_PARAM;
    const auto *dither = static_cast<const DitherState *>(state->data);
    if (!dither->kernel || !dither->matrix.data) return ERR_PARAM;
    if (count < 0 || x < 0 || count > INT32_MAX - x) return ERR_PARAM;
    if (count != 0) dither->kernel(src, dst, count, x, y, static_cast<int16_t>(stride), dither);
    return 0;
}

void OrderedDitherClose(MemBlock *state) {
    if (!state) return;
    if (state->data) MemBlockFree(&static_cast<DitherState *>(state->data)->matrix);
    MemBlockFree(state);
}

int32_t OrderedDitherExport(void *destination, MemBlock *state) {
    if (!destination || !state || !state->data) return ERR_PARAM;
    const auto *dither = static_cast<const DitherState *>(state->data);
    const auto *node = static_cast<const uint8_t *>(dither->matrix.data);
    if (!node) return ERR_PARAM;
    std::memcpy(destination, node, LoadHost<uint32_t>(node + 4));
    return 0;
}
