// Print-mode lookup: packs DriverParams into a key and decodes the matching
// record of the model's print-mode table.
#pragma once

#include <cstdint>

#include "fault_report.h"
#include "inkcommon.h"

using PrintModeKey = uint32_t;

constexpr int kModeRecordNameSize = 24;
constexpr int kModeDatabaseNameSize = 280;
constexpr int kPlaneCount = 8;
constexpr int kModeTableHeaderSize = 12;
// Record sizes in 32-bit words, key included.
constexpr int32_t kModeRecordWords[3] = {41, 74, 70};

struct HalftonePlaneEntry {
    int32_t flags;
    int32_t levels;
    int32_t bitsPerDot;
    int32_t tableId;
    int32_t halftoneType;
    int32_t planeVariant;
};

struct ModeRecord {
    int32_t correctionTable;
    int32_t correctionTable2;
    int32_t correctionTable3;
    int32_t inkTable;
    uint32_t searchKey;
    uint32_t searchKey2;
    char profileName[kModeRecordNameSize];
    uint32_t searchResult;
    uint32_t formatFlags;
    int32_t commonTableId;
    int32_t activePlaneCount;
    HalftonePlaneEntry planes[kPlaneCount];
    char databaseName[kModeDatabaseNameSize];
};

// Format word to version and flags.
uint32_t ModeFormatVersion(uint32_t formatWord);
uint32_t ModeFormatFlags(uint32_t formatWord);

PrintModeKey PackModeKey1(const DriverParams *params);
PrintModeKey PackModeKey2(const DriverParams *params);
// Both read of the model's table only what they use: the format word, or
// the header and the records (key and decoded words of each) up to the one
// that matches, never the length that the blob states.
int32_t ModeTableVersion(const DriverParams *params);  // version, ERR_FILE, ERR_NOMEM, ERR_PARAM
int16_t ModeRecordRead(const DriverParams *params, ModeRecord *record);

// Decodes a print-mode table blob already in memory (used by ModeRecordRead
// and by the database tool's checker). 0, ERR_FILE or ERR_PARAM.
int16_t ModeRecordDecode(const uint8_t *blob, int32_t length, PrintModeKey key1, PrintModeKey key2,
                         ModeRecord *record);

// The header of a print-mode table blob, as every look-up checks it.
struct ModeTableLayout {
    uint32_t formatWord;
    uint32_t version;
    int32_t count;
    int32_t stride;  // words per record, key included
};
// 0 when every record holds the version's body and lies inside the blob;
// else ERR_FILE or ERR_PARAM (no records), with `faults` filled when given.
// Only the 12 header bytes are read (when `length` reaches them): a reader
// may hold the header alone and give the blob's full length.
int16_t ModeTableLayoutRead(const uint8_t *blob, int32_t length, ModeTableLayout *layout,
                            FaultReport *faults);
// Record `index` (below layout.count) of a table whose layout was read.
uint32_t ModeRecordKeyAt(const uint8_t *blob, const ModeTableLayout &layout, int32_t index);
void ModeRecordDecodeAt(const uint8_t *blob, const ModeTableLayout &layout, int32_t index,
                        ModeRecord *record);

// Decoding of the plane words, shared with the database writer's tests.
HalftonePlaneEntry PlaneEntryNarrow(uint32_t word);
HalftonePlaneEntry PlaneEntryWide(uint32_t word0, uint32_t word1);
