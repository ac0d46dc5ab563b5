/*
 * Carries out the build, dump, check and modes commands. A build hands each part of the JSON
 * description to its section, and the sections fill one DatabaseWriter; dump and check go the
 * other way and give the sections the blobs that a container scan found. Failures travel up as
 * exceptions until Reported turns them into one message and exit status 1. Dump and modes stop at
 * the first container fault, while check reports it and goes on.
 */
#include "commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <ostream>
#include <set>
#include <stdexcept>

#include "container.h"
#include "mode_section.h"
#include "printer_model_generators.h"

namespace inkdb {

namespace {

std::string SystemReason(int error) {
    switch (error) {
        case ENOENT:
            return "no such file";
        case EISDIR:
            return "is a directory";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENOTDIR:
            return "a part of the path is not a directory";
        default:
            return std::strerror(error);
    }
}

// A path that stat cannot examine counts as no directory, so a missing file goes on to fopen,
// whose errno then gives the reason.
bool IsDirectory(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file's bytes; a message without the path when it cannot be read. A
// directory opens on some systems, so it is refused first.
dbw::Bytes ReadFileBytes(const std::string &path) {
    if (IsDirectory(path)) throw std::runtime_error("is a directory");
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error(SystemReason(errno));
    dbw::Bytes bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    // A short read does not end the loop. Only a read of zero bytes does, at the end of the file
    // or on an error, and ferror tells the two apart below.
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(f);
    if (failed) throw std::runtime_error("cannot read: " + SystemReason(error));
    return bytes;
}

// nlohmann's messages begin with "[json.exception.parse_error.101] ".
std::string JsonMessage(const nlohmann::json::exception &e) {
    const std::string text = e.what();
    // Searching backwards from the first space finds only a prefix at the very start, so a "] "
    // later in the message is left alone. For the prefix above, the space is at 32 and the bracket
    // at 31, and the text is kept from 33 on.
    const size_t end = text.rfind("] ", text.find(' '));
    return end == std::string::npos ? text : text.substr(end + 2);
}

nlohmann::json ReadDescription(const std::string &path) {
    dbw::Bytes bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const std::runtime_error &e) {
        // The path is put in here because RunBuild gives Reported no file name.
        throw std::runtime_error(path + ": " + e.what());
    }
    try {
        // The null pointer means no parser callback, and the true after it makes bad input throw,
        // which the catch below relies on.
        return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, true,
                                     /*ignore_comments=*/true);
    } catch (const nlohmann::json::parse_error &e) {
        throw DescriptionError(path + ": not JSON: " + JsonMessage(e));
    }
}

// A bare name such as "out.db" has an empty parent, which is told as ".".
std::string ParentOf(const std::string &path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

std::string WriteFailure(int error, const std::string &path) {
    // Opening for writing creates a missing file, so ENOENT points to the directory instead.
    if (error == ENOENT) return "cannot write: no such directory " + ParentOf(path);
    return "cannot write: " + SystemReason(error);
}

// Writes beside the target first, so a failed build leaves no half file.
void WriteDatabase(const dbw::Bytes &bytes, const std::string &path) {
    if (IsDirectory(path)) throw std::runtime_error(path + ": is a directory");
    // The temporary file lies in the target's own directory because rename cannot move a file
    // between file systems.
    const std::string temporary = path + ".tmp";
    FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f) throw std::runtime_error(path + ": " + WriteFailure(errno, path));
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes what is still buffered, so a full disk may show only here.
    const bool closed = std::fclose(f) == 0;
    // The order matters: rename runs only after the write and the close have both succeeded, so
    // until then an existing target keeps its old contents.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": " + WriteFailure(error, path));
    }
}

dbw::ContainerScan ScanFile(const std::string &path) {
    dbw::ContainerScan scan = dbw::ScanContainer(ReadFileBytes(path));
    if (!scan.notADatabase.empty())
        throw std::runtime_error("not a database: " + scan.notADatabase);
    return scan;
}

// The blobs of a readable container; empty directories hold none.
std::vector<dbw::BlobEntry> ReadEntries(const dbw::ContainerScan &scan) {
    // ScanFile has already made this test, but DumpDatabase comes here with a scan straight from
    // memory.
    if (!scan.notADatabase.empty())
        throw std::runtime_error("not a database: " + scan.notADatabase);
    // Only faults stop the reading; the scan's warnings are passed over.
    if (!scan.faults.empty()) {
        throw std::runtime_error("container: " + scan.faults.front() +
                                 " (inkdb check lists every fault)");
    }
    return scan.entries;
}

nlohmann::json DescriptionOf(const std::vector<dbw::BlobEntry> &entries) {
    nlohmann::json description = nlohmann::json::object();
    for (const Section &section : Sections()) {
        nlohmann::json part = section.dump(entries);
        // A section that dumps null gets no key, and BuildDatabase accepts a description without
        // it.
        if (!part.is_null()) description[section.key] = std::move(part);
    }
    return description;
}

CheckReport CheckScan(const dbw::ContainerScan &scan) {
    CheckReport report;
    if (!scan.notADatabase.empty()) {
        report.Add("container", "", "not a database: " + scan.notADatabase);
        return report;
    }
    // Container faults do not end the check: the sections still examine the entries that the scan
    // holds.
    for (const std::string &fault : scan.faults) report.Add("container", "", fault);
    for (const std::string &warning : scan.warnings) report.Warn("container", "", warning);
    for (const Section &section : Sections()) section.check(scan.entries, report);
    return report;
}

std::string Counted(size_t n, const char *unit, const char *units) {
    return std::to_string(n) + " " + (n == 1 ? unit : units);
}

std::string FindingsText(const CheckReport &report) {
    std::string text =
        report.Empty() ? "no faults" : Counted(report.Lines().size(), "fault", "faults");
    // Warnings are added whether or not there are faults, as in "no faults, 2 warnings".
    if (!report.Warnings().empty())
        text += ", " + Counted(report.Warnings().size(), "warning", "warnings");
    return text;
}

// Runs `command`, telling its failure once on `err` as "inkdb <name>:
// <file>: <why>" (no file when `file` is empty: the message names it).
template <typename Command>
int Reported(const char *name, const std::string &file, std::ostream &err, Command command) {
    const std::string prefix =
        "inkdb " + std::string(name) + ": " + (file.empty() ? "" : file + ": ");
    // The handler for std::exception has to stay last, since the two types above it derive from
    // it. A status that the command returns itself passes through unchanged and without a message.
    try {
        return command();
    } catch (const nlohmann::json::exception &e) {
        err << prefix << JsonMessage(e) << "\n";
    } catch (const std::bad_alloc &) {
        err << prefix << "out of memory\n";
    } catch (const std::exception &e) {
        err << prefix << e.what() << "\n";
    }
    return 1;
}

}  // namespace

void CheckReport::Add(const std::string &table, const std::string &where, const std::string &what) {
    lines_.push_back(Line(table, where, what));
}

void CheckReport::Warn(const std::string &table, const std::string &where,
                       const std::string &what) {
    warnings_.push_back(Line(table, where, what));
}

// An empty `where` is dropped with its separator, which gives "container: ..." for faults of the
// whole file.
std::string CheckReport::Line(const std::string &table, const std::string &where,
                              const std::string &what) {
    return where.empty() ? table + ": " + what : table + ": " + where + ": " + what;
}

dbw::DatabaseWriter BuildDatabase(const nlohmann::json &description) {
    if (!description.is_object()) throw DescriptionError("description: expected an object");
    // Every key is compared with the known sections before any section builds, so a misspelt table
    // kind is refused rather than silently left out.
    std::set<std::string> known;
    for (const Section &section : Sections()) known.insert(section.key);
    for (const auto &item : description.items()) {
        if (!known.count(item.key())) throw DescriptionError(item.key() + ": unknown table kind");
    }
    dbw::DatabaseWriter writer;
    // Sections build in the order of Sections(), whatever the order of the keys in the
    // description.
    for (const Section &section : Sections()) {
        if (description.contains(section.key)) section.build(description.at(section.key), writer);
    }
    return writer;
}

nlohmann::json DumpDatabase(const dbw::Bytes &file) {
    return DescriptionOf(ReadEntries(dbw::ScanContainer(file)));
}

// A file that is no database gives a report line here, whereas RunCheck meets it as an exception
// from ScanFile.
CheckReport CheckDatabase(const dbw::Bytes &file) { return CheckScan(dbw::ScanContainer(file)); }

std::string ContentsText(const std::vector<dbw::BlobEntry> &entries) {
    size_t models = 0, colour = 0, halftone = 0;
    for (const dbw::BlobEntry &e : entries) {
        // Each comparison adds 1 or 0, so one pass counts all three kinds.
        models += e.type == kBlobTypeModes;
        colour += e.type == kBlobTypeColor;
        halftone += e.type == kBlobTypeHalftone;
    }
    return Counted(models, "model", "models") + ", " +
           Counted(PrintModeCount(entries), "print mode", "print modes") + ", " +
           Counted(colour, "colour table", "colour tables") + ", " +
           Counted(halftone, "halftone table", "halftone tables");
}

int RunBuild(const std::string &descriptionPath, const std::string &outputPath, std::ostream &out,
             std::ostream &err) {
    // The file name is left empty because two paths are involved, and reading and writing each put
    // their own in the message.
    return Reported("build", "", err, [&] {
        // Printer-model paths in the description are relative to its folder.
        const std::string folder = std::filesystem::path(descriptionPath).parent_path().string();
        const dbw::DatabaseWriter writer =
            BuildDatabase(ResolvePrinterModelPaths(ReadDescription(descriptionPath), folder));
        // The whole container is built in memory before the disk is touched, so a faulty
        // description leaves an earlier output file as it was.
        const dbw::Bytes bytes = writer.Build();
        WriteDatabase(bytes, outputPath);
        out << "wrote " << outputPath << ": " << ContentsText(writer.Entries()) << ", "
            << bytes.size() << " bytes\n";
        return 0;
    });
}

int RunBuild(const std::string &descriptionPath, const std::string &outputPath, std::ostream &err) {
    // A stream without a buffer drops what is written to it, so this form keeps only the error
    // messages.
    std::ostream discarded(nullptr);
    return RunBuild(descriptionPath, outputPath, discarded, err);
}

int RunDump(const std::string &databasePath, std::ostream &out, std::ostream &err) {
    return Reported("dump", databasePath, err, [&] {
        // The text is complete before anything reaches `out`, so a database that cannot be read
        // leaves no partial JSON there.
        out << DescriptionOf(ReadEntries(ScanFile(databasePath))).dump(2) << "\n";
        return 0;
    });
}

int RunCheck(const std::string &databasePath, std::ostream &out, std::ostream &err) {
    return Reported("check", databasePath, err, [&] {
        // Findings go to `out`, since they are the result of the command; `err` is for a file that
        // cannot be read or is no database.
        const dbw::ContainerScan scan = ScanFile(databasePath);
        const CheckReport report = CheckScan(scan);
        for (const std::string &line : report.Lines()) out << line << "\n";
        for (const std::string &line : report.Warnings()) out << "warning: " << line << "\n";
        out << databasePath << ": " << ContentsText(scan.entries) << ", " << FindingsText(report)
            << "\n";
        return report.Empty() ? 0 : 1;
    });
}

int RunModes(const std::string &databasePath, std::ostream &out, std::ostream &err) {
    return Reported("modes", databasePath, err, [&] {
        ListPrintModes(ReadEntries(ScanFile(databasePath)), out);
        return 0;
    });
}

}  // namespace inkdb
