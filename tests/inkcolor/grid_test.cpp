// GridTable construction and the result cache.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "byte_order.h"
#include "color_grid.h"
#include "color_reference.h"
#include "inkcommon.h"

namespace {

using colortest::HandContext;
using colortest::RefGrid;

// Owns one grid block and frees it at the end of the test. The block starts zeroed, so the
// destructor also has a defined state to work on when GridCreate refuses. Bytes, Int and Axis read
// the table in place and need a created block.
struct Table {
    MemBlock block{};
    ~Table() { MemBlockFree(&block); }
    uint8_t *Bytes() { return static_cast<uint8_t *>(block.data); }
    int32_t Int(int32_t offset) { return LoadHost<int32_t>(Bytes() + offset); }
    // Reads one field of the index entry for the component value v: field 0 is the fraction within
    // the cell, fields 1 to 3 are the cell's byte offsets along the first, second and third axis.
    int32_t Axis(int v, int field) {
        return Int(kGridAxisIndexOffset + v * kAxisEntryBytes + 4 * field);
    }
};

TEST(GridCreate, WritesHeaderForChannelsAndNodes) {
    Table t;
    ASSERT_EQ(GridCreate(7, 5, &t.block), 0);
    EXPECT_EQ(LoadHost<uint32_t>(t.Bytes()), kGridTag);
    EXPECT_EQ(LoadHost<uint32_t>(t.Bytes() + kGridStateOffset), 0u);
    EXPECT_EQ(t.Bytes()[kGridChannelsOffset], 7);
    EXPECT_EQ(t.Bytes()[kGridNodesOffset], 5);
    // Five nodes per axis give 125 nodes of 7 bytes, and one step along an axis is 25, 5 or 1
    // nodes, again times 7.
    EXPECT_EQ(t.Int(kGridNodeBytesOffset), 125 * 7);
    EXPECT_EQ(t.Int(kGridStrideAOffset), 25 * 7);
    EXPECT_EQ(t.Int(kGridStrideBOffset), 5 * 7);
    EXPECT_EQ(t.Int(kGridStrideCOffset), 7);
    // Behind the nodes there is room for one step along each axis. From the last node, at byte 124
    // * 7 = 868, the far corner is 175 + 35 + 7 = 217 bytes on, and its 7 channels end at 1092 = 7
    // * 156.
    EXPECT_EQ(GridTableBytes(7, 5), 4195 + 7 * (125 + 25 + 5 + 1));
}

TEST(GridCreate, RefusesMoreThanSixteenChannelsAsMemoryFailure) {
    Table t;
    EXPECT_EQ(GridCreate(17, 2, &t.block), ERR_NOMEM);
    EXPECT_EQ(t.block.data, nullptr);
    // The refused call left the block empty, so the same block can be used for the largest
    // accepted channel count.
    EXPECT_EQ(GridCreate(16, 2, &t.block), 0);
}

TEST(GridFill, RefusesBadPositionsAndForeignBlocks) {
    // One channel on a grid of four nodes per axis, the largest grid filled from it; the smaller
    // grids in this test use only part of it.
    const uint8_t nodes[4 * 4 * 4] = {};
    struct Case {
        const char *what;
        std::vector<uint8_t> positions;
    };
    const Case cases[] = {
        {"not starting at 0", {1, 100, 200, 255}},
        {"repeated value", {0, 100, 100, 255}},
        {"falling", {0, 200, 100, 255}},
        {"not ending at 255", {0, 100, 200, 254}},
    };
    for (const Case &c : cases) {
        Table t;
        ASSERT_EQ(GridCreate(1, 4, &t.block), 0);
        EXPECT_EQ(GridFill(nodes, c.positions.data(), &t.block), ERR_PARAM) << c.what;
        // The state stays 0 after a refusal, so a table with bad positions is not marked as
        // filled.
        EXPECT_EQ(LoadHost<uint32_t>(t.Bytes() + kGridStateOffset), 0u) << c.what;
    }
    const uint8_t single[1] = {0};
    Table one;
    // The only position would have to be 0 and 255 at once.
    ASSERT_EQ(GridCreate(1, 1, &one.block), 0);
    EXPECT_EQ(GridFill(nodes, single, &one.block), ERR_PARAM) << "one node cannot span 0..255";

    const uint8_t two[2] = {0, 255};
    MemBlock empty{};
    EXPECT_EQ(GridFill(nodes, two, &empty), ERR_PARAM);
    Table wrongTag;
    ASSERT_EQ(GridCreate(1, 2, &wrongTag.block), 0);
    // One flipped bit in the tag is enough for the block to be refused, although it is otherwise a
    // proper grid.
    wrongTag.Bytes()[0] ^= 1;
    EXPECT_EQ(GridFill(nodes, two, &wrongTag.block), ERR_PARAM);
}

TEST(GridFill, AxisIndexHoldsCellOffsetsAndRoundedFractions) {
    std::mt19937 rng(11);
    for (int n : {2, 3, 17, 64}) {
        const std::vector<uint8_t> positions = colortest::RandomPositions(n, rng);
        const std::vector<uint8_t> nodes(3 * n * n * n, 0);
        Table t;
        ASSERT_EQ(GridCreate(3, static_cast<uint8_t>(n), &t.block), 0);
        ASSERT_EQ(GridFill(nodes.data(), positions.data(), &t.block), 0);
        EXPECT_EQ(LoadHost<uint32_t>(t.Bytes() + kGridStateOffset), kGridFilled);
        for (int v = 0; v < 256; ++v) {
            const colortest::RefAxis ref = colortest::RefAxisOf(positions, v);
            ASSERT_EQ(uint32_t(t.Axis(v, 0)), ref.fraction) << "n " << n << " v " << v;
            ASSERT_LT(t.Axis(v, 0), 65536);
            // The cell number is stored already multiplied by the axis step, so a lookup can add
            // the three offsets directly. With 17 nodes and three channels, cell 16 gives 16 * 289
            // * 3 = 13872, 816 and 48.
            ASSERT_EQ(t.Axis(v, 1), ref.cell * n * n * 3);
            ASSERT_EQ(t.Axis(v, 2), ref.cell * n * 3);
            ASSERT_EQ(t.Axis(v, 3), ref.cell * 3);
        }
        // 255 is stored as cell n - 1 with fraction 0, not as the end of cell n - 2, which would
        // need the fraction 65536.
        EXPECT_EQ(t.Axis(255, 0), 0) << "the top value sits on the last node";
        EXPECT_EQ(t.Axis(255, 3), (n - 1) * 3);
    }
}

TEST(GridFill, FractionIsRoundedNotTruncated) {
    // 2/3 of a cell is 43690.67 in 16.16: rounded 43691, truncated 43690.
    const uint8_t positions[3] = {0, 3, 255};
    const uint8_t nodes[27] = {};
    Table t;
    ASSERT_EQ(GridCreate(1, 3, &t.block), 0);
    ASSERT_EQ(GridFill(nodes, positions, &t.block), 0);
    // 65536 / 3 is 21845.33 and rounds down, so this value alone would not tell rounding from
    // truncation; the next one does.
    EXPECT_EQ(t.Axis(1, 0), 21845);
    EXPECT_EQ(t.Axis(2, 0), 43691);
    EXPECT_EQ(t.Axis(254, 0), 65276);  // 251/252 of the upper cell, never 65536
}

TEST(GridFill, TetrahedraAreVertexOffsetsFromTheLowCorner) {
    const int n = 3, c = 2;
    const uint8_t positions[3] = {0, 128, 255};
    const std::vector<uint8_t> nodes(c * n * n * n, 0);
    Table t;
    ASSERT_EQ(GridCreate(c, n, &t.block), 0);
    ASSERT_EQ(GridFill(nodes.data(), positions, &t.block), 0);
    // Byte steps along the three axes, here 18, 6 and 2. The low corner is not stored. Each row
    // goes from it to the opposite corner one axis at a time, so the first row is 2, 8, 26. The
    // six rows are the six orders in which the axes can be taken.
    const int A = n * n * c, B = n * c, C = c;
    const int expected[6][3] = {{C, B + C, A + B + C}, {C, A + C, A + B + C},
                                {A, A + C, A + B + C}, {B, B + C, A + B + C},
                                {B, A + B, A + B + C}, {A, A + B, A + B + C}};
    for (int tet = 0; tet < 6; ++tet) {
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(t.Int(kGridTetrahedraOffset + tet * kTetrahedronBytes + 4 * v),
                      expected[tet][v])
                << "T" << tet << " vertex " << v + 1;
        }
    }
}

TEST(GridBuild, InterleavesPlanarNodesAndUsesDefaultPositionsForCountZero) {
    std::mt19937 rng(5);
    HandContext hand;
    RefGrid grid{4, dbw::DefaultColorPositions(), colortest::RandomBytes(4 * 17 * 17 * 17, rng)};
    ASSERT_EQ(hand.Build(kGridSlotConversion, grid), 0);
    const GridSlot &slot = hand.Get()->gridSlots[kGridSlotConversion];
    EXPECT_EQ(slot.nodes, 17);
    EXPECT_EQ(slot.channels, 4);
    EXPECT_EQ(std::vector<uint8_t>(slot.positions, slot.positions + 17), grid.positions);
    const auto *data = static_cast<const uint8_t *>(slot.grid.data) + kGridNodeDataOffset;
    // The first node, one step along each axis (1, 17 and 17 * 17 = 289) and the last of the 4913
    // nodes. In the source each channel is a plane of its own; in the grid the four channels of a
    // node lie together.
    for (int i : {0, 1, 17, 289, 4912}) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(data[i * 4 + k], grid.planar[k * 4913 + i]) << "node " << i;
        }
    }
}

TEST(GridBuild, RefusesMoreNodesThanPositionsHold) {
    HandContext hand;
    const std::vector<uint8_t> positions(65, 0);
    // Holds far fewer bytes than 65 nodes per axis would need, so the refusal has to come before
    // the node data is read.
    const uint8_t planar[1] = {};
    EXPECT_EQ(GridBuild(hand.Get(), 0, 3, 65, positions.data(), planar), ERR_PARAM);
    EXPECT_EQ(hand.Get()->gridSlots[0].grid.data, nullptr);
}

TEST(GridBuild, PassesOnPositionRefusalAndKeepsTheCreatedGrid) {
    HandContext hand;
    // The repeated 100 is only found when the grid is filled, after it has been created. The grid
    // block therefore remains in the slot, while the cache, which comes later, is not made.
    RefGrid grid{3, {0, 100, 100, 255}, dbw::Bytes(3 * 64)};
    EXPECT_EQ(hand.Build(kGridSlotCorrection, grid), ERR_PARAM);
    const GridSlot &slot = hand.Get()->gridSlots[kGridSlotCorrection];
    EXPECT_NE(slot.grid.data, nullptr);  // freed with the context
    EXPECT_EQ(slot.cache.data, nullptr);
}

struct CacheCase {
    int slot;
    int channels;
    bool wide;
    uint32_t emptyResult;
};

TEST(GridBuild, CreatesTheCacheOfTheSlotAndChannelCount) {
    // A conversion result of up to four channels fits the narrow entry, and five or more need the
    // wide one. The correction slot uses the narrow cache even for a seven-channel grid, and its
    // empty results are all ones instead of zero.
    const CacheCase cases[] = {
        {kGridSlotConversion, 4, false, 0},
        {kGridSlotConversion, 5, true, 0},
        {kGridSlotConversion, 7, true, 0},
        {kGridSlotCorrection, 3, false, 0xFFFFFFFFu},
        {kGridSlotCorrection, 7, false, 0xFFFFFFFFu},
    };
    std::mt19937 rng(3);
    for (const CacheCase &c : cases) {
        HandContext hand;
        ASSERT_EQ(hand.Build(c.slot, colortest::RandomGrid(c.channels, 2, rng)), 0);
        const GridSlot &slot = hand.Get()->gridSlots[c.slot];
        // Just one of the two caches may exist for a slot; the other block must stay empty.
        const MemBlock &used = c.wide ? slot.wideCache : slot.cache;
        const MemBlock &unused = c.wide ? slot.cache : slot.wideCache;
        ASSERT_NE(used.data, nullptr);
        EXPECT_EQ(unused.data, nullptr);
        const auto *cache = static_cast<const uint8_t *>(used.data);
        const int entry = c.wide ? kWideCacheEntryBytes : kCacheEntryBytes;
        EXPECT_EQ(LoadHost<int16_t>(cache + kCacheCapacityOffset), 4096);
        EXPECT_EQ(LoadHost<int16_t>(cache + kCacheLastSlotOffset), 0);
        for (int i : {0, 1234, 4095}) {
            const uint8_t *e = cache + kCacheEntriesOffset + i * entry;
            EXPECT_EQ(LoadHost<uint32_t>(e), kEmptyKey);
            EXPECT_EQ(LoadHost<uint32_t>(e + 4), c.emptyResult);
            if (c.wide) {
                // A wide entry has a second result word after the first, and it must hold the same
                // starting value.
                EXPECT_EQ(LoadHost<uint32_t>(e + 8), c.emptyResult);
            }
        }
    }
}

TEST(CacheProbe, MapsLowNibblesToTheSlotAndComparesTheWholeKey) {
    std::vector<uint8_t> cache(kCacheBytes, 0);
    const uint32_t r = 0x1A, g = 0x2B, b = 0x3C;
    const uint32_t key = r << 8 | g << 16 | b << 24;
    // The low four bits of green, blue and red, in this order, form the slot: 0xBCA, which is
    // 3018.
    const int slot = 0xB * 256 + 0xC * 16 + 0xA;
    EXPECT_EQ(CacheSlotOf(key), uint32_t(slot));
    EXPECT_EQ(CacheSlotOf(kEmptyKey), 4095u);
    EXPECT_EQ(CacheProbe(key, cache.data(), kCacheEntryBytes), 0);
    // A miss also records the slot, so that the caller knows where to store the new result.
    EXPECT_EQ(LoadHost<int16_t>(cache.data() + kCacheLastSlotOffset), slot);
    // Only the key is stored, which is enough to turn the next probe into a hit. Adding 0x10 to
    // red afterwards gives 0x2A: the low bits and the slot stay the same, but the full key no
    // longer matches.
    StoreHost<uint32_t>(cache.data() + kCacheEntriesOffset + slot * kCacheEntryBytes, key);
    EXPECT_EQ(CacheProbe(key, cache.data(), kCacheEntryBytes), 1);
    // Same low nibbles, other colour: same slot, no hit.
    EXPECT_EQ(CacheProbe(key + (0x10u << 8), cache.data(), kCacheEntryBytes), 0);
}

}  // namespace
