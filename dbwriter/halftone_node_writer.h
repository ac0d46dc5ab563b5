// Writer of halftone table nodes: named nodes of integer, child and array
// items, laid out as the library builds them (header, items, 16-byte name
// field, then array data or child nodes in item order), optionally scrambled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container_writer.h"

namespace dbw {

class HtNode {
  public:
    explicit HtNode(std::string name) : name_(std::move(name)) {}

    HtNode &Int(int32_t value);
    HtNode &Child(HtNode child);
    // An array of raw little-endian element bytes with an explicit tag.
    HtNode &Array(uint32_t tag, Bytes elementBytes);
    HtNode &ArrayI16(const std::vector<int16_t> &values);  // signed 16-bit
    HtNode &ArrayU16(const std::vector<uint16_t> &values, bool signedTag = true);
    HtNode &ArrayI8(const std::vector<int8_t> &values);   // signed bytes
    HtNode &ArrayU8(const std::vector<uint8_t> &values);  // unsigned bytes

    const std::string &Name() const { return name_; }
    // The node's bytes. A scrambled node gets a key group and a body padded
    // to a multiple of 8; `seed` picks the (non-zero) start of the stream.
    Bytes Serialize(bool scramble = false, uint32_t seed = 0x1D872B41u) const;

    struct Item {
        enum Kind { kInteger, kChild, kArray } kind = kInteger;
        int32_t integer = 0;
        std::shared_ptr<HtNode> child;
        uint32_t tag = 0;
        Bytes bytes;
    };
    const std::vector<Item> &Items() const { return items_; }

  private:
    std::string name_;
    std::vector<Item> items_;
};

// Scrambles a serialized node in place (its body must already hold the key
// group and be a multiple of 8 bytes long) and sets its scrambled flag.
void ScrambleNode(Bytes &node, uint32_t start);

// Compact layouts.
Bytes CompactCurveSet(const std::vector<std::vector<int16_t>> &curves);
Bytes CompactMatrixSet(int16_t width, int16_t height,
                       const std::vector<std::vector<int16_t>> &matrices);
Bytes CompactMdTable(int16_t width, int16_t height, const std::vector<int16_t> &noise,
                     const std::vector<int16_t> &thresholds /* 512 */,
                     const std::vector<int16_t> &errIsZero /* 512 */);

}  // namespace dbw
