/*
 * Resolves the database, print mode and optional printer model once, then renders each source in
 * turn and writes a report for each page. Settings flow into a PrintSetup that the renderer only
 * reads; per page it is copied into a PageSetup for RenderPage, which fills a PageReport.
 * Publishing comes after rendering, because a page's final file names depend on whether its file
 * holds another page. Failures surface as RenderError with an exit status and a hint.
 */
#include "render_job.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>

#include "chart.h"
#include "database.h"
#include "errors.h"
#include "page_geometry.h"
#include "params_fields.h"
#include "pipeline.h"

namespace inkrender {

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultResolution = 600;

// Copying is deleted, which also rules out moving, because params hold pointers into database and
// a copy's pointers would still refer to the original. It is therefore built by the caller and
// filled by reference.
struct PrintSetup {
    PrintSetup() = default;
    PrintSetup(const PrintSetup &) = delete;
    DatabaseFiles database;
    DriverParams params{};
    std::string presetName;
    InputPath input = InputPath::kDirect;
    bool onDotBlack = false;
};

// The preset (named, or the default one when no print-mode flag is given),
// then the flags over it. Filled in place: params point into setup.database.
void ResolvePrintSetup(const RenderSettings &s, PrintSetup &setup) {
    setup.database = LocateDatabase(s.database);
    CheckDatabaseFile(setup.database.path);
    // A named preset wins. With no name, the default preset applies only if no mode flag was
    // given; with flags alone the name stays empty and no preset is loaded. The input path and
    // on-dot-black options are not in s.params, so giving just those still takes the default
    // preset.
    const std::string presetName = !s.preset.empty()  ? s.preset
                                   : s.params.empty() ? std::string(kDefaultPreset)
                                                      : std::string();
    if (!presetName.empty()) {
        if (setup.database.presets.empty()) {
            throw RenderError(kExitDatabase, "no presets.json beside " + setup.database.path,
                              "give the print mode with --model and the mode flags");
        }
        const std::vector<Preset> presets = LoadPresets(setup.database.presets);
        const Preset &preset = FindPreset(presets, presetName, setup.database.presets);
        ApplyPreset(preset, setup.params);
        setup.presetName = preset.name;
        setup.input = preset.input;
        setup.onDotBlack = preset.onDotBlack;
    } else {
        // Without a preset the parameters start at zero, so the resolutions get a usable base that
        // the flags below may override one by one.
        setup.params.inputResolutionX = setup.params.inputResolutionY = kDefaultResolution;
        setup.params.outputResolutionX = setup.params.outputResolutionY = kDefaultResolution;
    }
    for (const auto &[name, value] : s.params) {
        try {
            // An out-of-range value becomes a usage error here, since it came from the command
            // line.
            SetParam(setup.params, *FindParamField(name), value);
        } catch (const std::out_of_range &e) {
            throw RenderError(kExitUsage, e.what(), "see inkrender --help");
        }
    }
    // These are optionals so that "not given" differs from "given as false": a flag can switch off
    // what the preset switched on.
    if (s.input) setup.input = *s.input;
    if (s.onDotBlack) setup.onDotBlack = *s.onDotBlack;
    const DriverParams &p = setup.params;
    // Checked after the flags are applied, since a preset's good value can be overridden by zero
    // or less. The page and chart sizes are computed from these resolutions.
    if (p.inputResolutionX <= 0 || p.inputResolutionY <= 0 || p.outputResolutionX <= 0 ||
        p.outputResolutionY <= 0) {
        throw RenderError(kExitUsage, "every resolution of the print mode must be positive",
                          "set --input-resolution-x/-y and --output-resolution-x/-y");
    }
    NameDatabase(setup.database, setup.params);
}

// Called only when a preview is wanted, which is why both hints offer --no-preview. The
// missing-file error is thrown outside the try block so that it keeps its own hint.
std::unique_ptr<pm::PrinterModel> LoadPrinterModel(const DatabaseFiles &files) {
    if (files.printerModel.empty()) {
        throw RenderError(kExitDatabase, "no printer-model.json beside " + files.path,
                          "put one there, or pass --no-preview");
    }
    try {
        return std::make_unique<pm::PrinterModel>(pm::PrinterModel::LoadFile(files.printerModel));
    } catch (const std::exception &e) {
        throw RenderError(kExitDatabase, e.what(), "fix the printer model, or pass --no-preview");
    }
}

void MakeDirectory(const std::string &path) {
    // A directory that already exists is no error; the second test makes sure that what stands at
    // the path really is a directory.
    std::error_code error;
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path)) {
        throw RenderError(kExitOutput, "cannot create the directory " + path,
                          "choose another -o DIR");
    }
}

// One thing to render: an image file or the chart.
struct Source {
    std::string path;   // "" for the chart
    std::string label;  // for messages and the directory name
};

std::vector<Source> ListSources(const RenderSettings &s) {
    std::vector<Source> sources;
    if (s.chart) sources.push_back({"", "chart"});
    // Without the chart this holds just an empty string, which no label matches because empty
    // stems have been replaced by then.
    std::set<std::string> used = {s.chart ? "chart" : ""};
    for (const std::string &image : s.images) {
        std::string stem = fs::path(image).stem().string();
        if (stem.empty()) stem = "image";
        std::string label = stem;
        for (int n = 2; used.count(label); ++n) label = stem + "-" + std::to_string(n);
        used.insert(label);
        sources.push_back({image, label});
    }
    return sources;
}

// Renders every page of one source into `directory`.
class SourceRenderer {
  public:
    // Keeps references and a raw pointer, so the settings, set-up, model and progress bar must
    // outlive the renderer. The model is null when previews are off.
    SourceRenderer(const RenderSettings &s, const PrintSetup &setup, const pm::PrinterModel *model,
                   Progress &progress)
        : settings_(s), setup_(setup), model_(model), progress_(progress) {}

    void Render(const Source &source, const std::string &directory);

  private:
    void RenderChart(const std::string &directory);
    void RenderFile(const Source &source, const std::string &directory);
    PageReport RenderOne(render::PageReader &page, const PageSizeChoice &size,
                         const std::string &name, int index, const std::string &directory,
                         const std::string &prefix);
    void Publish(const PageReport &report, const std::string &directory, const std::string &prefix);

    const RenderSettings &settings_;
    const PrintSetup &setup_;
    const pm::PrinterModel *model_;
    Progress &progress_;
};

void SourceRenderer::Render(const Source &source, const std::string &directory) {
    MakeDirectory(directory);
    if (source.path.empty()) {
        RenderChart(directory);
    } else {
        RenderFile(source, directory);
    }
}

void SourceRenderer::RenderChart(const std::string &directory) {
    const DriverParams &p = setup_.params;
    PageSizeChoice size;
    // An explicit chart size is in pixels and takes precedence over the page size; a positive
    // width means that the height is taken from the settings as well.
    if (settings_.chartWidth > 0) {
        size.width = settings_.chartWidth;
        size.height = settings_.chartHeight;
    } else {
        double inchesX = kChartWidthInches, inchesY = kChartHeightInches;
        // Overwrites both default dimensions when a page size was chosen.
        if (settings_.page != PageSize::kNone) PageInches(settings_.page, inchesX, inchesY);
        // Adding 0.5 rounds to the nearest pixel: the default 6 by 4 inches at 600 dpi gives 3600
        // by 2400.
        size.width = int(inchesX * p.inputResolutionX + 0.5);
        size.height = int(inchesY * p.inputResolutionY + 0.5);
    }
    if (size.width > kMaxLineWidth) {
        throw RenderError(kExitUsage,
                          "the chart is wider than " + std::to_string(kMaxLineWidth) + " pixels",
                          "give a smaller --chart-size");
    }
    size.sourceDpiX = p.inputResolutionX;
    size.sourceDpiY = p.inputResolutionY;
    size.basis = "drawn at the input resolution";
    std::unique_ptr<render::PageReader> chart =
        render::MakeChart(size.width, size.height, p.inputResolutionX);
    // The chart is a single page, so the empty prefix leaves its file names as they were written.
    Publish(RenderOne(*chart, size, "built-in chart", 1, directory, ""), directory, "");
}

// Returns the error instead of throwing it, so that each caller's throw makes the end of its
// control path visible.
RenderError ImageFailure(const std::string &path, const std::exception &e) {
    return RenderError(kExitImage, "cannot read " + path + ": " + e.what(),
                       "give an image in one of the formats " + render::SupportedFormats());
}

// Pages are named page-N- once a file shows a second page; the first
// page's files are renamed then.
void SourceRenderer::RenderFile(const Source &source, const std::string &directory) {
    // Declared before page so that it is destroyed after it.
    std::unique_ptr<render::ImageFile> file;
    std::unique_ptr<render::PageReader> page;
    try {
        file = render::OpenImage(source.path);
        page = file->NextPage();
    } catch (const render::ImageError &e) {
        throw ImageFailure(source.path, e);
    }
    // A file that opens but yields no first page is reported as unreadable, so the loop below
    // starts with a valid page.
    if (!page) throw ImageFailure(source.path, std::runtime_error("the file holds no page"));
    // Holds the first page's report while its final name is undecided, and is empty again once
    // that report is published.
    std::optional<PageReport> first;
    for (int index = 1; page; ++index) {
        const DriverParams &p = setup_.params;
        const PageSizeChoice size = ChoosePageSize(
            page->Info(), p.inputResolutionX, p.inputResolutionY, settings_.dpi, settings_.page);
        // The first page is written without a prefix because it may turn out to be the only one.
        const std::string prefix = index == 1 ? "" : "page-" + std::to_string(index) + "-";
        PageReport report;
        try {
            report = RenderOne(*page, size, source.path, index, directory, prefix);
            // The next page is fetched before the current one is published, since whether it
            // exists decides the first page's name. With three pages, page 1 is held back, then
            // pages 1 and 2 are published after page 2 is rendered, and page 3 after its own
            // rendering. The assignment replaces the current page, so nothing may use that page
            // afterwards.
            page = file->NextPage();
        } catch (const render::ImageError &e) {
            throw ImageFailure(source.path, e);
        }
        if (index == 1 && !page) {
            Publish(report, directory, "");
        } else if (index == 1) {
            first = report;
        } else {
            if (first) {
                Publish(*first, directory, "page-1-");
                first.reset();
            }
            Publish(report, directory, prefix);
        }
    }
}

PageReport SourceRenderer::RenderOne(render::PageReader &page, const PageSizeChoice &size,
                                     const std::string &name, int index,
                                     const std::string &directory, const std::string &prefix) {
    PageSetup setup;
    setup.params = setup_.params;
    setup.input = setup_.input;
    setup.onDotBlack = setup_.onDotBlack;
    setup.model = model_;
    setup.compare = settings_.compare;
    setup.previewDpi = settings_.previewDpi;
    setup.threads = settings_.threads;
    setup.viewingDistanceMm = settings_.viewingDistanceMm;
    setup.directory = directory;
    setup.prefix = prefix;
    setup.progress = &progress_;
    // The progress label drops the directories: scans/a.tif, page 2, shows as "a.tif p2".
    setup.label = fs::path(name).filename().string() + " p" + std::to_string(index);
    PageReport report;
    report.source = name;
    report.page = index;
    report.sourceInfo = page.Info();
    report.sourceDpiX = size.sourceDpiX;
    report.sourceDpiY = size.sourceDpiY;
    report.scaling = size.basis;
    report.database = setup_.database.path;
    report.preset = setup_.presetName;
    // The fields known beforehand are set above; the report goes in by reference so that the
    // rendering can add its results, including the plane and preview file names that Publish later
    // renames.
    RenderPage(page, size.width, size.height, setup, report);
    return report;
}

// Does nothing for an empty name, such as a preview that was not made, for an empty prefix, or for
// a name that already begins with the prefix. Searching backwards from position 0 tests just the
// start of the name. The name is updated only after the rename succeeds, so it keeps matching the
// file on disk.
void RenameWithPrefix(const std::string &directory, std::string &name, const std::string &prefix) {
    if (name.empty() || prefix.empty() || name.rfind(prefix, 0) == 0) return;
    const std::string renamed = prefix + name;
    if (std::rename((directory + "/" + name).c_str(), (directory + "/" + renamed).c_str()) != 0) {
        throw RenderError(kExitOutput, "cannot rename " + directory + "/" + name,
                          "check that the output directory is writable");
    }
    name = renamed;
}

// Gives the page's files their final names and writes its report.
void SourceRenderer::Publish(const PageReport &rendered, const std::string &directory,
                             const std::string &prefix) {
    // Works on a copy because the renames below change the file names inside the report.
    PageReport report = rendered;
    for (PlaneReport &plane : report.planes) RenameWithPrefix(directory, plane.file, prefix);
    RenameWithPrefix(directory, report.preview, prefix);
    // Written after the renames so that the report lists the files under their final names.
    WriteReport(report, directory + "/" + prefix + "report.json");
    if (!settings_.quiet) std::cout << SummaryLine(report) << " -> " << directory << "\n";
}

}  // namespace

// The set-up, model and progress bar are created before the renderer that refers to them and so
// outlive it.
int RunRender(const RenderSettings &settings) {
    PrintSetup setup;
    ResolvePrintSetup(settings, setup);
    std::unique_ptr<pm::PrinterModel> model;
    if (settings.preview) model = LoadPrinterModel(setup.database);
    Progress progress(!settings.quiet);
    SourceRenderer renderer(settings, setup, model.get(), progress);
    const std::vector<Source> sources = ListSources(settings);
    for (const Source &source : sources) {
        // A single source writes straight into the output directory; several get one subdirectory
        // each, named by label, so that their equally named files do not collide.
        const std::string directory = sources.size() == 1
                                          ? settings.outputDirectory
                                          : settings.outputDirectory + "/" + source.label;
        renderer.Render(source, directory);
    }
    return kExitOk;
}

}  // namespace inkrender
