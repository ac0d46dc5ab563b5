// The container reader on fuzzed database files. The last three bytes of the
// input choose the request (type and id); the rest is the file. The tool's
// container scanner reads the same bytes.
#include "container.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "container_writer.h"
#include "inkcommon.h"
#include "scratch_file.h"

namespace {

constexpr size_t kOptionBytes = 3;

uint32_t RequestedType(uint8_t selector) {
    switch (selector & 3) {
        case 0:
            return kBlobTypeModes;
        case 1:
            return kBlobTypeColor;
        case 2:
            return kBlobTypeHalftone;
        default:
            return selector & 0xFC;  // any header word
    }
}

void ReadOne(DbFile *file, uint32_t type, uint16_t id) {
    DbQuery query;
    DbQueryInit(&query, "QXDB", id, type);
    const int16_t status = DbReadBlob(file, &query);
    if (status == 0) {
        if (!query.data || query.length <= 0) __builtin_trap();
        TouchBytes(query.data, static_cast<size_t>(query.length));
    } else if (status != ERR_FILE && status != ERR_NOMEM) {
        __builtin_trap();
    } else if (query.data || !MemBlockIsEmpty(&query.block)) {
        __builtin_trap();  // a failed read holds nothing
    }
    DbFreeBlob(&query);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kOptionBytes) return 0;
    static const ScratchFile scratch;
    const size_t fileSize = size - kOptionBytes;
    const uint8_t *options = data + fileSize;
    scratch.Write(data, fileSize);

    DbFile file;
    if (DbFileInit(&file, scratch.Name(), std::strlen(scratch.Name()) + 1, scratch.Directory()) !=
            0 ||
        FileOpen(&file, 0) != 0) {
        __builtin_trap();
    }
    const uint16_t id = static_cast<uint16_t>(options[1] | options[2] << 8);
    ReadOne(&file, RequestedType(options[0]), id);
    ReadOne(&file, RequestedType(options[0] >> 2), static_cast<uint16_t>(id + 1));
    FileClose(&file);

    std::vector<dbw::BlobEntry> entries;
    std::vector<std::string> problems;
    dbw::ScanContainer(dbw::Bytes(data, data + fileSize), &entries, &problems);
    return 0;
}
