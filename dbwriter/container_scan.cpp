// Reading a container back into its blobs, for the database tool: the
// libraries' own reader walks the file, and each of its refusals becomes a
// line that names the fault.
#include <cstdint>
#include <string>

#include "container.h"
#include "container_writer.h"
#include "inkcommon.h"

namespace dbw {

namespace {

constexpr uint32_t kStandardTypes[] = {kBlobTypeModes, kBlobTypeColor, kBlobTypeHalftone};

std::string LengthFault(int64_t length) {
    if (length == ERR_FILE) return "stored length reads as a file error (-138)";
    if (length == ERR_NOMEM) return "stored length reads as out of memory (-108)";
    return "stored length " + std::to_string(length) + " cannot be allocated";
}

std::string FaultText(const FaultReport &fault) {
    const std::string value = std::to_string(fault.values[0]);
    switch (fault.rule) {
        case FaultRule::kHeaderWordMissing:
            return "the header ends before its offset word";
        case FaultRule::kDirectoryOutside:
        case FaultRule::kBlobOutside:
            return "offset " + value + " is past the end of the file";
        case FaultRule::kDirectoryEmpty:
            return value + " entries (every look-up reports out of memory)";
        case FaultRule::kDirectoryOverruns:
            return value + " entries run past the end of the file";
        case FaultRule::kBlobLengthUnusable:
            return LengthFault(fault.values[0]);
        case FaultRule::kBlobOverruns:
            return value + " bytes of data run past the end of the file";
        case FaultRule::kOutOfMemory:
            return value + " bytes cannot be allocated";
        default:
            return "refused with status " + std::to_string(fault.status);
    }
}

std::string Where(const FaultReport &fault) {
    const std::string type = "type " + std::to_string(fault.tableType);
    return fault.tableId < 0 ? type + " directory"
                             : type + " blob " + std::to_string(fault.tableId);
}

void ScanDirectory(DbFile *file, uint32_t type, std::vector<BlobEntry> *entries,
                   std::vector<std::string> *problems) {
    FaultReport fault = NoFault();
    DbDirectory directory;
    if (DbDirectoryRead(file, type, &directory, &fault) != 0) {
        problems->push_back(Where(fault) + ": " + FaultText(fault));
        return;
    }
    for (int32_t i = 0; i < directory.count; ++i) {
        const DbDirectoryEntry entry = DbDirectoryEntryAt(directory, i);
        if (entry.type != type) continue;  // unreachable through this header word
        DbQuery query;
        fault = NoFault();
        if (DbReadBlobAt(file, directory, entry, &query, &fault) == 0) {
            entries->push_back({type, entry.id, Bytes(query.data, query.data + query.length)});
        } else {
            problems->push_back(Where(fault) + ": " + FaultText(fault));
        }
        DbFreeBlob(&query);
    }
    DbDirectoryFree(&directory);
}

}  // namespace

void ScanContainer(const Bytes &file, std::vector<BlobEntry> *entries,
                   std::vector<std::string> *problems) {
    entries->clear();
    problems->clear();
    DbFile memory;
    DbFileInitMemory(&memory, file.data(), static_cast<int64_t>(file.size()));
    for (uint32_t type : kStandardTypes) ScanDirectory(&memory, type, entries, problems);
    FileClose(&memory);
}

bool ReadContainer(const Bytes &file, std::vector<BlobEntry> *entries, std::string *error) {
    std::vector<std::string> problems;
    ScanContainer(file, entries, &problems);
    if (problems.empty()) return true;
    if (error) *error = problems.front();
    return false;
}

}  // namespace dbw
