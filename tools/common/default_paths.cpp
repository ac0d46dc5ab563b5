/*
 * Locates the built-in database relative to the running executable, so the working directory has
 * no influence, and finds companion files in whatever directory a database path names. The search
 * and the message text walk one shared directory list, so a message names the same places in the
 * order they are tried. A failed lookup gives an empty string, not an exception.
 */
#include "default_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace inktools {

namespace {

constexpr char kDatabaseName[] = "default.db";

// Build tree first: a build run from its own tree must not pick up an
// older installed copy.
const std::vector<std::string> &SearchDirectories() {
    // Entries are appended directly to the executable directory, so each needs its leading '/':
    // /opt/ink/bin becomes /opt/ink/bin/../data/default.db.
    static const std::vector<std::string> relative = {"/../data", "/../share/inkimaging"};
    return relative;
}

bool IsRegularFile(const std::string &path) {
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts, while a directory of that
    // name does not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string DirectoryOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/tool" the slash is at 0 and substr would give an empty string, so the root is spelled
    // out.
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ExecutableDirectory() {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without an error, so a result that fills the buffer counts as a
    // failure.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return "";
    buffer.resize(static_cast<size_t>(length));
    return DirectoryOf(buffer);
}

std::string FindDefaultDatabase() {
    const std::string exe = ExecutableDirectory();
    if (exe.empty()) return "";
    for (const std::string &relative : SearchDirectories()) {
        const std::string candidate = exe + relative + "/" + kDatabaseName;
        if (IsRegularFile(candidate)) return candidate;
    }
    return "";
}

std::string DefaultDatabaseSearchText() {
    const std::string exe = ExecutableDirectory();
    std::string text;
    for (const std::string &relative : SearchDirectories()) {
        if (!text.empty()) text += " or ";
        text += (exe.empty() ? std::string("<executable directory>") : exe) + relative + "/" +
                kDatabaseName;
    }
    return text;
}

std::string FindBesideDatabase(const std::string &databasePath, const std::string &name) {
    const std::string candidate = DirectoryOf(databasePath) + "/" + name;
    return IsRegularFile(candidate) ? candidate : "";
}

std::string FindPresets(const std::string &databasePath) {
    return FindBesideDatabase(databasePath, "presets.json");
}

std::string FindPrinterModel(const std::string &databasePath) {
    return FindBesideDatabase(databasePath, "printer-model.json");
}

}  // namespace inktools
