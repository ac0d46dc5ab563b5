/*
 * Tests the library's container look-up: finding a blob by type and id, reading or freeing it, and
 * the status returned for damaged files. Reader is the harness: it stores a container as a
 * temporary database, opens it once and runs queries on the same open file, keeping the last query
 * for inspection. Sound containers come from DatabaseWriter; the malformed ones are made by
 * patching a word or cutting the end, using small helpers that follow the header word to the
 * directory, the entry and the blob. A failed look-up must give the right error code and also
 * leave no buffer behind.
 */
#include "container.h"

#include <gtest/gtest.h>

#include <string>

#include "byte_order.h"
#include "container_writer.h"
#include "inkcommon.h"
#include "temp_database.h"

namespace {

using dbw::Bytes;
using dbw::SetLe32;

// Byte positions inside a container that dbw::DatabaseWriter wrote.
uint32_t DirectoryAt(const Bytes &file, uint32_t type) { return LoadLe32(file.data() + type); }
// Skips the 4-byte count and then index entries of 12 bytes.
size_t EntryAt(const Bytes &file, uint32_t type, int index) {
    return DirectoryAt(file, type) + 4 + 12 * static_cast<size_t>(index);
}
// An entry's blob offset is its third word, 8 bytes in. The result is the position of the blob's
// length word; the data starts 4 bytes later.
uint32_t BlobAt(const Bytes &file, uint32_t type, int index) {
    return LoadLe32(file.data() + EntryAt(file, type, index) + 8);
}

// Opens the database and runs one query, keeping both for inspection.
class Reader {
  public:
    // db_ is declared before file_, so the database exists by the time it is opened here. The
    // checks are EXPECT because ASSERT returns from its function and cannot be used in a
    // constructor.
    explicit Reader(const Bytes &container) : db_(container) {
        EXPECT_EQ(
            DbFileInit(&file_, db_.Name().c_str(), db_.Name().size() + 1, db_.Directory().c_str()),
            0);
        EXPECT_EQ(FileOpen(&file_, 0), 0);
    }
    // Runs before the members are destroyed, so the file is closed while its temporary database
    // still exists.
    ~Reader() {
        DbFreeBlob(&query_);
        FileClose(&file_);
    }

    int16_t Read(uint32_t type, uint16_t id, const char *label = "QXDB") {
        // Releases the previous result before the query is set up again, which lets one Reader
        // serve many reads.
        DbFreeBlob(&query_);
        DbQueryInit(&query_, label, id, type);
        return DbReadBlob(&file_, &query_);
    }
    // Looks up without reading the data: the result is the blob's length or an error code, and the
    // file stays positioned for FileRead.
    int32_t Find(uint32_t type, uint16_t id) {
        DbQueryInit(&query_, "QXDB", id, type);
        return DbFindEntry(&file_, &query_);
    }
    std::string Data() const {
        // Tests the pointer and not the length, because the length outlives a freed blob.
        return query_.data ? std::string(query_.data, query_.data + query_.length) : "";
    }
    DbFile &File() { return file_; }
    DbQuery &Query() { return query_; }

  private:
    testdb::TempDatabase db_;
    DbFile file_;
    // Zeroed so that the free at the start of the first Read, or in the destructor if nothing was
    // read, meets an empty query.
    DbQuery query_{};
};

Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Id 1003 exists under two types and twice under one of them, so a search that ignored the type,
// or took the later duplicate, would return the wrong text.
Bytes SampleContainer() {
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1003, Text("modes-3"));
    writer.Add(kBlobTypeColor, 1003, Text("colour-1003"));
    writer.Add(kBlobTypeModes, 1004, Text("modes-4"));
    writer.Add(kBlobTypeModes, 1003, Text("shadowed"));
    writer.Add(kBlobTypeHalftone, 7, Text("halftone-7"));
    return writer.Build();
}

TEST(Container, FindsEachBlobByTypeAndId) {
    Reader reader(SampleContainer());
    // Queries on one open file may come in any order.
    ASSERT_EQ(reader.Read(kBlobTypeHalftone, 7, "QXHT"), 0);
    EXPECT_EQ(reader.Data(), "halftone-7");
    // Modes are laid out before halftones, so this query has to go back in the file after the one
    // above.
    ASSERT_EQ(reader.Read(kBlobTypeModes, 1004), 0);
    EXPECT_EQ(reader.Data(), "modes-4");
    ASSERT_EQ(reader.Read(kBlobTypeColor, 1003, "QXWC"), 0);
    EXPECT_EQ(reader.Data(), "colour-1003");
    EXPECT_EQ(reader.Query().length, 11);
}

TEST(Container, TheEarlierOfTwoEqualEntriesWins) {
    Reader reader(SampleContainer());
    ASSERT_EQ(reader.Read(kBlobTypeModes, 1003), 0);
    EXPECT_EQ(reader.Data(), "modes-3");
}

TEST(Container, TheLabelDoesNotTakePartInTheSearch) {
    Reader reader(SampleContainer());
    ASSERT_EQ(reader.Read(kBlobTypeColor, 1003, "anything"), 0);
    EXPECT_EQ(reader.Data(), "colour-1003");
}

TEST(Container, FindEntryLeavesTheFileAtTheBlobData) {
    Reader reader(SampleContainer());
    // 7 is the length of "modes-4". The read below follows without any seek, so it works only if
    // the look-up stopped just behind the length word.
    ASSERT_EQ(reader.Find(kBlobTypeModes, 1004), 7);
    char data[7];
    ASSERT_EQ(FileRead(&reader.File(), data, sizeof data), 0);
    EXPECT_EQ(std::string(data, sizeof data), "modes-4");
}

TEST(Container, MissingEntriesAndTypesAreFileErrors) {
    Reader reader(SampleContainer());
    EXPECT_EQ(reader.Read(kBlobTypeModes, 1005), ERR_FILE);
    // The id is present, but under the other types.
    EXPECT_EQ(reader.Read(kBlobTypeHalftone, 1003), ERR_FILE);
    // After a failure the caller finds neither a data pointer nor an allocated block.
    EXPECT_EQ(reader.Query().data, nullptr);
    EXPECT_EQ(MemBlockIsEmpty(&reader.Query().block), 1);

    dbw::DatabaseWriter modesOnly;
    modesOnly.Add(kBlobTypeModes, 1000, Text("m"));
    Reader sparse(modesOnly.Build());
    EXPECT_EQ(sparse.Read(kBlobTypeColor, 1000), ERR_FILE);
    Reader empty(dbw::DatabaseWriter().Build());
    EXPECT_EQ(empty.Read(kBlobTypeModes, 1000), ERR_FILE);
}

// One directory serving two types: an entry of the other type with the
// requested id is passed over.
TEST(Container, EntriesOfAnotherTypeAreSkipped) {
    // Built by hand, because the writer gives each type a directory of its own. The header words
    // at 8 and 16 both point to 24, just behind the header.
    Bytes file(24, 0);
    SetLe32(file, 8, 24);
    SetLe32(file, 16, 24);
    dbw::PutLe32(file, 2);
    for (uint32_t type : {kBlobTypeColor, kBlobTypeModes}) {
        dbw::PutLe32(file, type);
        dbw::PutLe16(file, 5);
        dbw::PutLe16(file, 0xBEEF);  // unread padding
        // The directory takes 4 + 2 × 12 = 28 bytes, so the first blob lies at 24 + 28 = 52.
        // "mode" with its length word takes 8 bytes, which puts "wc" at 60.
        dbw::PutLe32(file, type == kBlobTypeModes ? 52 : 60);
    }
    for (const char *blob : {"mode", "wc"}) {
        const std::string text(blob);
        dbw::PutLe32(file, static_cast<uint32_t>(text.size()));
        file.insert(file.end(), text.begin(), text.end());
    }
    Reader reader(file);
    ASSERT_EQ(reader.Read(kBlobTypeModes, 5), 0);
    EXPECT_EQ(reader.Data(), "mode");
    ASSERT_EQ(reader.Read(kBlobTypeColor, 5), 0);
    EXPECT_EQ(reader.Data(), "wc");
}

TEST(Container, FreeingKeepsTheLengthAndIsHarmlessTwice) {
    Reader reader(SampleContainer());
    ASSERT_EQ(reader.Read(kBlobTypeModes, 1004), 0);
    DbQuery &query = reader.Query();
    DbFreeBlob(&query);
    EXPECT_EQ(query.data, nullptr);
    // Freeing drops the buffer but keeps the length, so the length does not tell whether data is
    // present.
    EXPECT_EQ(query.length, 7);
    EXPECT_EQ(MemBlockIsEmpty(&query.block), 1);
    DbFreeBlob(&query);
    EXPECT_EQ(MemBlockIsEmpty(&query.block), 1);
}

// Malformed containers: each case patches one word of a sound file.
struct Patch {
    const char *label;
    void (*apply)(Bytes &file);
    // Not one code for all: an empty or negative count or length gives ERR_NOMEM, while positions
    // and sizes beyond the file give ERR_FILE.
    int16_t expected;
};

constexpr uint16_t kId = 1003;

Bytes OneBlobContainer() {
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, kId, Text("0123456789"));
    return writer.Build();
}

// INT32_MAX / 12 is 178956970, whose entries take 2147483640 bytes and still fit 31 bits; one more
// gives 2147483652 and does not. A blob offset of size - 3 leaves too little for the 4-byte length
// word. Stored lengths equal to an error code come back as that code, and other negative ones such
// as 0xFFFFFFFB, which is -5, as ERR_NOMEM. Cutting to 10 bytes splits the header word at 8.
const Patch kPatches[] = {
    {"empty directory", [](Bytes &f) { SetLe32(f, DirectoryAt(f, 8), 0); }, ERR_NOMEM},
    {"negative count", [](Bytes &f) { SetLe32(f, DirectoryAt(f, 8), 0xFFFFFFFF); }, ERR_NOMEM},
    {"count whose 12 x n overflows 31 bits",
     [](Bytes &f) { SetLe32(f, DirectoryAt(f, 8), INT32_MAX / 12 + 1); }, ERR_FILE},
    {"directory running past the end",
     [](Bytes &f) { SetLe32(f, DirectoryAt(f, 8), INT32_MAX / 12); }, ERR_FILE},
    {"directory one entry too long", [](Bytes &f) { SetLe32(f, DirectoryAt(f, 8), 4); }, ERR_FILE},
    {"directory offset past the end",
     [](Bytes &f) { SetLe32(f, 8, static_cast<uint32_t>(f.size())); }, ERR_FILE},
    {"directory offset above 2 GiB", [](Bytes &f) { SetLe32(f, 8, 0x80000000u); }, ERR_FILE},
    {"blob offset past the end",
     [](Bytes &f) { SetLe32(f, EntryAt(f, 8, 0) + 8, static_cast<uint32_t>(f.size()) - 3); },
     ERR_FILE},
    {"blob offset above 2 GiB", [](Bytes &f) { SetLe32(f, EntryAt(f, 8, 0) + 8, 0xFFFFFFF0u); },
     ERR_FILE},
    {"zero length", [](Bytes &f) { SetLe32(f, BlobAt(f, 8, 0), 0); }, ERR_NOMEM},
    {"length reading as ERR_FILE",
     [](Bytes &f) { SetLe32(f, BlobAt(f, 8, 0), static_cast<uint32_t>(ERR_FILE)); }, ERR_FILE},
    {"length reading as ERR_NOMEM",
     [](Bytes &f) { SetLe32(f, BlobAt(f, 8, 0), static_cast<uint32_t>(ERR_NOMEM)); }, ERR_NOMEM},
    {"other negative length", [](Bytes &f) { SetLe32(f, BlobAt(f, 8, 0), 0xFFFFFFFB); }, ERR_NOMEM},
    {"file ending inside the blob", [](Bytes &f) { f.pop_back(); }, ERR_FILE},
    {"huge length", [](Bytes &f) { SetLe32(f, BlobAt(f, 8, 0), INT32_MAX); }, ERR_FILE},
    {"file ending inside the header", [](Bytes &f) { f.resize(10); }, ERR_FILE},
};

TEST(Container, MalformedFilesAreRefusedWithTheirStatus) {
    for (const Patch &p : kPatches) {
        Bytes file = OneBlobContainer();
        p.apply(file);
        // Opening succeeds even for these files; the damage is met only when the query runs.
        Reader reader(file);
        EXPECT_EQ(reader.Read(kBlobTypeModes, kId), p.expected) << p.label;
        EXPECT_EQ(reader.Query().data, nullptr) << p.label;
        EXPECT_EQ(MemBlockIsEmpty(&reader.Query().block), 1) << p.label;
    }
}

TEST(Container, TypesBeyondTheHeaderAreFileErrors) {
    Reader reader(OneBlobContainer());
    // 4096 lies beyond the end of this small file, and 0x80000000 does not even fit a signed
    // 32-bit offset.
    EXPECT_EQ(reader.Read(4096, kId), ERR_FILE);
    EXPECT_EQ(reader.Read(0x80000000u, kId), ERR_FILE);
}

}  // namespace
