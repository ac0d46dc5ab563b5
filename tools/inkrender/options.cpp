/*
 * Turns argv into a Command that says whether to render, list the modes or just exit. CLI11
 * callbacks write straight into the command's RenderSettings while the line is parsed, so the
 * settings and the chart-size text must outlive the parser object. Rules that span several options
 * are checked after the parse, inside the same try block, so every CLI parse error leaves as a
 * kDone command with an exit status.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include "errors.h"
#include "params_fields.h"
#include "version_text.h"

namespace inkrender {

namespace {

const char kDescription[] =
    "Renders images through the inkcolor and inkscreen libraries exactly as a printer driver\n"
    "does, and writes one dot plane per ink, a simulated print (preview.png) and report.json.";

const char kEpilogue[] =
    "\nExamples:\n"
    "  inkrender photo.jpg -o out --preset cmyk-dither --compare\n"
    "  inkrender --chart -o out/chart --preset photo6-paired\n"
    "  inkrender scan.png -o out --model 1 --mode-select1 5 --page a4\n"
    "  inkrender modes            list the presets and the database's print modes\n"
    "\nExit status: 0 success, 1 bad command line, 2 an image cannot be read,\n"
    "3 the database, a preset or the printer model is unusable, 4 a library call failed,\n"
    "5 an output file cannot be written.\n";

// Only flags that were given get an entry in `values`, keyed by field name, so an absent flag can
// be told from one set to 0. Each value stays a long here; the 16-bit range is enforced by
// SetParam when it is stored.
void AddParamFlags(CLI::App &app, std::map<std::string, long> &values) {
    for (const ParamField &field : ParamFields()) {
        const std::string name = field.name;
        // The name is captured by copy and the map by reference: `--mode-select1 5` ends as
        // values["modeSelect1"] = 5.
        app.add_option_function<long>(
               std::string("--") + field.flag, [&values, name](long v) { values[name] = v; },
               field.help)
            ->group("Print mode (DriverParams; override the preset)");
    }
}

// Accepts two whole numbers around the first 'x'. For "600x400" the 'x' is at 3 and stoi uses 3
// characters, then 3 of the remaining 7 - 3 - 1 = 3. "600x400px" fails because 3 of 5 characters
// were used.
void ParseChartSize(const std::string &text, RenderSettings &settings) {
    const size_t x = text.find('x');
    // stoi throws on text without digits and on values beyond int; both end in the one message
    // below, as does a missing 'x'.
    try {
        if (x == std::string::npos) throw std::invalid_argument(text);
        size_t used = 0;
        settings.chartWidth = std::stoi(text.substr(0, x), &used);
        if (used != x) throw std::invalid_argument(text);
        settings.chartHeight = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1) throw std::invalid_argument(text);
    } catch (const std::exception &) {
        throw CLI::ValidationError("--chart-size", "expected WIDTHxHEIGHT in pixels, e.g. 600x400");
    }
    // stoi takes a minus sign, so "-5x10" gets this far and is refused here.
    if (settings.chartWidth <= 0 || settings.chartHeight <= 0) {
        throw CLI::ValidationError("--chart-size", "both sizes must be positive");
    }
}

void AddRenderOptions(CLI::App &app, RenderSettings &s, std::string &chartSize) {
    app.add_option("images", s.images, "images to render (PNG, JPEG, TIFF, PNM, CUPS raster)")
        ->type_name("IMAGE");
    app.add_option("-o,--output", s.outputDirectory, "directory for the outputs (created)")
        ->type_name("DIR");
    app.add_option("--db", s.database, "database file (default: the built-in default.db)")
        ->type_name("FILE");
    app.add_option("-p,--preset", s.preset,
                   std::string("named print set-up from presets.json (default ") + kDefaultPreset +
                       " unless print-mode flags are given)")
        ->type_name("NAME");
    app.add_flag("--chart", s.chart,
                 "render the built-in test chart (also when no image is given)");
    app.add_option("--chart-size", chartSize, "chart size in pixels at the mode's input resolution")
        ->type_name("WxH");
    app.add_option("--dpi", s.dpi, "resolution of the images, instead of their own")
        ->check(CLI::PositiveNumber);
    // The check runs before the callback, so any value other than "a4" that arrives here is
    // "letter".
    app.add_option_function<std::string>(
           "--page",
           [&s](const std::string &v) { s.page = v == "a4" ? PageSize::kA4 : PageSize::kLetter; },
           "fit each image to this page, keeping its aspect")
        ->check(CLI::IsMember({"a4", "letter"}));
    app.add_option_function<std::string>(
           "--input",
           [&s](const std::string &v) {
               s.input = v == "rgb555" ? InputPath::kRgb555 : InputPath::kDirect;
           },
           "how pixels reach inkcolor: direct, or packed to 16-bit 5-5-5")
        ->check(CLI::IsMember({"direct", "rgb555"}));
    // The '!' form reaches the callback as a negative count. Without either flag the callback does
    // not run and the setting keeps its default.
    app.add_flag_function(
        "--on-dot-black,!--no-on-dot-black", [&s](int64_t count) { s.onDotBlack = count > 0; },
        "derive black from the 1-bit colour planes (four-ink 1-bit modes)");
    app.add_flag("--compare", s.compare, "measure the print against the image (CIEDE2000)");
    app.add_option("--viewing-distance", s.viewingDistanceMm,
                   "viewing distance in mm for --compare (default 300)")
        ->check(CLI::PositiveNumber)
        ->type_name("MM");
    app.add_option("--preview-dpi", s.previewDpi, "resolution of preview.png (default 150)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    app.add_flag_function(
        "--no-preview", [&s](int64_t) { s.preview = false; },
        "write no preview.png (faster; --compare needs the preview)");
    app.add_flag("-q,--quiet", s.quiet, "no progress bar");
    app.add_option("--threads", s.threads,
                   "threads for a page: bands in a pipeline, colour rows and planes side by "
                   "side (default 1; the output is the same)")
        ->check(CLI::Range(1, 64))
        ->type_name("N");
    AddParamFlags(app, s.params);
}

}  // namespace

Command ParseCommandLine(int argc, char **argv) {
    Command command;
    RenderSettings &s = command.settings;
    std::string chartSize;
    CLI::App app(kDescription, "inkrender");
    app.footer(kEpilogue);
    app.get_formatter()->column_width(34);
    app.set_version_flag("--version", inktools::VersionText("inkrender"),
                         "print the version and exit");
    AddRenderOptions(app, s, chartSize);

    CLI::App *modes = app.add_subcommand("modes", "list the presets and the print modes");
    // Both --db options write the same field, so the file may be named before or after `modes`.
    modes->add_option("--db", s.database, "database file (default: the built-in default.db)")
        ->type_name("FILE");
    try {
        app.parse(argc, argv);
        // Parsed inside the try so that its ValidationError is reported like CLI11's own.
        if (!chartSize.empty()) ParseChartSize(chartSize, s);
        // Returns before the output checks, since a listing needs no directory.
        if (modes->parsed()) {
            command.kind = Command::kModes;
            return command;
        }
        if (s.images.empty()) s.chart = true;
        // Checked by hand because marking the option as required would also demand it of `modes`.
        if (s.outputDirectory.empty()) {
            throw CLI::RequiredError("-o,--output DIR");
        }
        if (s.compare && !s.preview) {
            throw CLI::ValidationError("--compare", "needs the preview; drop --no-preview");
        }
        command.kind = Command::kRender;
    } catch (const CLI::ParseError &e) {
        command.kind = Command::kDone;
        // CLI11 signals help and version as errors with exit code 0, and app.exit prints their
        // text. Real errors get one line on stderr and this tool's usage status in place of
        // CLI11's own codes.
        if (e.get_exit_code() == 0) {
            command.exitCode = app.exit(e);
        } else {
            std::cerr << "inkrender: " << e.what() << "; see inkrender --help\n";
            command.exitCode = kExitUsage;
        }
    }
    return command;
}

}  // namespace inkrender
