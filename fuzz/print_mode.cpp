// The print-mode decoder on fuzzed tables. The last nine bytes of the input
// are options: two 32-bit keys and a flag byte; the rest is the table blob.
// Flag bit 0 takes the key of the table's first record (so the body is
// decoded), bit 1 also reads the table through a database file.
#include "print_mode.h"

#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "container.h"
#include "container_writer.h"
#include "inkcommon.h"
#include "scratch_file.h"

namespace {

constexpr size_t kOptionBytes = 9;

void CheckDecoded(int16_t status, const ModeRecord &record) {
    if (status == 0) {
        TouchBytes(&record, sizeof record);
        if (record.activePlaneCount < 0 || record.activePlaneCount > kPlaneCount) __builtin_trap();
    } else if (status != ERR_FILE && status != ERR_PARAM) {
        __builtin_trap();
    }
}

// Parameters whose packed keys give back the fields of `key`.
DriverParams ParamsForKey(uint32_t key, const ScratchFile &scratch) {
    DriverParams params;
    std::memset(&params, 0, sizeof params);
    params.modelId = 7;
    std::strcpy(params.databaseName, scratch.Name());
    params.dataDirectory = scratch.Directory();
    params.modeSelect1 = static_cast<int16_t>(key & 0x1F);
    params.screenMode = static_cast<int16_t>((key >> 5) & 0x1FF);
    params.screenOption = static_cast<int16_t>((key >> 14) & 3);
    params.modeSelect2 = static_cast<int16_t>((key >> 16) & 0xFF);
    params.modeSelect3 = static_cast<int16_t>((key >> 21) & 3);
    params.modeSelect4 = static_cast<int16_t>((key >> 23) & 3);
    return params;
}

void ReadThroughFile(const uint8_t *table, size_t size, uint32_t key) {
    static const ScratchFile scratch;
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1007, dbw::Bytes(table, table + size));
    scratch.Write(writer.Build());
    const DriverParams params = ParamsForKey(key, scratch);
    const int32_t version = ModeTableVersion(&params);
    if (version < 0 && version != ERR_FILE && version != ERR_NOMEM) __builtin_trap();
    ModeRecord record;
    const int16_t status = ModeRecordRead(&params, &record);
    if (status == ERR_NOMEM) return;  // an empty table cannot be allocated
    CheckDecoded(status, record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kOptionBytes) return 0;
    const size_t tableSize = size - kOptionBytes;
    const uint8_t *options = data + tableSize;
    uint32_t key1 = LoadLe32(options);
    uint32_t key2 = LoadLe32(options + 4);
    const uint8_t flags = options[8];
    if ((flags & 1) && tableSize >= 16) key1 = key2 = LoadLe32(data + 12);

    // A copy of exactly the table's size, so any read past it is caught.
    dbw::Bytes table(data, data + tableSize);
    ModeRecord record;
    const int16_t status = ModeRecordDecode(table.empty() ? nullptr : table.data(),
                                            static_cast<int32_t>(tableSize), key1, key2, &record);
    CheckDecoded(status, record);
    if (flags & 2) ReadThroughFile(table.data(), tableSize, key1);
    return 0;
}
