/*
 * Checks halftone table nodes and fills plain structs with views of their arrays. Both readers
 * test name and item count first, then the fixed integers, then the arrays, and the first mismatch
 * ends the read with false. The views point at the node's own data, so the node must outlive them;
 * CopyNoise makes a separate copy of a matrix that ReadNoiseNode has accepted.
 */
#include "halftone_nodes.h"

#include <cstring>

#include "inkcommon.h"

namespace {

constexpr int8_t kStandardNeighbours[8] = {1, 0, 0, 1, -1, 1, -2, 1};
constexpr uint32_t kNeighbourTag = ArrayTag(1, true, 8);
constexpr uint32_t kSetNumbersTag = ArrayTag(1, false, kWeightToneLevels);

bool NeighboursAreStandard(const NodeView &node, uint32_t index) {
    NodeArrayView offsets;
    // The tag check comes first because it fixes the length at eight bytes, which memcmp then
    // reads.
    return NodeArrayTagged(node, index, kNeighbourTag, &offsets) &&
           std::memcmp(offsets.data, kStandardNeighbours, sizeof kStandardNeighbours) == 0;
}

// The shift of 2^shift when every set sums to that same power, with
// 1 <= shift <= largestShift; else -1.
int32_t WeightShiftOf(const NodeArrayView &sets, int32_t largestShift) {
    int32_t shift = -1;
    for (uint32_t set = 0; set < sets.count / 4; ++set) {
        int32_t sum = 0;
        for (uint32_t k = 0; k < 4; ++k) sum += sets.data[4 * set + k];
        // Starting at 1 rejects sums of 0 and 1. Weights 7, 5, 3 and 1 sum to 16, so s stops at 4.
        int32_t s = 1;
        while (s <= largestShift && (1 << s) != sum) ++s;
        if (s > largestShift || (shift >= 0 && s != shift)) return -1;
        shift = s;
    }
    return shift;
}

bool SetNumbersNameSets(const WeightNode &weights) {
    const uint32_t setCount = weights.sets.count / 4;
    for (uint32_t level = 0; level < kWeightToneLevels; ++level) {
        // An equal number is already one too high: with 3 sets, only 0 to 2 pass.
        if (weights.setNumbers.data[level] >= setCount) return false;
    }
    return true;
}

}  // namespace

bool NodeIntegerIs(const NodeView &node, uint32_t index, int32_t expected) {
    int32_t value = 0;
    // A failed read must not count as a match when 0 is expected.
    return NodeInteger(node, index, &value) && value == expected;
}

bool NodeNamedWithItems(const NodeView &node, const char *name, uint32_t items) {
    return NodeNameIs(node, name) && NodeItemCount(node) == items;
}

bool NodeNamedChild(const NodeView &parent, uint32_t index, const char *name, uint32_t items,
                    NodeView *child) {
    // The child is filled before its name is tested, so on false it may describe a different node.
    return NodeChild(parent, index, child) && NodeNamedWithItems(*child, name, items);
}

bool ReadNoiseNode(const NodeView &node, uint32_t elementSize, NoiseNode *noise) {
    int32_t width = 0, height = 0;
    if (!NodeNamedWithItems(node, "HTNOISE000", 5) || !NodeInteger(node, 1, &width) ||
        !NodeInteger(node, 2, &height) || !NodeIntegerIs(node, 3, 0) || width <= 0 || height <= 0) {
        return false;
    }
    // In 32 bits, 65536 x 65536 would wrap to 0 and pass the limit below.
    const uint64_t cells = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
    if (cells > kArrayMaxCount) return false;  // the count must fit an array tag
    const uint32_t tag = ArrayTag(elementSize, true, static_cast<uint32_t>(cells));
    if (!NodeArrayTagged(node, 4, tag, &noise->values)) return false;
    noise->width = width;
    noise->height = height;
    return true;
}

int32_t CopyNoise(const NoiseNode &noise, MemBlock *block) {
    const uint32_t bytes = noise.values.count * noise.values.elementSize;
    if (MemBlockAlloc(static_cast<int32_t>(bytes), block) != 0) return ERR_NOMEM;
    std::memcpy(MemBlockLock(block), noise.values.data, bytes);
    MemBlockUnlock(block);
    return 0;
}

bool ReadWeightNode(const NodeView &node, int32_t largestShift, WeightNode *weights) {
    if (!NodeNamedWithItems(node, "HTEDCOF000", 6) || !NodeIntegerIs(node, 1, 4) ||
        !NodeIntegerIs(node, 2, 0) || !NeighboursAreStandard(node, 3)) {
        return false;
    }
    NodeArrayView &sets = weights->sets;
    // The set numbers are tested last, since that needs both arrays already read.
    if (!NodeArray(node, 4, &sets) || sets.elementSize != 1 || sets.isSigned || sets.count == 0 ||
        sets.count % 4 != 0 || !NodeArrayTagged(node, 5, kSetNumbersTag, &weights->setNumbers) ||
        !SetNumbersNameSets(*weights)) {
        return false;
    }
    // A failure here leaves -1 in shift with both views already filled, so callers must heed the
    // result.
    weights->shift = WeightShiftOf(sets, largestShift);
    return weights->shift >= 0;
}
