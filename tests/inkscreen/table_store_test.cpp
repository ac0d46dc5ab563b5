// The halftone table store: node check and byte-order conversion,
// unscrambling, the compact layouts, tone-curve lookup and loading from a
// database file.
#include "table_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "byte_order.h"
#include "container.h"
#include "halftone_tables.h"
#include "node.h"
#include "platform.h"
#include "temp_database.h"

namespace {

using dbw::Bytes;
using dbw::HtNode;

// Reads little-endian whatever the host is. It therefore fits the writer's output, and fits a
// checked node only on a little-endian host or where the value reads the same both ways, such as
// zero.
uint32_t Word(const Bytes &b, size_t at) { return LoadLe32(b.data() + at); }
void SetWord(Bytes &b, size_t at, uint32_t v) { StoreLe32(b.data() + at, v); }

// Values are computed in int and then narrowed, so start + step * (n - 1) has to fit in 16 bits.
// Ramp(256, 0, 16) ends at 4080 and Ramp(64, -10, 63) at 3959.
std::vector<int16_t> Ramp(size_t n, int16_t start, int16_t step) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(start + step * static_cast<int>(i));
    return v;
}

// A little-endian node turned big-endian by walking it: header and items as
// 32-bit words, arrays by their element size, children recursively.
void ToBigEndian(Bytes &b, size_t at) {
    const uint32_t itemCount = Word(b, at + 8);
    // Tags and values are copied out before anything is reversed, because Word could no longer
    // read them once the item table is big-endian.
    std::vector<std::pair<uint32_t, uint32_t>> items;
    for (uint32_t i = 0; i < itemCount; ++i) {
        items.emplace_back(Word(b, at + 16 + 8 * i), Word(b, at + 20 + 8 * i));
    }
    auto reverse = [&](size_t from, size_t unit) {
        std::reverse(b.begin() + from, b.begin() + from + unit);
    };
    // Covers the 16-byte header and the 8-byte items of this node alone. Children are still
    // little-endian when the recursion reaches them, and a child named by two items would be
    // reversed twice and end up unchanged, so the input must be a plain tree.
    for (size_t w = 0; w < 16 + 8 * itemCount; w += 4) reverse(at + w, 4);
    for (const auto &[tag, value] : items) {
        if (tag == kTagChild) {
            // A child's value is an offset from the start of the node that names it, not from the
            // start of the blob.
            ToBigEndian(b, at + value);
        } else if ((tag & 0x80000000u) == 0) {
            // Bits 26 to 29 hold the element size less one and the low 26 bits the element count.
            // Tag 0x44000006 gives unit 2 and count 6, so six pairs of bytes are reversed. Tags
            // with the top bit set, other than kTagChild, leave the bytes they point to as they
            // are.
            const size_t unit = ((tag >> 26) & 0xF) + 1;
            for (size_t e = 0; e < (tag & 0x3FFFFFF); ++e) reverse(at + value + e * unit, unit);
        }
    }
}

// The writer's little-endian output as the loader leaves it: in host order.
Bytes InHostOrder(Bytes little) {
    if (HostIsBigEndian()) ToBigEndian(little, 0);
    return little;
}

// Checks a node as the loader checks the writer's output on this host.
int16_t CheckWriterNode(Bytes &node, NodeCheckCost *cost = nullptr) {
    // The writer emits little-endian, so conversion is requested just on a big-endian host. The
    // node is changed in place, and callers go on to read the converted bytes.
    return NodeCheck(node.data(), static_cast<uint32_t>(node.size()), HostIsBigEndian() != 0, cost);
}

// A compact blob as the loader hands it over: 16-bit units in host order,
// swapped the way the loader swaps them.
Bytes CompactInHostOrder(Bytes blob) {
    if (HostIsBigEndian()) SwapBytes(blob.data(), static_cast<int32_t>(blob.size()), 2);
    return blob;
}

// Mixes array elements of 1, 2 and 4 bytes with a nested child, so a conversion using the wrong
// unit or skipping the recursion shows up as a byte difference. The tests patch this node at fixed
// offsets, so adding or reordering items here means revising those offsets too.
HtNode MixedNode() {
    Bytes words;
    for (uint32_t v : {0x01020304u, 0xA0B0C0D0u}) dbw::PutLe32(words, v);
    HtNode child("CHILD");
    child.Int(-5).ArrayI16(Ramp(5, -300, 77));
    HtNode node("MIXED");
    node.Int(0x12345678)
        .ArrayI8({-1, 2, -3})
        .Child(child)
        .Array(ArrayTag(4, false, 2), words)
        .ArrayU16({1, 0xFFFF, 0x1234}, false);
    return node;
}

// Builds the same node in both byte orders and feeds NodeCheck the one foreign to this host. The
// result must equal the other copy byte for byte, including the child and the arrays.
TEST(NodeCheck, ConvertsOtherOrderNodesToHostOrder) {
    const Bytes little = MixedNode().Serialize();
    Bytes big = little;
    ToBigEndian(big, 0);
    // Guards the test itself: if the walker changed nothing, the comparison at the end would prove
    // nothing.
    ASSERT_NE(big, little);
    const Bytes &host = HostIsBigEndian() ? big : little;
    Bytes other = HostIsBigEndian() ? little : big;
    ASSERT_EQ(NodeCheck(other.data(), static_cast<uint32_t>(other.size()), true), 0);
    EXPECT_EQ(other, host);
}

TEST(NodeCheck, LeavesHostOrderNodesAlone) {
    const Bytes node = InHostOrder(MixedNode().Serialize());
    Bytes checked = node;
    ASSERT_EQ(NodeCheck(checked.data(), static_cast<uint32_t>(checked.size()), false), 0);
    EXPECT_EQ(checked, node);
}

// One way to damage a serialized MixedNode. The spoil function edits the little-endian bytes in
// place, and the name becomes the suffix of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct Malformed {
    const char *name;
    std::function<void(Bytes &)> spoil;
};

// Offsets below refer to MixedNode: 6 items from byte 16, the child item is
// item 3 (its value at byte 44), the first array item is item 2 (tag at 32).
const Malformed kMalformed[] = {
    {"bad_magic", [](Bytes &b) { SetWord(b, 0, 0x50178517); }},
    {"size_past_blob", [](Bytes &b) { SetWord(b, 4, Word(b, 4) + 1); }},
    {"size_below_header", [](Bytes &b) { SetWord(b, 4, 15); }},
    {"items_past_size", [](Bytes &b) { SetWord(b, 8, Word(b, 4) / 8); }},
    {"tag_zero", [](Bytes &b) { SetWord(b, 32, 0); }},
    {"unknown_kind", [](Bytes &b) { SetWord(b, 32, 0xAB000000u); }},
    {"array_past_size", [](Bytes &b) { SetWord(b, 32, ArrayTag(1, true, 0x3FFFFFF)); }},
    {"array_offset_past_size", [](Bytes &b) { SetWord(b, 36, Word(b, 4) - 1); }},
    {"child_at_parent", [](Bytes &b) { SetWord(b, 44, 0); }},
    {"child_inside_header", [](Bytes &b) { SetWord(b, 44, 8); }},
    {"child_past_size", [](Bytes &b) { SetWord(b, 44, Word(b, 4)); }},
    {"child_bad_magic", [](Bytes &b) { SetWord(b, Word(b, 44), 0); }},
    {"child_larger_than_rest", [](Bytes &b) { SetWord(b, Word(b, 44) + 4, Word(b, 4)); }},
    {"scrambled_body_not_multiple_of_8",
     [](Bytes &b) {
         // Grows the blob and its size field together, so the size still matches and the body
         // length is what is wrong. A body of 80 bytes becomes 84, which is enough.
         SetWord(b, 12, kNodeFlagScrambled);
         b.resize(b.size() + 4);
         SetWord(b, 4, static_cast<uint32_t>(b.size()));
         // A body that was 4 short of a multiple of 8 has just become one, as 76 becomes 80, so
         // another 4 bytes are added to reach 84.
         if ((b.size() - 16) % 8 == 0) {
             b.resize(b.size() + 4);
             SetWord(b, 4, static_cast<uint32_t>(b.size()));
         }
     }},
};

class NodeCheckRefusal : public ::testing::TestWithParam<Malformed> {};

// Each case spoils a freshly serialized node, so damage from one case cannot carry over into the
// next.
TEST_P(NodeCheckRefusal, RefusesNodesThatDoNotFit) {
    Bytes node = MixedNode().Serialize();
    GetParam().spoil(node);
    EXPECT_EQ(NodeCheck(node.data(), static_cast<uint32_t>(node.size()), false), ERR_PARAM);
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeCheckRefusal, ::testing::ValuesIn(kMalformed),
                         [](const auto &info) { return info.param.name; });

TEST(NodeCheck, BoundsNestingAndSharedChildren) {
    HtNode deep("LEAF");
    // Wraps the leaf 40 times, giving a chain 41 nodes deep. Each node is well formed, so the
    // nesting depth is the reason for the refusal.
    for (int i = 0; i < 40; ++i) deep = HtNode("LEVEL").Child(deep);
    Bytes chain = deep.Serialize();
    EXPECT_EQ(CheckWriterNode(chain), ERR_PARAM);

    // Three levels of 300 items that all name the same child: a few KB whose
    // check would take 300^3 visits if every visit counted anew. Each node is
    // checked once, so the shared children are accepted.
    HtNode level("L0");
    for (int depth = 0; depth < 3; ++depth) {
        HtNode parent("FAN");
        parent.Child(level);
        // The integers are placeholders that reserve item slots. The alias step below turns them
        // into further references to the one child, which the writer is not asked to produce
        // itself.
        for (int i = 1; i < 300; ++i) parent.Int(0);
        level = parent;
    }
    Bytes fan = level.Serialize();
    // Copies the child offset in item 1 (tag at byte 24, value at byte 28) over items 2 to 300,
    // then descends once, since they now all lead to the same node. The leaf has just its name
    // item, so the count test ends the recursion. This must run before the check, while the bytes
    // are still little-endian.
    std::function<void(size_t)> alias = [&](size_t at) {
        if (Word(fan, at + 8) < 2 || Word(fan, at + 24) != kTagChild) return;
        const uint32_t child = Word(fan, at + 28);
        for (uint32_t i = 2; i < Word(fan, at + 8); ++i) {
            SetWord(fan, at + 16 + 8 * i, kTagChild);
            SetWord(fan, at + 20 + 8 * i, child);
        }
        alias(at + child);
    };
    alias(0);
    NodeCheckCost cost;
    EXPECT_EQ(CheckWriterNode(fan, &cost), 0);
    // Three fans and one leaf. Visiting a shared child again would raise this count, and on a
    // big-endian host converting it twice would undo the conversion.
    EXPECT_EQ(cost.nodesChecked, 4u);
    EXPECT_EQ(cost.itemsChecked, 3u * 301u + 1u);  // name, child and 299 integers; the leaf's name
}

// Recomputes the check word independently of the writer. Each byte is weighted by its position,
// with weights running from 1 to 251 and then starting over, so exchanged bytes normally alter the
// sum. The arithmetic is unsigned and wraps modulo 2^32; an empty range returns the starting
// value.
uint32_t CheckWord(const uint8_t *data, size_t length) {
    uint32_t check = 0x2545F491u;
    for (size_t i = 0; i < length; ++i)
        check = check * 33u + data[i] * static_cast<uint32_t>(i % 251 + 1);
    return check;
}

// Scrambles the same node under three seeds and expects the check to give back the plain body each
// time. The scrambled form is longer than the plain one because it carries padding and a final
// 4-byte check word.
TEST(NodeUnscramble, RestoresWhatTheWriterScrambled) {
    for (const uint32_t seed : {1u, 0x1D872B41u, 0xFFFFFFFFu}) {
        const Bytes plain = MixedNode().Serialize();
        const Bytes hostPlain = InHostOrder(plain);
        Bytes node = MixedNode().Serialize(true, seed);
        ASSERT_EQ(Word(node, 12), kNodeFlagScrambled);
        ASSERT_EQ((node.size() - 16) % 8, 0u);
        ASSERT_EQ(CheckWriterNode(node), 0);
        // After the check the header is in host order, hence LoadHost here, while the flag was
        // read with Word before it.
        EXPECT_EQ(LoadHost<uint32_t>(node.data() + 12), 0u);
        // Starts at byte 16 because the header differs in size, and stops at the plain length
        // because padding and the check word follow.
        EXPECT_EQ(Bytes(node.begin() + 16, node.begin() + plain.size()),
                  Bytes(hostPlain.begin() + 16, hostPlain.end()));
        // The check word covers the body as unscrambled, before any byte-order
        // conversion: the writer's bytes and the padding after them.
        Bytes unscrambled = node;
        // Puts the writer's little-endian body back over the converted one and keeps the padding
        // from the checked node, which rebuilds the bytes the check word was computed from.
        std::copy(plain.begin() + 16, plain.end(), unscrambled.begin() + 16);
        // Leaves out the 16-byte header and the check word itself, which occupies the last 4
        // bytes.
        const size_t data = node.size() - 16 - 4;
        EXPECT_EQ(Word(node, node.size() - 4), CheckWord(unscrambled.data() + 16, data));
    }
}

TEST(NodeUnscramble, EmptyBodyOnlyClearsTheFlagAndUnscrambledNodesNeedNoPadding) {
    // A header with no items: the body length is 0, which is a multiple of 8, and there is no
    // check word to compare.
    Bytes header(16);
    SetWord(header, 0, kNodeMagic);
    SetWord(header, 4, 16);
    SetWord(header, 12, kNodeFlagScrambled);
    ASSERT_EQ(CheckWriterNode(header), 0);
    EXPECT_EQ(Word(header, 12), 0u);

    Bytes odd = HtNode("ODD").ArrayI8({1, 2, 3, 4}).Serialize();
    // Makes sure the example really has an uneven body; otherwise accepting it would say nothing
    // about the padding rule.
    ASSERT_NE((odd.size() - 16) % 8, 0u);
    EXPECT_EQ(CheckWriterNode(odd), 0);
}

// --- Compact layouts -----------------------------------------------------

NodeView Open(const MemBlock &block) {
    NodeView view;
    EXPECT_TRUE(NodeOpenLoaded(static_cast<const uint8_t *>(block.data), &view));
    return view;
}

// Frees the block when the test leaves scope, including an early return from a failed ASSERT. Size
// reads the second header word in host order, so it needs a block that has been built.
struct OwnedBlock {
    MemBlock block{};
    ~OwnedBlock() { MemBlockFree(&block); }
    const uint8_t *Data() const { return static_cast<const uint8_t *>(block.data); }
    uint32_t Size() const { return LoadHost<uint32_t>(Data() + 4); }
};

// Item 0 is the node's name, so the first real value has index 1. A failing ASSERT here leaves
// this helper but not the calling test.
void ExpectItem(const NodeView &node, uint32_t index, uint32_t tag, uint32_t value) {
    uint32_t t, v;
    ASSERT_TRUE(NodeItem(node, index, &t, &v));
    EXPECT_EQ(t, tag) << "item " << index;
    EXPECT_EQ(v, value) << "item " << index;
}

// Traces the layout: the 16-byte header and 8 items end at 80, the name takes the space up to 96,
// and 64 two-byte entries fill 96 to 224.
TEST(CompactLayouts, MatrixSetBecomesADitherMatrixNode) {
    const std::vector<int16_t> matrix = Ramp(64, -10, 63);
    const Bytes blob = CompactInHostOrder(dbw::CompactMatrixSet(8, 8, {matrix}));
    OwnedBlock built;
    ASSERT_EQ(PlaneTableFromCompact(blob.data(), static_cast<int32_t>(blob.size()), &built.block),
              0);
    ASSERT_EQ(built.Size(), 224u);
    const NodeView node = Open(built.block);
    EXPECT_TRUE(NodeNameIs(node, "HTDTM000"));
    ASSERT_EQ(NodeItemCount(node), 8u);
    ExpectItem(node, 0, kTagName + 8, 80);
    const uint32_t ints[] = {8, 8, 1, 0x80000000u, 0, 4080};
    for (uint32_t i = 0; i < 6; ++i) ExpectItem(node, 1 + i, kTagInteger, ints[i]);
    ExpectItem(node, 7, 0x44000040u, 96);
    EXPECT_EQ(std::memcmp(built.Data() + 96, matrix.data(), 128), 0);
    // NodeCheck needs writable memory while Data() is const, so it gets a copy. The built node is
    // already in host order and must pass without conversion.
    Bytes copy(built.Data(), built.Data() + 224);
    EXPECT_EQ(NodeCheck(copy.data(), 224, false), 0);
}

TEST(CompactLayouts, PlainCurvesBecomeAToneCurveSet) {
    const std::vector<dbw::ToneCurve> curves = {Ramp(256, 0, 16), Ramp(256, 5, 15),
                                                Ramp(256, 9, 14)};
    const Bytes blob = CompactInHostOrder(dbw::CompactCurveSet(curves));
    OwnedBlock built;
    ASSERT_EQ(CommonTableFromCurves(blob.data(), static_cast<int32_t>(blob.size()), &built.block),
              0);
    ASSERT_EQ(built.Size(), 1848u);
    const NodeView node = Open(built.block);
    ExpectItem(node, 0, kTagName + 8, 56);
    ExpectItem(node, 1, kTagInteger, 3);
    // The parent's header, 5 items and name take 72 bytes, and each curve node takes 80 bytes plus
    // 512 of data. The children start at 72, 664 and 1256, and the last one ends at 1848.
    for (uint32_t j = 0; j < 3; ++j) ExpectItem(node, 2 + j, kTagChild, 72 + 592 * j);
    NodeView child;
    // Item 3 is the second child, after the name, the count and the first child, so its plane
    // number is 1.
    ASSERT_TRUE(NodeChild(node, 3, &child));
    ExpectItem(child, 0, kTagName + 8, 64);
    ExpectItem(child, 1, kTagInteger, 1);
    ExpectItem(child, 5, 0x44000100u, 80);
    int16_t curve[256];
    ASSERT_EQ(ToneCurveFind(built.Data(), 2, curve), 0);
    EXPECT_EQ(std::vector<int16_t>(curve, curve + 256), curves[2]);
}

TEST(CompactLayouts, CurveBlobLengthsRoundDown) {
    Bytes blob = dbw::CompactCurveSet({Ramp(256, 3, 1)});
    // One curve takes 512 bytes, so 1000 bytes hold one whole curve and 488 bytes of filler, which
    // must be dropped. The result is 56 bytes of parent plus 592 of child, 648 in total.
    blob.resize(1000, 0xEE);
    blob = CompactInHostOrder(blob);
    OwnedBlock one;
    ASSERT_EQ(CommonTableFromCurves(blob.data(), 1000, &one.block), 0);
    EXPECT_EQ(one.Size(), 648u);
    int16_t curve[256];
    ASSERT_EQ(ToneCurveFind(one.Data(), 0, curve), 0);
    EXPECT_EQ(curve[255], 258);

    OwnedBlock none;
    // With 511 bytes there is no whole curve, yet the build succeeds and yields a set with no
    // children. The error appears only when a plane is looked up.
    ASSERT_EQ(CommonTableFromCurves(blob.data(), 511, &none.block), 0);
    EXPECT_EQ(none.Size(), 48u);
    EXPECT_EQ(ToneCurveFind(none.Data(), 0, curve), ERR_PARAM);
}

TEST(CompactLayouts, MdTableBecomesAHistoryTableNode) {
    dbw::HistoryTables tables;
    tables.noiseWidth = 3;
    tables.noiseHeight = 2;
    tables.noise = Ramp(6, -3, 2);
    // The four tables are filled with different patterns, so exchanging two of them or two scan
    // directions breaks the byte comparison below.
    for (int i = 0; i < 256; ++i) {
        tables.thresholdLeftToRight[i] = static_cast<int16_t>(i);
        tables.thresholdRightToLeft[i] = static_cast<int16_t>(-i);
        tables.gateLeftToRight[i] = static_cast<int16_t>(i % 3);
        tables.gateRightToLeft[i] = static_cast<int16_t>(i % 5);
    }
    const Bytes blob = CompactInHostOrder(dbw::CompactHistoryTables(tables));
    OwnedBlock built;
    ASSERT_EQ(PlaneTableFromCompact(blob.data(), static_cast<int32_t>(blob.size()), &built.block),
              0);
    // The sum is the parent's 64 bytes, a noise child of 72 bytes plus six 2-byte entries, and two
    // children of 64 bytes plus two 512-byte tables each.
    ASSERT_EQ(built.Size(), 64u + (12 + 72) + 1088 + 1088);
    // Built the same way as the writer builds it, byte for byte.
    EXPECT_EQ(Bytes(built.Data(), built.Data() + built.Size()),
              InHostOrder(dbw::HistoryDiffusionNode(tables).Serialize()));
    const NodeView node = Open(built.block);
    ExpectItem(node, 0, kTagName + 10, 48);
    ExpectItem(node, 1, kTagChild, 64);
    NodeView noise, gates;
    ASSERT_TRUE(NodeChild(node, 1, &noise));
    ExpectItem(noise, 0, kTagName + 10, 56);
    ExpectItem(noise, 4, 0x44000006u, 72);
    ASSERT_TRUE(NodeChild(node, 3, &gates));
    ExpectItem(gates, 0, kTagName + 14, 48);
    ExpectItem(gates, 2, 0x44000100u, 64);
    // The second table follows the first directly: 64 + 256 * 2 = 576.
    ExpectItem(gates, 3, 0x44000100u, 576);
}

TEST(CompactLayouts, RefusesWhatCannotBeBuilt) {
    const Bytes matrix = dbw::CompactMatrixSet(4, 4, {Ramp(16, 0, 1), Ramp(16, 0, 2)});
    const Bytes md = dbw::CompactHistoryTables(dbw::HistoryTables());
    // Takes the blob by value, so each call spoils its own copy. Spoiling happens on little-endian
    // bytes and therefore comes before the conversion to host order. Besides the status, a refused
    // build has to leave the block empty.
    auto build = [](Bytes blob, const std::function<void(Bytes &)> &spoil) {
        spoil(blob);
        blob = CompactInHostOrder(blob);
        MemBlock block{};
        const int16_t status =
            PlaneTableFromCompact(blob.data(), static_cast<int32_t>(blob.size()), &block);
        EXPECT_TRUE(MemBlockIsEmpty(&block));
        MemBlockFree(&block);
        return status;
    };
    // Returns a function that overwrites one 16-bit header field at a byte offset. The header is 8
    // bytes, with the layout at 0, the width at 2 and the count at 6.
    auto set16 = [](size_t at, int16_t v) {
        return [=](Bytes &b) { StoreLe16(b.data() + at, static_cast<uint16_t>(v)); };
    };
    EXPECT_EQ(build(matrix, set16(0, 1)), ERR_PARAM);   // unknown layout
    EXPECT_EQ(build(matrix, set16(2, -4)), ERR_PARAM);  // negative width
    EXPECT_EQ(build(matrix, set16(6, 3)), ERR_PARAM);   // more matrices than the blob holds
    // Six bytes end just before the count field, so the header itself is incomplete.
    EXPECT_EQ(build(matrix, [](Bytes &b) { b.resize(6); }), ERR_PARAM);
    EXPECT_EQ(build(md, set16(6, 2)), ERR_PARAM);  // MD table count must be 1
    EXPECT_EQ(build(md, [](Bytes &b) { b.pop_back(); }), ERR_PARAM);
}

// --- Tone curves ---------------------------------------------------------

HtNode Curve(int32_t plane, int16_t first) {
    return dbw::ToneCurveNode(plane, Ramp(256, first, 1));
}

// One curve set and the expected outcome of looking up plane 1 in it.
struct CurveCase {
    const char *name;
    std::function<HtNode()> set;
    int16_t expectedFirst;  // -1: ERR_PARAM
};

const CurveCase kCurveCases[] = {
    {"found_after_other_planes",
     [] { return HtNode("HTTCS000").Int(2).Child(Curve(0, 10)).Child(Curve(1, 20)); }, 20},
    {"malformed_other_plane_skipped",
     [] {
         // The curve for plane 0 has the usual six items but wrong integers and an array of one
         // byte. Since plane 1 is wanted, those contents do not matter and the search moves on.
         HtNode bad("HTTRC000");
         bad.Int(0).Int(7).Int(0).Int(100).ArrayI8({1});
         return HtNode("HTTCS000").Int(2).Child(bad).Child(Curve(1, 30));
     },
     30},
    {"first_of_two_for_plane",
     [] { return HtNode("HTTCS000").Int(2).Child(Curve(1, 40)).Child(Curve(1, 50)); }, 40},
    {"other_plane_with_five_items",
     [] {
         // Without an array this curve has five items, name included. That is refused although it
         // belongs to another plane, so the item count matters even for curves that are passed
         // over.
         HtNode bad("HTTRC000");
         bad.Int(0).Int(0).Int(0).Int(4080);
         return HtNode("HTTCS000").Int(2).Child(bad).Child(Curve(1, 30));
     },
     -1},
    {"count_not_matching", [] { return HtNode("HTTCS000").Int(2).Child(Curve(1, 10)); }, -1},
    {"no_children", [] { return HtNode("HTTCS000").Int(0); }, -1},
    {"wrong_name", [] { return HtNode("HTTCS001").Int(1).Child(Curve(1, 10)); }, -1},
    {"integer_where_child_expected", [] { return HtNode("HTTCS000").Int(1).Int(5); }, -1},
    {"plane_missing", [] { return HtNode("HTTCS000").Int(1).Child(Curve(0, 10)); }, -1},
    {"wanted_curve_wrong_top",
     [] {
         // The plane and the array are right; the fourth integer is 4000 where an accepted curve
         // has 4080.
         HtNode c("HTTRC000");
         c.Int(1).Int(0).Int(0).Int(4000).ArrayI16(Ramp(256, 0, 1));
         return HtNode("HTTCS000").Int(1).Child(c);
     },
     -1},
    {"wanted_curve_unsigned",
     [] {
         // Element size and count match an accepted curve, leaving the signedness of the array as
         // the difference.
         HtNode c("HTTRC000");
         c.Int(1).Int(0).Int(0).Int(4080).ArrayU16(std::vector<uint16_t>(256), false);
         return HtNode("HTTCS000").Int(1).Child(c);
     },
     -1},
    {"wanted_curve_short",
     [] {
         HtNode c("HTTRC000");
         c.Int(1).Int(0).Int(0).Int(4080).ArrayI16(Ramp(255, 0, 1));
         return HtNode("HTTCS000").Int(1).Child(c);
     },
     -1},
};

class ToneCurveFindTest : public ::testing::TestWithParam<CurveCase> {};

// Looks up plane 1 in a node that has not gone through NodeCheck, so the bytes are put in host
// order first. Checking both ends of the curve shows that all 256 entries were positioned
// correctly.
TEST_P(ToneCurveFindTest, FindsPlaneOneOrRefuses) {
    const Bytes node = InHostOrder(GetParam().set().Serialize());
    int16_t curve[256] = {};
    const int16_t status = ToneCurveFind(node.data(), 1, curve);
    if (GetParam().expectedFirst < 0) {
        EXPECT_EQ(status, ERR_PARAM);
    } else {
        ASSERT_EQ(status, 0);
        EXPECT_EQ(curve[0], GetParam().expectedFirst);
        EXPECT_EQ(curve[255], GetParam().expectedFirst + 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ToneCurveFindTest, ::testing::ValuesIn(kCurveCases),
                         [](const auto &info) { return info.param.name; });

// --- Loading from the database -------------------------------------------

class TableLoadTest : public ::testing::Test {
  protected:
    static constexpr int32_t kNode = 10, kScrambled = 11, kCurves = 12, kMatrix = 13, kBroken = 14,
                             kUnknownLayout = 15;

    // Builds the database image that each test gets afresh through the constructor. It holds
    // plain, scrambled and compact tables next to two that must be refused.
    static Bytes Database() {
        dbw::DatabaseWriter writer;
        writer.Add(kBlobTypeHalftone, kNode, MixedNode().Serialize());
        writer.Add(kBlobTypeHalftone, kScrambled, MixedNode().Serialize(true, 0xBEEF));
        writer.Add(kBlobTypeHalftone, kCurves, dbw::CompactCurveSet({Ramp(256, 0, 16)}));
        writer.Add(kBlobTypeHalftone, kMatrix, dbw::CompactMatrixSet(2, 2, {{1, 2, 3, 4}}));
        Bytes broken = MixedNode().Serialize();
        // Clears the tag of item 2, so the blob is found in the database but fails the node check.
        SetWord(broken, 32, 0);
        writer.Add(kBlobTypeHalftone, kBroken, broken);
        writer.Add(kBlobTypeHalftone, kUnknownLayout, Bytes{7, 0, 1, 0, 1, 0, 1, 0});
        // Stored under another blob type, so a halftone lookup of this id must not find it.
        writer.Add(kBlobTypeColor, kNode + 100, MixedNode().Serialize());
        return writer.Build();
    }

    TableLoadTest() : db_(Database()), params_(db_.Params()) {}
    ~TableLoadTest() override { MemBlockFree(&block_); }

    const char *Name() const { return db_.Name().c_str(); }

    // Has to stay declared before params_, which is initialised from it; members are constructed
    // in declaration order.
    testdb::TempDatabase db_;
    DriverParams params_;
    MemBlock block_{};
};

TEST_F(TableLoadTest, ReadsNodesAndUnscramblesThem) {
    int32_t length = 0;
    ASSERT_EQ(HtTableRead(kNode, &params_, Name(), &block_, &length), 0);
    const Bytes plain = InHostOrder(MixedNode().Serialize());
    EXPECT_EQ(length, static_cast<int32_t>(plain.size()));
    EXPECT_EQ(std::memcmp(block_.data, plain.data(), plain.size()), 0);
    // Released before the next load because the destructor frees just what the block holds at the
    // end.
    MemBlockFree(&block_);

    ASSERT_EQ(PlaneTableLoad(kScrambled, Name(), &params_, &block_), 0);
    // Skips the header, whose size differs for the scrambled form, and compares the plain length,
    // leaving padding and check word out.
    EXPECT_EQ(
        std::memcmp(static_cast<uint8_t *>(block_.data) + 16, plain.data() + 16, plain.size() - 16),
        0);
}

TEST_F(TableLoadTest, ConvertsCompactLayouts) {
    ASSERT_EQ(CommonTableLoad(kCurves, Name(), &params_, &block_), 0);
    int16_t curve[256];
    ASSERT_EQ(ToneCurveFind(static_cast<uint8_t *>(block_.data), 0, curve), 0);
    EXPECT_EQ(curve[255], 4080);
    MemBlockFree(&block_);

    ASSERT_EQ(PlaneTableLoad(kMatrix, Name(), &params_, &block_), 0);
    EXPECT_TRUE(NodeNameIs(Open(block_), "HTDTM000"));
}

TEST_F(TableLoadTest, ReportsMissingAndMalformedTables) {
    // Id 0 is an error for the common table but means no table for a plane: that load succeeds and
    // leaves the block empty.
    EXPECT_EQ(CommonTableLoad(0, Name(), &params_, &block_), ERR_PARAM);
    EXPECT_EQ(PlaneTableLoad(0, Name(), &params_, &block_), 0);
    EXPECT_TRUE(MemBlockIsEmpty(&block_));
    EXPECT_EQ(PlaneTableLoad(99, Name(), &params_, &block_), ERR_FILE);
    EXPECT_EQ(PlaneTableLoad(kNode + 100, Name(), &params_, &block_), ERR_FILE);  // other type
    // The blob exists, so the error is ERR_PARAM for its contents, as opposed to ERR_FILE for an
    // id or database that cannot be found.
    EXPECT_EQ(PlaneTableLoad(kBroken, Name(), &params_, &block_), ERR_PARAM);
    EXPECT_TRUE(MemBlockIsEmpty(&block_));
    EXPECT_EQ(PlaneTableLoad(kUnknownLayout, Name(), &params_, &block_), ERR_PARAM);
    // The id is valid in the test database, so the database name alone makes these two loads fail.
    EXPECT_EQ(CommonTableLoad(kNode, "absent.db", &params_, &block_), ERR_FILE);
    EXPECT_EQ(CommonTableLoad(kNode, "../escape.db", &params_, &block_), ERR_FILE);
    EXPECT_TRUE(MemBlockIsEmpty(&block_));
}

}  // namespace
