/*
 * Reads halftone nodes in place, bounding each offset before following it. NodeOpen checks the
 * header and fills a view; NodeItem fetches a tag and value from that view, and the name, integer,
 * child and array readers build on it by testing the tag kind first. A child opens as a view of
 * its own, so a tree is read by repeating the same steps. Views borrow the caller's block, which
 * must already be in host byte order and must outlive them.
 */
#include "node.h"

#include <cstring>

#include "byte_order.h"

namespace {

uint32_t HeaderWord(const NodeView &node, uint32_t offset) {
    return LoadHost<uint32_t>(node.base + offset);
}

// [offset, offset + length) lies inside the node.
bool RangeInside(const NodeView &node, uint32_t offset, uint64_t length) {
    // The offset is tested first so that the subtraction cannot wrap: with size 100, offset 96
    // admits length 4 but not 5.
    return offset <= node.size && length <= node.size - offset;
}

}  // namespace

bool NodeOpen(const void *data, uint32_t available, NodeView *node) {
    if (!data || available < kNodeHeaderSize) return false;
    const auto *base = static_cast<const uint8_t *>(data);
    if (LoadHost<uint32_t>(base) != kNodeMagic) return false;
    const uint32_t totalSize = LoadHost<uint32_t>(base + kNodeTotalSizeOffset);
    if (totalSize < kNodeHeaderSize || totalSize > available) return false;
    // The product is formed in 64 bits, because a huge item count could wrap a 32-bit one and slip
    // past the test below.
    const uint64_t itemBytes =
        uint64_t{LoadHost<uint32_t>(base + kNodeItemCountOffset)} * kNodeItemSize;
    if (itemBytes > totalSize - kNodeHeaderSize) return false;
    node->base = base;
    node->size = totalSize;
    return true;
}

uint32_t NodeItemCount(const NodeView &node) {
    return node.base ? HeaderWord(node, kNodeItemCountOffset) : 0;
}

bool NodeItem(const NodeView &node, uint32_t index, uint32_t *tag, uint32_t *value) {
    if (index >= NodeItemCount(node)) return false;
    // The 32-bit product cannot wrap here, since NodeOpen has bounded the whole item list by
    // totalSize.
    const uint8_t *item = node.base + kNodeHeaderSize + index * kNodeItemSize;
    *tag = LoadHost<uint32_t>(item);
    *value = LoadHost<uint32_t>(item + 4);
    return true;
}

bool NodeNameIs(const NodeView &node, const char *name) {
    uint32_t tag, value;
    if (!NodeItem(node, 0, &tag, &value) || TagKind(tag) != kTagName) return false;
    const size_t length = std::strlen(name);
    // The name text and its terminator must lie inside the node.
    if (!RangeInside(node, value, uint64_t{length} + 1)) return false;
    // The zero test turns down a longer stored name that merely begins with `name`; the length
    // held in the tag is not consulted.
    return std::memcmp(node.base + value, name, length) == 0 && node.base[value + length] == 0;
}

bool NodeInteger(const NodeView &node, uint32_t index, int32_t *value) {
    uint32_t tag, raw;
    if (!NodeItem(node, index, &tag, &raw) || TagKind(tag) != kTagInteger) return false;
    *value = static_cast<int32_t>(raw);
    return true;
}

bool NodeChild(const NodeView &node, uint32_t index, NodeView *child) {
    uint32_t tag, offset;
    if (!NodeItem(node, index, &tag, &offset) || TagKind(tag) != kTagChild) return false;
    // Starting beyond the header keeps a child from being its own parent.
    if (offset < kNodeHeaderSize || offset >= node.size) return false;
    return NodeOpen(node.base + offset, node.size - offset, child);
}

bool NodeArray(const NodeView &node, uint32_t index, NodeArrayView *array) {
    uint32_t tag, offset;
    if (!NodeItem(node, index, &tag, &offset) || !TagIsArray(tag)) return false;
    const uint32_t elementSize = ArrayElementSize(tag);
    const uint32_t count = ArrayCount(tag);
    if (!RangeInside(node, offset, uint64_t{elementSize} * count)) return false;
    array->tag = tag;
    array->data = node.base + offset;
    array->count = count;
    array->elementSize = elementSize;
    array->isSigned = ArrayIsSigned(tag);
    return true;
}

bool NodeArrayTagged(const NodeView &node, uint32_t index, uint32_t tag, NodeArrayView *array) {
    NodeArrayView found;
    if (!NodeArray(node, index, &found) || found.tag != tag) return false;
    *array = found;
    return true;
}

// The index is not checked, so callers keep it below count. Four-byte elements come back signed
// whatever isSigned says.
int32_t ArrayElement(const NodeArrayView &array, uint32_t i) {
    const uint8_t *p = array.data + uint64_t{i} * array.elementSize;
    switch (array.elementSize) {
        case 1:
            return array.isSigned ? static_cast<int8_t>(*p) : *p;
        case 2:
            return array.isSigned ? LoadHost<int16_t>(p) : LoadHost<uint16_t>(p);
        case 4:
            return LoadHost<int32_t>(p);
        default:
            return 0;
    }
}
