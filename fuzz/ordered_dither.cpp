// Ordered-dither set-up and the dither-matrix exports on fuzzed plane
// tables. The last four bytes are options: plane flags (bit 0 single sub-dot,
// bits 1-2 export mode none / HS / plain, bit 3 screen option), the plane
// variant, bit 0 of the third byte for doubled width and bit 1 for 2 bits
// per dot, and a width change for the caller's plain record. The rest is
// the plane table blob, loaded as the table store loads it.
#include "methods/ordered_dither.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "halftone_tables.h"
#include "handle.h"
#include "inkcommon.h"
#include "scratch_file.h"
#include "table_store.h"

namespace {

constexpr size_t kOptionBytes = 4;

struct Options {
    int32_t planeFlags;
    bool doubledWidth;
    int32_t bitsPerDot;
    int32_t widthChange;
};

Options OptionsOf(const uint8_t *o) {
    Options options;
    options.planeFlags = o[0] & kPlaneFlagSingleSubDot;
    const int exportMode = (o[0] >> 1) & 3;
    if (exportMode == 1) options.planeFlags |= kPlaneFlagExportHs;
    if (exportMode == 2) options.planeFlags |= kPlaneFlagExportPlain;
    if (o[0] & 8) options.planeFlags |= kPlaneFlagScreenOption;
    options.planeFlags |= (o[1] & 0xF) << 16;
    options.doubledWidth = (o[2] & 1) != 0;
    options.bitsPerDot = (o[2] & 2) ? 2 : 1;
    options.widthChange = static_cast<int8_t>(o[3]);
    return options;
}

// The blob as the table store would hand it to a method; empty when the
// store would refuse it.
std::vector<uint8_t> LoadedTable(const uint8_t *data, size_t size) {
    if (size >= 4 && LoadLe32(data) == kNodeMagic) {
        std::vector<uint8_t> node(data, data + size);
        NodeView view;
        if (NodeCheck(node.data(), static_cast<uint32_t>(size), false) != 0 ||
            !NodeOpen(node.data(), static_cast<uint32_t>(size), &view))
            return {};
        return node;
    }
    MemBlock block{};
    if (PlaneTableFromCompact(data, static_cast<int32_t>(size), &block) != 0) return {};
    const auto *node = static_cast<const uint8_t *>(block.data);
    std::vector<uint8_t> copy(node, node + LoadHost<uint32_t>(node + 4));
    MemBlockFree(&block);
    return copy;
}

void DitherLines(MemBlock *state) {
    std::vector<uint8_t> src(96 * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37);
    std::vector<uint8_t> dst(64, 0);
    for (int32_t x : {0, 3, 13})
        for (int32_t stride : {1, 4}) {
            if (OrderedDitherBinarize(src.data(), dst.data(), 80, x, x + stride, stride, state) !=
                0)
                __builtin_trap();
        }
    TouchBytes(dst.data(), dst.size());
}

// Fetches both forms from a handle whose only export block is `node`, the
// way a driver would, with the plain record's width changed first.
void FetchExports(std::vector<uint8_t> &node, const Options &options) {
    HalftoneHandle handle{};
    handle.openTag = kHandleOpenTag;
    handle.initState = kInitStatePlanes;
    handle.activePlanes = 1;
    handle.exportBlocks[2].data = node.data();

    const int32_t hsSize = HT2GetHSDitherMatrixSize(&handle);
    if (hsSize > 0) {
        std::vector<uint8_t> hs(static_cast<size_t>(hsSize));
        if (HT2GetHSDitherMatrix(hs.data(), &handle) != 0) __builtin_trap();
        TouchBytes(hs.data(), hs.size());
    }
    const int32_t plainSize = HT2GetDitherMatrixSize(&handle);
    if (plainSize <= 0) return;
    std::vector<uint8_t> plain(static_cast<size_t>(plainSize));
    if (HT2GetDitherMatrix(plain.data(), &handle) != 0) __builtin_trap();
    const int16_t width = static_cast<int16_t>(LoadHost<int16_t>(&plain[2]) + options.widthChange);
    StoreHost<int16_t>(&plain[2], width);
    const int32_t cells = std::max(0, width * LoadHost<int16_t>(&plain[4]));
    const int32_t count = LoadHost<int16_t>(&plain[8]);
    if (cells > (1 << 22)) return;
    std::vector<std::vector<uint8_t>> arrays(static_cast<size_t>(std::max(0, count)));
    for (int32_t k = 0; k < count; ++k) {
        arrays[k].resize(static_cast<size_t>(cells) + 1);
        const uintptr_t address = reinterpret_cast<uintptr_t>(arrays[k].data());
        std::memcpy(&plain[10 + k * sizeof(void *)], &address, sizeof address);
    }
    const int16_t status = HT2GetDitherMatrixThresholdArray(plain.data(), 0, &handle);
    if (status != 0 && status != ERR_PARAM) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kOptionBytes || size > (1u << 16)) return 0;
    const Options options = OptionsOf(data + size - kOptionBytes);
    std::vector<uint8_t> table = LoadedTable(data, size - kOptionBytes);
    const dbw::Bytes common = dbw::ToneCurveSetNode({dbw::GammaToneCurve(1.2)}).Serialize();

    MethodInitArgs args{};
    MemBlock states[kHalftonePlanes]{};
    args.inputResolutionX = args.inputResolutionY = args.outputResolutionY = 300;
    args.outputResolutionX = options.doubledWidth ? 600 : 300;
    args.bitsPerDot = options.bitsPerDot;
    args.levels = 2;
    args.planeFlags = options.planeFlags;
    args.commonTables = common.data();
    args.planeTables = table.empty() ? nullptr : table.data();
    args.planeStates = states;
    MemBlock state{};
    const int32_t result = OrderedDitherInit(&args, &state);
    if (result == 0) {
        DitherLines(&state);
    } else if (result > 0) {
        std::vector<uint8_t> exported(static_cast<size_t>(result));
        if (OrderedDitherExport(exported.data(), &state) != 0) __builtin_trap();
        FetchExports(exported, options);
    } else if (!MemBlockIsEmpty(&state)) {
        __builtin_trap();  // a failed init leaves its state empty
    }
    OrderedDitherClose(&state);
    // The export readers must also hold on nodes no method produced.
    if (!table.empty()) FetchExports(table, options);
    return 0;
}
