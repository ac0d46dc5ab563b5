// Reader of the database container: a header of directory offsets per blob
// type, directories of (type, id, offset) entries, and length-prefixed blobs.
#pragma once

#include <cstdint>

#include "fault_report.h"
#include "platform.h"

constexpr uint32_t kBlobTypeModes = 8;      // "QXDB" print-mode tables
constexpr uint32_t kBlobTypeColor = 16;     // "QXWC" colour tables
constexpr uint32_t kBlobTypeHalftone = 20;  // "QXHT" halftone tables
constexpr int kDirectoryEntrySize = 12;

// One request for a keyed blob and its result.
struct DbQuery {
    char label[32];
    uint16_t id;
    uint32_t type;
    int32_t status;  // kept by the colour-table reader, not by the container
    uint32_t unit;   // byte-order unit for big-endian hosts; 1 = bytes
    int32_t length;
    uint8_t *data;
    MemBlock block;
};

// Fills label, id, type and unit; clears the rest.
void DbQueryInit(DbQuery *query, const char *label, uint16_t id, uint32_t type);

int32_t DbFindEntry(DbFile *file, DbQuery *query);  // blob length, ERR_FILE or ERR_NOMEM
int16_t DbReadBlob(DbFile *file, DbQuery *query);   // 0, ERR_FILE or ERR_NOMEM
// Finds the blob of `query` and leaves the file at its first data byte,
// reading none of its data, for a reader that reads only what it uses: the
// blob's length (above 0, inside the file), or what DbReadBlob answers for
// it before its data (ERR_FILE, or ERR_NOMEM for a stored length that no
// block can hold).
int32_t DbSeekBlob(DbFile *file, DbQuery *query);
void DbFreeBlob(DbQuery *query);

// --- The steps of a look-up, for the database tool --------------------------
// Each refusal fills `faults` when it is not null, with the status the
// look-up answers.

// The directory that the header word of `type` leads to, read and bounded
// as every look-up reads it. 0, ERR_FILE or ERR_NOMEM.
struct DbDirectory {
    uint8_t *entries;  // count x 12 bytes, MemAlloc'd
    int32_t count;
    int64_t fileSize;
};
struct DbDirectoryEntry {
    uint32_t type;
    uint16_t id;
    uint32_t blobOffset;
};
int16_t DbDirectoryRead(DbFile *file, uint32_t type, DbDirectory *directory, FaultReport *faults);
DbDirectoryEntry DbDirectoryEntryAt(const DbDirectory &directory, int32_t index);
void DbDirectoryFree(DbDirectory *directory);

// Reads the blob of a directory entry into `query` (its type and id are the
// entry's): 0, ERR_FILE or ERR_NOMEM.
int16_t DbReadBlobAt(DbFile *file, const DbDirectory &directory, const DbDirectoryEntry &entry,
                     DbQuery *query, FaultReport *faults);
