// inkquality: measures every preset of a database plane by plane, and the
// reference halftones, and writes quality.md, quality.json, a spectrum plot
// and a contact sheet per set, and the chart through each preset.
#include <CLI/CLI.hpp>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

#include "database.h"
#include "measure_sets.h"
#include "parallel_for.h"
#include "plots.h"
#include "presets.h"
#include "report.h"

namespace {

struct Options {
    std::string database;  // "" = the default database
    std::string tables = INK_DIFFUSION_TABLES_PATH;
    std::string output = "out/quality";
    int jobs = 4;
    std::vector<std::string> presets;  // empty = all
    bool chart = true;
};

// One set to measure: the references (no preset) or a preset.
struct Job {
    // Null selects the references. Otherwise it points into the preset vector that Run holds, so
    // that vector must neither grow nor die while the jobs run.
    const inkrender::Preset *preset = nullptr;
    quality::SetResult result;
    // Filled on a worker thread and rethrown on the calling one, because an exception that leaves
    // a std::thread's function ends the program through std::terminate.
    std::exception_ptr failure;
};

// Keeps references and pointers to what it is given and owns none of it, so the options, tables,
// database and model must outlive the Runner.
class Runner {
  public:
    Runner(const Options &options, const inkrender::DatabaseFiles &database,
           const quality::DiffusionTables &tables, const pm::PrinterModel *model)
        : options_(options), tables_(tables) {
        context_.database = &database;
        context_.model = model;
        context_.chartDirectory = options.output + "/chart";
    }

    // Runs every job on up to `jobs` threads; rethrows the first failure.
    void Run(std::vector<Job> &jobs) {
        // An index goes to one thread, so the jobs fill their own slots without a lock.
        // ParallelFor joins its threads before it returns, which makes results and failures
        // readable in the loop below.
        quality::ParallelFor(int(jobs.size()), options_.jobs,
                             [&](int i) { RunOne(jobs[size_t(i)]); });
        // First means lowest index, not earliest in time: a failed job does not stop the others,
        // and failures after the one rethrown are dropped.
        for (const Job &job : jobs)
            if (job.failure) std::rethrow_exception(job.failure);
    }

  private:
    void RunOne(Job &job) {
        try {
            job.result = job.preset ? quality::MeasurePreset(*job.preset, context_)
                                    : quality::MeasureReferences(tables_);
            const std::string stem = options_.output + "/" + job.result.name;
            quality::DrawSpectra(job.result, stem + "-power.png");
            quality::DrawContactSheet(job.result, stem + "-sheet.png");
        } catch (...) {
            // Covers the drawing as well as the measuring, so a picture that cannot be written
            // fails the job too.
            job.failure = std::current_exception();
        }
    }

    const Options &options_;
    const quality::DiffusionTables &tables_;
    quality::PresetRunContext context_;
};

std::vector<inkrender::Preset> ChosenPresets(const Options &options,
                                             const inkrender::DatabaseFiles &database) {
    if (database.presets.empty())
        throw std::runtime_error("no presets.json beside " + database.path);
    std::vector<inkrender::Preset> all = inkrender::LoadPresets(database.presets);
    // Without names the presets keep the order of LoadPresets; with names they follow the command
    // line, and so do the reports.
    if (options.presets.empty()) return all;
    std::vector<inkrender::Preset> chosen;
    for (const std::string &name : options.presets)
        chosen.push_back(inkrender::FindPreset(all, name, database.presets));
    return chosen;
}

int Run(const Options &options) {
    const inkrender::DatabaseFiles database = inkrender::LocateDatabase(options.database);
    inkrender::CheckDatabaseFile(database.path);
    const quality::DiffusionTables tables = quality::LoadDiffusionTables(options.tables);
    std::unique_ptr<pm::PrinterModel> model;
    // The model is loaded just when a chart is wanted. Otherwise the pointer stays null, which
    // MeasurePreset takes as the sign to leave the chart out.
    if (options.chart) {
        if (database.printerModel.empty())
            throw std::runtime_error("no printer-model.json beside " + database.path +
                                     " for the chart; pass --no-chart");
        model =
            std::make_unique<pm::PrinterModel>(pm::PrinterModel::LoadFile(database.printerModel));
    }
    const std::vector<inkrender::Preset> presets = ChosenPresets(options, database);
    std::filesystem::create_directories(options.output);
    // Slot 0 keeps its null preset and so becomes the references; preset i goes to slot i + 1.
    // Three presets make four jobs.
    std::vector<Job> jobs(presets.size() + 1);
    for (size_t i = 0; i < presets.size(); ++i) jobs[i + 1].preset = &presets[i];
    Runner(options, database, tables, model.get()).Run(jobs);
    std::vector<quality::SetResult> sets;
    // Moved rather than copied, as the crops and ramps hold a double per dot. The job order is
    // kept, so the references come first in both reports.
    for (Job &job : jobs) sets.push_back(std::move(job.result));
    const std::vector<quality::PublishedCheck> checks = quality::CheckPublished(tables);
    quality::WriteMarkdown(sets, checks, options.output + "/quality.md");
    quality::WriteJson(sets, checks, options.output + "/quality.json");
    std::cout << "inkquality: " << presets.size() << " presets and the references -> "
              << options.output << "\n";
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    CLI::App app{
        "Measures the halftoning of every preset plane by plane on flat patches (eye-weighted "
        "RMS, anisotropy, low-frequency power, tone error) beside reference halftones, and "
        "writes quality.md, quality.json, spectrum plots and contact sheets."};
    app.add_option("--db", options.database, "database file (default: the built-in default.db)")
        ->type_name("FILE");
    app.add_option("--tables", options.tables, "the reference diffusions' coefficient tables")
        ->type_name("FILE");
    app.add_option("-o,--output", options.output, "directory for the outputs (created)")
        ->type_name("DIR");
    app.add_option("-j,--jobs", options.jobs, "sets measured at once")->check(CLI::PositiveNumber);
    app.add_option("-p,--preset", options.presets, "measure only these presets")->type_name("NAME");
    // The leading ! makes it a negated flag: giving --no-chart stores false in a value that starts
    // out true.
    app.add_flag("!--no-chart", options.chart, "leave out the chart through each preset");
    // The macro returns from main by itself on a bad argument or a request for help, so Run starts
    // only after a successful parse.
    CLI11_PARSE(app, argc, argv);
    try {
        return Run(options);
    } catch (const std::exception &e) {
        std::cerr << "inkquality: " << e.what() << "\n";
        return 1;
    }
}
