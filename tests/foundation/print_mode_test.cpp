/*
 * Checks how print mode parameters are packed into search keys and how the matching record is
 * found and decoded from a mode table. The first tests cover the format word, the two key packings
 * and the plane words by themselves. The layout tests then build tables byte by byte with
 * LayoutTable and decode them directly, one test for each of the versions 0, 1 and 2. The database
 * tests go the whole way instead: Record and Table describe a table, Database wraps it in a file,
 * and ModeRecordRead looks it up from DriverParams. ERR_PARAM stands for null arguments or no
 * matching record, ERR_FILE for a file, name or table that cannot be used.
 */
#include "print_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "byte_order.h"
#include "container.h"
#include "container_writer.h"
#include "inkcommon.h"
#include "mode_table_writer.h"
#include "temp_database.h"

namespace {

using dbw::Bytes;

DriverParams KeyParams(int16_t modeSelect1, int16_t screenMode, int16_t screenOption,
                       int16_t modeSelect2, int16_t modeSelect3 = 0, int16_t modeSelect4 = 0) {
    DriverParams p;
    // Clears the whole structure first, so the fields not set below are zero and not stack
    // contents.
    std::memset(&p, 0, sizeof p);
    p.modeSelect1 = modeSelect1;
    p.screenMode = screenMode;
    p.screenOption = screenOption;
    p.modeSelect2 = modeSelect2;
    p.modeSelect3 = modeSelect3;
    p.modeSelect4 = modeSelect4;
    return p;
}

// --- Format word and keys --------------------------------------------------

TEST(ModeFormat, VersionAndFlagsFollowTheLowByte) {
    // The low byte decides how the word is split. If it is zero, the version is 0 and only bits
    // 8-15 are flags; otherwise the low 16 bits are the version and the high 16 bits the flags. So
    // 0x12345678 has version 0x5678, while 0xFFFF1200 has version 0 and flags 0x1200.
    const struct {
        uint32_t word, version, flags;
    } cases[] = {
        {0, 0, 0},
        {1, 1, 0},
        {2, 2, 0},
        {256, 0, 256},  // low byte 0: not version 256
        {512, 0, 512},
        {0x00020001, 1, 0x00020000},
        {0x000F0002, 2, 0x000F0000},
        {0x12345678, 0x5678, 0x12340000},
        {0xFFFF1200, 0, 0x1200},  // version 0 cannot carry bits 16 and up
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ModeFormatVersion(c.word), c.version) << std::hex << c.word;
        EXPECT_EQ(ModeFormatFlags(c.word), c.flags) << std::hex << c.word;
    }
}

TEST(ModeKey, BasicAndExtendedPackings) {
    // Both keys hold modeSelect1 in bits 0-4, screenMode in 5-13 and screenOption in 14-15. The
    // basic key gives modeSelect2 eight bits from 16; the extended key gives it five, then two
    // each to modeSelect3 at 21 and modeSelect4 at 23. For the first case, 1 + (2 << 5) + (1 <<
    // 14) + (3 << 16) = 0x34041, and the extended key adds (1 << 21) + (1 << 23) = 0xA00000.
    const struct {
        const char *label;
        DriverParams params;
        uint32_t basic, extended;
    } cases[] = {
        {"each field in place", KeyParams(1, 2, 1, 3, 1, 1), 0x00034041, 0x00A34041},
        {"screenMode 256 is bit 13", KeyParams(0, 256, 0, 0), 0x2000, 0x2000},
        {"modeSelect2 0x1FF", KeyParams(0, 0, 0, 0x1FF), 0x00FF0000, 0x001F0000},
        {"modeSelect3 and 4 only extended", KeyParams(0, 0, 0, 0, 3, 3), 0, 0x01E00000},
        {"fields are masked", KeyParams(-1, -1, -1, -1, -1, -1), 0x00FFFFFF, 0x01FFFFFF},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PackModeKey1(&c.params), c.basic) << c.label;
        EXPECT_EQ(PackModeKey2(&c.params), c.extended) << c.label;
    }
}

TEST(ModePlanes, WordsUnpackEveryField) {
    // With every bit set, each field shows its largest value and so its width: 3 + 5 + 3 + 12 + 9
    // bits fill the narrow word. The wide form spreads the fields over two words and has room for
    // 16-bit levels and 8-bit dots.
    const HalftonePlaneEntry narrow = PlaneEntryNarrow(0xFFFFFFFF);
    EXPECT_EQ(narrow.flags, 7);
    EXPECT_EQ(narrow.levels, 31);
    EXPECT_EQ(narrow.bitsPerDot, 7);
    EXPECT_EQ(narrow.tableId, 4095);
    EXPECT_EQ(narrow.halftoneType, 511);
    const HalftonePlaneEntry wide = PlaneEntryWide(0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(wide.flags, 7);
    EXPECT_EQ(wide.tableId, 4095);
    EXPECT_EQ(wide.halftoneType, 511);
    EXPECT_EQ(wide.levels, 65535);
    EXPECT_EQ(wide.bitsPerDot, 255);
    // The variant has no bits in either word. In decoded records it depends on the table version
    // and the plane's position.
    EXPECT_EQ(wide.planeVariant, 0);
}

// --- Records written from the layout alone ---------------------------------

// A table assembled byte by byte, without the database writer, so the
// decoder is checked against the layout rather than against the writer.
class LayoutTable {
  public:
    // A table is a 12-byte header of format word, record count and stride, followed by the
    // records. The stride counts 32-bit words, so one record of 41 words makes 12 + 164 = 176
    // bytes. The 0xEE filler makes a field read from a wrong offset stand out.
    LayoutTable(uint32_t formatWord, int32_t count, int32_t strideWords)
        : stride_(strideWords), bytes_(12 + static_cast<size_t>(count) * strideWords * 4, 0xEE) {
        Put(0, formatWord, 4);
        Put(4, static_cast<uint32_t>(count), 4);
        Put(8, static_cast<uint32_t>(strideWords), 4);
    }
    // Little-endian, byte by byte.
    void Put(size_t offset, uint32_t value, int width) {
        // The checked access throws for an offset outside the table, so a mistake in a test layout
        // cannot write past the buffer.
        for (int i = 0; i < width; ++i)
            bytes_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    void Key(int record, uint32_t key) { Put(RecordStart(record), key, 4); }
    // Offsets count from the end of the 4-byte key: offset 48 of record 0 is byte 12 + 4 + 48 = 64
    // of the table.
    void Body(int record, size_t offset, uint32_t value, int width = 4) {
        Put(RecordStart(record) + 4 + offset, value, width);
    }
    // Taking the array by reference fixes its length at 24, so zero bytes inside the text do not
    // end the copy.
    void Text(int record, size_t offset, const char (&text)[24]) {
        for (size_t i = 0; i < 24; ++i) Body(record, offset + i, static_cast<uint8_t>(text[i]), 1);
    }
    // Passes both keys; the version in the table decides which one is compared.
    int16_t Decode(const DriverParams &params, ModeRecord *record) const {
        return DecodeKeys(PackModeKey1(&params), PackModeKey2(&params), record);
    }
    // Takes the keys separately so that a test can pass a pair that no single set of parameters
    // would give.
    int16_t DecodeKeys(PrintModeKey key1, PrintModeKey key2, ModeRecord *record) const {
        return ModeRecordDecode(bytes_.data(), static_cast<int32_t>(bytes_.size()), key1, key2,
                                record);
    }

  private:
    size_t RecordStart(int record) const { return 12 + static_cast<size_t>(record) * stride_ * 4; }
    int32_t stride_;
    Bytes bytes_;
};

// Twelve letters, a zero, ten more bytes and the literal's own terminator make exactly 24. The
// bytes after the first zero show that the field is copied whole and not as a string.
constexpr char kProfile[24] = "Glossy photo\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A";

uint32_t NarrowWord(uint32_t flags, uint32_t levels, uint32_t bits, uint32_t table, uint32_t type) {
    // Nothing is masked here, so arguments must fit their fields. NarrowWord(5, 17, 2, 0xABC, 256)
    // gives 0x8055E28D.
    return flags | levels << 3 | bits << 8 | table << 11 | type << 23;
}

// The first word holds flags in bits 0-2, the table in 3-14 and the type in 15-23; the second
// holds levels in 0-15 and bits per dot in 16-23.
void PutWidePair(LayoutTable &t, int record, size_t offset, uint32_t flags, uint32_t levels,
                 uint32_t bits, uint32_t table, uint32_t type) {
    // Bits 24-31 of both words are unused and set here to prove it.
    t.Body(record, offset, flags | table << 3 | type << 15 | 0xAB000000u);
    t.Body(record, offset + 4, levels | bits << 16 | 0xCD000000u);
}

void ExpectPlane(const HalftonePlaneEntry &p, int flags, int levels, int bits, int table, int type,
                 int variant) {
    EXPECT_EQ(p.flags, flags);
    EXPECT_EQ(p.levels, levels);
    EXPECT_EQ(p.bitsPerDot, bits);
    EXPECT_EQ(p.tableId, table);
    EXPECT_EQ(p.halftoneType, type);
    EXPECT_EQ(p.planeVariant, variant);
}

// Expects exactly the values that PutIdentification stores, so the two must be changed together.
void ExpectIdentification(const ModeRecord &r) {
    EXPECT_EQ(r.searchKey, 0xCAFEBABEu);
    EXPECT_EQ(r.searchKey2, 0x0BADF00Du);
    EXPECT_EQ(std::memcmp(r.profileName, kProfile, 24), 0);
    EXPECT_EQ(r.searchResult, 0x12345678u);
    EXPECT_EQ(r.databaseName[0], '\0');  // only ModeRecordRead names the file
}

void PutIdentification(LayoutTable &t, int record, size_t profile) {
    t.Text(record, profile, kProfile);
    t.Body(record, profile + 24, 0xCAFEBABE);
    t.Body(record, profile + 28, 0x0BADF00D);
    // Writes the bytes 0x78, 0x56, 0x34, 0x12, which read as the little-endian number 0x12345678.
    for (uint32_t i = 0; i < 4; ++i) t.Body(record, profile + 32 + i, 0x78 - 0x22 * i, 1);
}

TEST(ModeLayout, VersionZeroRecord) {
    const DriverParams params = KeyParams(5, 300, 2, 0xAB, 3, 3);
    // 5 + (300 << 5) + (2 << 14) + (0xAB << 16) = 0x00ABA585. modeSelect3 and modeSelect4 are set
    // but do not enter the basic key.
    ASSERT_EQ(PackModeKey1(&params), 0x00ABA585u);
    // 41 words are just enough: the 4-byte key, 124 bytes up to the profile name and 36 bytes of
    // identification make 164.
    LayoutTable t(0x0000FF00, 1, 41);  // bits 8-15 alone leave the version 0
    t.Key(0, 0x00ABA585);
    t.Body(0, 48, 0x01020304);
    t.Body(0, 52, 0xFFFFFFFB);
    t.Body(0, 56, 77);
    t.Body(0, 60, 0x1234);
    t.Body(0, 64, NarrowWord(5, 17, 2, 0xABC, 256));
    // Planes 0 to 3 have bits per dot and the rest have none, which gives a count of four before
    // the type of plane 0 lowers it.
    for (int i = 1; i < 8; ++i) t.Body(0, 64 + 4 * i, NarrowWord(i % 8, i, i < 4 ? 1 : 0, i, i));
    t.Body(0, 96, 0x12345678);
    PutIdentification(t, 0, 124);

    ModeRecord r;
    std::memset(&r, 0x5A, sizeof r);  // decoding clears what it does not fill
    ASSERT_EQ(t.Decode(params, &r), 0);
    EXPECT_EQ(r.formatFlags, 0xFF00u);
    EXPECT_EQ(r.correctionTable, 0x01020304);
    EXPECT_EQ(r.correctionTable3, 0x01020304);  // the same word serves choice 3
    EXPECT_EQ(r.correctionTable2, -5);
    EXPECT_EQ(r.inkTable, 77);
    EXPECT_EQ(r.commonTableId, 0x1234);
    ExpectPlane(r.planes[0], 5, 17, 2, 0xABC, 256, 1);
    // Version 0 numbers its plane variants upwards from 1.
    for (int i = 1; i < 8; ++i) ExpectPlane(r.planes[i], i % 8, i, i < 4 ? 1 : 0, i, i, i + 1);
    EXPECT_EQ(r.activePlaneCount, 3);  // four planes, the first of type 256
    ExpectIdentification(r);
}

TEST(ModeLayout, VersionOneRecordAfterADecoyWithALongerStride) {
    // modeSelect3 and modeSelect4 are zero, so both packings give the same key, 0x0004C041.
    const DriverParams params = KeyParams(1, 2, 3, 4);
    // Record 1 starts at 12 + 76 * 4 = 316. The decoder only finds it by stepping with the stride
    // from the header, not with a fixed record size.
    LayoutTable t(0x00060001, 2, 76);
    t.Key(0, 0x00010041);  // same fields but screenOption 0
    t.Key(1, 1 | 2 << 5 | 3 << 14 | 4 << 16);
    t.Body(1, 16, 101);
    t.Body(1, 20, 102);
    t.Body(1, 24, 103);
    t.Body(1, 28, 0x80000000);
    t.Body(1, 32, 9);
    PutWidePair(t, 1, 36, 3, 1000, 8, 4095, 256);
    for (int i = 1; i < 8; ++i) PutWidePair(t, 1, 36 + 8 * i, 1, 2, i < 5 ? 2 : 0, i, 1);
    // No expectation covers this word. It differs from the expected searchResult, which is stored
    // at 128 + 32 = 160.
    t.Body(1, 100, 0xFEDCBA98);
    PutIdentification(t, 1, 128);

    ModeRecord r;
    ASSERT_EQ(t.Decode(params, &r), 0);
    EXPECT_EQ(r.formatFlags, 0x00060000u);
    EXPECT_EQ(r.correctionTable, 101);
    EXPECT_EQ(r.correctionTable2, 102);
    EXPECT_EQ(r.correctionTable3, 103);
    EXPECT_EQ(r.inkTable, INT32_MIN);
    EXPECT_EQ(r.commonTableId, 9);
    ExpectPlane(r.planes[0], 3, 1000, 8, 4095, 256, 0xF);
    // Version 1 counts its plane variants down from 0xF, while version 2 below counts up from 0.
    const int variants[8] = {0xF, 0xE, 0xD, 0xC, 0xB, 0xA, 0x9, 0x8};
    for (int i = 1; i < 8; ++i) ExpectPlane(r.planes[i], 1, 2, i < 5 ? 2 : 0, i, 1, variants[i]);
    EXPECT_EQ(r.activePlaneCount, 5);  // the type-256 rule only turns 4 into 3
    ExpectIdentification(r);
}

TEST(ModeLayout, VersionTwoRecordWidensSixteenBitIdsWithTheirSign) {
    const DriverParams params = KeyParams(31, 511, 3, 0xFF, 2, 1);
    // The extended key keeps only five bits of modeSelect2, so 0xFF becomes 31 and the key is
    // 0x00DFFFFF. The basic key would be 0x00FFFFFF, so comparing the wrong one finds nothing.
    const uint32_t key = 31 | 511 << 5 | 3 << 14 | 31 << 16 | 2 << 21 | 1 << 23;
    ASSERT_EQ(PackModeKey2(&params), key);
    LayoutTable t(0x000B0002, 1, 70);
    t.Key(0, key);
    // Version 2 stores these ids in 16 bits. 0x8000 must become -32768; widening without the sign
    // would give 32768.
    t.Body(0, 8, 0x8000, 2);
    t.Body(0, 10, 0x7FFF, 2);
    t.Body(0, 12, 0x0001, 2);
    t.Body(0, 14, 0xFFFF, 2);
    // No field may show this value: inkTable comes from offset 14 and commonTableId from offset
    // 18.
    t.Body(0, 16, 0x5555, 2);
    t.Body(0, 18, 0xFFFE, 2);
    for (int i = 0; i < 8; ++i) PutWidePair(t, 0, 20 + 8 * i, 2, 3, i < 4 ? 1 : 0, 10 + i, 2);
    t.Body(0, 84, 0x01234567);
    PutIdentification(t, 0, 112);

    ModeRecord r;
    ASSERT_EQ(t.Decode(params, &r), 0);
    EXPECT_EQ(r.formatFlags, 0x000B0000u);
    EXPECT_EQ(r.correctionTable, -32768);
    EXPECT_EQ(r.correctionTable2, 32767);
    EXPECT_EQ(r.correctionTable3, 1);
    EXPECT_EQ(r.inkTable, -1);
    EXPECT_EQ(r.commonTableId, -2);
    for (int i = 0; i < 8; ++i) ExpectPlane(r.planes[i], 2, 3, i < 4 ? 1 : 0, 10 + i, 2, i);
    EXPECT_EQ(r.activePlaneCount, 4);  // plane 0 is not of type 256
    ExpectIdentification(r);
    // Version 2 compares the extended key only.
    EXPECT_EQ(t.DecodeKeys(key, 0, &r), ERR_PARAM);
}

// --- Tables in a database --------------------------------------------------

dbw::ModeRecordRecipe Record(int32_t modeSelect1, int32_t correctionTable) {
    dbw::ModeRecordRecipe r;
    r.key.modeSelect1 = modeSelect1;
    r.correctionTable = correctionTable;
    // One plane with bits per dot gives the record an activePlaneCount of 1.
    r.planes[0].bitsPerDot = 1;
    return r;
}

dbw::ModeTableRecipe Table(uint32_t version, std::vector<dbw::ModeRecordRecipe> records) {
    dbw::ModeTableRecipe t;
    t.version = version;
    t.records = std::move(records);
    return t;
}

Bytes Database(int16_t model, const Bytes &table) {
    dbw::DatabaseWriter writer;
    // A model's table is stored under the id model + 1000, so model 3 uses 1003 and model -1000
    // uses 0.
    writer.Add(kBlobTypeModes, static_cast<uint16_t>(model + 1000), table);
    return writer.Build();
}

class ModeDatabase : public ::testing::Test {
  protected:
    int16_t Read(const Bytes &table, int32_t modeSelect1 = 1) {
        // The database exists only during this call, while record_ belongs to the fixture, so a
        // test can check what a read left in it.
        testdb::TempDatabase db(Database(3, table), "modes.db");
        DriverParams params = db.Params(3);
        params.modeSelect1 = static_cast<int16_t>(modeSelect1);
        return ModeRecordRead(&params, &record_);
    }
    ModeRecord record_{};
};

TEST_F(ModeDatabase, ReadsTheRecordOfThePrintModeAndNamesTheDatabase) {
    dbw::ModeTableRecipe t = Table(1, {Record(0, 10), Record(1, 11), Record(2, 12)});
    t.formatFlags = 0x00020000;
    ASSERT_EQ(Read(dbw::WriteModeTable(t)), 0);
    EXPECT_EQ(record_.correctionTable, 11);
    EXPECT_EQ(record_.formatFlags, 0x00020000u);
    EXPECT_EQ(record_.activePlaneCount, 1);
    EXPECT_STREQ(record_.databaseName, "modes.db");
}

// The search runs from the front and stops at the first match, so the order of records in a table
// matters.
TEST_F(ModeDatabase, TheFirstOfTwoEqualKeysWins) {
    ASSERT_EQ(Read(dbw::WriteModeTable(Table(2, {Record(1, 21), Record(1, 22)}))), 0);
    EXPECT_EQ(record_.correctionTable, 21);
}

TEST_F(ModeDatabase, NoRecordForThePrintModeIsAParameterError) {
    record_.correctionTable = 99;
    EXPECT_EQ(Read(dbw::WriteModeTable(Table(0, {Record(0, 1), Record(2, 2)}))), ERR_PARAM);
    EXPECT_EQ(record_.correctionTable, 99);  // left alone
    EXPECT_EQ(Read(dbw::WriteModeTable(Table(1, {}))), ERR_PARAM);
    Bytes negative = dbw::WriteModeTable(Table(1, {Record(1, 1)}));
    // The count is at offset 4 of the header. As a signed number this is -1, which is treated like
    // an empty table and not as a damaged one.
    StoreLe32(negative.data() + 4, 0xFFFFFFFF);
    EXPECT_EQ(Read(negative), ERR_PARAM);
}

TEST_F(ModeDatabase, VersionIsReportedButOnlyZeroToTwoAreDecoded) {
    // Versions 3 and 255 are reported as they stand, but their records are refused. 256 has a zero
    // low byte and therefore counts as version 0.
    for (uint32_t version : {0u, 1u, 2u, 3u, 0x00FFu, 256u}) {
        testdb::TempDatabase db(
            Database(-1000, dbw::WriteModeTable(Table(version, {Record(0, 1)}))));
        DriverParams params = db.Params(-1000);  // table id 0
        const int32_t expected = version == 256 ? 0 : static_cast<int32_t>(version);
        EXPECT_EQ(ModeTableVersion(&params), expected) << version;
        EXPECT_EQ(ModeRecordRead(&params, &record_), expected <= 2 ? 0 : ERR_FILE) << version;
    }
}

// Tables whose records would be read outside the blob.
TEST_F(ModeDatabase, MalformedTablesAreFileErrors) {
    // Strides 40 and 69 are one word below the 41 and 70 that the layout tests decode. The last
    // two cases need a size check that cannot wrap: 0x40000000 words are 2^32 bytes, which is 0 in
    // 32 bits.
    const struct {
        const char *label;
        uint32_t version;
        uint32_t count;
        uint32_t stride;  // 0: as written
    } cases[] = {
        {"version 0 stride 40", 0, 1, 40},
        {"version 1 stride 73", 1, 1, 73},
        {"version 2 stride 69", 2, 1, 69},
        {"negative stride", 1, 1, 0xFFFFFFFF},
        {"one record more than the blob", 1, 3, 0},
        {"count times stride overflows", 1, 0x7FFFFFFF, 0x7FFFFFFF},
        {"huge stride", 2, 1, 0x40000000},
    };
    for (const auto &c : cases) {
        Bytes table = dbw::WriteModeTable(Table(c.version, {Record(1, 1), Record(2, 2)}));
        // The first record matches the key being searched, so the refusal must come from the
        // header values and not from a missing record.
        StoreLe32(table.data() + 4, c.count);
        if (c.stride) StoreLe32(table.data() + 8, c.stride);
        EXPECT_EQ(Read(table), ERR_FILE) << c.label;
        ModeRecord r;
        // Decodes the same bytes directly, so the checks are shown to hold without the database in
        // between.
        EXPECT_EQ(ModeRecordDecode(table.data(), static_cast<int32_t>(table.size()), 1, 1, &r),
                  ERR_FILE)
            << c.label;
    }
}

TEST_F(ModeDatabase, TablesTooShortForTheirHeaderAreFileErrors) {
    const Bytes table = dbw::WriteModeTable(Table(1, {Record(1, 1)}));
    // Eleven bytes are one short of the 12-byte header.
    EXPECT_EQ(Read(Bytes(table.begin(), table.begin() + 11)), ERR_FILE);
    // Three bytes do not even hold the format word, so the version cannot be read either.
    testdb::TempDatabase db(Database(3, Bytes{1, 0, 0}));
    DriverParams params = db.Params(3);
    EXPECT_EQ(ModeTableVersion(&params), ERR_FILE);
    ModeRecord r;
    // The pointer is valid here; the size alone has to stop the decoder from reading.
    EXPECT_EQ(ModeRecordDecode(table.data(), 0, 0, 0, &r), ERR_FILE);
    EXPECT_EQ(ModeRecordDecode(table.data(), -5, 0, 0, &r), ERR_FILE);
}

TEST_F(ModeDatabase, MissingFilesTablesAndBadNamesAreFileErrors) {
    testdb::TempDatabase db(Database(3, dbw::WriteModeTable(Table(1, {Record(0, 1)}))));
    DriverParams params = db.Params(4);  // no table for model 4
    EXPECT_EQ(ModeTableVersion(&params), ERR_FILE);
    EXPECT_EQ(ModeRecordRead(&params, &record_), ERR_FILE);
    // Goes back to the model that has a table, so the failures that follow come from the file name
    // alone.
    params = db.Params(3);
    std::strcpy(params.databaseName, "other.db");
    EXPECT_EQ(ModeRecordRead(&params, &record_), ERR_FILE);
    std::memset(params.databaseName, 'a', sizeof params.databaseName);  // unterminated
    EXPECT_EQ(ModeTableVersion(&params), ERR_FILE);
    EXPECT_EQ(ModeRecordRead(&params, &record_), ERR_FILE);
    // Contains a separator, so it is not a bare file name.
    std::strcpy(params.databaseName, "../x.db");
    EXPECT_EQ(ModeRecordRead(&params, &record_), ERR_FILE);
}

TEST_F(ModeDatabase, NullArgumentsAreParameterErrors) {
    EXPECT_EQ(ModeTableVersion(nullptr), ERR_PARAM);
    EXPECT_EQ(ModeRecordRead(nullptr, &record_), ERR_PARAM);
    testdb::TempDatabase db(Database(3, dbw::WriteModeTable(Table(1, {Record(0, 1)}))));
    DriverParams params = db.Params(3);
    EXPECT_EQ(ModeRecordRead(&params, nullptr), ERR_PARAM);
}

TEST_F(ModeDatabase, ALongNameFillsTheFieldAndStaysTerminated) {
    // 19 characters and a terminator take 20 bytes.
    const std::string name(19, 'n');
    testdb::TempDatabase db(Database(3, dbw::WriteModeTable(Table(1, {Record(0, 1)}))), name);
    DriverParams params = db.Params(3);
    // Old contents without a zero byte: if the terminator were not written, the string would run
    // on past the name and the comparison would fail.
    std::memset(record_.databaseName, 'z', sizeof record_.databaseName);
    ASSERT_EQ(ModeRecordRead(&params, &record_), 0);
    EXPECT_EQ(std::string(record_.databaseName), name);
}

TEST_F(ModeDatabase, ParametersMayLieAtAnyAddress) {
    testdb::TempDatabase db(Database(3, dbw::WriteModeTable(Table(2, {Record(7, 5)}))));
    DriverParams params = db.Params(3);
    params.modeSelect1 = 7;
    // The buffer is aligned to 8, so storage + 1 is certain to be an odd address. The parameters
    // are copied there bytewise, and the functions under test must not assume natural alignment
    // when they read the fields.
    alignas(8) uint8_t storage[sizeof(DriverParams) + 1];
    std::memcpy(storage + 1, &params, sizeof params);
    const auto *odd = reinterpret_cast<const DriverParams *>(storage + 1);
    ASSERT_EQ(ModeRecordRead(odd, &record_), 0);
    EXPECT_EQ(record_.correctionTable, 5);
    // Only modeSelect1 is nonzero among the key fields, and it occupies the lowest bits, so the
    // key equals its value.
    EXPECT_EQ(PackModeKey2(odd), 7u);
}

}  // namespace
