/*
 * Exercises the platform layer through its public functions: zero-filled memory blocks and
 * contexts, byte swapping, the rules for database file names, and positioned file reads. File
 * access follows a fixed order: DbFileInit checks the name and fills a DbFile, FileOpen gives it a
 * handle, seeks and reads use that handle, and FileClose ends it. FileTest supplies a ten-byte
 * temporary file for the file tests, and its Named helper performs the DbFileInit step. Success is
 * 0 for these file calls except FileClose, which returns 1, and refusals show up as ERR_FILE.
 */
#include "platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "inkcommon.h"
#include "temp_database.h"

namespace {

// --- Memory ----------------------------------------------------------------

TEST(MemBlock, AllocatesZeroFilledMemoryAndFreesToEmpty) {
    MemBlock block;
    ASSERT_EQ(MemBlockAlloc(64, &block), 0);
    const auto *bytes = static_cast<const uint8_t *>(MemBlockLock(&block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(MemBlockIsEmpty(&block), 0);
    MemBlockUnlock(&block);
    MemBlockFree(&block);
    EXPECT_EQ(MemBlockIsEmpty(&block), 1);
    MemBlockFree(&block);  // a second free finds an empty record
    EXPECT_EQ(MemBlockIsEmpty(&block), 1);
}

TEST(MemBlock, ZeroOrNegativeSizeFailsAndLeavesTheRecordEmpty) {
    // INT32_MIN covers the far end of the range, where negating the size would overflow. MemAlloc
    // takes the same sizes and reports failure with a null pointer instead of -1.
    for (int32_t size : {0, -1, INT32_MIN}) {
        MemBlock block;
        block.data = &block;  // stale contents must be cleared
        block.reserved = 7;
        block.flags = 3;
        EXPECT_EQ(MemBlockAlloc(size, &block), -1) << size;
        EXPECT_EQ(MemBlockIsEmpty(&block), 1) << size;
        EXPECT_EQ(MemAlloc(size), nullptr) << size;
    }
}

TEST(MemBlock, IsEmptyLooksAtEveryField) {
    MemBlock block{};
    EXPECT_EQ(MemBlockIsEmpty(&block), 1);
    // With data still null, one nonzero field is enough to make the record count as occupied.
    block.reserved = 1;
    EXPECT_EQ(MemBlockIsEmpty(&block), 0);
    block.reserved = 0;
    block.flags = 1;
    EXPECT_EQ(MemBlockIsEmpty(&block), 0);
}

// The block record must stay the first member: ContextAlloc writes it at offset 0 of the memory it
// returns, over whatever the type has there.
struct SampleContext {
    MemBlock owner;
    int32_t values[16];
};

TEST(Context, CarriesItsOwnBlockAtItsHead) {
    auto *context = static_cast<SampleContext *>(ContextAlloc(sizeof(SampleContext)));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->owner.data, context);
    EXPECT_EQ(context->owner.reserved, 0u);
    EXPECT_EQ(context->owner.flags, 0);
    for (int32_t v : context->values) EXPECT_EQ(v, 0);
    ContextFree(context);  // the sanitizer build reports a leak or a bad free
    // A null context is accepted, so cleanup code need not test for it.
    ContextFree(nullptr);
}

TEST(Context, TooSmallForItsOwnerRecordIsRefused) {
    EXPECT_EQ(ContextAlloc(0), nullptr);
    // One byte less than the owner record itself needs. The cast comes before the subtraction so
    // that the arithmetic is signed, like the parameter.
    EXPECT_EQ(ContextAlloc(static_cast<int32_t>(sizeof(MemBlock)) - 1), nullptr);
}

// --- Byte order ------------------------------------------------------------

TEST(ByteOrder, HostIsBigEndianMatchesTheCompiler) {
    EXPECT_EQ(HostIsBigEndian(), __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 1 : 0);
}

TEST(ByteOrder, SwapBytesReversesWholeUnitsOnly) {
    struct Case {
        int16_t unit;
        int32_t length;
        std::vector<uint8_t> expected;
    };
    const std::vector<uint8_t> input = {1, 2, 3, 4, 5, 6, 7};
    // Only length / unit whole units are reversed: length 5 with unit 2 swaps two pairs and leaves
    // the fifth byte. Unit 3 with length 6 holds two whole units and still changes nothing, so the
    // size itself is not handled. A zero or negative length is a no-op.
    const Case cases[] = {
        {4, 7, {4, 3, 2, 1, 5, 6, 7}},  // the three bytes after the last unit stay
        {4, 3, {1, 2, 3, 4, 5, 6, 7}},  // below one whole unit
        {2, 1, {1, 2, 3, 4, 5, 6, 7}}, {2, 5, {2, 1, 4, 3, 5, 6, 7}},
        {1, 7, {1, 2, 3, 4, 5, 6, 7}}, {3, 6, {1, 2, 3, 4, 5, 6, 7}},
        {8, 7, {1, 2, 3, 4, 5, 6, 7}}, {4, -4, {1, 2, 3, 4, 5, 6, 7}},
        {4, 0, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        // SwapBytes works in place, so each case needs a fresh copy. Comparing all seven bytes
        // also catches a write beyond the given length.
        std::vector<uint8_t> bytes = input;
        SwapBytes(bytes.data(), c.length, c.unit);
        EXPECT_EQ(bytes, c.expected) << "unit " << c.unit << " length " << c.length;
    }
}

// The swap path runs only on a big-endian host; calling the conversion with
// the other answer checks it here.
TEST(ByteOrder, FileNumbersConvertOnEitherHost) {
    // The reads start at the second byte, so 0x11 must not appear in any result, and the
    // conversion cannot count on an aligned address.
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    const int16_t host = HostIsBigEndian();
    EXPECT_EQ(FileToHost32(bytes + 1, host), 0x55443322u);
    EXPECT_EQ(FileToHost16(bytes + 1, host), 0x3322u);
    // Treating the host as the other order swaps what memory holds.
    EXPECT_EQ(FileToHost32(bytes + 1, host ? 0 : 1), 0x22334455u);
    EXPECT_EQ(FileToHost16(bytes + 1, host ? 0 : 1), 0x2233u);
    // Numbers in the file are little-endian, so with the true host order the conversion must agree
    // with the byte-by-byte loader.
    EXPECT_EQ(FileToHost32(bytes + 1, host), LoadLe32(bytes + 1));
}

// --- Names and paths -------------------------------------------------------

TEST(DbFileInit, AcceptsABareNameTerminatedInsideItsField) {
    DbFile file;
    const char field[20] = "printer.db";
    // The size passed is that of the whole field, not of the string; the terminator only has to
    // lie somewhere within it.
    ASSERT_EQ(DbFileInit(&file, field, sizeof field, "/data"), 0);
    EXPECT_STREQ(file.name, "printer.db");
    EXPECT_STREQ(file.directory, "/data");
    // Initialising a record opens nothing. The handle stays invalid until FileOpen succeeds.
    EXPECT_EQ(file.handle, kInvalidFileHandle);
}

TEST(DbFileInit, RefusesNamesThatAreNotBareFileNames) {
    const struct {
        const char *label;
        std::vector<char> field;
    } cases[] = {
        {"unterminated", std::vector<char>(20, 'a')},
        {"empty", {'\0', 'x', '\0'}},
        {"dot", {'.', '\0'}},
        {"dot dot", {'.', '.', '\0'}},
        {"separator", {'a', '/', 'b', '\0'}},
        {"absolute", {'/', 'e', 't', 'c', '\0'}},
        {"trailing separator", {'d', 'b', '/', '\0'}},
    };
    // The field size bounds the search for the terminator: 20 letters without one are refused,
    // while {'\0', 'x', '\0'} is empty because the name ends at the first zero.
    for (const auto &c : cases) {
        DbFile file;
        EXPECT_EQ(DbFileInit(&file, c.field.data(), c.field.size(), "/data"), ERR_FILE) << c.label;
    }
    DbFile file;
    EXPECT_EQ(DbFileInit(&file, nullptr, 20, "/data"), ERR_FILE);
    // "..." and ".db" are ordinary names.
    EXPECT_EQ(DbFileInit(&file, "...", 4, nullptr), 0);
    EXPECT_EQ(DbFileInit(&file, ".db", 4, nullptr), 0);
}

TEST(DbFileInit, RefusesJoinedPathsLongerThan287Characters) {
    const std::string name = "model.db";
    // directory + '/' + name: 287 characters fit the 288-byte buffer.
    const std::string fits(287 - 1 - name.size(), 'd');
    // For the 8-character name, fits has 278 characters, and 278 + 1 + 8 = 287. One more makes
    // 288, which leaves no byte for the terminator.
    const std::string tooLong(fits.size() + 1, 'd');
    DbFile file;
    EXPECT_EQ(DbFileInit(&file, name.c_str(), name.size() + 1, fits.c_str()), 0);
    EXPECT_EQ(DbFileInit(&file, name.c_str(), name.size() + 1, tooLong.c_str()), ERR_FILE);
    const std::string longName(31, 'n');  // the name field holds 31 and a terminator
    EXPECT_EQ(DbFileInit(&file, longName.c_str(), longName.size() + 1, nullptr), 0);
    // With a null directory the path limit plays no part, so this refusal comes from the name
    // field alone: 32 characters need 33 bytes.
    const std::string tooLongName(32, 'n');
    EXPECT_EQ(DbFileInit(&file, tooLongName.c_str(), tooLongName.size() + 1, nullptr), ERR_FILE);
}

// --- Files -----------------------------------------------------------------

class FileTest : public ::testing::Test {
  protected:
    // Each byte is 10 plus its offset, so a value read back tells where it came from: 16 must be
    // from offset 6.
    FileTest() : db_(dbw::Bytes{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, "ten.bin") {}

    DbFile Named(const char *directory) {
        DbFile file;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one. The size includes the terminator.
        EXPECT_EQ(DbFileInit(&file, db_.Name().c_str(), db_.Name().size() + 1, directory), 0);
        return file;
    }

    testdb::TempDatabase db_;
};

TEST_F(FileTest, ReadsExactCountsFromAbsolutePositions) {
    DbFile file = Named(db_.Directory().c_str());
    ASSERT_EQ(FileOpen(&file, 0), 0);
    uint8_t buffer[10] = {};
    // 6 + 4 = 10, so this read ends exactly at the end of the file and must still succeed.
    ASSERT_EQ(FileSeek(&file, 6), 0);
    ASSERT_EQ(FileRead(&file, buffer, 4), 0);
    EXPECT_EQ(buffer[0], 16);
    EXPECT_EQ(buffer[3], 19);
    // The file position is now 10. Getting byte 0 next shows that the seek counts from the start,
    // not from the current position.
    ASSERT_EQ(FileSeek(&file, 0), 0);
    ASSERT_EQ(FileRead(&file, buffer, 10), 0);
    EXPECT_EQ(buffer[9], 19);
    // Reading nothing succeeds even at the end of the file.
    EXPECT_EQ(FileRead(&file, buffer, 0), 0);
    int64_t size = 0;
    ASSERT_EQ(FileSize(&file, &size), 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(FileClose(&file), 1);
}

TEST_F(FileTest, ShortReadsAndBadPositionsAreFileErrors) {
    DbFile file = Named(db_.Directory().c_str());
    ASSERT_EQ(FileOpen(&file, 0), 0);
    uint8_t buffer[16];
    ASSERT_EQ(FileSeek(&file, 8), 0);
    EXPECT_EQ(FileRead(&file, buffer, 4), ERR_FILE);  // two bytes were there
    // Seeking to the end itself is allowed; it is the read of one byte from there that fails.
    ASSERT_EQ(FileSeek(&file, 10), 0);
    EXPECT_EQ(FileRead(&file, buffer, 1), ERR_FILE);
    EXPECT_EQ(FileRead(&file, buffer, -1), ERR_FILE);
    EXPECT_EQ(FileSeek(&file, -1), ERR_FILE);
    FileClose(&file);
}

TEST_F(FileTest, DirectoryEndingInASeparatorStillGetsOne) {
    // Joining adds its own separator, and POSIX resolves two in a row like one.
    const std::string directory = db_.Directory() + "/";
    DbFile file = Named(directory.c_str());
    ASSERT_EQ(FileOpen(&file, 0), 0);
    FileClose(&file);
}

TEST_F(FileTest, NullDirectoryOpensRelativeToTheCurrentDirectory) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(db_.Directory().c_str()), 0);
    DbFile file = Named(nullptr);
    // The result is kept and judged only after the old working directory is back. That directory
    // belongs to the whole process, so an assertion leaving early here would make later tests run
    // in the temporary one.
    const int16_t opened = FileOpen(&file, 0);
    if (opened == 0) FileClose(&file);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(opened, 0);
}

TEST_F(FileTest, ReadWriteModeOpensAnExistingFile) {
    DbFile file = Named(db_.Directory().c_str());
    ASSERT_EQ(FileOpen(&file, 1), 0);
    FileClose(&file);
}

TEST_F(FileTest, UnknownModeIsRefusedWithoutTouchingTheHandle) {
    DbFile file = Named(db_.Directory().c_str());
    // A marker value, not an open descriptor. Finding it unchanged shows that the mode is checked
    // before the handle is written.
    file.handle = 12345;
    EXPECT_EQ(FileOpen(&file, 2), ERR_FILE);
    EXPECT_EQ(file.handle, 12345);
    EXPECT_EQ(FileOpen(&file, -1), ERR_FILE);
    EXPECT_EQ(file.handle, 12345);
}

TEST_F(FileTest, MissingFilesAndDirectoriesDoNotOpen) {
    DbFile file;
    ASSERT_EQ(DbFileInit(&file, "absent.db", 10, db_.Directory().c_str()), 0);
    EXPECT_EQ(FileOpen(&file, 0), ERR_FILE);
    EXPECT_EQ(file.handle, kInvalidFileHandle);
    // The directory itself is not a database file.
    const std::string parent = db_.Directory().substr(0, db_.Directory().rfind('/'));
    // The path is split at its last separator because DbFileInit refuses names that contain one:
    // "/tmp/abc" becomes "/tmp" and "abc". POSIX lets a directory be opened for reading, so
    // FileOpen has to tell it from a regular file.
    const std::string leaf = db_.Directory().substr(parent.size() + 1);
    ASSERT_EQ(DbFileInit(&file, leaf.c_str(), leaf.size() + 1, parent.c_str()), 0);
    EXPECT_EQ(FileOpen(&file, 0), ERR_FILE);
    EXPECT_EQ(file.handle, kInvalidFileHandle);
}

TEST_F(FileTest, OpenRefusesAnUnterminatedNameRecord) {
    DbFile file = Named(db_.Directory().c_str());
    // Overwrites the terminator after DbFileInit accepted the name, so FileOpen has to check the
    // record again and cannot rely on the earlier result.
    std::memset(file.name, 'x', sizeof file.name);
    EXPECT_EQ(FileOpen(&file, 0), ERR_FILE);
}

}  // namespace
