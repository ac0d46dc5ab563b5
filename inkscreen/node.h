// Read access to halftone table nodes: a header {magic, totalSize,
// itemCount, nodeFlags}, items of {tag, value}, and data addressed by
// offsets from the node's first byte. Every accessor bounds what it returns
// by the node's totalSize, so a malformed node can never lead a reader out
// of its block.
#pragma once

#include <cstdint>

#include "formats/halftone_node_format.h"

// A node in host byte order, viewed within `size` bytes (its totalSize,
// itself bounded by what holds it).
struct NodeView {
    const uint8_t *base = nullptr;
    uint32_t size = 0;
};

struct NodeArrayView {
    uint32_t tag = 0;
    const uint8_t *data = nullptr;  // elements in host byte order, any alignment
    uint32_t count = 0;
    uint32_t elementSize = 0;
    bool isSigned = false;
};

// Opens a node at `data` of which `available` bytes are readable: the magic,
// a totalSize of at least the header and no more than `available`, and an
// item list inside totalSize. False otherwise.
bool NodeOpen(const void *data, uint32_t available, NodeView *node);
uint32_t NodeItemCount(const NodeView &node);
// Item `index` (tag and value); false when out of range.
bool NodeItem(const NodeView &node, uint32_t index, uint32_t *tag, uint32_t *value);
// Item 0 is a name item whose text, terminated inside the node, equals `name`.
bool NodeNameIs(const NodeView &node, const char *name);
// Item `index` is an integer item (tag kind 0xF8).
bool NodeInteger(const NodeView &node, uint32_t index, int32_t *value);
// Item `index` is a child node (tag kind 0xDC) that opens within the
// parent's bounds.
bool NodeChild(const NodeView &node, uint32_t index, NodeView *child);
// Item `index` is an array whose elements lie within the node.
bool NodeArray(const NodeView &node, uint32_t index, NodeArrayView *array);
// As NodeArray, and the tag equals `tag` exactly.
bool NodeArrayTagged(const NodeView &node, uint32_t index, uint32_t tag, NodeArrayView *array);

// Element access of an array view (host order; sign by the view's type).
int32_t ArrayElement(const NodeArrayView &array, uint32_t i);
