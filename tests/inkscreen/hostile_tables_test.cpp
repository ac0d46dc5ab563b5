// The node check on tables laid out to cost more than their size, or whose
// parts several items share: each distinct node and array is checked and
// byte-order converted once, and the work stays a bounded multiple of the
// blob's size. The conversion is forced with `convert` on a copy stored in
// the other byte order, so these run on a host of either order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "halftone_node_writer.h"
#include "inkcommon.h"
#include "node.h"
#include "table_store.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A blob laid out by hand in host byte order. Each element a host of the
// other order would have to reverse is recorded once, so Foreign() gives
// the blob as stored for that host, whatever the check under test does.
class Blob {
  public:
    explicit Blob(uint32_t size) : bytes_(size) {}

    struct Item {
        uint32_t tag, value;
    };

    // A node at `at` running to the blob's end unless `totalSize` says.
    void Node(uint32_t at, const std::vector<Item> &items, uint32_t totalSize = 0,
              uint32_t flags = 0) {
        Word(at, kNodeMagic);
        Word(at + 4, totalSize != 0 ? totalSize : Size() - at);
        Word(at + 8, static_cast<uint32_t>(items.size()));
        Word(at + 12, flags);
        for (size_t i = 0; i < items.size(); ++i) {
            Word(at + 16 + 8 * static_cast<uint32_t>(i), items[i].tag);
            Word(at + 20 + 8 * static_cast<uint32_t>(i), items[i].value);
        }
    }
    void Halves(uint32_t at, const std::vector<int16_t> &values) {
        for (size_t i = 0; i < values.size(); ++i) {
            const uint32_t p = at + 2 * static_cast<uint32_t>(i);
            StoreHost<int16_t>(bytes_.data() + p, values[i]);
            reversed_.insert({p, 2});
        }
    }
    void Words(uint32_t at, const std::vector<int32_t> &values) {
        for (size_t i = 0; i < values.size(); ++i) {
            Word(at + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(values[i]));
        }
    }

    const Bytes &Host() const { return bytes_; }
    Bytes Foreign() const {
        Bytes b = bytes_;
        for (const auto &[at, unit] : reversed_) std::reverse(&b[at], &b[at] + unit);
        return b;
    }
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }

  private:
    void Word(uint32_t at, uint32_t v) {
        StoreHost<uint32_t>(bytes_.data() + at, v);
        reversed_.insert({at, 4});
    }

    Bytes bytes_;
    std::set<std::pair<uint32_t, uint32_t>> reversed_;
};

constexpr uint32_t kInt16x2 = ArrayTag(2, true, 2);

Blob::Item Child(uint32_t offset) { return {kTagChild, offset}; }
Blob::Item Integer(int32_t v) { return {kTagInteger, static_cast<uint32_t>(v)}; }

int16_t Check(Bytes &bytes, bool convert, NodeCheckCost *cost = nullptr) {
    return NodeCheck(bytes.data(), static_cast<uint32_t>(bytes.size()), convert, cost);
}

// Checked in host order, and converted from the other order, with `status`.
void ExpectBothOrders(const Blob &blob, int16_t status) {
    Bytes host = blob.Host();
    EXPECT_EQ(Check(host, false), status);
    Bytes foreign = blob.Foreign();
    EXPECT_EQ(Check(foreign, true), status);
    if (status == 0) {
        EXPECT_EQ(host, blob.Host());     // nothing to convert, nothing changed
        EXPECT_EQ(foreign, blob.Host());  // every element converted exactly once
    }
}

// --- Work bounded by the blob's size ---------------------------------------

// The root's K child items all name one child of K items: checked anew at
// each item that is K * K item checks; checked once it is 2 K.
Blob FanTable(uint32_t k) {
    const uint32_t child = 16 + 8 * k;
    Blob blob(child + 16 + 8 * k);
    blob.Node(0, std::vector<Blob::Item>(k, Child(child)));
    std::vector<Blob::Item> items;
    for (uint32_t i = 0; i < k; ++i) items.push_back(Integer(static_cast<int32_t>(i)));
    blob.Node(child, items);
    return blob;
}

TEST(HostileTables, ItemsNamingOneChildCostOneCheckOfIt) {
    constexpr uint32_t kItems = 65536;  // a 1 MB table, 2^32 item checks the old way
    const Blob blob = FanTable(kItems);
    ASSERT_GT(blob.Size(), 1u << 20);
    for (const bool convert : {false, true}) {
        Bytes bytes = convert ? blob.Foreign() : blob.Host();
        NodeCheckCost cost;
        ASSERT_EQ(Check(bytes, convert, &cost), 0);
        EXPECT_EQ(bytes, blob.Host());
        EXPECT_EQ(cost.nodesChecked, 2u);
        EXPECT_EQ(cost.nodesRevisited, kItems - 1);
        EXPECT_EQ(cost.itemsChecked, 2u * kItems);
        EXPECT_EQ(cost.bytesLookedAt, blob.Size());  // each header and item once
    }
}

// Arrays at distinct offsets laid over each other, in step, claim the same
// elements many times: refused once the check has looked at each byte of
// the blob more often than a tree could need, and never beyond that.
TEST(HostileTables, OverlappingArraysAreRefusedWithinABoundedNumberOfLooks) {
    constexpr uint32_t kItems = 2000, kCount = 20000;
    const uint32_t data = 16 + 8 * kItems;
    Blob blob(data + 2 * (kCount + kItems));
    std::vector<Blob::Item> items;
    for (uint32_t i = 0; i < kItems; ++i)
        items.push_back({ArrayTag(2, true, kCount), data + 2 * i});
    blob.Node(0, items);
    for (const bool convert : {false, true}) {
        Bytes bytes = convert ? blob.Foreign() : blob.Host();
        NodeCheckCost cost;
        EXPECT_EQ(Check(bytes, convert, &cost), ERR_PARAM);
        EXPECT_LT(cost.bytesLookedAt, uint64_t{32} * blob.Size());
        EXPECT_LT(cost.itemsChecked, kItems);
    }

    // The same arrays a few at a time are a table like any other.
    Blob few(data + 2 * (kCount + kItems));
    items.resize(4);
    few.Node(0, items);
    std::vector<int16_t> values(kCount + 3);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(i * 7 - 900);
    few.Halves(data, values);
    ExpectBothOrders(few, 0);
}

// --- Each node and array converted once ------------------------------------

TEST(HostileTables, SharedChildAndArrayAreConvertedOnce) {
    // Root: two items name child C, two name the int16 array {1, 2} at A,
    // and one names the int32 array at W. C holds an integer and names A too.
    constexpr uint32_t kC = 64, kA = 120, kW = 124;
    Blob blob(132);
    blob.Node(0,
              {Child(kC), {kInt16x2, kA}, Child(kC), {kInt16x2, kA}, {ArrayTag(4, true, 2), kW}});
    blob.Node(kC, {Integer(-7), {kInt16x2, kA - kC}}, kA + 4 - kC);
    blob.Halves(kA, {1, 2});
    blob.Words(kW, {0x01020304, -2});
    ExpectBothOrders(blob, 0);

    Bytes bytes = blob.Foreign();
    ASSERT_EQ(Check(bytes, true), 0);
    NodeView root, child;
    NodeArrayView array;
    ASSERT_TRUE(NodeOpen(bytes.data(), blob.Size(), &root));
    ASSERT_TRUE(NodeArray(root, 3, &array));
    EXPECT_EQ(ArrayElement(array, 0), 1);  // not 256: reversed twice it would be
    EXPECT_EQ(ArrayElement(array, 1), 2);
    ASSERT_TRUE(NodeChild(root, 2, &child));
    ASSERT_TRUE(NodeArray(child, 1, &array));
    EXPECT_EQ(ArrayElement(array, 1), 2);
    int32_t value = 0;
    EXPECT_TRUE(NodeInteger(child, 0, &value));
    EXPECT_EQ(value, -7);
}

TEST(HostileTables, ALongerArrayAtTheSameOffsetConvertsOnlyTheRest) {
    Blob blob(64);
    blob.Node(0, {{kInt16x2, 40}, {ArrayTag(2, false, 5), 40}, {ArrayTag(2, true, 1), 40}});
    blob.Halves(40, {1, 2, 3, -4, 5});
    ExpectBothOrders(blob, 0);
}

// 32-bit elements laid over a node's items read as the items do on either
// order, so they may share them; anything that reads bytes of a converted
// element otherwise would read differently on a big-endian host.
TEST(HostileTables, PartsSharingBytesMustShareTheirElements) {
    Blob words(48);
    words.Node(0, {Integer(5), {ArrayTag(4, false, 4), 16}});
    ExpectBothOrders(words, 0);

    Blob halves(48);
    halves.Node(0, {{ArrayTag(2, true, 4), 40}, {ArrayTag(4, true, 2), 40}});
    ExpectBothOrders(halves, ERR_PARAM);

    Blob bytes(48);
    bytes.Node(0, {{ArrayTag(2, true, 4), 40}, {ArrayTag(1, false, 3), 41}});
    ExpectBothOrders(bytes, ERR_PARAM);

    Blob shiftedHalves(48);
    shiftedHalves.Node(0, {{ArrayTag(2, true, 2), 40}, {ArrayTag(2, true, 2), 41}});
    ExpectBothOrders(shiftedHalves, ERR_PARAM);

    Blob header(48);
    header.Node(0, {{ArrayTag(2, true, 2), 4}});
    ExpectBothOrders(header, ERR_PARAM);

    Blob rawBytes(48);  // byte arrays may overlap each other: neither is converted
    rawBytes.Node(0, {{ArrayTag(1, false, 6), 34}, {ArrayTag(1, true, 6), 37}});
    ExpectBothOrders(rawBytes, 0);
}

// --- Depth through shared nodes --------------------------------------------

// Root -> N1 -> ... -> Nk -> S -> S1 -> S2, and the root names S directly
// too, before or after the chain: S2 lies k + 3 deep on the long way.
Blob SharedUnderAChain(uint32_t k, bool directFirst) {
    const uint32_t s = 32 + 24 * k;
    Blob blob(s + 3 * 24);
    const Blob::Item chain = Child(k > 0 ? 32 : s);
    const Blob::Item direct = Child(s);
    blob.Node(0, directFirst ? std::vector<Blob::Item>{direct, chain}
                             : std::vector<Blob::Item>{chain, direct});
    for (uint32_t i = 0; i < k; ++i) blob.Node(32 + 24 * i, {Child(24)});
    blob.Node(s, {Child(24)});
    blob.Node(s + 24, {Child(24)});
    blob.Node(s + 48, {Integer(1)});
    return blob;
}

TEST(HostileTables, ASharedNodeCountsItsDepthOnEveryWayThere) {
    for (const bool directFirst : {true, false}) {
        ExpectBothOrders(SharedUnderAChain(13, directFirst), 0);  // 16 deep
        ExpectBothOrders(SharedUnderAChain(14, directFirst), ERR_PARAM);
    }
}

// --- Scrambled nodes --------------------------------------------------------

TEST(HostileTables, ASharedScrambledChildIsUnscrambledOnce) {
    const dbw::Bytes plainChild = dbw::HtNode("CHILD").Int(3).ArrayI16({4, 5, 6}).Serialize();
    const dbw::Bytes child = dbw::HtNode("CHILD").Int(3).ArrayI16({4, 5, 6}).Serialize(true, 77);
    auto table = [&](int namings) {
        const uint32_t at = 16 + 8 * static_cast<uint32_t>(namings);
        Bytes b(at + child.size());
        StoreLe32(b.data(), kNodeMagic);
        StoreLe32(b.data() + 4, static_cast<uint32_t>(b.size()));
        StoreLe32(b.data() + 8, static_cast<uint32_t>(namings));
        for (int i = 0; i < namings; ++i) {
            StoreLe32(b.data() + 16 + 8 * i, kTagChild);
            StoreLe32(b.data() + 20 + 8 * i, at);
        }
        std::copy(child.begin(), child.end(), b.begin() + at);
        return b;
    };
    Bytes once = table(1), thrice = table(3);
    const bool convert = HostIsBigEndian() != 0;
    ASSERT_EQ(Check(once, convert), 0);
    ASSERT_EQ(Check(thrice, convert), 0);
    EXPECT_TRUE(std::equal(once.begin() + 24, once.end(), thrice.begin() + 40));
    NodeView root, node;
    ASSERT_TRUE(NodeOpen(thrice.data(), static_cast<uint32_t>(thrice.size()), &root));
    ASSERT_TRUE(NodeChild(root, 2, &node));
    EXPECT_TRUE(NodeNameIs(node, "CHILD"));
    Bytes plain(plainChild.begin(), plainChild.end());
    ASSERT_EQ(Check(plain, convert), 0);
    EXPECT_EQ(std::memcmp(node.base + 16, plain.data() + 16, plain.size() - 16), 0);
}

// A scrambled node is unscrambled before what lies in it is checked; a part
// in its body that another item reached first would be scrambled over.
TEST(HostileTables, AScrambledBodyMayHoldNoPartCheckedBefore) {
    Blob blob(80);
    blob.Node(0, {Child(56), Child(32)});
    blob.Node(32, {}, 48, kNodeFlagScrambled);
    blob.Node(56, {Integer(1)}, 24);
    ExpectBothOrders(blob, ERR_PARAM);
}

}  // namespace
