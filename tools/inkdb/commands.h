// The commands of the database tool, callable without the command line.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

#include "container_writer.h"
#include "section.h"

namespace inkdb {

// Builds the database that `description` gives; throws DescriptionError.
dbw::DatabaseWriter BuildDatabase(const nlohmann::json &description);
// The description of a database file's bytes; throws std::runtime_error
// when the container or a table cannot be read back.
nlohmann::json DumpDatabase(const dbw::Bytes &file);
// Every fault of the file that the libraries would refuse.
CheckReport CheckDatabase(const dbw::Bytes &file);

// The commands proper: messages go to `out` and `err`; the result is the
// exit status (0 success, 1 a problem was found or reported).
int RunBuild(const std::string &descriptionPath, const std::string &outputPath, std::ostream &err);
int RunDump(const std::string &databasePath, std::ostream &out, std::ostream &err);
int RunCheck(const std::string &databasePath, std::ostream &out, std::ostream &err);
int RunModes(const std::string &databasePath, std::ostream &out, std::ostream &err);

}  // namespace inkdb
