/*
 * Builds containers with DatabaseWriter and checks them three ways: by following the raw words, by
 * reading them back with ReadContainer and ScanContainer, and by querying them through the
 * library's DbReadBlob. A blob type doubles as the byte offset of a header word, which leads to a
 * directory: a count followed by 12-byte entries of type, id and blob offset. A blob is a length
 * word followed by its data. The scan tests damage single words of a sound file, so they depend on
 * exactly this layout.
 */
#include "container_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "byte_order.h"
#include "container.h"
#include "temp_database.h"

namespace {

using dbw::Bytes;

Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Blobs are added out of type order, with one type and id pair used twice and with the largest
// 16-bit id, so that grouping, duplicates and the id range are all covered by one sample.
dbw::DatabaseWriter Sample() {
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeHalftone, 2, Text("ht"));
    writer.Add(kBlobTypeModes, 1001, Text("mode"));
    writer.Add(kBlobTypeModes, 1001, Text("second"));
    writer.Add(kBlobTypeColor, 65535, Text("colour"));
    return writer;
}

TEST(ContainerWriter, HeaderWordsLeadToDirectoriesOfTheirOwnType) {
    const Bytes file = Sample().Build();
    for (uint32_t type : {kBlobTypeModes, kBlobTypeColor, kBlobTypeHalftone}) {
        // The type value itself is the offset of the header word, so no table maps types to
        // positions.
        const uint32_t directory = LoadLe32(file.data() + type);
        const uint32_t count = LoadLe32(file.data() + directory);
        // A count of 0 would let the loop below pass without checking anything.
        ASSERT_GE(count, 1u) << type;
        for (uint32_t i = 0; i < count; ++i) {
            // Entry i starts at directory + 4 + 12 × i, behind the count. Its type comes first and
            // its blob offset 8 bytes later, hence the 12 + 12 × i below.
            EXPECT_EQ(LoadLe32(file.data() + directory + 4 + 12 * i), type);
            const uint32_t blob = LoadLe32(file.data() + directory + 12 + 12 * i);
            // The six bytes of "second" would leave the next blob unaligned, so this holds only if
            // the writer pads between blobs.
            EXPECT_EQ(blob % 4, 0u);
        }
    }
    // Both blobs with id 1001 keep an entry; the writer does not merge or replace duplicates.
    EXPECT_EQ(LoadLe32(file.data() + LoadLe32(file.data() + kBlobTypeModes)), 2u);
}

TEST(ContainerWriter, ReadsBackEveryBlobInOrderDuplicatesIncluded) {
    std::vector<dbw::BlobEntry> entries;
    std::string error;
    ASSERT_TRUE(dbw::ReadContainer(Sample().Build(), &entries, &error)) << error;
    ASSERT_EQ(entries.size(), 4u);
    // Grouped by type in the order 8, 16, 20, each in the order added.
    EXPECT_EQ(entries[0].data, Text("mode"));
    EXPECT_EQ(entries[1].data, Text("second"));
    EXPECT_EQ(entries[1].id, 1001);
    EXPECT_EQ(entries[2].type, kBlobTypeColor);
    EXPECT_EQ(entries[2].id, 65535);
    EXPECT_EQ(entries[3].data, Text("ht"));
}

// A type without blobs, and a database without any, read as missing tables
// (ERR_FILE), not as the out-of-memory that an empty directory gives.
TEST(ContainerWriter, AbsentTypesAreMissingTablesToTheLibraries) {
    // One database without blobs and one with halftone data alone; both lack the two types queried
    // below.
    for (const dbw::DatabaseWriter &writer : {dbw::DatabaseWriter(), [] {
                                                  dbw::DatabaseWriter w;
                                                  w.Add(kBlobTypeHalftone, 1, Text("x"));
                                                  return w;
                                              }()}) {
        testdb::TempDatabase db(writer);
        DbFile file;
        ASSERT_EQ(
            DbFileInit(&file, db.Name().c_str(), db.Name().size() + 1, db.Directory().c_str()), 0);
        ASSERT_EQ(FileOpen(&file, 0), 0);
        for (uint32_t type : {kBlobTypeModes, kBlobTypeColor}) {
            DbQuery query;
            DbQueryInit(&query, "QXDB", 1, type);
            EXPECT_EQ(DbReadBlob(&file, &query), ERR_FILE) << type;
        }
        FileClose(&file);
        std::vector<dbw::BlobEntry> entries;
        std::string error;
        // The same absence is no error to ReadContainer, which just has no entries to return for
        // these types.
        EXPECT_TRUE(dbw::ReadContainer(writer.Build(), &entries, &error)) << error;
    }
}

TEST(ContainerWriter, RefusesTypesThatAreNotHeaderWordOffsets) {
    dbw::DatabaseWriter writer;
    // 9 is not a multiple of 4. 4100 is one and is still refused, so alignment alone does not make
    // a type valid.
    EXPECT_THROW(writer.Add(9, 1, {}), std::invalid_argument);
    EXPECT_THROW(writer.Add(4100, 1, {}), std::invalid_argument);
    writer.Add(40, 1, Text("high type"));  // the header grows to hold its word
    const Bytes file = writer.Build();
    EXPECT_EQ(LoadLe32(file.data() + LoadLe32(file.data() + 40) + 4), 40u);
}

// Follows the header word of type 8 to its directory. Meant for sound files: nothing here checks
// the offsets, so the cases below compute their position before they write the damage.
uint32_t Directory8(const Bytes &f) { return LoadLe32(f.data() + 8); }
// Blob offset of the directory's first entry: 4 bytes of count, then 8 bytes into the entry.
uint32_t Blob8(const Bytes &f) { return LoadLe32(f.data() + Directory8(f) + 12); }

TEST(ContainerScan, NamesEachFaultTheLibrariesWouldRefuse) {
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1003, Text("0123456789"));
    const Bytes sound = writer.Build();
    // Each case damages one word or shortens the file, and names the message it must cause.
    // Dropping one byte is enough to break the blob, because its data ends the file: the length
    // still says 10 while 9 bytes remain.
    const struct {
        void (*apply)(Bytes &);
        const char *expected;
    } cases[] = {
        {[](Bytes &f) { dbw::SetLe32(f, Directory8(f), 0); },
         "type 8 directory: 0 entries (every look-up reports out of memory)"},
        {[](Bytes &f) { dbw::SetLe32(f, Directory8(f), 5000); },
         "type 8 directory: 5000 entries run past the end of the file"},
        {[](Bytes &f) { dbw::SetLe32(f, 8, 9999); },
         "type 8 directory: offset 9999 is past the end of the file"},
        {[](Bytes &f) { f.resize(12); },
         "type 16 directory: the header ends before its offset word"},
        {[](Bytes &f) { dbw::SetLe32(f, Blob8(f), static_cast<uint32_t>(-138)); },
         "type 8 blob 1003: stored length reads as a file error (-138)"},
        {[](Bytes &f) { dbw::SetLe32(f, Blob8(f), 0); },
         "type 8 blob 1003: stored length 0 cannot be allocated"},
        {[](Bytes &f) { f.pop_back(); },
         "type 8 blob 1003: 10 bytes of data run past the end of the file"},
        {[](Bytes &f) { dbw::SetLe32(f, Directory8(f) + 12, 0xFFFFFFF0u); },
         "type 8 blob 1003: offset 4294967280 is past the end of the file"},
    };
    for (const auto &c : cases) {
        // A fresh copy per case keeps one fault from leaking into the next.
        Bytes file = sound;
        c.apply(file);
        std::vector<dbw::BlobEntry> entries;
        std::vector<std::string> problems;
        dbw::ScanContainer(file, &entries, &problems);
        // Contains, not equality, as one fault may bring others. Cut to 12 bytes, the file loses
        // the word at 16, and the word at 8 stays but leads to a directory that is gone.
        EXPECT_THAT(problems, ::testing::Contains(c.expected));
        ASSERT_FALSE(problems.empty());
        std::string error;
        EXPECT_FALSE(dbw::ReadContainer(file, &entries, &error));
        // ReadContainer gives up with the first problem the scan lists, so the order of the scan's
        // messages matters to callers.
        EXPECT_EQ(error, problems.front());
    }
}

TEST(ContainerScan, KeepsTheReadableBlobsPastAFault) {
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1, Text("bad"));
    writer.Add(kBlobTypeModes, 2, Text("good"));
    Bytes file = writer.Build();
    // Blob8 leads to the first entry, so only "bad" gets the broken length. The scan must report
    // it once and still go on to "good".
    dbw::SetLe32(file, Blob8(file), 0xFFFFFFFF);
    std::vector<dbw::BlobEntry> entries;
    std::vector<std::string> problems;
    dbw::ScanContainer(file, &entries, &problems);
    ASSERT_EQ(problems.size(), 1u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, Text("good"));
}

}  // namespace
