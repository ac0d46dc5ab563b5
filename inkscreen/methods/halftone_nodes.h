// Readers of the node pieces that the plane tables of several methods
// share: integer and name checks, the noise matrix "HTNOISE000" and the
// weight node "HTEDCOF000". Each reader checks everything it returns, so a
// caller only ever sees views that lie inside the node.
#pragma once

#include <cstdint>

#include "node.h"
#include "platform.h"

// Item `index` is an integer item holding `expected`.
bool NodeIntegerIs(const NodeView &node, uint32_t index, int32_t expected);
// The node's name is `name` and it has exactly `items` items.
bool NodeNamedWithItems(const NodeView &node, const char *name, uint32_t items);
// Item `index` of `parent` is a child named `name` with exactly `items` items.
bool NodeNamedChild(const NodeView &parent, uint32_t index, const char *name, uint32_t items,
                    NodeView *child);

// "HTNOISE000": five items, width, height, 0 and the matrix row after row.
struct NoiseNode {
    int32_t width = 0;
    int32_t height = 0;
    NodeArrayView values;
};
// Width and height positive (the matrix is tiled by them) and the values
// signed, `elementSize` bytes each.
bool ReadNoiseNode(const NodeView &node, uint32_t elementSize, NoiseNode *noise);
// Copies the matrix into a new block of its own: 0 or ERR_NOMEM.
int32_t CopyNoise(const NoiseNode &noise, MemBlock *block);

// "HTEDCOF000": six items; 4 neighbours and 0; the neighbour offsets (1, 0),
// (0, 1), (-1, 1), (-2, 1) as signed bytes; weight sets of four unsigned
// bytes, every set summing to the same 2^shift; one set number per tone
// level, each naming a set.
struct WeightNode {
    int32_t shift = 0;
    NodeArrayView sets;        // 4 weights per set: next, below, below-back, below-two-back
    NodeArrayView setNumbers;  // 256 unsigned bytes
};
constexpr uint32_t kWeightToneLevels = 256;
// `largestShift` is the widest fraction the method's arithmetic allows.
bool ReadWeightNode(const NodeView &node, int32_t largestShift, WeightNode *weights);
// The weight `k` (0..3) of the set that tone level `level` names.
inline uint8_t WeightOfLevel(const WeightNode &weights, uint32_t level, uint32_t k) {
    return weights.sets.data[4 * weights.setNumbers.data[level] + k];
}
