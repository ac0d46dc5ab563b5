// The blobs of a checked file written anew to a file of their own, so that
// the libraries can set print modes up from it as a driver does (faults of
// the container are reported by its own check). Removed with the object.
#pragma once

#include <string>
#include <vector>

#include "container_writer.h"
#include "inkcommon.h"
#include "mode_section.h"

namespace inkdb {

class ScratchDatabase {
  public:
    // Throws std::runtime_error when the copy cannot be written.
    explicit ScratchDatabase(const std::vector<dbw::BlobEntry> &entries);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    // Zeroed parameters that select `mode` in this copy; dataDirectory
    // points into this object.
    DriverParams Params(const SelectableMode &mode) const;

  private:
    std::string Path() const;
    void Remove();

    std::string directory_;
};

}  // namespace inkdb
