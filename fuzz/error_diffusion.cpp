// Coefficient-table and fixed-threshold set-up and lines on fuzzed tables.
// The last four bytes are options: bits per dot (bits 0-1 of the first byte:
// 1, 2, 4 or 8), levels (second byte), bit 0 of the third byte for doubled
// width and bit 1 for one sub-dot, bits 2-3 the plane, and the fourth byte
// the first span's start. The rest is the coefficient plane table blob,
// checked as the table store checks it; its first 512 bytes, when there are
// that many, also serve as a tone curve, so that any curve values reach the
// kernels.
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "checked_node.h"
#include "halftone_tables.h"
#include "inkcommon.h"
#include "methods/coefficient_table.h"
#include "methods/fixed_threshold.h"
#include "scratch_file.h"
#include "table_store.h"

namespace {

constexpr size_t kOptionBytes = 4;
constexpr int32_t kWidth = 70;

dbw::ToneCurve CurveOf(const uint8_t *data, size_t size) {
    dbw::ToneCurve curve = dbw::GammaToneCurve(1.3);
    if (size >= 512) {
        for (size_t i = 0; i < 256; ++i) curve[i] = static_cast<int16_t>(LoadLe16(data + 2 * i));
    }
    return curve;
}

using Binarize = int32_t (*)(const uint8_t *, uint8_t *, int32_t, int32_t, int32_t, int32_t,
                             MemBlock *);

// Lines in both directions, with spans at both ends, breaks and repeats.
void RunLines(Binarize binarize, MemBlock *state, int32_t firstX) {
    std::vector<uint8_t> src(kWidth * 3);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 29 + (i >> 3));
    std::vector<uint8_t> dst(kWidth / 2 + 1, 0);  // room for 4 bits a dot
    const int32_t spans[][3] = {{firstX % kWidth, kWidth - firstX % kWidth, 0},
                                {0, kWidth, 1},
                                {5, 9, 2},
                                {0, 1, 3},
                                {kWidth - 1, 1, 3},
                                {13, 40, 9},
                                {0, 0, 10},
                                {3, kWidth - 3, 11}};
    for (const auto &span : spans) {
        for (int32_t stride : {1, 3}) {
            if (binarize(src.data(), dst.data(), span[1], span[0], span[2], stride, state) != 0) {
                __builtin_trap();
            }
        }
    }
    TouchBytes(dst.data(), dst.size());
}

MethodInitArgs ArgsOf(const uint8_t *o, const uint8_t *common, MemBlock *states) {
    MethodInitArgs args{};
    args.planeIndex = (o[2] >> 2) & 3;
    args.inputResolutionX = args.inputResolutionY = args.outputResolutionY = 360;
    args.outputResolutionX = (o[2] & 1) ? 720 : 360;
    args.bitsPerDot = 1 << (o[0] & 3);
    args.levels = o[1];
    args.planeFlags = (o[2] & 2) ? kPlaneFlagSingleSubDot : 0;
    args.maxWidth = kWidth;
    args.bandHeight = 8;
    args.commonTables = common;
    args.planeStates = states;
    return args;
}

void Expect(int32_t result, MemBlock *state, Binarize binarize, int32_t firstX) {
    if (result == 0) {
        RunLines(binarize, state, firstX);
    } else if (result > 0 || !MemBlockIsEmpty(state)) {
        __builtin_trap();  // no export, and a failed init leaves its state empty
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kOptionBytes || size > (1u << 16)) return 0;
    const uint8_t *options = data + size - kOptionBytes;
    const size_t tableSize = size - kOptionBytes;
    const std::vector<uint8_t> table = CheckedNode(data, tableSize);
    const dbw::ToneCurve curve = CurveOf(data, tableSize);
    const dbw::Bytes common =
        dbw::ToneCurveSetNode(std::vector<dbw::ToneCurve>(4, curve)).Serialize();

    MemBlock states[kHalftonePlanes]{};
    MethodInitArgs args = ArgsOf(options, common.data(), states);
    args.planeTables = table.empty() ? nullptr : table.data();
    MemBlock &state = states[args.planeIndex];

    args.methodIndex = 5;
    Expect(CoefficientTableInit(&args, &state), &state, CoefficientTableBinarize, options[3]);
    CoefficientTableClose(&state);
    for (int32_t method : {2, 3}) {
        args.methodIndex = method;
        Expect(FixedThresholdInit(&args, &state), &state, FixedThresholdBinarize, options[3]);
        FixedThresholdClose(&state);
    }
    return 0;
}
