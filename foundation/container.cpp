#include "container.h"

#include <cstring>

#include "inkcommon.h"

namespace {

// Largest directory whose 12 x n bytes still fit a 31-bit length.
constexpr int32_t kMaxDirectoryEntries = INT32_MAX / kDirectoryEntrySize;

int16_t ReadWordAt(DbFile *file, uint32_t offset, int16_t bigEndianHost, uint32_t *value) {
    if (offset > static_cast<uint32_t>(INT32_MAX)) return ERR_FILE;
    uint8_t raw[4];
    if (FileSeek(file, static_cast<int32_t>(offset)) != 0) return ERR_FILE;
    if (FileRead(file, raw, sizeof raw) != 0) return ERR_FILE;
    *value = FileToHost32(raw, bigEndianHost);
    return 0;
}

// True when `size` bytes starting at `offset` lie inside a file of `fileSize`.
bool FitsInFile(int64_t offset, int64_t size, int64_t fileSize) {
    return offset >= 0 && size >= 0 && offset <= fileSize && size <= fileSize - offset;
}

// Offset of the first blob matching the query among `count` entries, or -1.
int64_t FindInDirectory(const uint8_t *entries, int32_t count, const DbQuery *query,
                        int16_t bigEndianHost) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *entry = entries + static_cast<size_t>(i) * kDirectoryEntrySize;
        const uint32_t type = FileToHost32(entry, bigEndianHost);
        const uint16_t id = FileToHost16(entry + 4, bigEndianHost);
        if (type == query->type && id == query->id) return FileToHost32(entry + 8, bigEndianHost);
    }
    return -1;
}

}  // namespace

void DbQueryInit(DbQuery *query, const char *label, uint16_t id, uint32_t type) {
    std::memset(query, 0, sizeof *query);
    std::strncpy(query->label, label, sizeof query->label - 1);
    query->id = id;
    query->type = type;
    query->unit = 1;
}

int32_t DbFindEntry(DbFile *file, DbQuery *query) {
    const int16_t bigEndianHost = HostIsBigEndian();
    int64_t fileSize = 0;
    if (FileSize(file, &fileSize) != 0) return ERR_FILE;
    if (FileSeek(file, 0) != 0) return ERR_FILE;

    uint32_t directoryOffset = 0;
    if (ReadWordAt(file, query->type, bigEndianHost, &directoryOffset) != 0) return ERR_FILE;
    uint32_t rawCount = 0;
    if (ReadWordAt(file, directoryOffset, bigEndianHost, &rawCount) != 0) return ERR_FILE;

    // An empty or negative directory cannot be allocated.
    const auto count = static_cast<int32_t>(rawCount);
    if (count <= 0) return ERR_NOMEM;
    if (count > kMaxDirectoryEntries) return ERR_FILE;
    const int32_t directoryBytes = count * kDirectoryEntrySize;
    if (!FitsInFile(int64_t{directoryOffset} + 4, directoryBytes, fileSize)) return ERR_FILE;

    auto *entries = static_cast<uint8_t *>(MemAlloc(directoryBytes));
    if (!entries) return ERR_NOMEM;
    if (FileRead(file, entries, directoryBytes) != 0) {
        MemFree(entries);
        return ERR_FILE;
    }
    const int64_t blobOffset = FindInDirectory(entries, count, query, bigEndianHost);
    MemFree(entries);
    if (blobOffset < 0) return ERR_FILE;

    uint32_t rawLength = 0;
    if (ReadWordAt(file, static_cast<uint32_t>(blobOffset), bigEndianHost, &rawLength) != 0) {
        return ERR_FILE;
    }
    // Negative lengths go back as read: the caller reports them as described.
    const auto length = static_cast<int32_t>(rawLength);
    if (length > 0 && !FitsInFile(blobOffset + 4, length, fileSize)) return ERR_FILE;
    return length;
}

int16_t DbReadBlob(DbFile *file, DbQuery *query) {
    const int32_t length = DbFindEntry(file, query);
    if (length == ERR_FILE || length == ERR_NOMEM) return static_cast<int16_t>(length);
    if (MemBlockAlloc(length, &query->block) != 0) return ERR_NOMEM;
    query->data = static_cast<uint8_t *>(MemBlockLock(&query->block));
    if (FileRead(file, query->data, length) != 0) {
        MemBlockFree(&query->block);
        query->data = nullptr;
        return ERR_FILE;
    }
    if (HostIsBigEndian()) {
        SwapBytes(query->data, length, static_cast<int16_t>(query->unit & 0xFFFF));
    }
    query->length = length;
    return 0;
}

void DbFreeBlob(DbQuery *query) {
    MemBlockFree(&query->block);
    query->data = nullptr;
}
