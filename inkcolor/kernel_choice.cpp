// Which conversion kernels a context uses: the vector kernels when the
// processor has them and the context's tables fit them, else the portable
// loops of kernels.cpp. Chosen once, when the tables are loaded.
#include <cstdint>

#include "byte_order.h"
#include "color_context.h"
#include "color_grid.h"
#include "fast_kernels.h"
#include "inkcolor_tooling.h"
#include "interpolate_core.h"

namespace {

bool IsIdentity(const uint8_t *curve) {
    for (int i = 0; i < kCurveSize; ++i) {
        if (curve[i] != i) return false;
    }
    return true;
}

// With identity curves for the common part and the remainders, the chain
// gives 255 - inputCurve[x] on each axis: the common part m and the
// remainder ia - m add up to ia, which never exceeds 255. The axis tables
// can then be read by input byte.
bool CurvesFold(const ColorContext *ctx) {
    for (const uint8_t *curve : ctx->componentCurves) {
        if (!IsIdentity(curve)) return false;
    }
    return IsIdentity(ctx->greyCurve);
}

// The folded entries hold each axis' node offsets in 16 bits; the first
// axis has the largest.
bool OffsetsFitHalfWords(const uint8_t *table) {
    const int32_t nodes = table[kGridNodesOffset];
    return (nodes - 1) * LoadHost<int32_t>(table + kGridStrideAOffset) <= 0xFFFF;
}

void FoldAxes(ColorContext *ctx, const uint8_t *table) {
    const grid_core::GridView view(table);
    for (int axis = 0; axis < 3; ++axis) {
        for (int x = 0; x < kCurveSize; ++x) {
            const grid_core::AxisEntry entry = view.Axis(axis, 255u - ctx->inputCurve[x]);
            const auto fraction = static_cast<uint32_t>(entry.fraction);
            const auto offset = static_cast<uint32_t>(entry.offset);
            ctx->foldedAxes[axis][x] = (fraction ^ 0x8000u) << 16 | offset;
        }
    }
}

const FastKernelSet *ProcessorKernels() {
#if INK_HAVE_AVX2_KERNELS
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return Avx2KernelSet();
#endif
    return nullptr;
}

const FastKernelSet *KernelsFor(ColorContext *ctx) {
    const GridSlot &slot = ctx->gridSlots[kGridSlotConversion];
    if (!GridSlotHasGrid(slot) || ctx->keyShifts != kKeyShifts || !CurvesFold(ctx)) return nullptr;
    const auto *table = static_cast<const uint8_t *>(slot.grid.data);
    if (!OffsetsFitHalfWords(table)) return nullptr;
    const FastKernelSet *set = ProcessorKernels();
    if (set != nullptr) FoldAxes(ctx, table);
    return set;
}

}  // namespace

void ConversionKernelsChoose(ColorContext *ctx) { ctx->fastKernels = KernelsFor(ctx); }

void ColorContextUseKernels(ColorContext *ctx, ColorKernels kernels) {
    ctx->fastKernels = kernels == ColorKernels::kFastest ? KernelsFor(ctx) : nullptr;
}

const char *ColorContextKernelsName(const ColorContext *ctx) {
    return ctx->fastKernels != nullptr ? ctx->fastKernels->name : "portable";
}
