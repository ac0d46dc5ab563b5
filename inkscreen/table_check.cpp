// The checks the tools run on single halftone tables, and the node walk
// their dumps tell a node with.
#include <cstring>

#include "byte_order.h"
#include "container.h"
#include "fault_report.h"
#include "handle.h"
#include "node.h"
#include "table_store.h"

namespace {

constexpr uint32_t kCurveBytes = 512;
constexpr uint32_t kTagKindMask = 0xFF000000u;
// A name tag is the kind plus the text length, so the low 24 bits give the length.
constexpr uint32_t kTagLengthMask = 0x00FFFFFFu;

int32_t TableFault(FaultReport *fault, FaultRule rule, int32_t status) {
    return Refuse(fault, {FaultStage::kHalftoneTable, rule}, status);
}

// The dot-history method set up on its tables at a small width, with the
// stand-in's curve; the state is closed again at once.
int32_t HistoryTablesSetUp(const uint8_t *node, const MemBlock &common) {
    // Zeroed records leave every setting not named here at 0. What remains is a plain case: equal
    // input and output resolution, one bit per dot and two levels.
    HalftoneCommon shared;
    std::memset(&shared, 0, sizeof shared);
    shared.inputResolutionX = shared.inputResolutionY = 600;
    shared.outputResolutionX = shared.outputResolutionY = 600;
    shared.maxWidth = 16;
    PlaneSetup setup;
    std::memset(&setup, 0, sizeof setup);
    setup.bitsPerDot = 1;
    setup.levels = 2;
    MemBlock states[kHalftonePlanes];
    for (MemBlock &state : states) MemBlockClear(&state);
    MethodInitArgs args = MethodInitArgsOf(0, kMethodDotHistory, shared, setup,
                                           static_cast<const uint8_t *>(common.data), states);
    args.planeTables = node;
    const MethodDescriptor &method = kMethodTable[kMethodDotHistory];
    const int32_t status = method.init(&args, &states[0]);
    // Closing depends on the block and not on the status, so a state left behind by a failed init
    // is released too.
    if (!MemBlockIsEmpty(&states[0])) method.close(&states[0]);
    return status;
}

// Works on a checked copy, so the caller's blob stays as stored. Only a "HTMDTBL000" node with a
// usable common table goes on to the trial set-up; other nodes pass on the structure check alone.
int32_t CheckNodeTable(const uint8_t *blob, uint32_t length, const HalftoneCheckOptions &options,
                       FaultReport *fault) {
    MemBlock node;
    MemBlockClear(&node);
    const int16_t status = CheckedNodeCopy(blob, length, &node);
    if (status != 0) return TableFault(fault, FaultRule::kNodeRefused, status);
    MemBlock common;
    MemBlockClear(&common);
    const auto *loaded = static_cast<const uint8_t *>(node.data);
    NodeView view;
    int32_t result = 0;
    if (options.commonStandIn && NodeOpenLoaded(loaded, &view) && NodeNameIs(view, "HTMDTBL000") &&
        CheckedNodeCopy(options.commonStandIn, options.commonStandInSize, &common) == 0) {
        result = HistoryTablesSetUp(loaded, common);
        if (result != 0) TableFault(fault, FaultRule::kHistoryTablesRefused, result);
    }
    // The set-up was given pointers into both blocks, so they are freed only after its state has
    // been closed.
    MemBlockFree(&common);
    MemBlockFree(&node);
    return result;
}

// The compact converter reads 16-bit numbers in host order, as the loader
// leaves them; the tools hold the blob as stored (little-endian).
int16_t CompactTableBuilt(const uint8_t *blob, uint32_t length) {
    // MemBlockAlloc takes a signed 32-bit size, hence the upper limit.
    if (!blob || length == 0 || length > INT32_MAX) return ERR_PARAM;
    const auto size = static_cast<int32_t>(length);
    MemBlock copy;
    MemBlockClear(&copy);
    if (MemBlockAlloc(size, &copy) != 0) return ERR_NOMEM;
    auto *host = static_cast<uint8_t *>(MemBlockLock(&copy));
    std::memcpy(host, blob, length);
    if (HostIsBigEndian()) SwapBytes(host, size, 2);
    MemBlock built;
    MemBlockClear(&built);
    const int16_t status = PlaneTableFromCompact(host, size, &built);
    // Only the status matters, so the node that was built is dropped at once.
    MemBlockFree(&built);
    MemBlockFree(&copy);
    return status;
}

// Not a node: a plain curve set or a compact plane table.
int32_t CheckCompactTable(const uint8_t *blob, uint32_t length, FaultReport *fault) {
    // Plain curves have no header to test, so a whole number of 512-byte curves is their only
    // mark: 1024 bytes pass as two curves even when the compact converter refuses them.
    const bool curveSized = length != 0 && length % kCurveBytes == 0;
    const int16_t status = CompactTableBuilt(blob, length);
    if (status == 0 || curveSized) return 0;
    return TableFault(
        fault,
        length < kCurveBytes ? FaultRule::kNotAHalftoneTable : FaultRule::kCompactPlaneRefused,
        status);
}

// Walks a node tree depth first and reports it to the visitor as nested begin and end calls. The
// first false from a reader, BeginNode or BeginArray stops the whole walk, and nodes still open
// then get no EndNode.
class NodeWalk {
  public:
    NodeWalk(int maxDepth, NodeVisitor &visitor) : maxDepth_(maxDepth), visitor_(visitor) {}

    bool Node(const NodeView &node, int depth) {
        uint32_t tag, offset;
        // The root has depth 0, so a maxDepth of 0 admits the root but none of its children.
        if (depth > maxDepth_ || !NodeItem(node, 0, &tag, &offset) ||
            (tag & kTagKindMask) != kTagName) {
            return false;
        }
        const uint32_t length = tag & kTagLengthMask;
        if (offset > node.size || length > node.size - offset) return false;
        // The visitor gets a pointer into the node with a length; no terminator is checked here,
        // so it must rely on the length.
        if (!visitor_.BeginNode(reinterpret_cast<const char *>(node.base) + offset, length)) {
            return false;
        }
        // Item 0 is the name, already reported by BeginNode.
        for (uint32_t i = 1; i < NodeItemCount(node); ++i) {
            if (!Item(node, i, depth)) return false;
        }
        visitor_.EndNode();
        return true;
    }

  private:
    // Tries each kind in turn, as every reader refuses a tag of another kind. A child that does
    // not open, or an item of no known kind, falls through to NodeArray and ends the walk.
    bool Item(const NodeView &node, uint32_t index, int depth) {
        int32_t integer;
        NodeView child;
        NodeArrayView array;
        if (NodeInteger(node, index, &integer)) {
            visitor_.Integer(integer);
            return true;
        }
        if (NodeChild(node, index, &child)) return Node(child, depth + 1);
        if (!NodeArray(node, index, &array) || !visitor_.BeginArray(array.tag)) return false;
        for (uint32_t e = 0; e < array.count; ++e) visitor_.Element(ArrayElement(array, e));
        visitor_.EndArray();
        return true;
    }

    int maxDepth_;
    NodeVisitor &visitor_;
};

}  // namespace

// NodeCheck unscrambles and converts in place, which is why it runs on a copy. On success the
// caller owns the block and must free it; on a refused node the block has been freed again.
int16_t CheckedNodeCopy(const uint8_t *node, uint32_t size, MemBlock *block) {
    MemBlockClear(block);
    if (!node || size > INT32_MAX) return ERR_PARAM;
    if (MemBlockAlloc(static_cast<int32_t>(size), block) != 0) return ERR_NOMEM;
    auto *copy = static_cast<uint8_t *>(MemBlockLock(block));
    if (size != 0) std::memcpy(copy, node, size);
    const int16_t status = NodeCheck(copy, size, HostIsBigEndian() != 0);
    if (status != 0) MemBlockFree(block);
    return status;
}

int32_t HalftoneTableCheck(const uint8_t *blob, uint32_t length,
                           const HalftoneCheckOptions &options, FaultReport *fault) {
    // The blob is still as stored, so the magic is read as little-endian on any host; the length
    // test comes first to cover those four bytes.
    if (length >= 4 && LoadLe32(blob) == kNodeMagic) {
        return CheckNodeTable(blob, length, options, fault);
    }
    return CheckCompactTable(blob, length, fault);
}

// Unlike HalftoneTableCheck, this changes the caller's buffer: the check leaves it unscrambled and
// in host order. The visitor may already have received part of the tree when the result is false.
bool HalftoneNodeWalk(uint8_t *blob, uint32_t length, int maxDepth, NodeVisitor &visitor) {
    NodeView view;
    if (NodeCheck(blob, length, HostIsBigEndian() != 0) != 0 || !NodeOpen(blob, length, &view)) {
        return false;
    }
    return NodeWalk(maxDepth, visitor).Node(view, 0);
}
