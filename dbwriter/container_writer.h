// Writer of the database container: a header whose word at byte offset t
// holds the directory offset of blob type t, one directory per type, and
// length-prefixed blobs. All numbers little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbw {

using Bytes = std::vector<uint8_t>;

struct BlobEntry {
    uint32_t type;
    uint16_t id;
    Bytes data;
};

class DatabaseWriter {
  public:
    // Blobs keep their order; two blobs with one type and id both go in.
    void Add(uint32_t type, uint16_t id, Bytes data);
    const std::vector<BlobEntry> &Entries() const { return entries_; }
    // The container bytes. Each used type gets its own directory.
    Bytes Build() const;
    // Writes Build() to `path`; false on an I/O failure.
    bool WriteFile(const std::string &path) const;

  private:
    std::vector<BlobEntry> entries_;
};

// Appenders shared by every writer.
void PutLe16(Bytes &out, uint16_t v);
void PutLe32(Bytes &out, uint32_t v);
void SetLe32(Bytes &out, size_t offset, uint32_t v);

// Reads a container back into its entries through the libraries' reader
// (for the database tool). False when the container is malformed; `error`
// says why.
// Reads the directories of the standard types (8, 16, 20); an entry of a
// type whose header word leads elsewhere is unreachable, a fault.
bool ReadContainer(const Bytes &file, std::vector<BlobEntry> *entries, std::string *error);

// Like ReadContainer, but goes on past faults: `entries` gets every blob that
// the libraries could read, `problems` one line for each fault that would
// make a look-up fail (an empty directory among them).
void ScanContainer(const Bytes &file, std::vector<BlobEntry> *entries,
                   std::vector<std::string> *problems);

// What the database tool learns from a container, faults apart from warnings.
struct ContainerScan {
    // Empty when the file has a container header; else why not, e.g. "no
    // container header (the file has 10 bytes, the header 24)". The fields
    // below are filled either way, as the libraries would read the file.
    std::string notADatabase;
    std::vector<BlobEntry> entries;
    // Each would make a look-up fail, or leaves a blob no look-up finds.
    std::vector<std::string> faults;
    // Directories without entries: every look-up in them fails, which is
    // what a file without tables of that type means to hold.
    std::vector<std::string> warnings;
};
ContainerScan ScanContainer(const Bytes &file);

}  // namespace dbw
