#include "print_mode.h"

#include <algorithm>
#include <cstring>

#include "container.h"
#include "driver_params.h"
#include "platform.h"

namespace {

constexpr int kVersionCount = 3;

// Where each version keeps its fields, as byte offsets into the record body
// (the first byte after the key).
struct BodyLayout {
    bool wideNumbers;  // versions 0 and 1 hold 32-bit table ids, version 2 16-bit
    int correctionTable;
    int correctionTable2;
    int correctionTable3;
    int inkTable;
    int commonTableId;
    int planeWords;  // narrow words in version 0, word pairs otherwise
    int planeVariants;
    int profileName;
    int searchKey;
    int searchKey2;
    int searchResult;
};

// Version 0 has no third correction id; its first one serves both.
constexpr BodyLayout kLayouts[kVersionCount] = {
    {true, 48, 52, 48, 56, 60, 64, 96, 124, 148, 152, 156},
    {true, 16, 20, 24, 28, 32, 36, 100, 128, 152, 156, 160},
    {false, 8, 10, 12, 14, 18, 20, 84, 112, 136, 140, 144},
};

class BodyReader {
  public:
    explicit BodyReader(const uint8_t *body) : body_(body), bigEndianHost_(HostIsBigEndian()) {}
    uint32_t Word(int offset) const { return FileToHost32(body_ + offset, bigEndianHost_); }
    int32_t SignedWord(int offset) const { return static_cast<int32_t>(Word(offset)); }
    // 16-bit signed numbers are widened with their sign.
    int32_t SignedHalf(int offset) const {
        return static_cast<int16_t>(FileToHost16(body_ + offset, bigEndianHost_));
    }
    int32_t TableId(const BodyLayout &layout, int offset) const {
        return layout.wideNumbers ? SignedWord(offset) : SignedHalf(offset);
    }
    const uint8_t *Bytes(int offset) const { return body_ + offset; }

  private:
    const uint8_t *body_;
    int16_t bigEndianHost_;
};

int32_t CountActivePlanes(const HalftonePlaneEntry (&planes)[kPlaneCount]) {
    int32_t count = 0;
    for (const HalftonePlaneEntry &plane : planes) {
        if (plane.bitsPerDot != 0) ++count;
    }
    // Four inks whose first plane is of type 256 print as three.
    if (count == 4 && planes[0].halftoneType == 256) count = 3;
    return count;
}

void DecodePlanes(const BodyReader &body, uint32_t version, const BodyLayout &layout,
                  ModeRecord *record) {
    const uint32_t variants = body.Word(layout.planeVariants);
    for (int i = 0; i < kPlaneCount; ++i) {
        HalftonePlaneEntry &plane = record->planes[i];
        if (version == 0) {
            plane = PlaneEntryNarrow(body.Word(layout.planeWords + 4 * i));
        } else {
            const int pair = layout.planeWords + 8 * i;
            plane = PlaneEntryWide(body.Word(pair), body.Word(pair + 4));
        }
        plane.planeVariant = static_cast<int32_t>((variants >> (28 - 4 * i)) & 0xF);
    }
    record->activePlaneCount = CountActivePlanes(record->planes);
}

void DecodeBody(const uint8_t *bodyBytes, uint32_t version, uint32_t formatFlags,
                ModeRecord *record) {
    const BodyLayout &layout = kLayouts[version];
    const BodyReader body(bodyBytes);
    std::memset(record, 0, sizeof *record);
    record->formatFlags = formatFlags;
    record->correctionTable = body.TableId(layout, layout.correctionTable);
    record->correctionTable2 = body.TableId(layout, layout.correctionTable2);
    record->correctionTable3 = body.TableId(layout, layout.correctionTable3);
    record->inkTable = body.TableId(layout, layout.inkTable);
    record->commonTableId = body.TableId(layout, layout.commonTableId);
    record->searchKey = body.Word(layout.searchKey);
    record->searchKey2 = body.Word(layout.searchKey2);
    std::memcpy(record->profileName, body.Bytes(layout.profileName), kModeRecordNameSize);
    record->searchResult = body.Word(layout.searchResult);
    DecodePlanes(body, version, layout, record);
}

const uint8_t *RecordAt(const uint8_t *blob, const ModeTableLayout &layout, int32_t index) {
    return blob + kModeTableHeaderSize + int64_t{index} * layout.stride * 4;
}

uint16_t ModeTableId(const DriverParams *params) {
    return static_cast<uint16_t>(INK_PARAM(params, modelId) + 1000);
}

uint16_t ParamBits(const DriverParams *params, size_t offset, uint16_t mask) {
    return static_cast<uint16_t>(ParamField<uint16_t>(params, offset) & mask);
}

// Opens the database named by `params` and finds the model's table, the
// file left at the table's first byte: the table's length, or the status of
// the look-up (the file then closed). No byte of the table is read yet.
int32_t ModeTableOpen(const DriverParams *params, DbFile *file) {
    char name[INK_DATABASE_NAME_FIELD];
    std::memcpy(name,
                reinterpret_cast<const uint8_t *>(params) + offsetof(DriverParams, databaseName),
                sizeof name);
    if (DbFileInit(file, name, sizeof name, INK_PARAM(params, dataDirectory)) != 0) return ERR_FILE;
    if (FileOpen(file, 0) != 0) return ERR_FILE;
    DbQuery query;
    DbQueryInit(&query, "QXDB", ModeTableId(params), kBlobTypeModes);
    const int32_t length = DbSeekBlob(file, &query);
    if (length < 0) FileClose(file);
    return length;
}

// Records are read a window at a time: as many as fit in this many bytes,
// or one. Of the last record of a window only the words that the version
// decodes are read, the rest of its stride is skipped.
constexpr int64_t kRecordWindowBytes = 64 * 1024;

// Reads the records of a table whose layout was read from the file's
// position (its first record) and decodes the first whose key is `key`:
// 0, ERR_PARAM when none has it, ERR_FILE or ERR_NOMEM. The bytes read and
// held are bounded by the records' count and stride, not by the length the
// blob states.
int16_t FindRecord(DbFile *file, const ModeTableLayout &layout, PrintModeKey key,
                   ModeRecord *record) {
    const int64_t stride = int64_t{layout.stride} * 4;
    const int64_t used = int64_t{kModeRecordWords[layout.version]} * 4;
    const int64_t perWindow =
        std::min<int64_t>(layout.count, std::max<int64_t>(1, kRecordWindowBytes / stride));
    auto *window =
        static_cast<uint8_t *>(MemAlloc(static_cast<int32_t>((perWindow - 1) * stride + used)));
    if (!window) return ERR_NOMEM;
    int16_t status = ERR_PARAM;
    const int16_t bigEndianHost = HostIsBigEndian();
    for (int64_t first = 0; first < layout.count && status == ERR_PARAM; first += perWindow) {
        const int64_t n = std::min<int64_t>(perWindow, layout.count - first);
        if ((first > 0 && FileSkip(file, stride - used) != 0) ||
            FileRead(file, window, static_cast<int32_t>((n - 1) * stride + used)) != 0) {
            status = ERR_FILE;
            break;
        }
        for (int64_t j = 0; j < n; ++j) {
            const uint8_t *at = window + j * stride;
            if (FileToHost32(at, bigEndianHost) != key) continue;
            DecodeBody(at + 4, layout.version, ModeFormatFlags(layout.formatWord), record);
            status = 0;
            break;
        }
    }
    MemFree(window);
    return status;
}

void CopyDatabaseName(const DriverParams *params, ModeRecord *record) {
    // At most the field; the record's 280 zero bytes keep it terminated.
    const auto *field =
        reinterpret_cast<const char *>(params) + offsetof(DriverParams, databaseName);
    std::memset(record->databaseName, 0, sizeof record->databaseName);
    std::memcpy(record->databaseName, field, strnlen(field, INK_DATABASE_NAME_FIELD));
}

}  // namespace

uint32_t ModeFormatVersion(uint32_t formatWord) {
    return (formatWord & 0xFF) != 0 ? formatWord & 0xFFFF : 0;
}

uint32_t ModeFormatFlags(uint32_t formatWord) {
    return (formatWord & 0xFF) != 0 ? formatWord & 0xFFFF0000u : formatWord & 0xFF00u;
}

PrintModeKey PackModeKey1(const DriverParams *params) {
    if (!params) return 0;
    return uint32_t{ParamBits(params, offsetof(DriverParams, modeSelect1), 0x1F)} |
           uint32_t{ParamBits(params, offsetof(DriverParams, screenMode), 0x1FF)} << 5 |
           uint32_t{ParamBits(params, offsetof(DriverParams, screenOption), 3)} << 14 |
           uint32_t{ParamBits(params, offsetof(DriverParams, modeSelect2), 0xFF)} << 16;
}

PrintModeKey PackModeKey2(const DriverParams *params) {
    if (!params) return 0;
    return uint32_t{ParamBits(params, offsetof(DriverParams, modeSelect1), 0x1F)} |
           uint32_t{ParamBits(params, offsetof(DriverParams, screenMode), 0x1FF)} << 5 |
           uint32_t{ParamBits(params, offsetof(DriverParams, screenOption), 3)} << 14 |
           uint32_t{ParamBits(params, offsetof(DriverParams, modeSelect2), 0x1F)} << 16 |
           uint32_t{ParamBits(params, offsetof(DriverParams, modeSelect3), 3)} << 21 |
           uint32_t{ParamBits(params, offsetof(DriverParams, modeSelect4), 3)} << 23;
}

HalftonePlaneEntry PlaneEntryNarrow(uint32_t word) {
    HalftonePlaneEntry plane{};
    plane.flags = static_cast<int32_t>(word & 0x7);
    plane.levels = static_cast<int32_t>((word >> 3) & 0x1F);
    plane.bitsPerDot = static_cast<int32_t>((word >> 8) & 0x7);
    plane.tableId = static_cast<int32_t>((word >> 11) & 0xFFF);
    plane.halftoneType = static_cast<int32_t>((word >> 23) & 0x1FF);
    return plane;
}

HalftonePlaneEntry PlaneEntryWide(uint32_t word0, uint32_t word1) {
    HalftonePlaneEntry plane{};
    plane.flags = static_cast<int32_t>(word0 & 0x7);
    plane.tableId = static_cast<int32_t>((word0 >> 3) & 0xFFF);
    plane.halftoneType = static_cast<int32_t>((word0 >> 15) & 0x1FF);
    plane.levels = static_cast<int32_t>(word1 & 0xFFFF);
    plane.bitsPerDot = static_cast<int32_t>((word1 >> 16) & 0xFF);
    return plane;
}

int16_t ModeTableLayoutRead(const uint8_t *blob, int32_t length, ModeTableLayout *layout,
                            FaultReport *faults) {
    FaultFacts fault{FaultStage::kPrintModes, FaultRule::kModeTableShort, kBlobTypeModes};
    fault.value0 = length;
    if (!blob || length < kModeTableHeaderSize) return Refuse(faults, fault, int16_t{ERR_FILE});
    const int16_t bigEndianHost = HostIsBigEndian();
    layout->formatWord = FileToHost32(blob, bigEndianHost);
    layout->version = ModeFormatVersion(layout->formatWord);
    layout->count = static_cast<int32_t>(FileToHost32(blob + 4, bigEndianHost));
    layout->stride = static_cast<int32_t>(FileToHost32(blob + 8, bigEndianHost));
    if (layout->version >= kVersionCount) {
        fault.rule = FaultRule::kModeVersionUnknown;
        fault.value0 = layout->version;
        return Refuse(faults, fault, int16_t{ERR_FILE});
    }
    // Every record must hold the version's body and lie inside the blob.
    if (layout->stride < kModeRecordWords[layout->version]) {
        fault = {FaultStage::kPrintModes, FaultRule::kModeStrideShort, kBlobTypeModes};
        fault.value0 = layout->stride;
        fault.value1 = kModeRecordWords[layout->version];
        fault.value2 = layout->version;
        return Refuse(faults, fault, int16_t{ERR_FILE});
    }
    if (layout->count <= 0) {
        fault.rule = FaultRule::kModeTableEmpty;
        fault.value0 = layout->count;
        return Refuse(faults, fault, int16_t{ERR_PARAM});
    }
    const int64_t strideBytes = int64_t{layout->stride} * 4;
    // Divided rather than multiplied: count x stride can pass 64 bits.
    if (layout->count > (int64_t{length} - kModeTableHeaderSize) / strideBytes) {
        fault = {FaultStage::kPrintModes, FaultRule::kModeRecordsOverrun, kBlobTypeModes};
        fault.value0 = layout->count;
        fault.value1 = layout->stride;
        fault.value2 = length;
        return Refuse(faults, fault, int16_t{ERR_FILE});
    }
    return 0;
}

uint32_t ModeRecordKeyAt(const uint8_t *blob, const ModeTableLayout &layout, int32_t index) {
    return FileToHost32(RecordAt(blob, layout, index), HostIsBigEndian());
}

void ModeRecordDecodeAt(const uint8_t *blob, const ModeTableLayout &layout, int32_t index,
                        ModeRecord *record) {
    DecodeBody(RecordAt(blob, layout, index) + 4, layout.version,
               ModeFormatFlags(layout.formatWord), record);
}

int16_t ModeRecordDecode(const uint8_t *blob, int32_t length, PrintModeKey key1, PrintModeKey key2,
                         ModeRecord *record) {
    if (!record) return ERR_FILE;
    ModeTableLayout layout;
    const int16_t status = ModeTableLayoutRead(blob, length, &layout, nullptr);
    if (status != 0) return status;
    const PrintModeKey key = layout.version == 2 ? key2 : key1;
    for (int32_t i = 0; i < layout.count; ++i) {
        if (ModeRecordKeyAt(blob, layout, i) != key) continue;
        ModeRecordDecodeAt(blob, layout, i, record);
        return 0;
    }
    return ERR_PARAM;
}

int32_t ModeTableVersion(const DriverParams *params) {
    if (!params) return ERR_PARAM;
    DbFile file;
    const int32_t length = ModeTableOpen(params, &file);
    if (length < 0) return length;
    int32_t result = ERR_FILE;  // a table too short for its format word
    uint8_t word[4];
    if (length >= 4 && FileRead(&file, word, sizeof word) == 0) {
        result = static_cast<int32_t>(ModeFormatVersion(FileToHost32(word, HostIsBigEndian())));
    }
    FileClose(&file);
    return result;
}

int16_t ModeRecordRead(const DriverParams *params, ModeRecord *record) {
    if (!params || !record) return ERR_PARAM;
    DbFile file;
    const int32_t length = ModeTableOpen(params, &file);
    if (length < 0) return static_cast<int16_t>(length);
    // The header first (a shorter table reads none of it: the layout refuses it).
    uint8_t header[kModeTableHeaderSize] = {};
    ModeTableLayout layout;
    int16_t result = length >= kModeTableHeaderSize && FileRead(&file, header, sizeof header) != 0
                         ? int16_t{ERR_FILE}
                         : ModeTableLayoutRead(header, length, &layout, nullptr);
    if (result == 0) {
        result =
            FindRecord(&file, layout,
                       layout.version == 2 ? PackModeKey2(params) : PackModeKey1(params), record);
    }
    if (result == 0) CopyDatabaseName(params, record);
    FileClose(&file);
    return result;
}
