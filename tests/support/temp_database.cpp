/*
 * Writes container bytes to one file in a fresh mkdtemp directory and deletes both again on
 * destruction; Params then points a DriverParams at them.
 */
#include "temp_database.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace testdb {

TempDatabase::TempDatabase(const dbw::Bytes &container, const std::string &name) : name_(name) {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/inkdb-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    directory_ = buffer.data();
    FILE *f = std::fopen(Path().c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + Path());
    // An empty container skips fwrite, and 0 written equals size 0, leaving an empty file.
    const size_t written =
        container.empty() ? 0 : std::fwrite(container.data(), 1, container.size(), f);
    std::fclose(f);
    if (written != container.size()) throw std::runtime_error("short write " + Path());
}

TempDatabase::~TempDatabase() {
    std::remove(Path().c_str());
    rmdir(directory_.c_str());
}

DriverParams TempDatabase::Params(int16_t modelId) const {
    DriverParams params;
    std::memset(&params, 0, sizeof params);
    params.modelId = modelId;
    // The last byte stays zero from the memset, so a cut name is still terminated.
    std::strncpy(params.databaseName, name_.c_str(), sizeof params.databaseName - 1);
    params.dataDirectory = directory_.c_str();
    return params;
}

}  // namespace testdb
