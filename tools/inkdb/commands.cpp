#include "commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

#include "mode_section.h"
#include "printer_model_generators.h"

namespace inkdb {

namespace {

dbw::Bytes ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open");
    dbw::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error(path + ": cannot read");
    return bytes;
}

nlohmann::json ReadDescription(const std::string &path) {
    std::ifstream in(path);
    if (!in) throw DescriptionError(path + ": cannot open");
    try {
        return nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true);
    } catch (const nlohmann::json::parse_error &e) {
        throw DescriptionError(path + ": " + e.what());
    }
}

// Writes beside the target first, so a failed build leaves no half file.
void WriteDatabase(const dbw::DatabaseWriter &writer, const std::string &path) {
    const std::string temporary = path + ".tmp";
    if (!writer.WriteFile(temporary) || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": cannot write");
    }
}

std::vector<dbw::BlobEntry> ReadEntries(const dbw::Bytes &file) {
    std::vector<dbw::BlobEntry> entries;
    std::string error;
    if (!dbw::ReadContainer(file, &entries, &error)) {
        throw std::runtime_error("container: " + error + " (inkdb check lists every fault)");
    }
    return entries;
}

}  // namespace

void CheckReport::Add(const std::string &table, const std::string &where, const std::string &what) {
    lines_.push_back(where.empty() ? table + ": " + what : table + ": " + where + ": " + what);
}

dbw::DatabaseWriter BuildDatabase(const nlohmann::json &description) {
    if (!description.is_object()) throw DescriptionError("description: expected an object");
    std::set<std::string> known;
    for (const Section &section : Sections()) known.insert(section.key);
    for (const auto &item : description.items()) {
        if (!known.count(item.key())) throw DescriptionError(item.key() + ": unknown table kind");
    }
    dbw::DatabaseWriter writer;
    for (const Section &section : Sections()) {
        if (description.contains(section.key)) section.build(description.at(section.key), writer);
    }
    return writer;
}

nlohmann::json DumpDatabase(const dbw::Bytes &file) {
    const std::vector<dbw::BlobEntry> entries = ReadEntries(file);
    nlohmann::json description = nlohmann::json::object();
    for (const Section &section : Sections()) {
        nlohmann::json part = section.dump(entries);
        if (!part.is_null()) description[section.key] = std::move(part);
    }
    return description;
}

CheckReport CheckDatabase(const dbw::Bytes &file) {
    std::vector<dbw::BlobEntry> entries;
    std::vector<std::string> problems;
    dbw::ScanContainer(file, &entries, &problems);
    CheckReport report;
    for (const std::string &problem : problems) report.Add("container", "", problem);
    for (const Section &section : Sections()) section.check(entries, report);
    return report;
}

int RunBuild(const std::string &descriptionPath, const std::string &outputPath, std::ostream &err) {
    try {
        // Printer-model paths in the description are relative to its folder.
        const std::string folder = std::filesystem::path(descriptionPath).parent_path().string();
        WriteDatabase(
            BuildDatabase(ResolvePrinterModelPaths(ReadDescription(descriptionPath), folder)),
            outputPath);
        return 0;
    } catch (const std::exception &e) {
        err << "inkdb build: " << e.what() << "\n";
        return 1;
    }
}

int RunDump(const std::string &databasePath, std::ostream &out, std::ostream &err) {
    try {
        out << DumpDatabase(ReadFileBytes(databasePath)).dump(2) << "\n";
        return 0;
    } catch (const std::exception &e) {
        err << "inkdb dump: " << databasePath << ": " << e.what() << "\n";
        return 1;
    }
}

int RunCheck(const std::string &databasePath, std::ostream &out, std::ostream &err) {
    try {
        const CheckReport report = CheckDatabase(ReadFileBytes(databasePath));
        for (const std::string &line : report.Lines()) out << line << "\n";
        return report.Empty() ? 0 : 1;
    } catch (const std::exception &e) {
        err << "inkdb check: " << e.what() << "\n";
        return 1;
    }
}

int RunModes(const std::string &databasePath, std::ostream &out, std::ostream &err) {
    try {
        ListPrintModes(ReadEntries(ReadFileBytes(databasePath)), out);
        return 0;
    } catch (const std::exception &e) {
        err << "inkdb modes: " << databasePath << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace inkdb
