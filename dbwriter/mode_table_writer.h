// Writer of print-mode tables (blob type 8, id modelId + 1000), versions 0,
// 1 and 2, with the basic and extended key packings.
#pragma once

#include <cstdint>
#include <optional>

#include "container_writer.h"

namespace dbw {

// One plane of the halftone section.
struct PlaneRecipe {
    int32_t flags = 0;         // 3 bits
    int32_t levels = 0;        // narrow form 5 bits, wide 16 bits
    int32_t bitsPerDot = 0;    // narrow 3 bits, wide 8 bits
    int32_t tableId = 0;       // 12 bits
    int32_t halftoneType = 0;  // 9 bits
    int32_t planeVariant = 0;  // 4 bits
};

// The DriverParams fields that make a record's key.
struct ModeKeyFields {
    int32_t modeSelect1 = 0;
    int32_t screenMode = 0;
    int32_t screenOption = 0;
    int32_t modeSelect2 = 0;
    int32_t modeSelect3 = 0;
    int32_t modeSelect4 = 0;
};

struct ModeRecordRecipe {
    ModeKeyFields key;
    std::optional<uint32_t> rawKey;  // stored instead of the packed key when set
    int32_t correctionTable = 0;     // version 0: also correctionTable3
    int32_t correctionTable2 = 0;
    int32_t correctionTable3 = 0;  // versions 1 and 2 only
    int32_t inkTable = 0;
    int32_t commonTableId = 0;
    uint32_t searchKey = 0;
    uint32_t searchKey2 = 0;
    char profileName[24] = {};
    uint8_t searchResult[4] = {};
    PlaneRecipe planes[8];
};

struct ModeTableRecipe {
    uint32_t version = 1;      // 0, 1 or 2 (other values for malformed tables)
    uint32_t formatFlags = 0;  // bits 16-19 (ignored for version 0)
    int32_t strideWords = 0;   // 0 = the version's record size
    std::vector<ModeRecordRecipe> records;
};

// Body sizes in bytes after the key, and record words with the key.
uint32_t ModeBodyBytes(uint32_t version);
uint32_t BasicModeKey(const ModeKeyFields &k);
uint32_t ExtendedModeKey(const ModeKeyFields &k);
uint32_t PlaneWordNarrow(const PlaneRecipe &p);
void PlaneWordsWide(const PlaneRecipe &p, uint32_t *w0, uint32_t *w1);
Bytes WriteModeTable(const ModeTableRecipe &table);

}  // namespace dbw
