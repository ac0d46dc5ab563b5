// A database file written to a fresh temporary directory for one test, and
// DriverParams that name it.
#pragma once

#include <cstdint>
#include <string>

#include "container_writer.h"
#include "inkcommon.h"

namespace testdb {

class TempDatabase {
  public:
    // Writes the container bytes as `name` in a new temporary directory.
    explicit TempDatabase(const dbw::Bytes &container, const std::string &name = "test.db");
    explicit TempDatabase(const dbw::DatabaseWriter &writer, const std::string &name = "test.db")
        : TempDatabase(writer.Build(), name) {}
    ~TempDatabase();
    TempDatabase(const TempDatabase &) = delete;
    TempDatabase &operator=(const TempDatabase &) = delete;

    const std::string &Directory() const { return directory_; }
    const std::string &Name() const { return name_; }
    std::string Path() const { return directory_ + "/" + name_; }

    // Zeroed parameters naming this database (dataDirectory points into
    // this object, so it must outlive the parameters' use).
    DriverParams Params(int16_t modelId = 0) const;

  private:
    std::string directory_;
    std::string name_;
};

}  // namespace testdb
