// The commands of the database tool, callable without the command line.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "container_writer.h"
#include "section.h"

namespace inkdb {

// Builds the database that `description` gives; throws DescriptionError.
dbw::DatabaseWriter BuildDatabase(const nlohmann::json &description);
// The description of a database file's bytes; throws std::runtime_error
// when the file is not a database, or its container or a table cannot be
// read back. Directories without entries read as holding no tables.
nlohmann::json DumpDatabase(const dbw::Bytes &file);
// Every fault of the file that the libraries would refuse, and warnings
// for what they would merely find empty.
CheckReport CheckDatabase(const dbw::Bytes &file);

// What a database holds, for one-line summaries:
// "4 models, 22 print modes, 9 colour tables, 26 halftone tables".
std::string ContentsText(const std::vector<dbw::BlobEntry> &entries);

// The commands proper: results go to `out`, messages to `err`; the result
// is the exit status (0 success, 1 a problem was found or reported).
// `build` and `check` end with a one-line summary on `out`.
int RunBuild(const std::string &descriptionPath, const std::string &outputPath, std::ostream &out,
             std::ostream &err);
// The same without the summary.
int RunBuild(const std::string &descriptionPath, const std::string &outputPath, std::ostream &err);
int RunDump(const std::string &databasePath, std::ostream &out, std::ostream &err);
int RunCheck(const std::string &databasePath, std::ostream &out, std::ostream &err);
int RunModes(const std::string &databasePath, std::ostream &out, std::ostream &err);

}  // namespace inkdb
