/*
 * Finds the database for a render, checks it and writes its name into DriverParams. LocateDatabase
 * settles the path and splits it into directory and file name, since the parameters carry the two
 * apart; CheckDatabaseFile refuses a file with faults; NameDatabase relies on the length limit
 * that LocateDatabase has enforced.
 */
#include "database.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "commands.h"
#include "default_paths.h"
#include "errors.h"

namespace inkrender {

namespace {

constexpr size_t kCheckLinesShown = 3;

std::string BaseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/data/ink.db" gives "/data", "/ink.db" gives "/" and a bare "ink.db" gives ".".
std::string DirectoryName(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file beside the database, else beside the default database.
std::string FindCompanion(const std::string &database, const std::string &name) {
    std::string found = inktools::FindBesideDatabase(database, name);
    if (found.empty()) {
        const std::string fallback = inktools::FindDefaultDatabase();
        if (!fallback.empty()) found = inktools::FindBesideDatabase(fallback, name);
    }
    return found;
}

}  // namespace

DatabaseFiles LocateDatabase(const std::string &option) {
    DatabaseFiles files;
    files.path = option.empty() ? inktools::FindDefaultDatabase() : option;
    if (files.path.empty()) {
        throw RenderError(kExitDatabase,
                          "no default database in " + inktools::DefaultDatabaseSearchText(),
                          "build it (cmake --build) or pass --db FILE");
    }
    // The stream is a temporary, opened to see whether the file can be read and closed at once.
    if (!std::ifstream(files.path, std::ios::binary)) {
        throw RenderError(kExitDatabase, "cannot open the database " + files.path,
                          "check the --db path");
    }
    files.fileName = BaseName(files.path);
    files.directory = DirectoryName(files.path);
    // A name as long as the field is refused too, because the terminating zero needs a byte. A
    // path that ends in a slash has an empty name and stops here as well.
    if (files.fileName.empty() || files.fileName.size() >= INK_DATABASE_NAME_FIELD) {
        throw RenderError(kExitDatabase,
                          "database file name \"" + files.fileName + "\" is longer than " +
                              std::to_string(INK_DATABASE_NAME_FIELD - 1) + " characters",
                          "copy or link it under a shorter name");
    }
    files.presets = FindCompanion(files.path, "presets.json");
    files.printerModel = FindCompanion(files.path, "printer-model.json");
    return files;
}

void CheckDatabaseFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const dbw::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    try {
        lines = inkdb::CheckDatabase(bytes).Lines();
    } catch (const std::exception &e) {
        // An exception from the checker becomes the one fault line, so it is reported in the same
        // way as a found fault.
        lines = {e.what()};
    }
    if (lines.empty()) return;
    std::string shown;
    for (size_t i = 0; i < lines.size() && i < kCheckLinesShown; ++i) {
        shown += (i ? " | " : "") + lines[i];
    }
    // With five faults the message shows three and ends in "(and 2 more)".
    if (lines.size() > kCheckLinesShown) {
        shown += " (and " + std::to_string(lines.size() - kCheckLinesShown) + " more)";
    }
    throw RenderError(kExitDatabase, "the database " + path + " is refused: " + shown,
                      "run inkdb check " + path + " for every fault, or pass another --db");
}

void NameDatabase(const DatabaseFiles &files, DriverParams &params) {
    // Zeroing the field first ends the name, as the copy below brings no terminator.
    std::memset(params.databaseName, 0, sizeof params.databaseName);
    std::memcpy(params.databaseName, files.fileName.data(), files.fileName.size());
    params.dataDirectory = files.directory.c_str();
}

}  // namespace inkrender
