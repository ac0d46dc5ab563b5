// The halftone table store on fuzzed blobs. The last byte is the option:
// bits 0-1 pick the reader (0 node check, 1 plain curve set, 2 compact plane
// table, 3 unscrambling alone), bit 2 asks for byte-order conversion. Every
// node that a reader accepts is then walked with the bounded accessors and
// searched for the tone curve of each plane.
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "inkcommon.h"
#include "node.h"
#include "scratch_file.h"
#include "table_store.h"

namespace {

constexpr int kMaxWalkDepth = 8;

// Visits every item as a reader would; the accessors must keep each read
// inside the node.
void Walk(const NodeView &node, int depth, uint32_t *budget) {
    const uint32_t count = NodeItemCount(node);
    for (uint32_t i = 0; i<count && * budget> 0; ++i) {
        --*budget;  // taken before the child's walk, so it never wraps
        uint32_t tag, value;
        if (!NodeItem(node, i, &tag, &value)) __builtin_trap();
        int32_t integer;
        NodeArrayView array;
        NodeView child;
        if (NodeInteger(node, i, &integer)) continue;
        if (NodeArray(node, i, &array)) {
            for (uint32_t e = 0; e < array.count && e < 64; ++e) (void)ArrayElement(array, e);
            if (array.count) (void)ArrayElement(array, array.count - 1);
        } else if (depth < kMaxWalkDepth && NodeChild(node, i, &child)) {
            Walk(child, depth + 1, budget);
        }
    }
    (void)NodeNameIs(node, "HTTCS000");
}

void UseLoadedNode(const uint8_t *node) {
    NodeView view;
    if (!NodeOpenLoaded(node, &view)) return;
    uint32_t budget = 4096;
    Walk(view, 0, &budget);
    for (int32_t plane = 0; plane <= 8; ++plane) {
        int16_t curve[256];
        if (ToneCurveFind(node, plane, curve) == 0) TouchBytes(curve, sizeof curve);
    }
}

void UseBuilt(int16_t status, MemBlock *block) {
    if (status != 0) {
        if (!MemBlockIsEmpty(block)) __builtin_trap();  // failures leave nothing behind
        return;
    }
    auto *node = static_cast<uint8_t *>(MemBlockLock(block));
    const uint32_t size = LoadHost<uint32_t>(node + 4);
    // What the loader builds must pass its own check.
    if (NodeCheck(node, size, false) != 0) __builtin_trap();
    UseLoadedNode(node);
    MemBlockFree(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t option = data[size - 1];
    std::vector<uint8_t> blob(data, data + size - 1);
    const auto length = static_cast<uint32_t>(blob.size());
    MemBlock block{};
    switch (option & 3) {
        case 0:
            if (NodeCheck(blob.data(), length, (option & 4) != 0) == 0) UseLoadedNode(blob.data());
            break;
        case 1:
            UseBuilt(CommonTableFromCurves(blob.data(), static_cast<int32_t>(length), &block),
                     &block);
            break;
        case 2:
            UseBuilt(PlaneTableFromCompact(blob.data(), static_cast<int32_t>(length), &block),
                     &block);
            break;
        default:
            if (length >= 16 && LoadHost<uint32_t>(blob.data() + 4) <= length) {
                (void)NodeUnscramble(blob.data(), LoadHost<uint32_t>(blob.data() + 4));
            }
            break;
    }
    return 0;
}
