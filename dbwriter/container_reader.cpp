// Reading a container back into its blobs, for the database tool. It walks
// the file the way the libraries' reader does and names every fault that
// would make one of their look-ups fail.
#include <cstdint>
#include <limits>
#include <string>

#include "byte_order.h"
#include "container.h"
#include "container_writer.h"
#include "inkcommon.h"

namespace dbw {

namespace {

constexpr uint32_t kStandardTypes[] = {kBlobTypeModes, kBlobTypeColor, kBlobTypeHalftone};
// Offsets above this are refused even if the file is large enough to contain them.
constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

// Compares size with the room left instead of adding it to offset, so the sum cannot overflow. In
// a file of 100 bytes, 4 bytes fit at offset 96 but not at 97.
bool Fits(const Bytes &file, int64_t offset, int64_t size) {
    const auto fileSize = static_cast<int64_t>(file.size());
    return offset >= 0 && size >= 0 && offset <= kMaxOffset && offset <= fileSize &&
           size <= fileSize - offset;
}

std::string BlobName(uint32_t type, uint16_t id) {
    return "type " + std::to_string(type) + " blob " + std::to_string(id);
}

// Expects a length of 0 or less. Two negative values equal error codes and get their own wording;
// the others, 0 included, share the last message.
std::string LengthFault(int32_t length) {
    if (length == ERR_FILE) return "stored length reads as a file error (-138)";
    if (length == ERR_NOMEM) return "stored length reads as out of memory (-108)";
    return "stored length " + std::to_string(length) + " cannot be allocated";
}

void ScanBlob(const Bytes &file, uint32_t type, uint16_t id, uint32_t offset,
              std::vector<BlobEntry> *entries, std::vector<std::string> *problems) {
    const std::string name = BlobName(type, id);
    if (!Fits(file, offset, 4)) {
        problems->push_back(name + ": offset " + std::to_string(offset) +
                            " is past the end of the file");
        return;
    }
    // Read as signed, so a stored 0xFFFFFF76 is -138 and is caught by the test below.
    const auto length = static_cast<int32_t>(LoadLe32(file.data() + offset));
    if (length <= 0) {
        problems->push_back(name + ": " + LengthFault(length));
        return;
    }
    // Widened before adding 4, as a 32-bit sum could wrap round to a small offset.
    if (!Fits(file, int64_t{offset} + 4, length)) {
        problems->push_back(name + ": " + std::to_string(length) +
                            " bytes of data run past the end of the file");
        return;
    }
    const auto *begin = file.data() + offset + 4;
    // The entry holds its own copy of the data, without the length word.
    entries->push_back({type, id, Bytes(begin, begin + length)});
}

void ScanDirectory(const Bytes &file, uint32_t type, std::vector<BlobEntry> *entries,
                   std::vector<std::string> *problems) {
    const std::string name = "type " + std::to_string(type) + " directory";
    if (!Fits(file, type, 4)) {
        problems->push_back(name + ": the header ends before its offset word");
        return;
    }
    // The type number is also the header position of its directory's offset: type 16 would be read
    // from bytes 16 to 19.
    const uint32_t offset = LoadLe32(file.data() + type);
    if (!Fits(file, offset, 4)) {
        problems->push_back(name + ": offset " + std::to_string(offset) +
                            " is past the end of the file");
        return;
    }
    const auto count = static_cast<int32_t>(LoadLe32(file.data() + offset));
    // An empty directory is a problem as well, so a file needs at least one entry for each
    // standard type.
    if (count <= 0) {
        problems->push_back(name + ": " + std::to_string(count) +
                            " entries (every look-up reports out of memory)");
        return;
    }
    if (!Fits(file, int64_t{offset} + 4, int64_t{count} * kDirectoryEntrySize) ||
        int64_t{count} * kDirectoryEntrySize > kMaxOffset) {
        problems->push_back(name + ": " + std::to_string(count) +
                            " entries run past the end of the file");
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *entry = file.data() + offset + 4 + int64_t{i} * kDirectoryEntrySize;
        if (LoadLe32(entry) != type) continue;  // unreachable through this header word
        // An entry holds its type at byte 0, id at 4 and blob offset at 8. A faulty blob adds a
        // problem and the loop goes on, so one scan can report several.
        ScanBlob(file, type, LoadLe16(entry + 4), LoadLe32(entry + 8), entries, problems);
    }
}

}  // namespace

// Entries come out grouped by type and in directory order within a type; repeated ids are all
// kept.
void ScanContainer(const Bytes &file, std::vector<BlobEntry> *entries,
                   std::vector<std::string> *problems) {
    entries->clear();
    problems->clear();
    for (uint32_t type : kStandardTypes) ScanDirectory(file, type, entries, problems);
}

// Succeeds only without problems, and passes on just the first. On failure entries still holds the
// blobs that could be read, and error may be null.
bool ReadContainer(const Bytes &file, std::vector<BlobEntry> *entries, std::string *error) {
    std::vector<std::string> problems;
    ScanContainer(file, entries, &problems);
    if (problems.empty()) return true;
    if (error) *error = problems.front();
    return false;
}

}  // namespace dbw
