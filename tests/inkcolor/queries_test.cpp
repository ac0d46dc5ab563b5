// The identification queries: byte order of the search record, the 24-byte
// name copied whole, and the extended record when the print mode has one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "color_table_writer.h"
#include "container.h"
#include "inkcolor.h"
#include "mode_table_writer.h"
#include "temp_database.h"

namespace {

// Builds a temporary database with two models whose mode records are identical and whose tables
// differ in one format flag, then checks which record each query answers from. The fixture's Open
// must come first in a test, as it creates the context that the queries use and TearDown closes.
// Expected holds the record fields in the form the queries return them, and the two Expect helpers
// compare the output buffer and the returned word against it.
constexpr int16_t kPlainModel = 1;
constexpr int16_t kExtendedModel = 2;
// The extended record is in the database for both models, so this flag alone decides whether it is
// used.
constexpr uint32_t kExtendedRecordFlag = 1u << 17;

// 24 bytes without a terminator.
const char kRecordName[25] = "PRINT-MODE-NAME-24-BYTES";
const char kExtendedName[25] = "EXTENDED-RECORD-NAME-24B";

dbw::Bytes OneInkModeTable(uint32_t formatFlags) {
    dbw::ModeTableRecipe table;
    table.formatFlags = formatFlags;
    dbw::ModeRecordRecipe record;
    record.searchKey = 0x12345678u;
    // The query returns this word in two halves: 0x8001 as searchKey2High and 0xFFFE as
    // searchKey2Low.
    record.searchKey2 = 0x8001FFFEu;
    std::memcpy(record.profileName, kRecordName, 24);
    // The top bit of the last byte is set, so the returned word is negative although the query
    // succeeded.
    const uint8_t result[4] = {0x01, 0x02, 0x03, 0x84};
    std::memcpy(record.searchResult, result, 4);
    record.planes[3].bitsPerDot = 1;
    table.records.push_back(record);
    return dbw::WriteModeTable(table);
}

dbw::DatabaseWriter QueryDatabase() {
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1000 + kPlainModel, OneInkModeTable(0));
    writer.Add(kBlobTypeModes, 1000 + kExtendedModel, OneInkModeTable(kExtendedRecordFlag));
    dbw::ExtendedRecordRecipe extended;
    std::memcpy(extended.profileName, kExtendedName, 24);
    extended.searchKey = 0xCAFEBABEu;
    extended.searchKey2 = 0x00017FFFu;
    const uint8_t result[4] = {0xF0, 0x0D, 0x00, 0x7E};
    std::memcpy(extended.searchResult, result, 4);
    writer.Add(kBlobTypeColor, dbw::kExtendedRecordFirstId, dbw::WriteExtendedRecord(extended));
    return writer;
}

// The result bytes are stored little-endian in both records.
int32_t LittleEndianWord(const uint8_t (&bytes)[4]) {
    // Each byte is widened to uint32_t first, because shifting 0x84 left by 24 would overflow an
    // int. {0x01, 0x02, 0x03, 0x84} gives 0x84030201.
    return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

class QueriesTest : public ::testing::Test {
  protected:
    void Open(int16_t model) {
        DriverParams params = db_.Params(model);
        ASSERT_EQ(WC4Init(&ctx_, &params), 0);
    }
    void TearDown() override { WC4Close(ctx_); }

    // TearDown runs before the members are destroyed, so the context is closed while the database
    // still exists.
    testdb::TempDatabase db_{QueryDatabase()};
    ColorContext *ctx_ = nullptr;
};

struct Expected {
    // Most significant byte first: the key 0x12345678 is expected as 12 34 56 78, the opposite
    // order to the result bytes.
    uint8_t key[4];
    uint16_t high, low;
    const char *name;
    uint8_t result[4];
};

const Expected kFromRecord = {
    {0x12, 0x34, 0x56, 0x78}, 0x8001, 0xFFFE, kRecordName, {0x01, 0x02, 0x03, 0x84}};
const Expected kFromExtended = {
    {0xCA, 0xFE, 0xBA, 0xBE}, 0x0001, 0x7FFF, kExtendedName, {0xF0, 0x0D, 0x00, 0x7E}};

void ExpectSearchData(int32_t result, const SearchData &data, const Expected &e) {
    EXPECT_EQ(std::vector<uint8_t>(data.searchKey, data.searchKey + 4),
              std::vector<uint8_t>(e.key, e.key + 4));
    EXPECT_EQ(data.searchKey2High, e.high);
    EXPECT_EQ(data.searchKey2Low, e.low);
    EXPECT_EQ(result, LittleEndianWord(e.result));
}

// The caller fills the buffer with '#' beforehand. The name has no terminator, so both strings are
// built with an explicit length of 24.
void ExpectName(int32_t result, const char (&name)[26], const Expected &e) {
    EXPECT_EQ(std::string(name, 24), std::string(e.name, 24));
    EXPECT_EQ(name[24], '#');  // nothing written past the 24 bytes
    EXPECT_EQ(result, LittleEndianWord(e.result));
}

TEST_F(QueriesTest, PrintModeRecordWithoutExtendedRecord) {
    Open(kPlainModel);
    for (auto query : {WC4GetSearchData, WC4GetSearchDataC}) {
        SearchData data;
        // The fill pattern differs from every expected value, so a field the query leaves unset is
        // noticed.
        std::memset(&data, 0xAA, sizeof data);
        // The helper takes data by reference, so it sees the filled record whatever order the
        // arguments are evaluated in.
        ExpectSearchData(query(ctx_, &data, 0), data, kFromRecord);
    }
    for (auto query : {WC4GetProfileName, WC4GetProfileNameC}) {
        char name[26];
        std::memset(name, '#', sizeof name);
        ExpectName(query(ctx_, name, 0), name, kFromRecord);
    }
}

TEST_F(QueriesTest, ExtendedRecordServesAllButTheCVariants) {
    Open(kExtendedModel);
    SearchData data;
    ExpectSearchData(WC4GetSearchData(ctx_, &data, 0), data, kFromExtended);
    // The buffer is reused without a refill, which is enough because the two records differ in
    // every field compared.
    ExpectSearchData(WC4GetSearchDataC(ctx_, &data, 0), data, kFromRecord);
    char name[26];
    std::memset(name, '#', sizeof name);
    ExpectName(WC4GetProfileName(ctx_, name, 0), name, kFromExtended);
    ExpectName(WC4GetProfileNameC(ctx_, name, 0), name, kFromRecord);
}

}  // namespace
