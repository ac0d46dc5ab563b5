/*
 * Writes blobs to a fixed file name inside a fresh directory and builds DriverParams that select
 * it. The constructor creates both, Params points at them, and Remove takes them away again, from
 * the destructor or after a failed write.
 */
#include "scratch_database.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace inkdb {

namespace {

constexpr char kScratchName[] = "inkdb-check.db";
static_assert(sizeof kScratchName <= INK_DATABASE_NAME_FIELD, "name must fit DriverParams");

}  // namespace

ScratchDatabase::ScratchDatabase(const std::vector<dbw::BlobEntry> &entries) {
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp replaces the six X characters in this buffer with
    // the name it made.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/inkdb-check-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a scratch directory for " + pattern);
    }
    directory_ = pattern;
    dbw::DatabaseWriter writer;
    for (const dbw::BlobEntry &e : entries) writer.Add(e.type, e.id, e.data);
    if (!writer.WriteFile(Path())) {
        // No destructor runs when the constructor throws, so the directory has to go here.
        Remove();
        throw std::runtime_error("cannot write a scratch copy of the database in " + pattern);
    }
}

ScratchDatabase::~ScratchDatabase() { Remove(); }

DriverParams ScratchDatabase::Params(const SelectableMode &mode) const {
    DriverParams p;
    std::memset(&p, 0, sizeof p);
    p.modelId = mode.model;
    p.modeSelect1 = static_cast<int16_t>(mode.key.modeSelect1);
    p.screenMode = static_cast<int16_t>(mode.key.screenMode);
    p.screenOption = static_cast<int16_t>(mode.key.screenOption);
    p.modeSelect2 = static_cast<int16_t>(mode.key.modeSelect2);
    p.modeSelect3 = static_cast<int16_t>(mode.key.modeSelect3);
    p.modeSelect4 = static_cast<int16_t>(mode.key.modeSelect4);
    std::memcpy(p.databaseName, kScratchName, sizeof kScratchName);
    p.dataDirectory = directory_.c_str();
    return p;
}

std::string ScratchDatabase::Path() const { return directory_ + "/" + kScratchName; }

void ScratchDatabase::Remove() {
    // The file goes first because rmdir takes an empty directory only.
    std::remove(Path().c_str());
    rmdir(directory_.c_str());
}

}  // namespace inkdb
