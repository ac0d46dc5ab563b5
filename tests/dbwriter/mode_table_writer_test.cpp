/*
 * Checks the print-mode table writer against the library that reads its output: keys against
 * PackModeKey1 and PackModeKey2, plane words against PlaneEntryNarrow and PlaneEntryWide, whole
 * tables against ModeRecordDecode. A table is a 12-byte header of format word, record count and
 * stride in 32-bit words, followed by records that start with their key. Versions differ in record
 * length, in the key packing and in which fields they can carry, so the same recipe does not
 * decode alike in all of them.
 */
#include "mode_table_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "byte_order.h"
#include "print_mode.h"

namespace {

// The writer's key packings agree with the libraries' for the same fields.
TEST(ModeTableWriter, KeysMatchTheLibraryPacking) {
    // The last row sets all bits of all six fields, far more than a 32-bit key can hold, so the
    // two packings must also agree on which bits they drop.
    const dbw::ModeKeyFields cases[] = {
        {31, 511, 3, 255, 3, 3},
        {1, 256, 0, 0x1FF, 0, 0},
        {0, 0, 0, 0, 2, 1},
        {-1, -1, -1, -1, -1, -1},
    };
    for (const dbw::ModeKeyFields &k : cases) {
        DriverParams p;
        // Clears the parameters that the cases do not set, so nothing left on the stack can reach
        // the library's packing.
        std::memset(&p, 0, sizeof p);
        p.modeSelect1 = static_cast<int16_t>(k.modeSelect1);
        p.screenMode = static_cast<int16_t>(k.screenMode);
        p.screenOption = static_cast<int16_t>(k.screenOption);
        p.modeSelect2 = static_cast<int16_t>(k.modeSelect2);
        p.modeSelect3 = static_cast<int16_t>(k.modeSelect3);
        p.modeSelect4 = static_cast<int16_t>(k.modeSelect4);
        EXPECT_EQ(dbw::BasicModeKey(k), PackModeKey1(&p));
        EXPECT_EQ(dbw::ExtendedModeKey(k), PackModeKey2(&p));
    }
}

TEST(ModeTableWriter, PlaneWordsRoundTripAtTheFieldLimits) {
    // The largest value of each narrow field. They take 3 + 5 + 3 + 12 + 9 = 32 bits, which is why
    // the whole word comes out as all ones below; a gap or an overlap between fields would show
    // there.
    const dbw::PlaneRecipe narrow{7, 31, 7, 4095, 511, 0};
    const HalftonePlaneEntry n = PlaneEntryNarrow(dbw::PlaneWordNarrow(narrow));
    EXPECT_EQ(n.flags, 7);
    EXPECT_EQ(n.levels, 31);
    EXPECT_EQ(n.bitsPerDot, 7);
    EXPECT_EQ(n.tableId, 4095);
    EXPECT_EQ(n.halftoneType, 511);
    EXPECT_EQ(dbw::PlaneWordNarrow(narrow), 0xFFFFFFFFu);

    // 65535 levels and 255 bits per dot are beyond the narrow word's limits of 31 and 7, so these
    // values need the two-word form.
    const dbw::PlaneRecipe wide{5, 65535, 255, 1234, 300, 0};
    uint32_t w0 = 0, w1 = 0;
    dbw::PlaneWordsWide(wide, &w0, &w1);
    EXPECT_EQ(w0 >> 24, 0u);  // the unused top bytes stay clear
    EXPECT_EQ(w1 >> 24, 0u);
    const HalftonePlaneEntry w = PlaneEntryWide(w0, w1);
    EXPECT_EQ(w.flags, 5);
    EXPECT_EQ(w.levels, 65535);
    EXPECT_EQ(w.bitsPerDot, 255);
    EXPECT_EQ(w.tableId, 1234);
    EXPECT_EQ(w.halftoneType, 300);
}

TEST(ModeTableWriter, HeaderCarriesVersionFlagsCountAndStride) {
    dbw::ModeTableRecipe t;
    // The records keep their defaults, since only the header and the total size are checked.
    t.records.resize(2);
    // A stride of 0 asks for the version's own record length: 41 words, or 164 bytes, in version 0
    // and 74 words, or 296 bytes, in version 1. The format word is the version combined with the
    // flags, so 1 and 0x000F0000 give 0x000F0001. A positive stride also sets the bytes written
    // per record: 80 words make 320.
    const struct {
        uint32_t version, flags;
        int32_t stride;
        uint32_t formatWord;
        int32_t storedStride;
        size_t size;
    } cases[] = {
        {0, 0x000F0000, 0, 0, 41, 12 + 2 * 164},  // version 0 cannot carry the flags
        {0, 0x00000200, 0, 0x200, 41, 12 + 2 * 164},
        {1, 0x000F0000, 0, 0x000F0001, 74, 12 + 2 * 296},
        {2, 0x00020000, 80, 0x00020002, 80, 12 + 2 * 320},  // padded records
        {2, 0, 60, 2, 60, 12 + 2 * 240},                    // cut records
        {7, 0, 0, 7, 74, 12 + 2 * 296},                     // written as version 1
        {1, 0, -3, 1, -3, 12 + 2 * 296},                    // stored only
    };
    for (const auto &c : cases) {
        t.version = c.version;
        t.formatFlags = c.flags;
        t.strideWords = c.stride;
        const dbw::Bytes table = dbw::WriteModeTable(t);
        ASSERT_EQ(table.size(), c.size) << c.version << "/" << c.stride;
        EXPECT_EQ(LoadLe32(table.data()), c.formatWord);
        EXPECT_EQ(LoadLe32(table.data() + 4), 2u);
        EXPECT_EQ(static_cast<int32_t>(LoadLe32(table.data() + 8)), c.storedStride);
    }
}

TEST(ModeTableWriter, RecordsDecodeToWhatWasWritten) {
    for (uint32_t version : {0u, 1u, 2u}) {
        dbw::ModeRecordRecipe r;
        r.key = {3, 100, 1, 9, 1, 2};
        r.correctionTable = -7;
        r.correctionTable2 = 300;
        r.correctionTable3 = 301;
        r.inkTable = 1500;
        r.commonTableId = 12;
        r.searchKey = 0x01020304;
        r.searchKey2 = 0xA0B0C0D0;
        std::strcpy(r.profileName, "Matte");
        StoreLe32(r.searchResult, 0xDEADBEEF);
        // Values differ from plane to plane, so a swapped or shifted plane is noticed. Planes 6
        // and 7 get 0 bits per dot, which is why six planes count as active below.
        for (int i = 0; i < 8; ++i) r.planes[i] = {i % 8, 2 + i, i < 6 ? 1 : 0, 40 + i, 2, 15 - i};
        dbw::ModeTableRecipe t;
        t.version = version;
        t.formatFlags = 0x00030000;
        t.records = {r};
        const dbw::Bytes table = dbw::WriteModeTable(t);
        // Version 2 is searched by the extended key, the others by the basic one. The chosen key
        // is passed for both arguments, so the decoder finds the record whichever it compares.
        const uint32_t key = version == 2 ? dbw::ExtendedModeKey(r.key) : dbw::BasicModeKey(r.key);
        ModeRecord m;
        ASSERT_EQ(ModeRecordDecode(table.data(), static_cast<int32_t>(table.size()), key, key, &m),
                  0)
            << version;
        EXPECT_EQ(m.correctionTable, -7);
        EXPECT_EQ(m.correctionTable2, 300);
        // Version 0 does not bring back 301; the decoder answers with the first correction table
        // instead.
        EXPECT_EQ(m.correctionTable3, version == 0 ? -7 : 301);
        EXPECT_EQ(m.inkTable, 1500);
        EXPECT_EQ(m.commonTableId, 12);
        EXPECT_EQ(m.searchKey, 0x01020304u);
        EXPECT_EQ(m.searchKey2, 0xA0B0C0D0u);
        EXPECT_STREQ(m.profileName, "Matte");
        EXPECT_EQ(m.searchResult, 0xDEADBEEFu);
        // Version 0 cannot carry these flags, so they decode as 0.
        EXPECT_EQ(m.formatFlags, version == 0 ? 0u : 0x00030000u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(m.planes[i].levels, 2 + i);
            EXPECT_EQ(m.planes[i].tableId, 40 + i);
            EXPECT_EQ(m.planes[i].planeVariant, 15 - i);
        }
        EXPECT_EQ(m.activePlaneCount, 6);
    }
}

TEST(ModeTableWriter, RawKeyReplacesThePackedOne) {
    dbw::ModeTableRecipe t;
    t.records.resize(1);
    t.records[0].rawKey = 0xFF000000u;
    const dbw::Bytes table = dbw::WriteModeTable(t);
    // Offset 12 is the first word behind the header, which is the first record's key.
    EXPECT_EQ(LoadLe32(table.data() + 12), 0xFF000000u);
}

}  // namespace
