// Halftone table nodes: a header {magic, totalSize, itemCount, nodeFlags},
// then itemCount items of {tag, value}, then the name field and the data the
// items address by offsets from the node's first byte. Shared by the reader
// in the halftoning library and by the database writer.
#pragma once

#include <cstdint>

constexpr uint32_t kNodeMagic = 0x50178516;
constexpr uint32_t kNodeHeaderSize = 16;
constexpr uint32_t kNodeItemSize = 8;
constexpr uint32_t kNodeTotalSizeOffset = 4;
constexpr uint32_t kNodeItemCountOffset = 8;
constexpr uint32_t kNodeFlagsOffset = 12;
constexpr uint32_t kNodeFlagScrambled = 0x80000000u;
constexpr uint32_t kTagName = 0x9A000000u;  // + length of the name text
constexpr uint32_t kTagInteger = 0xF8000000u;
constexpr uint32_t kTagChild = 0xDC000000u;
// The name field holds the text and its terminator, zero-padded to a
// multiple of this size.
constexpr uint32_t kNodeNameField = 16;

// Names, integers and children are told apart by the top byte of their tag
// alone; the low bits of a name tag carry its length.
constexpr uint32_t TagKind(uint32_t tag) { return tag & 0xFF000000u; }

// Array tags: bit 30 signed, bits 26-29 element size - 1, bits 0-25 count.
constexpr uint32_t kArrayMaxCount = 0x03FFFFFFu;
constexpr uint32_t ArrayTag(uint32_t elementSize, bool isSigned, uint32_t count) {
    return (isSigned ? 0x40000000u : 0u) | ((elementSize - 1) << 26) | count;
}
constexpr bool TagIsArray(uint32_t tag) { return tag != 0 && (tag & 0x80000000u) == 0; }
constexpr uint32_t ArrayElementSize(uint32_t tag) { return ((tag >> 26) & 0xF) + 1; }
constexpr uint32_t ArrayCount(uint32_t tag) { return tag & kArrayMaxCount; }
constexpr bool ArrayIsSigned(uint32_t tag) { return (tag & 0x40000000u) != 0; }
