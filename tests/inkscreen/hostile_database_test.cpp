// The halftoning set-up on databases laid out to cost more than their size:
// a FIFO in the database's place is refused at once, as a missing file is,
// and a table whose items all name one child is loaded in one pass.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byte_order.h"
#include "fifo_database.h"
#include "halftone_database.h"
#include "inkscreen.h"
#include "table_store.h"

namespace {

TEST(HostileDatabase, AFifoIsRefusedAtOnceAsAMissingFileIs) {
    testdb::FifoDatabase fifo;
    ASSERT_TRUE(fifo.Made());
    DriverParams params = fifo.Db().Params(0);
    DriverParams absent = params;
    std::strcpy(absent.databaseName, "absent.db");

    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    const int16_t missingInit = HT2Init(&absent, handle);
    const int32_t missingComponent = HT2InitComponent(&absent, handle);
    BinParmRecord depths;
    const int16_t missingDepths = HT2GetBinParm(0, &absent, &depths);
    ASSERT_LT(missingInit, 0);

    testdb::FifoRescue rescue(fifo.Db().Path());
    EXPECT_EQ(HT2Init(&params, handle), missingInit);
    EXPECT_EQ(HT2InitComponent(&params, handle), missingComponent);
    EXPECT_EQ(HT2GetBinParm(0, &params, &depths), missingDepths);
    EXPECT_FALSE(rescue.Finish()) << "the set-up waited for a writer";
    HT2Close(handle);
}

// The root's K child items all name one child of K items, as stored.
dbw::Bytes FanTable(uint32_t k) {
    const uint32_t child = 16 + 8 * k;
    dbw::Bytes b(child + 16 + 8 * k);
    auto node = [&](uint32_t at, uint32_t tag, bool named) {
        StoreLe32(b.data() + at, kNodeMagic);
        StoreLe32(b.data() + at + 4, static_cast<uint32_t>(b.size()) - at);
        StoreLe32(b.data() + at + 8, k);
        for (uint32_t i = 0; i < k; ++i) {
            StoreLe32(b.data() + at + 16 + 8 * i, tag);
            StoreLe32(b.data() + at + 20 + 8 * i, named ? child : i);
        }
    };
    node(0, kTagChild, true);
    node(child, kTagInteger, false);
    return b;
}

TEST(HostileDatabase, ATableOfItemsNamingOneChildLoadsInOnePass) {
    constexpr uint32_t kItems = 40000;  // 640 KB; 1.6e9 item checks if each item checked anew
    constexpr uint16_t kFanId = 30;
    htdb::Tables tables;
    dbw::ModeRecordRecipe record;
    record.commonTableId = htdb::kCommonTableId;
    record.planes[0] = htdb::Plane(1, 2, kFanId);
    tables.records = {record};
    tables.halftone = {{htdb::kCommonTableId, htdb::CommonTable({dbw::LinearToneCurve()})},
                       {kFanId, FanTable(kItems)}};
    const auto db = htdb::Write(tables);
    DriverParams params = db->Params(0);

    MemBlock block{};
    ASSERT_EQ(PlaneTableLoad(kFanId, db->Name().c_str(), &params, &block), 0);
    const auto *node = static_cast<const uint8_t *>(block.data);
    NodeView root, child;
    ASSERT_TRUE(NodeOpenLoaded(node, &root));
    EXPECT_EQ(NodeItemCount(root), kItems);
    ASSERT_TRUE(NodeChild(root, kItems - 1, &child));
    int32_t last = 0;
    ASSERT_TRUE(NodeInteger(child, kItems - 1, &last));
    EXPECT_EQ(last, static_cast<int32_t>(kItems - 1));
    MemBlockFree(&block);

    // Not a dot-history table: the set-up refuses it, after the one pass.
    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    EXPECT_EQ(HT2Init(&params, handle), ERR_PARAM);
    HT2Close(handle);
}

}  // namespace
