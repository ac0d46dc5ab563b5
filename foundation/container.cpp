/*
 * Finds blobs by following offsets through the file: the header word at the byte offset equal to
 * the type leads to a directory, the entry with the wanted type and id leads to a blob, and the
 * blob's first word gives its length. DbReadBlob and DbSeekBlob run this chain through
 * DbFindEntry, while DbDirectoryRead and DbReadBlobAt let a caller go through a directory entry by
 * entry. The file position is shared state: BlobLength leaves it at the data and ReadBlobData
 * reads from there without seeking, so no other use of the file may come between them.
 */
#include "container.h"

#include <cstring>

#include "inkcommon.h"

namespace {

// Largest directory whose 12 x n bytes still fit a 31-bit length.
constexpr int32_t kMaxDirectoryEntries = INT32_MAX / kDirectoryEntrySize;

int16_t ReadWordAt(DbFile *file, uint32_t offset, int16_t bigEndianHost, uint32_t *value) {
    // FileSeek takes a signed offset, so a larger one is refused before the cast could turn it
    // negative.
    if (offset > static_cast<uint32_t>(INT32_MAX)) return ERR_FILE;
    uint8_t raw[4];
    if (FileSeek(file, static_cast<int32_t>(offset)) != 0) return ERR_FILE;
    if (FileRead(file, raw, sizeof raw) != 0) return ERR_FILE;
    *value = FileToHost32(raw, bigEndianHost);
    return 0;
}

// True when `size` bytes starting at `offset` lie inside a file of `fileSize`.
bool FitsInFile(int64_t offset, int64_t size, int64_t fileSize) {
    // Subtracting avoids a sum that could overflow, and the earlier tests keep the difference at
    // zero or more. In a file of 100 bytes, offset 96 takes a size of 4 but not 5.
    return offset >= 0 && size >= 0 && offset <= fileSize && size <= fileSize - offset;
}

FaultFacts ContainerFault(FaultRule rule, uint32_t type, int64_t value, int32_t id = -1) {
    FaultFacts facts{FaultStage::kContainer, rule};
    facts.tableType = type;
    facts.tableId = id;
    facts.value0 = value;
    return facts;
}

// Offset of the first blob matching the query, or -1.
int64_t FindInDirectory(const DbDirectory &directory, const DbQuery *query) {
    for (int32_t i = 0; i < directory.count; ++i) {
        const DbDirectoryEntry entry = DbDirectoryEntryAt(directory, i);
        // The first match wins when a directory repeats a key. The 64-bit result keeps -1 apart
        // from every 32-bit offset.
        if (entry.type == query->type && entry.id == query->id) return entry.blobOffset;
    }
    return -1;
}

// The stored length of the blob at `blobOffset` into `length`, the file left
// at its first data byte. Lengths of zero or less go back as read: the caller
// refuses them when it cannot allocate them.
int16_t BlobLength(DbFile *file, uint32_t blobOffset, int64_t fileSize, const DbQuery *query,
                   int32_t *length, FaultReport *faults) {
    uint32_t rawLength = 0;
    if (ReadWordAt(file, blobOffset, HostIsBigEndian(), &rawLength) != 0) {
        return Refuse(faults,
                      ContainerFault(FaultRule::kBlobOutside, query->type, blobOffset, query->id),
                      int16_t{ERR_FILE});
    }
    *length = static_cast<int32_t>(rawLength);
    // The data starts after the 4-byte length word: a blob at 100 with length 20 needs a file of
    // at least 124 bytes.
    if (*length > 0 && !FitsInFile(int64_t{blobOffset} + 4, *length, fileSize)) {
        return Refuse(faults,
                      ContainerFault(FaultRule::kBlobOverruns, query->type, *length, query->id),
                      int16_t{ERR_FILE});
    }
    return 0;
}

// A length that DbFindEntry found (or the status it answered) that no
// block can hold: the status a read of it answers, else 0. A stored length
// equal to a status cannot be told from it and is answered as that status.
int16_t UnusableLength(int32_t length, const DbQuery *query, FaultReport *faults) {
    const FaultFacts unusable =
        ContainerFault(FaultRule::kBlobLengthUnusable, query->type, length, query->id);
    // Tested ahead of the sign check so that the status of a failed look-up is passed on as it is.
    if (length == ERR_FILE || length == ERR_NOMEM) {
        return Refuse(faults, unusable, static_cast<int16_t>(length));
    }
    if (length <= 0) return Refuse(faults, unusable, int16_t{ERR_NOMEM});
    return 0;
}

// Reads the `length` data bytes that follow a blob's length word.
int16_t ReadBlobData(DbFile *file, int32_t length, DbQuery *query, FaultReport *faults) {
    const int16_t unusable = UnusableLength(length, query, faults);
    if (unusable != 0) return unusable;
    if (MemBlockAlloc(length, &query->block) != 0) {
        return Refuse(faults,
                      ContainerFault(FaultRule::kOutOfMemory, query->type, length, query->id),
                      int16_t{ERR_NOMEM});
    }
    query->data = static_cast<uint8_t *>(MemBlockLock(&query->block));
    if (FileRead(file, query->data, length) != 0) {
        // Freed and cleared here so that the caller gets no half-read data and a later DbFreeBlob
        // finds nothing to free.
        MemBlockFree(&query->block);
        query->data = nullptr;
        return Refuse(faults,
                      ContainerFault(FaultRule::kBlobOverruns, query->type, length, query->id),
                      int16_t{ERR_FILE});
    }
    // Units of 2 or 4 are swapped in place on a big-endian host; the unit 1 set by DbQueryInit
    // leaves the bytes as stored. A caller wanting another unit sets it between DbQueryInit and
    // DbReadBlob.
    if (HostIsBigEndian()) {
        SwapBytes(query->data, length, static_cast<int16_t>(query->unit & 0xFFFF));
    }
    query->length = length;
    return 0;
}

}  // namespace

void DbQueryInit(DbQuery *query, const char *label, uint16_t id, uint32_t type) {
    // Drops any block the query still holds without freeing it, so DbFreeBlob must come first when
    // a query is reused. The clearing also supplies the terminator for a label cut at 31
    // characters.
    std::memset(query, 0, sizeof *query);
    std::strncpy(query->label, label, sizeof query->label - 1);
    query->id = id;
    query->type = type;
    query->unit = 1;
}

int16_t DbDirectoryRead(DbFile *file, uint32_t type, DbDirectory *directory, FaultReport *faults) {
    // Cleared first, so that after any refusal entries is null and count 0, and DbDirectoryFree
    // may still be called.
    std::memset(directory, 0, sizeof *directory);
    const int16_t bigEndianHost = HostIsBigEndian();
    if (FileSize(file, &directory->fileSize) != 0 || FileSeek(file, 0) != 0) return ERR_FILE;

    uint32_t offset = 0;
    if (ReadWordAt(file, type, bigEndianHost, &offset) != 0) {
        return Refuse(faults, ContainerFault(FaultRule::kHeaderWordMissing, type, type),
                      int16_t{ERR_FILE});
    }
    uint32_t rawCount = 0;
    if (ReadWordAt(file, offset, bigEndianHost, &rawCount) != 0) {
        return Refuse(faults, ContainerFault(FaultRule::kDirectoryOutside, type, offset),
                      int16_t{ERR_FILE});
    }
    // An empty or negative directory cannot be allocated.
    const auto count = static_cast<int32_t>(rawCount);
    const FaultFacts overruns = ContainerFault(FaultRule::kDirectoryOverruns, type, count);
    if (count <= 0) {
        return Refuse(faults, ContainerFault(FaultRule::kDirectoryEmpty, type, count),
                      int16_t{ERR_NOMEM});
    }
    // Without this bound the product below could overflow: 178956970 entries give 2147483640
    // bytes, and one more would pass INT32_MAX.
    if (count > kMaxDirectoryEntries) return Refuse(faults, overruns, int16_t{ERR_FILE});
    const int32_t bytes = count * kDirectoryEntrySize;
    if (!FitsInFile(int64_t{offset} + 4, bytes, directory->fileSize)) {
        return Refuse(faults, overruns, int16_t{ERR_FILE});
    }
    directory->entries = static_cast<uint8_t *>(MemAlloc(bytes));
    if (!directory->entries) {
        return Refuse(faults, ContainerFault(FaultRule::kOutOfMemory, type, bytes),
                      int16_t{ERR_NOMEM});
    }
    if (FileRead(file, directory->entries, bytes) != 0) {
        DbDirectoryFree(directory);
        return Refuse(faults, overruns, int16_t{ERR_FILE});
    }
    directory->count = count;
    return 0;
}

DbDirectoryEntry DbDirectoryEntryAt(const DbDirectory &directory, int32_t index) {
    const int16_t bigEndianHost = HostIsBigEndian();
    // The index is not checked and must lie in 0 to count - 1. Bytes 6 and 7 of an entry are not
    // read.
    const uint8_t *entry = directory.entries + static_cast<size_t>(index) * kDirectoryEntrySize;
    return {FileToHost32(entry, bigEndianHost), FileToHost16(entry + 4, bigEndianHost),
            FileToHost32(entry + 8, bigEndianHost)};
}

void DbDirectoryFree(DbDirectory *directory) {
    MemFree(directory->entries);
    std::memset(directory, 0, sizeof *directory);
}

int32_t DbFindEntry(DbFile *file, DbQuery *query) {
    DbDirectory directory;
    const int16_t status = DbDirectoryRead(file, query->type, &directory, nullptr);
    if (status != 0) return status;
    const int64_t blobOffset = FindInDirectory(directory, query);
    const int64_t fileSize = directory.fileSize;
    DbDirectoryFree(&directory);
    if (blobOffset < 0) return ERR_FILE;
    int32_t length = 0;
    const int16_t found =
        BlobLength(file, static_cast<uint32_t>(blobOffset), fileSize, query, &length, nullptr);
    return found != 0 ? found : length;
}

int16_t DbReadBlob(DbFile *file, DbQuery *query) {
    // A status from DbFindEntry goes in as if it were a length, and UnusableLength turns it back
    // into the answer before anything is allocated.
    return ReadBlobData(file, DbFindEntry(file, query), query, nullptr);
}

int32_t DbSeekBlob(DbFile *file, DbQuery *query) {
    const int32_t length = DbFindEntry(file, query);
    const int16_t unusable = UnusableLength(length, query, nullptr);
    return unusable != 0 ? unusable : length;
}

int16_t DbReadBlobAt(DbFile *file, const DbDirectory &directory, const DbDirectoryEntry &entry,
                     DbQuery *query, FaultReport *faults) {
    // Resets the unit to 1, so this path hands the data back in stored byte order on every host.
    DbQueryInit(query, "", entry.id, entry.type);
    int32_t length = 0;
    const int16_t found =
        BlobLength(file, entry.blobOffset, directory.fileSize, query, &length, faults);
    return found != 0 ? found : ReadBlobData(file, length, query, faults);
}

void DbFreeBlob(DbQuery *query) {
    // MemBlockFree accepts an empty block, so an initialised query may be freed twice or after a
    // failed read. The length field keeps its old value.
    MemBlockFree(&query->block);
    query->data = nullptr;
}
