/*
 * Serialises print-mode records into a little-endian blob: three header words, then a key and a
 * body for each record, all records taking the same number of bytes. The version picks a set of
 * byte offsets, the key packing and the width of the plane words, so one body writer serves the
 * three layouts. Values are masked or cut to the width of their field and are not range-checked,
 * so a caller has to keep them in range.
 */
#include "mode_table_writer.h"

#include <cstring>

#include "byte_order.h"

namespace dbw {

namespace {

// Byte offsets of the fields in each version's body (after the key). Other
// versions are written with the version-1 layout.
struct BodyOffsets {
    uint32_t bodyBytes;
    bool wideNumbers;
    int correctionTable, correctionTable2, correctionTable3;  // -1: not stored
    int inkTable, commonTableId, planeWords, planeVariants;
    int profileName, searchKey, searchKey2, searchResult;
};

// Each plane area fits its form exactly: version 0 has 8 × 4 bytes from 64 to 96, the others have
// 8 × 8 bytes, such as 36 to 100. Nothing tests these numbers for overlap, so a moved offset must
// be checked against its neighbours.
constexpr BodyOffsets kVersion0 = {160, true, 48, 52, -1, 56, 60, 64, 96, 124, 148, 152, 156};
constexpr BodyOffsets kVersion1 = {292, true, 16, 20, 24, 28, 32, 36, 100, 128, 152, 156, 160};
constexpr BodyOffsets kVersion2 = {276, false, 8, 10, 12, 14, 18, 20, 84, 112, 136, 140, 144};

const BodyOffsets &OffsetsFor(uint32_t version) {
    if (version == 0) return kVersion0;
    if (version == 2) return kVersion2;
    return kVersion1;
}

uint32_t Bits(int32_t value, int shift, uint32_t mask) {
    // Masking comes before the shift, so a negative or too large value loses its high bits and
    // cannot spill into the next field: Bits(-1, 5, 0x1FF) is 0x3FE0.
    return (static_cast<uint32_t>(value) & mask) << shift;
}

void PutTableId(Bytes &body, const BodyOffsets &at, int offset, int32_t value) {
    if (offset < 0) return;
    if (at.wideNumbers) {
        StoreLe32(body.data() + offset, static_cast<uint32_t>(value));
    } else {
        StoreLe16(body.data() + offset, static_cast<uint16_t>(value));
    }
}

uint32_t PlaneVariantsWord(const PlaneRecipe (&planes)[8]) {
    uint32_t word = 0;
    for (int i = 0; i < 8; ++i) word |= Bits(planes[i].planeVariant, 28 - 4 * i, 0xF);
    return word;
}

void PutPlanes(Bytes &body, const BodyOffsets &at, bool narrow, const PlaneRecipe (&planes)[8]) {
    for (int i = 0; i < 8; ++i) {
        if (narrow) {
            StoreLe32(body.data() + at.planeWords + 4 * i, PlaneWordNarrow(planes[i]));
        } else {
            uint32_t w0 = 0, w1 = 0;
            PlaneWordsWide(planes[i], &w0, &w1);
            StoreLe32(body.data() + at.planeWords + 8 * i, w0);
            StoreLe32(body.data() + at.planeWords + 8 * i + 4, w1);
        }
    }
    StoreLe32(body.data() + at.planeVariants, PlaneVariantsWord(planes));
}

Bytes RecordBody(const ModeRecordRecipe &r, uint32_t version) {
    const BodyOffsets &at = OffsetsFor(version);
    // The zero fill matters, because the fields leave gaps that nothing below writes.
    Bytes body(at.bodyBytes, 0);
    PutTableId(body, at, at.correctionTable, r.correctionTable);
    PutTableId(body, at, at.correctionTable2, r.correctionTable2);
    PutTableId(body, at, at.correctionTable3, r.correctionTable3);
    PutTableId(body, at, at.inkTable, r.inkTable);
    PutTableId(body, at, at.commonTableId, r.commonTableId);
    PutPlanes(body, at, version == 0, r.planes);
    std::memcpy(body.data() + at.profileName, r.profileName, sizeof r.profileName);
    StoreLe32(body.data() + at.searchKey, r.searchKey);
    StoreLe32(body.data() + at.searchKey2, r.searchKey2);
    std::memcpy(body.data() + at.searchResult, r.searchResult, sizeof r.searchResult);
    return body;
}

// Version 0 cannot carry bits 16 and up; its low byte must stay 0.
uint32_t FormatWord(const ModeTableRecipe &table) {
    if (table.version == 0) return table.formatFlags & 0xFF00u;
    // The low flag bits are dropped so that they cannot alter the version: version 2 with flags
    // 0x00030000 gives 0x00030002.
    return (table.version & 0xFFFFu) | (table.formatFlags & 0xFFFF0000u);
}

}  // namespace

uint32_t ModeBodyBytes(uint32_t version) { return OffsetsFor(version).bodyBytes; }

uint32_t BasicModeKey(const ModeKeyFields &k) {
    return Bits(k.modeSelect1, 0, 0x1F) | Bits(k.screenMode, 5, 0x1FF) |
           Bits(k.screenOption, 14, 3) | Bits(k.modeSelect2, 16, 0xFF);
}

uint32_t ExtendedModeKey(const ModeKeyFields &k) {
    // Bits 16 to 23, a single field in the basic key, are split here, and the key grows to bit 24.
    // Both packings agree while modeSelect2 is in 0..31 and modeSelect3 and modeSelect4 are 0.
    return Bits(k.modeSelect1, 0, 0x1F) | Bits(k.screenMode, 5, 0x1FF) |
           Bits(k.screenOption, 14, 3) | Bits(k.modeSelect2, 16, 0x1F) |
           Bits(k.modeSelect3, 21, 3) | Bits(k.modeSelect4, 23, 3);
}

uint32_t PlaneWordNarrow(const PlaneRecipe &p) {
    // The five fields fill all 32 bits. levels gets 5 of them, so 32 would be stored as 0; the
    // wide form holds up to 65535.
    return Bits(p.flags, 0, 0x7) | Bits(p.levels, 3, 0x1F) | Bits(p.bitsPerDot, 8, 0x7) |
           Bits(p.tableId, 11, 0xFFF) | Bits(p.halftoneType, 23, 0x1FF);
}

void PlaneWordsWide(const PlaneRecipe &p, uint32_t *w0, uint32_t *w1) {
    *w0 = Bits(p.flags, 0, 0x7) | Bits(p.tableId, 3, 0xFFF) | Bits(p.halftoneType, 15, 0x1FF);
    *w1 = Bits(p.levels, 0, 0xFFFF) | Bits(p.bitsPerDot, 16, 0xFF);
}

Bytes WriteModeTable(const ModeTableRecipe &table) {
    const uint32_t recordBytes = 4 + ModeBodyBytes(table.version);
    // Body sizes are multiples of 4, so the division is exact: version 1 gives 296 / 4 = 74 words.
    // With a stride of 80 each record takes 320 bytes, the last 24 of them zero.
    const int32_t stride =
        table.strideWords != 0 ? table.strideWords : static_cast<int32_t>(recordBytes / 4);
    // A positive stride decides the bytes each record takes (shorter ones
    // are cut, longer ones zero-padded); a negative one is only stored.
    const size_t storedBytes = stride > 0 ? static_cast<size_t>(stride) * 4 : recordBytes;

    Bytes out;
    PutLe32(out, FormatWord(table));
    PutLe32(out, static_cast<uint32_t>(table.records.size()));
    PutLe32(out, static_cast<uint32_t>(stride));
    for (const ModeRecordRecipe &r : table.records) {
        Bytes record;
        const uint32_t packed = table.version == 2 ? ExtendedModeKey(r.key) : BasicModeKey(r.key);
        // A raw key goes in whole, without masking.
        PutLe32(record, r.rawKey.value_or(packed));
        const Bytes body = RecordBody(r, table.version);
        record.insert(record.end(), body.begin(), body.end());
        record.resize(storedBytes, 0);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

}  // namespace dbw
