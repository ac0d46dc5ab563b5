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
// Reads the directories of the standard types (8, 16, 20); entries of a
// directory whose type differs from the header word that leads to it are
// unreachable and skipped.
bool ReadContainer(const Bytes &file, std::vector<BlobEntry> *entries, std::string *error);

// Like ReadContainer, but goes on past faults: `entries` gets every blob that
// the libraries could read, `problems` one line for each fault that would
// make a look-up fail.
void ScanContainer(const Bytes &file, std::vector<BlobEntry> *entries,
                   std::vector<std::string> *problems);

}  // namespace dbw
