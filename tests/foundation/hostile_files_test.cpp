// Databases that cost more than their size unless read with care: a FIFO, a
// device or a socket in the database's place must be refused at once, and a
// print-mode blob whose length says far more than its records need must be
// read no further than its records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "container.h"
#include "container_writer.h"
#include "fifo_database.h"
#include "inkcommon.h"
#include "mode_table_writer.h"
#include "platform.h"
#include "print_mode.h"
#include "temp_database.h"

namespace {

using dbw::Bytes;

// --- Files that are not regular files ----------------------------------------

DbFile FileNamed(const char *name, const char *directory) {
    // DbFileInit takes the name's size with its terminating zero, hence the + 1.
    DbFile file;
    EXPECT_EQ(DbFileInit(&file, name, std::strlen(name) + 1, directory), 0);
    return file;
}

// Opening a FIFO for reading normally blocks until a writer appears, so a plain open would hang
// the test. The rescue object watches the path, and a true result from Finish means that the call
// had been waiting.
TEST(HostileFiles, AFifoIsRefusedAtOnceInEitherMode) {
    testdb::FifoDatabase fifo;
    ASSERT_TRUE(fifo.Made());
    testdb::FifoRescue rescue(fifo.Db().Path());
    for (const int16_t mode : {0, 1}) {
        DbFile file = FileNamed("fifo.db", fifo.Db().Directory().c_str());
        EXPECT_EQ(FileOpen(&file, mode), ERR_FILE) << "mode " << mode;
        // A refused file leaves no handle that the caller would have to close.
        EXPECT_EQ(file.handle, kInvalidFileHandle);
    }
    EXPECT_FALSE(rescue.Finish()) << "FileOpen waited for a writer";
}

// The same demand one level up: both print-mode entry points open the database themselves and must
// report the FIFO like a file that is not there.
TEST(HostileFiles, ThePrintModeReadersRefuseAFifoAsAMissingFile) {
    testdb::FifoDatabase fifo;
    ASSERT_TRUE(fifo.Made());
    testdb::FifoRescue rescue(fifo.Db().Path());
    const DriverParams params = fifo.Db().Params(3);
    ModeRecord record;
    EXPECT_EQ(ModeTableVersion(&params), ERR_FILE);
    EXPECT_EQ(ModeRecordRead(&params, &record), ERR_FILE);
    EXPECT_FALSE(rescue.Finish()) << "a print-mode reader waited for a writer";
}

TEST(HostileFiles, DevicesAndSocketsAreRefused) {
    // "zero" would deliver bytes without end. "tty" may fail to open at all where there is no
    // controlling terminal; the status expected is the same.
    for (const char *device : {"null", "zero", "tty"}) {
        DbFile file = FileNamed(device, "/dev");
        EXPECT_EQ(FileOpen(&file, 0), ERR_FILE) << device;
        EXPECT_EQ(file.handle, kInvalidFileHandle);
    }

    testdb::TempDatabase db(Bytes{0}, "socket.db");
    // The temporary database only supplies a path. Its file has to go first, because bind fails on
    // a name that already exists.
    ASSERT_EQ(unlink(db.Path().c_str()), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array; >= keeps room for the terminating zero that strcpy writes.
    if (db.Path().size() >= sizeof address.sun_path) GTEST_SKIP() << "socket path too long";
    std::strcpy(address.sun_path, db.Path().c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    // Listening makes this a live socket and not just a leftover name in the directory.
    ASSERT_EQ(listen(listener, 1), 0);
    DbFile file = FileNamed("socket.db", db.Directory().c_str());
    EXPECT_EQ(FileOpen(&file, 0), ERR_FILE);
    EXPECT_EQ(file.handle, kInvalidFileHandle);
    close(listener);
}

TEST(HostileFiles, ARegularFileIsLeftBlockingAsUsual) {
    testdb::TempDatabase db(Bytes{1, 2, 3, 4, 5, 6, 7, 8}, "plain.db");
    DbFile file = FileNamed("plain.db", db.Directory().c_str());
    ASSERT_EQ(FileOpen(&file, 0), 0);
    const int flags = fcntl(file.handle, F_GETFL);
    ASSERT_GE(flags, 0);
    // Opening without blocking is the usual way not to wait on a FIFO. On a regular file that flag
    // must not remain set on the handle.
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    uint8_t byte = 0;
    // Skips count from the current position: after 5 bytes the next one read is the sixth, 6.
    ASSERT_EQ(FileSkip(&file, 5), 0);
    ASSERT_EQ(FileRead(&file, &byte, 1), 0);
    EXPECT_EQ(byte, 6);
    // Skipping backwards is refused, while a skip of 0 is allowed.
    EXPECT_EQ(FileSkip(&file, -1), ERR_FILE);
    ASSERT_EQ(FileSkip(&file, 0), 0);
    // The skip itself succeeds, and the end of the file is noticed only by the read that follows.
    ASSERT_EQ(FileSkip(&file, 10), 0);  // past the end, as a seek may go
    EXPECT_EQ(FileRead(&file, &byte, 1), ERR_FILE);
    FileClose(&file);

    const uint8_t bytes[] = {9, 8, 7, 6};
    DbFile memory;
    DbFileInitMemory(&memory, bytes, sizeof bytes);
    // The same rules for a file held in memory: 2 skipped and 1 read leave the position at 3, and
    // one more skip reaches the end at 4, where reading fails.
    ASSERT_EQ(FileSkip(&memory, 2), 0);
    ASSERT_EQ(FileRead(&memory, &byte, 1), 0);
    EXPECT_EQ(byte, 7);
    ASSERT_EQ(FileSkip(&memory, 1), 0);
    EXPECT_EQ(FileRead(&memory, &byte, 1), ERR_FILE);
}

// --- Stated lengths beyond what is used --------------------------------------

constexpr int16_t kModel = 3;

// A minimal record with one active plane. The correction table serves as a tag that tells the
// tests which record a look-up returned.
dbw::ModeRecordRecipe Record(int32_t modeSelect1, int32_t correctionTable) {
    dbw::ModeRecordRecipe r;
    r.key.modeSelect1 = modeSelect1;
    r.correctionTable = correctionTable;
    r.planes[0].bitsPerDot = 1;
    r.planes[0].levels = 2;
    return r;
}

// A stride of 0 leaves the record length to the version.
Bytes ModeTable(uint32_t version, std::vector<dbw::ModeRecordRecipe> records,
                int32_t strideWords = 0) {
    dbw::ModeTableRecipe t;
    t.version = version;
    t.strideWords = strideWords;
    t.records = std::move(records);
    return dbw::WriteModeTable(t);
}

Bytes ModeDatabase(const Bytes &table) {
    dbw::DatabaseWriter writer;
    // The print-mode readers look for model m under blob id m + 1000, so kModel is found as 1003.
    writer.Add(kBlobTypeModes, static_cast<uint16_t>(kModel + 1000), table);
    return writer.Build();
}

// Where the length word of the only blob of `container` lies.
uint32_t BlobLengthOffset(const Bytes &container) {
    DbFile file;
    DbFileInitMemory(&file, container.data(), static_cast<int64_t>(container.size()));
    DbDirectory directory;
    EXPECT_EQ(DbDirectoryRead(&file, kBlobTypeModes, &directory, nullptr), 0);
    // The first entry's blob offset is where the length word lies. It is copied out before the
    // directory is freed.
    const uint32_t offset = DbDirectoryEntryAt(directory, 0).blobOffset;
    DbDirectoryFree(&directory);
    return offset;
}

int64_t PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // This is the highest value so far and it does not fall when memory is freed, so the
    // difference of two calls also shows a large buffer that was released in between. Linux
    // reports it in kilobytes.
    return usage.ru_maxrss;
}

// The table's blob says it is `statedLength` long; the file grows to hold
// that many bytes without storing them (a sparse file).
TEST(HostileFiles, APrintModeBlobIsReadOnlyAsFarAsItsRecords) {
    const Bytes table = ModeTable(1, {Record(0, 10), Record(1, 11)});
    Bytes container = ModeDatabase(table);
    const uint32_t lengthAt = BlobLengthOffset(container);
    // Only a blob at the end can be lengthened by growing the file; otherwise the added bytes
    // would not belong to it.
    ASSERT_EQ(container.size(), lengthAt + 4 + table.size());  // the blob comes last
    constexpr uint32_t kStated = 0x7FFFFF00u;                  // about 2 GiB
    // Still positive as a signed 32-bit number, so the length is not refused as negative.
    StoreLe32(container.data() + lengthAt, kStated);
    testdb::TempDatabase db(container, "sparse.db");
    // truncate extends the file with a hole that reads as zeros. The stated length is then true,
    // so a check against the file size does not stop the read; only restraint in reading does.
    if (truncate(db.Path().c_str(), static_cast<off_t>(lengthAt) + 4 + kStated) != 0) {
        GTEST_SKIP() << "no room for a sparse file of 2 GiB here";
    }
    DriverParams params = db.Params(kModel);
    // Selects the second record, so the search has to go past the first.
    params.modeSelect1 = 1;
    const int64_t before = PeakResidentKilobytes();
    for (int call = 0; call < 6; ++call) {  // as often as both libraries' set-ups read it
        EXPECT_EQ(ModeTableVersion(&params), 1);
        ModeRecord record;
        ASSERT_EQ(ModeRecordRead(&params, &record), 0);
        EXPECT_EQ(record.correctionTable, 11);
    }
    // Reading the stated length would have taken all 2 GiB.
    EXPECT_LT(PeakResidentKilobytes() - before, 64 * 1024);
}

// A table given as a file answers as the same table decoded in memory (the
// one way both were read before), for every layout the decoder knows and
// every fault it refuses.
struct LayoutCase {
    const char *name;
    Bytes table;
};

// Works on its own copy, so several cases can be cut from one table. Word 0 is the format word, 4
// the count and 8 the stride.
Bytes WithWord(Bytes table, size_t at, uint32_t value) {
    StoreLe32(table.data() + at, value);
    return table;
}

Bytes WithTail(Bytes table, size_t extra) {
    // Filled with a nonzero byte, so that tail bytes taken for record data would not pass as
    // zeros.
    table.resize(table.size() + extra, 0xEE);
    return table;
}

std::vector<LayoutCase> LayoutCases() {
    // Three records of 296 bytes behind the 12-byte header make 900 bytes. The test asks for mode
    // 1, the middle one.
    const Bytes v1 = ModeTable(1, {Record(0, 10), Record(1, 11), Record(2, 12)});
    // Valid layouts come first, then the faults. Strides of 20000 and 16384 words are 80000 and
    // 65536 bytes, so a match can lie far from the record before it. A stride of 73 is one word
    // short for version 1, and a count of 4 would need 12 + 4 × 296 = 1196 of the 900 bytes.
    return {
        {"version0", ModeTable(0, {Record(1, 7)})},
        {"version1", v1},
        {"version2", ModeTable(2, {Record(2, 20), Record(1, 21)})},
        {"no_record_for_the_mode", ModeTable(1, {Record(0, 1), Record(2, 2)})},
        {"first_of_equal_keys", ModeTable(2, {Record(1, 31), Record(1, 32)})},
        {"longer_stride", ModeTable(1, {Record(0, 1), Record(1, 41)}, 90)},
        {"stride_past_a_window", ModeTable(1, {Record(0, 1), Record(2, 2), Record(1, 51)}, 20000)},
        {"stride_of_a_window", ModeTable(0, {Record(0, 1), Record(1, 52)}, 16384)},
        {"many_records",
         [] {
             std::vector<dbw::ModeRecordRecipe> records(900, Record(0, 1));
             // The match comes last, behind 900 × 296 = 266400 bytes of records that do not fit.
             records.push_back(Record(1, 53));
             return ModeTable(1, records);
         }()},
        {"trailing_bytes", WithTail(v1, 5000)},
        {"stride_short", WithWord(v1, 8, 73)},
        {"version_unknown", WithWord(v1, 0, 3)},
        {"no_records", WithWord(v1, 4, 0)},
        {"negative_count", WithWord(v1, 4, 0x80000000u)},
        {"count_past_the_blob", WithWord(v1, 4, 4)},
        {"count_times_stride_overflows", WithWord(WithWord(v1, 4, 0x7FFFFFFF), 8, 0x7FFFFFFF)},
        {"header_only", Bytes(v1.begin(), v1.begin() + 12)},
        {"shorter_than_the_header", Bytes(v1.begin(), v1.begin() + 11)},
        {"format_word_alone", Bytes(v1.begin(), v1.begin() + 4)},
        {"shorter_than_the_format_word", Bytes(v1.begin(), v1.begin() + 3)},
        {"empty", Bytes()},
    };
}

TEST(HostileFiles, TablesReadFromFilesAnswerAsTheirBytesDecode) {
    for (const LayoutCase &c : LayoutCases()) {
        SCOPED_TRACE(c.name);
        testdb::TempDatabase db(ModeDatabase(c.table), "modes.db");
        DriverParams params = db.Params(kModel);
        params.modeSelect1 = 1;
        // An empty blob cannot be allocated, so the look-up refused it so.
        const int32_t size = static_cast<int32_t>(c.table.size());
        // The version comes from the format word alone, so a table with a broken count or stride,
        // or an unknown version 3, still reports it. The size is tested first because LoadLe32
        // needs 4 bytes.
        const int32_t version =
            size == 0  ? ERR_NOMEM
            : size < 4 ? ERR_FILE
                       : static_cast<int32_t>(ModeFormatVersion(LoadLe32(c.table.data())));
        EXPECT_EQ(ModeTableVersion(&params), version);
        ModeRecord decoded, read;
        // Both records start with the same nonzero pattern, so the comparison below also catches a
        // field that one path writes and the other leaves alone.
        std::memset(&decoded, 0x5A, sizeof decoded);
        std::memset(&read, 0x5A, sizeof read);
        const int16_t expected = size == 0
                                     ? int16_t{ERR_NOMEM}
                                     : ModeRecordDecode(c.table.data(), size, PackModeKey1(&params),
                                                        PackModeKey2(&params), &decoded);
        ASSERT_EQ(ModeRecordRead(&params, &read), expected);
        // Compared after failures too. It stops before databaseName, which the reader fills in and
        // the decoder, knowing no file, does not.
        EXPECT_EQ(std::memcmp(&decoded, &read, offsetof(ModeRecord, databaseName)), 0);
        if (expected == 0) {
            EXPECT_STREQ(read.databaseName, "modes.db");
        }
    }
}

// The look-up that leaves the data unread answers as the read would before
// its data, and leaves the file at the first data byte.
TEST(HostileFiles, SeekingABlobAnswersAsReadingItWould) {
    const Bytes table = ModeTable(1, {Record(1, 11)});
    const Bytes container = ModeDatabase(table);
    const uint32_t lengthAt = BlobLengthOffset(container);
    // The true length, then zero, negative numbers, the two error codes, one byte more than the
    // file holds and the largest signed value.
    for (const uint32_t stored :
         {static_cast<uint32_t>(table.size()), 0u, 0xFFFFFFFFu, static_cast<uint32_t>(ERR_FILE),
          static_cast<uint32_t>(ERR_NOMEM), static_cast<uint32_t>(table.size() + 1), 0x7FFFFFFFu}) {
        SCOPED_TRACE(stored);
        Bytes bytes = container;
        StoreLe32(bytes.data() + lengthAt, stored);
        DbFile file;
        DbFileInitMemory(&file, bytes.data(), static_cast<int64_t>(bytes.size()));
        DbQuery read;
        DbQueryInit(&read, "QXDB", kModel + 1000, kBlobTypeModes);
        const int16_t readStatus = DbReadBlob(&file, &read);
        // Only the status is needed; the data goes before the second query is made on the same
        // file, from wherever the read left it.
        DbFreeBlob(&read);
        DbQuery seek;
        DbQueryInit(&seek, "QXDB", kModel + 1000, kBlobTypeModes);
        // The result is 32 bits wide because it carries either the length or a negative status.
        const int32_t sought = DbSeekBlob(&file, &seek);
        if (readStatus != 0) {
            EXPECT_EQ(sought, readStatus);
            // After a failure there is no data position to check.
            continue;
        }
        ASSERT_EQ(sought, static_cast<int32_t>(table.size()));
        uint8_t first[4];
        // Read without a seek, these bytes match the table's start only if the look-up stopped
        // directly behind the length word.
        ASSERT_EQ(FileRead(&file, first, 4), 0);
        EXPECT_EQ(std::memcmp(first, table.data(), 4), 0);
    }
}

}  // namespace
