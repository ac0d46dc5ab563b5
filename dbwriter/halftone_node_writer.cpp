/*
 * Turns a tree of named nodes into one run of bytes, and packs plain 16-bit tables. The chained
 * adders only collect items in call order; Serialize later writes the item records with their
 * offsets, then the payloads those offsets point to. A child becomes a complete node of its own,
 * embedded as a payload. Scrambling is a last pass, run once padding and total size are in place.
 * The Compact functions stand apart and emit bare little-endian values with no node around them.
 */
#include "halftone_node_writer.h"

#include <stdexcept>

#include "byte_order.h"
#include "formats/halftone_node_format.h"

namespace dbw {
namespace {

uint32_t ArrayTagFor(uint32_t elementSize, bool isSigned, size_t count) {
    if (count > kArrayMaxCount) throw std::invalid_argument("array too long for a node");
    return ArrayTag(elementSize, isSigned, static_cast<uint32_t>(count));
}

// The name field: the text, its terminator and zero padding to 16 bytes
// (longer names take the next multiple of 16).
uint32_t NameFieldSize(const std::string &name) {
    // The terminator counts toward the field: a 15-character name still fits 16 bytes, a
    // 16-character one takes 32.
    return static_cast<uint32_t>((name.size() + 1 + kNodeNameField - 1) / kNodeNameField *
                                 kNodeNameField);
}

// One step of a 32-bit shift register fed back from bits 31, 21, 1 and 0. Zero maps to zero, so a
// stream must start from a non-zero value.
uint32_t NextRegister(uint32_t r) {
    const uint32_t feedback = ((r >> 31) ^ (r >> 21) ^ (r >> 1) ^ r) & 1u;
    return (r << 1) | feedback;
}

}  // namespace

HtNode &HtNode::Int(int32_t value) {
    Item item;
    item.kind = Item::kInteger;
    item.integer = value;
    items_.push_back(std::move(item));
    return *this;
}

HtNode &HtNode::Child(HtNode child) {
    Item item;
    item.kind = Item::kChild;
    // Copies of a node share this child rather than cloning it.
    item.child = std::make_shared<HtNode>(std::move(child));
    items_.push_back(std::move(item));
    return *this;
}

HtNode &HtNode::Array(uint32_t tag, Bytes elementBytes) {
    Item item;
    item.kind = Item::kArray;
    item.tag = tag;
    item.bytes = std::move(elementBytes);
    items_.push_back(std::move(item));
    return *this;
}

HtNode &HtNode::ArrayI16(const std::vector<int16_t> &values) {
    Bytes bytes;
    for (int16_t v : values) PutLe16(bytes, static_cast<uint16_t>(v));
    return Array(ArrayTagFor(2, true, values.size()), std::move(bytes));
}

// `signedTag` changes only the tag; the stored bytes are the same either way.
HtNode &HtNode::ArrayU16(const std::vector<uint16_t> &values, bool signedTag) {
    Bytes bytes;
    for (uint16_t v : values) PutLe16(bytes, v);
    return Array(ArrayTagFor(2, signedTag, values.size()), std::move(bytes));
}

HtNode &HtNode::ArrayI8(const std::vector<int8_t> &values) {
    Bytes bytes;
    for (int8_t v : values) bytes.push_back(static_cast<uint8_t>(v));
    return Array(ArrayTagFor(1, true, values.size()), std::move(bytes));
}

HtNode &HtNode::ArrayU8(const std::vector<uint8_t> &values) {
    return Array(ArrayTagFor(1, false, values.size()), values);
}

Bytes HtNode::Serialize(bool scramble, uint32_t seed) const {
    // The extra item is the name, which takes the first record.
    const uint32_t itemCount = static_cast<uint32_t>(items_.size()) + 1;
    const uint32_t nameOffset = kNodeHeaderSize + itemCount * kNodeItemSize;
    uint32_t dataOffset = nameOffset + NameFieldSize(name_);

    // Payloads (array data and child nodes) follow the name in item order.
    std::vector<Bytes> payloads;
    Bytes items;
    PutLe32(items, kTagName + static_cast<uint32_t>(name_.size()));
    PutLe32(items, nameOffset);
    for (const Item &item : items_) {
        switch (item.kind) {
            case Item::kInteger:
                PutLe32(items, kTagInteger);
                PutLe32(items, static_cast<uint32_t>(item.integer));
                break;
            case Item::kChild:
                // Children are serialized unscrambled, with offsets counted from their own start;
                // scrambling the outermost node covers them as part of its body.
                payloads.push_back(item.child->Serialize());
                PutLe32(items, kTagChild);
                PutLe32(items, dataOffset);
                dataOffset += static_cast<uint32_t>(payloads.back().size());
                break;
            case Item::kArray:
                payloads.push_back(item.bytes);
                PutLe32(items, item.tag);
                PutLe32(items, dataOffset);
                dataOffset += static_cast<uint32_t>(item.bytes.size());
                break;
        }
    }

    Bytes node;
    PutLe32(node, kNodeMagic);
    // After the loop `dataOffset` has moved past the last payload, so it is the total size.
    PutLe32(node, dataOffset);
    PutLe32(node, itemCount);
    PutLe32(node, 0);
    node.insert(node.end(), items.begin(), items.end());
    node.insert(node.end(), name_.begin(), name_.end());
    // Supplies the terminator and padding, so the first payload lands where `dataOffset` began.
    node.resize(nameOffset + NameFieldSize(name_), 0);
    for (const Bytes &payload : payloads) node.insert(node.end(), payload.begin(), payload.end());

    if (scramble) {
        // Pad so that the body with its trailing key group is a multiple of 8.
        size_t body = node.size() - kNodeHeaderSize + 4;
        // For example, 40 bytes after the header give 44 with the key group, so 4 bytes of padding
        // and the 4-byte group bring the body to 48.
        node.resize(node.size() + (8 - body % 8) % 8 + 4, 0);
        // The size written earlier did not count the padding and key group.
        SetLe32(node, kNodeTotalSizeOffset, static_cast<uint32_t>(node.size()));
        ScrambleNode(node, seed ? seed : 1u);
    }
    return node;
}

void ScrambleNode(Bytes &node, uint32_t start) {
    const size_t body = node.size() - kNodeHeaderSize;
    // The size test also catches a node shorter than the header, for which the subtraction above
    // wraps around.
    if (node.size() < kNodeHeaderSize + 8 || body % 8 != 0) {
        throw std::invalid_argument("scrambled body must be a non-empty multiple of 8");
    }
    uint8_t *data = node.data() + kNodeHeaderSize;
    const size_t dataLength = body - 4;
    uint32_t r = start;
    for (size_t i = 0; i < dataLength; ++i) {
        // Each byte is XORed with the register's low byte, and the register moves on one bit per
        // byte.
        data[i] ^= static_cast<uint8_t>(r);
        r = NextRegister(r);
    }
    uint8_t lane[4] = {0, 0, 0, 0};
    // The sums, modulo 256, run over the bytes already scrambled, so a reader can repeat them
    // before unscrambling and XOR them with the key group to get `start` back.
    for (size_t i = 0; i < dataLength; ++i)
        lane[i % 4] = static_cast<uint8_t>(lane[i % 4] + data[i]);
    for (int j = 0; j < 4; ++j)
        data[dataLength + j] = lane[j] ^ static_cast<uint8_t>(start >> (8 * j));
    // The header stays outside the scrambled range, so the flag can be read first.
    const uint32_t flags = LoadLe32(node.data() + kNodeFlagsOffset);
    SetLe32(node, kNodeFlagsOffset, flags | kNodeFlagScrambled);
}

Bytes CompactCurveSet(const std::vector<std::vector<int16_t>> &curves) {
    Bytes out;
    for (const auto &curve : curves) {
        // Curves follow each other without a count or header, so each must fill exactly 512 bytes.
        if (curve.size() != 256) throw std::invalid_argument("a curve has 256 values");
        for (int16_t v : curve) PutLe16(out, static_cast<uint16_t>(v));
    }
    return out;
}

Bytes CompactMatrixSet(int16_t width, int16_t height,
                       const std::vector<std::vector<int16_t>> &matrices) {
    Bytes out;
    for (int16_t v : {int16_t{0}, width, height, static_cast<int16_t>(matrices.size())}) {
        PutLe16(out, static_cast<uint16_t>(v));
    }
    for (const auto &matrix : matrices) {
        for (int16_t v : matrix) PutLe16(out, static_cast<uint16_t>(v));
    }
    return out;
}

Bytes CompactMdTable(int16_t width, int16_t height, const std::vector<int16_t> &noise,
                     const std::vector<int16_t> &thresholds,
                     const std::vector<int16_t> &errIsZero) {
    Bytes out;
    for (int16_t v : {int16_t{2}, width, height, int16_t{1}})
        PutLe16(out, static_cast<uint16_t>(v));
    for (const auto *values : {&noise, &thresholds, &errIsZero}) {
        for (int16_t v : *values) PutLe16(out, static_cast<uint16_t>(v));
    }
    return out;
}

}  // namespace dbw
