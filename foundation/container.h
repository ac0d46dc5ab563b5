// Reader of the database container: a header of directory offsets per blob
// type, directories of (type, id, offset) entries, and length-prefixed blobs.
#pragma once

#include <cstdint>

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
void DbFreeBlob(DbQuery *query);
