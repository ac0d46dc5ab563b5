// Where the tools find the built-in default database and the files that
// travel beside it, so that no command needs a path for them.
#pragma once

#include <string>

namespace inktools {

// The directory of the running executable (from /proc/self/exe), without a
// trailing '/'; "" when it cannot be read.
std::string ExecutableDirectory();

// The default database: default.db in <exe dir>/../data/ (a build tree),
// then in <exe dir>/../share/inkimaging/ (an installation); "" if neither
// holds one.
std::string FindDefaultDatabase();

// The places FindDefaultDatabase looks, in order, for messages.
std::string DefaultDatabaseSearchText();

// A file named `name` in the directory of `databasePath`, if it exists
// there; "" otherwise.
std::string FindBesideDatabase(const std::string &databasePath, const std::string &name);
// presets.json and printer-model.json beside a database.
std::string FindPresets(const std::string &databasePath);
std::string FindPrinterModel(const std::string &databasePath);

}  // namespace inktools
