// inkcoefsearch: searches the weights and threshold of every level of the
// coefficient-table diffusions of a database description, judges them on
// every plane's noise tile and tone curve, and writes them back into the
// description in place (--update). See docs/quality.md.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "coefficient_description.h"
#include "coefficient_passes.h"
#include "coefficient_report.h"
#include "printer_model_generators.h"

namespace {

using quality::CoefficientFamily;
using quality::kFirstLevel;
using quality::kLastLevel;
using quality::LevelResult;

// The initial values are the defaults of the command line; an option that is not given leaves its
// member alone.
struct Options {
    std::string description = INK_DEFAULT_DESCRIPTION_PATH;
    std::string report;  // "" = standard output
    int jobs = 4;
    uint32_t seed = 1;
    bool update = false;
    bool judgeOnly = false;
    std::vector<int> levels;  // searched; empty = every level
};

// Binary mode keeps the line endings as they stand, which matters because the description's text
// is edited and written back.
std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string &path, const std::string &text) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, and there is then no directory to create.
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A failed open also leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The levels to search: those asked for, or every one.
std::vector<int> LevelsOf(const Options &options) {
    if (!options.levels.empty()) return options.levels;
    std::vector<int> levels;
    for (int level = kFirstLevel; level <= kLastLevel; ++level) levels.push_back(level);
    return levels;
}

// "data/db.json" gives "data"; a name without a slash gives the current directory.
std::string DirectoryOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Takes each family through search, merge and report in memory. Files are written only after all
// families are done, so an exception before that leaves the description as it was.
int Run(const Options &options) {
    const nlohmann::json description = inkdb::ResolvePrinterModelPaths(
        nlohmann::json::parse(ReadText(options.description)), DirectoryOf(options.description));
    // The families come from the parsed and resolved description, but an update edits the raw text
    // instead, so the resolved paths do not end up in the file.
    std::vector<CoefficientFamily> families = quality::ReadFamilies(description);
    std::ostringstream report;
    for (CoefficientFamily &family : families) {
        if (!options.judgeOnly) {
            const std::vector<LevelResult> found =
                quality::SearchFamily(family, LevelsOf(options), options.seed, options.jobs);
            for (int level = kFirstLevel; level <= kLastLevel; ++level)
                if (found[size_t(level)].searched)
                    family.entries[size_t(level)] = found[size_t(level)].entry;
        }
        // Runs after the merge, so the figures cover new and kept entries alike, and with --judge
        // the description's own.
        quality::WriteFamilyReport(family, quality::SettingsOf(family, options.seed), options.jobs,
                                   report);
    }
    if (options.update) {
        // Read again just before writing: only these tables' lines change.
        std::string text = ReadText(options.description);
        // Every table of a family receives the same entries, and each replacement works on the
        // text left by the one before. With --judge these are the entries as read.
        for (const CoefficientFamily &family : families)
            for (int id : family.tableIds) text = quality::ReplaceEntries(text, id, family.entries);
        WriteText(options.description, text);
    }
    // Comes after the update, so a report that cannot be written does not undo the new
    // description.
    if (options.report.empty()) {
        std::cout << report.str();
    } else {
        WriteText(options.report, report.str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    CLI::App app{
        "Searches the per-level weights and thresholds of the coefficient-table diffusions of "
        "a database description on flat fields through the library's method, and reports "
        "their figures on every plane."};
    app.add_option("--description", options.description, "the database description")
        ->type_name("FILE");
    app.add_option("-o,--report", options.report, "write the figures here (Markdown)")
        ->type_name("FILE");
    app.add_option("-j,--jobs", options.jobs, "levels searched at once")
        ->check(CLI::PositiveNumber);
    app.add_option("--seed", options.seed, "seed of the candidate streams");
    app.add_flag("--update", options.update,
                 "write the entries found into the description, in place");
    // The range check matters beyond the message: levels are used directly as indexes into the
    // results, and 0 and 255 are not searched.
    app.add_option("--levels", options.levels,
                   "search only these levels; the others keep the description's entries")
        ->check(CLI::Range(kFirstLevel, kLastLevel));
    app.add_flag("--judge", options.judgeOnly,
                 "judge the description's entries as they are, without a search");
    // Returns from main on a bad argument or a request for help, so Run sees only options that
    // passed their checks.
    CLI11_PARSE(app, argc, argv);
    try {
        return Run(options);
    } catch (const std::exception &e) {
        // Errors go to standard error, since standard output may be carrying the report.
        std::cerr << "inkcoefsearch: " << e.what() << "\n";
        return 1;
    }
}
