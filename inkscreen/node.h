// Read access to halftone table nodes: a header {magic, totalSize,
// itemCount, nodeFlags}, items of {tag, value}, and data addressed by
// offsets from the node's first byte. Every accessor bounds what it returns
// by the node's totalSize, so a malformed node can never lead a reader out
// of its block.
#pragma once

#include <cstdint>

constexpr uint32_t kNodeMagic = 0x50178516;
constexpr uint32_t kNodeHeaderSize = 16;
constexpr uint32_t kNodeItemSize = 8;
constexpr uint32_t kNodeFlagScrambled = 0x80000000u;
constexpr uint32_t kTagName = 0x9A000000u;  // + length of the name text
constexpr uint32_t kTagInteger = 0xF8000000u;
constexpr uint32_t kTagChild = 0xDC000000u;
constexpr uint32_t kNodeNameField = 16;  // name field of the nodes this library builds

// Names, integers and children are told apart by the top byte of their tag
// alone; the low bits of a name tag carry its length.
constexpr uint32_t TagKind(uint32_t tag) { return tag & 0xFF000000u; }

// Array tags: bit 30 signed, bits 26-29 element size - 1, bits 0-25 count.
constexpr uint32_t ArrayTag(uint32_t elementSize, bool isSigned, uint32_t count) {
    return (isSigned ? 0x40000000u : 0u) | ((elementSize - 1) << 26) | count;
}
constexpr bool TagIsArray(uint32_t tag) { return tag != 0 && (tag & 0x80000000u) == 0; }
constexpr uint32_t ArrayElementSize(uint32_t tag) { return ((tag >> 26) & 0xF) + 1; }
constexpr uint32_t ArrayCount(uint32_t tag) { return tag & 0x03FFFFFFu; }
constexpr bool ArrayIsSigned(uint32_t tag) { return (tag & 0x40000000u) != 0; }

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
