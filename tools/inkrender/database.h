// The database a render uses and the files beside it: found, checked with
// the database tool's checker, and named in DriverParams.
#pragma once

#include <string>

#include "inkcommon.h"

namespace inkrender {

struct DatabaseFiles {
    std::string path;          // the database file
    std::string directory;     // DriverParams.dataDirectory points into this
    std::string fileName;      // DriverParams.databaseName
    std::string presets;       // presets.json beside it (or beside the default), "" if none
    std::string printerModel;  // printer-model.json, likewise
};

// `option` is --db ("" = the default database). Throws RenderError
// (database exit status) when no usable file is found.
DatabaseFiles LocateDatabase(const std::string &option);

// Throws RenderError with the first faults the checker reports.
void CheckDatabaseFile(const std::string &path);

// databaseName and dataDirectory; `files` must outlive every use of `params`.
void NameDatabase(const DatabaseFiles &files, DriverParams &params);

}  // namespace inkrender
