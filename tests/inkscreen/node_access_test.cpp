// The node writer's layout and the bounded node accessors.
#include <gtest/gtest.h>

#include <vector>

#include "byte_order.h"
#include "halftone_node_writer.h"
#include "loaded_node.h"
#include "node.h"
#include "table_store.h"

namespace {

// The name is item 0, the four integers are items 1 to 4 and the curve is item 5. The plane number
// in item 1 is what a lookup in a curve set goes by.
dbw::HtNode ToneCurveNode(int32_t plane) {
    std::vector<int16_t> curve(256);
    for (int i = 0; i < 256; ++i) curve[i] = static_cast<int16_t>(16 * i);
    return dbw::HtNode("HTTRC000").Int(plane).Int(0).Int(0).Int(4080).ArrayI16(curve);
}

TEST(NodeWriter, LaysOutNameThenPayloadsInItemOrder) {
    const dbw::Bytes curve = ToneCurveNode(2).Serialize();
    // A 16-byte header and six 8-byte items put the name at 64. The curve follows at 80 and takes
    // 512 bytes, which makes 592.
    ASSERT_EQ(curve.size(), 592u);
    EXPECT_EQ(LoadLe32(curve.data() + 16), 0x9A000008u);  // name item, 8 characters
    EXPECT_EQ(LoadLe32(curve.data() + 20), 64u);
    EXPECT_EQ(LoadLe32(curve.data() + 56), 0x44000100u);  // 256 signed int16
    EXPECT_EQ(LoadLe32(curve.data() + 60), 80u);

    const dbw::Bytes noise =
        dbw::HtNode("HTNOISE000").Int(2).Int(2).Int(0).ArrayI16({1, -2, 3, -4}).Serialize();
    // Five items end at byte 56, and the last one, the array, keeps its data offset at 16 + 4 * 8
    // + 4 = 52.
    EXPECT_EQ(LoadLe32(noise.data() + 52), 72u);  // data after the name at 56

    dbw::HtNode set("HTTCS000");
    set.Int(3);
    for (int p = 0; p < 3; ++p) set.Child(ToneCurveNode(p));
    // Header, two items and the padded name take 48 bytes; each child adds its 592 bytes and an
    // 8-byte item.
    EXPECT_EQ(set.Serialize().size(), 48u + 3u * 600u);
}

TEST(NodeWriter, ScrambledNodeCarriesFlagKeyGroupAndPaddedBody) {
    const dbw::Bytes plain = ToneCurveNode(0).Serialize();
    const dbw::Bytes node = ToneCurveNode(0).Serialize(true, 0x12345678);
    EXPECT_EQ(LoadLe32(node.data() + 12), 0x80000000u);
    EXPECT_EQ(LoadLe32(node.data() + 4), node.size());
    // The scrambled part starts after the 16-byte header and is padded to whole 8-byte groups.
    EXPECT_EQ((node.size() - 16) % 8, 0u);
    // The extra 4 bytes are room for the key group, which the plain node lacks.
    EXPECT_GE(node.size(), plain.size() + 4);
    EXPECT_NE(dbw::Bytes(node.begin() + 16, node.begin() + 64),
              dbw::Bytes(plain.begin() + 16, plain.begin() + 64));
}

TEST(NodeAccess, ReadsItemsOfAWellFormedTree) {
    dbw::HtNode set("HTTCS000");
    set.Int(1).Child(ToneCurveNode(5));
    const dbw::Bytes bytes = testnode::HostOrder(set.Serialize());

    NodeView root, child;
    ASSERT_TRUE(NodeOpen(bytes.data(), static_cast<uint32_t>(bytes.size()), &root));
    EXPECT_TRUE(NodeNameIs(root, "HTTCS000"));
    // A name that is just a prefix must not match.
    EXPECT_FALSE(NodeNameIs(root, "HTTCS00"));
    int32_t n = 0;
    ASSERT_TRUE(NodeInteger(root, 1, &n));
    EXPECT_EQ(n, 1);
    ASSERT_TRUE(NodeChild(root, 2, &child));
    EXPECT_TRUE(NodeNameIs(child, "HTTRC000"));
    NodeArrayView curve;
    ASSERT_TRUE(NodeArrayTagged(child, 5, 0x44000100u, &curve));
    EXPECT_EQ(ArrayElement(curve, 255), 4080);
    // NodeArrayTagged compares the whole tag, so one differing bit is enough to refuse the array.
    EXPECT_FALSE(NodeArrayTagged(child, 5, 0x40000100u, &curve));
    EXPECT_FALSE(NodeInteger(root, 2, &n));  // a child is not an integer
    // The root has items 0 to 2, so index 3 lies past its item count.
    EXPECT_FALSE(NodeChild(root, 3, &child));
}

// Integer and child items are known by the top byte of their tag; the low
// bits do not change the kind, as they do not for the node check.
TEST(NodeAccess, ReadsItemKindsFromTheTopByteOfTheirTags) {
    dbw::HtNode set("HTTCS000");
    set.Int(1).Child(ToneCurveNode(0));
    dbw::Bytes bytes = set.Serialize();
    // Item n has its tag at 16 + 8 n and its value 4 bytes later, so items 1 and 2 have tags at 24
    // and 32.
    StoreLe32(bytes.data() + 24, 0xF8000001u);  // item 1: integer
    StoreLe32(bytes.data() + 32, 0xDC0000FFu);  // item 2: child
    // A child's value is its offset from the start of the parent node, so adding it reaches the
    // child's own header.
    const uint32_t child = LoadLe32(bytes.data() + 36);
    StoreLe32(bytes.data() + child + 24, 0xF8123456u);  // the curve's plane id

    // The edits above are little-endian and must come first, since this call brings the tree into
    // host order. Later edits use StoreHost.
    ASSERT_EQ(NodeCheck(bytes.data(), static_cast<uint32_t>(bytes.size()), HostIsBigEndian() != 0),
              0);
    NodeView root, curve;
    ASSERT_TRUE(NodeOpen(bytes.data(), static_cast<uint32_t>(bytes.size()), &root));
    int32_t n = 0;
    EXPECT_TRUE(NodeInteger(root, 1, &n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(NodeChild(root, 2, &curve));
    int16_t values[256];
    // The lookup has to read the plane id whose tag was altered above, so it would miss the curve
    // if low tag bits mattered.
    ASSERT_EQ(ToneCurveFind(bytes.data(), 0, values), 0);
    EXPECT_EQ(values[255], 4080);

    StoreHost<uint32_t>(bytes.data() + 24, 0xF9000000u);  // another kind altogether
    EXPECT_FALSE(NodeInteger(root, 1, &n));
}

TEST(NodeAccess, RefusesWhatDoesNotFitItsBounds) {
    dbw::Bytes bytes = ToneCurveNode(0).Serialize();
    const auto size = static_cast<uint32_t>(bytes.size());
    NodeView node;
    EXPECT_FALSE(NodeOpen(bytes.data(), size - 1, &node));  // totalSize beyond what is readable
    // One byte short of the 16-byte header.
    EXPECT_FALSE(NodeOpen(bytes.data(), 15, &node));

    // Offset 8 is the item count, 60 the curve's data offset and 20 the name's offset. With size -
    // 10 the array begins inside the node but has 10 bytes left for its 512.
    struct Case {
        const char *what;
        uint32_t offset;
        uint32_t value;
    } cases[] = {
        {"item count past the node", 8, 1000},
        {"array data past the node", 60, size - 10},
        {"name offset past the node", 20, size},
    };
    for (const Case &c : cases) {
        dbw::Bytes broken = bytes;
        StoreLe32(broken.data() + c.offset, c.value);
        NodeArrayView array;
        const bool opened = NodeOpen(broken.data(), size, &node);
        // Any one of the steps may refuse; the short circuit keeps the readers away from a node
        // that did not open.
        const bool readable = opened && NodeArray(node, 5, &array) && NodeNameIs(node, "HTTRC000");
        EXPECT_FALSE(readable) << c.what;
    }

    // A child whose own size runs past its parent.
    dbw::HtNode set("HTTCS000");
    set.Int(1).Child(ToneCurveNode(0));
    dbw::Bytes tree = testnode::HostOrder(set.Serialize());
    const uint32_t childOffset = LoadHost<uint32_t>(tree.data() + 36);  // value of item 2
    // Writes the child's total size, 4 bytes into its header. The root's own fields stay valid, so
    // the root still opens and the child alone is refused.
    StoreHost<uint32_t>(tree.data() + childOffset + 4, 100000);
    NodeView root, child;
    ASSERT_TRUE(NodeOpen(tree.data(), static_cast<uint32_t>(tree.size()), &root));
    EXPECT_FALSE(NodeChild(root, 2, &child));
}

}  // namespace
