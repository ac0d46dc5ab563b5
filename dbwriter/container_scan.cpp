// Reading a container back into its blobs, for the database tool: the
// libraries' own reader walks the file, and each of its refusals becomes a
// line that names the fault.
#include <cstdint>
#include <string>
#include <utility>

#include "byte_order.h"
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

// The header words the libraries read end with that of the last standard type.
constexpr size_t kHeaderBytes = kBlobTypeHalftone + 4;

std::string ByteCount(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Why the file holds no container, or "": it is too short for the header
// words, or none of them leads to a directory inside the file (as in any
// file of text).
std::string NotADatabase(const Bytes &file) {
    if (file.empty()) return "no container header (the file is empty)";
    if (file.size() < kHeaderBytes) {
        return "no container header (the file has " + ByteCount(file.size()) + ", the header " +
               ByteCount(kHeaderBytes) + ")";
    }
    for (uint32_t type : kStandardTypes) {
        if (LoadLe32(file.data() + type) <= file.size() - 4) return "";
    }
    return "no container header (the directory offsets at bytes 8, 16 and 20 all lie past the "
           "end of the " +
           std::to_string(file.size()) + "-byte file)";
}

uint32_t HeaderWord(const Bytes &file, uint32_t type) {
    return file.size() >= size_t{type} + 4 ? LoadLe32(file.data() + type) : 0;
}

// True when a look-up of `type` reads the directory at `offset`.
bool LeadsTo(const Bytes &file, uint32_t type, uint32_t offset) {
    return type % 4 == 0 && file.size() >= size_t{type} + 4 &&
           LoadLe32(file.data() + type) == offset;
}

// The one entry of an empty database's directory, which names no blob so
// that every look-up finds its table missing (DatabaseWriter::Build).
bool IsPlaceholder(const DbDirectoryEntry &entry) {
    return entry.type == 0 && entry.blobOffset == 0;
}

std::string UnreachableText(uint32_t type, int32_t index, const DbDirectoryEntry &entry) {
    return "type " + std::to_string(type) + " directory: entry " + std::to_string(index) +
           " names blob " + std::to_string(entry.id) + " of type " + std::to_string(entry.type) +
           ", but the header word of that type does not lead to this directory, so no look-up "
           "finds it";
}

// An empty directory is what a file without tables of the type holds; a
// negative count is a fault like any other.
bool IsEmptyDirectory(const FaultReport &fault) {
    return fault.rule == FaultRule::kDirectoryEmpty && fault.values[0] == 0;
}

// Reads the directory of `type` and its blobs. `firstReader`: no earlier
// standard type reads the same directory, so its stray entries are told
// here, once.
void ScanDirectory(DbFile *file, const Bytes &bytes, uint32_t type, bool firstReader,
                   ContainerScan *scan) {
    FaultReport fault = NoFault();
    DbDirectory directory;
    if (DbDirectoryRead(file, type, &directory, &fault) != 0) {
        (IsEmptyDirectory(fault) ? scan->warnings : scan->faults)
            .push_back(Where(fault) + ": " + FaultText(fault));
        return;
    }
    const uint32_t offset = HeaderWord(bytes, type);
    for (int32_t i = 0; i < directory.count; ++i) {
        const DbDirectoryEntry entry = DbDirectoryEntryAt(directory, i);
        if (entry.type != type) {
            if (firstReader && !IsPlaceholder(entry) && !LeadsTo(bytes, entry.type, offset)) {
                scan->faults.push_back(UnreachableText(type, i, entry));
            }
            continue;
        }
        DbQuery query;
        fault = NoFault();
        if (DbReadBlobAt(file, directory, entry, &query, &fault) == 0) {
            scan->entries.push_back({type, entry.id, Bytes(query.data, query.data + query.length)});
        } else {
            scan->faults.push_back(Where(fault) + ": " + FaultText(fault));
        }
        DbFreeBlob(&query);
    }
    DbDirectoryFree(&directory);
}

bool ReadByEarlierType(const Bytes &file, uint32_t type) {
    for (uint32_t earlier : kStandardTypes) {
        if (earlier == type) return false;
        if (HeaderWord(file, earlier) == HeaderWord(file, type)) return true;
    }
    return false;
}

}  // namespace

ContainerScan ScanContainer(const Bytes &file) {
    ContainerScan scan;
    scan.notADatabase = NotADatabase(file);
    DbFile memory;
    DbFileInitMemory(&memory, file.data(), static_cast<int64_t>(file.size()));
    for (uint32_t type : kStandardTypes) {
        ScanDirectory(&memory, file, type, !ReadByEarlierType(file, type), &scan);
    }
    FileClose(&memory);
    return scan;
}

void ScanContainer(const Bytes &file, std::vector<BlobEntry> *entries,
                   std::vector<std::string> *problems) {
    ContainerScan scan = ScanContainer(file);
    *entries = std::move(scan.entries);
    *problems = std::move(scan.faults);
    problems->insert(problems->end(), scan.warnings.begin(), scan.warnings.end());
}

bool ReadContainer(const Bytes &file, std::vector<BlobEntry> *entries, std::string *error) {
    std::vector<std::string> problems;
    ScanContainer(file, entries, &problems);
    if (problems.empty()) return true;
    if (error) *error = problems.front();
    return false;
}

}  // namespace dbw
