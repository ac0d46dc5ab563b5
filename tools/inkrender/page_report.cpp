/*
 * Turns a filled PageReport into report.json and into a one-line summary for the terminal. Small
 * helpers each build one nested JSON object from the report, and WriteReport joins them, adds the
 * planes and the optional comparison, and writes the text in one go. Nothing here changes the
 * report, so it has to be complete before either public function is called.
 */
#include "page_report.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "errors.h"
#include "params_fields.h"

namespace inkrender {

namespace {

// A kind without a case of its own is reported as "rgb".
const char *KindName(render::PixelKind kind) {
    switch (kind) {
        case render::PixelKind::kGrey:
            return "grey";
        case render::PixelKind::kPalette:
            return "palette";
        case render::PixelKind::kBilevel:
            return "bilevel";
        default:
            return "rgb";
    }
}

const char *PathName(HalftonePath path) {
    switch (path) {
        case HalftonePath::kHsMatrix:
            return "HS dither matrices, screened by inkrender";
        case HalftonePath::kPlainMatrix:
            return "plain dither matrices, screened by inkrender";
        default:
            return "inkscreen";
    }
}

// The field table supplies the keys, so the report uses the same names as a preset's "params", and
// a field added to the table appears here without further work.
nlohmann::json ModeJson(const PageReport &r) {
    nlohmann::json mode = nlohmann::json::object();
    for (const ParamField &field : ParamFields()) mode[field.name] = GetParam(r.params, field);
    mode["profileName"] = r.profileName;
    mode["inkChannels"] = r.channels;
    mode["halftoning"] = PathName(r.halftonePath);
    mode["pairedPlaneInit"] = r.component;
    mode["onDotBlack"] = r.onDotBlack;
    mode["doubledWidth"] = r.doubledWidth;
    return mode;
}

// The plane number doubles as the ink channel, which is why it also picks the ink name. A braced
// pair that starts with a string becomes a JSON member, while the two resolution numbers become an
// array.
nlohmann::json PlaneJson(const PlaneReport &p, const DriverParams &params) {
    return {{"plane", p.layout.modePlane.plane},
            {"ink", InkName(p.layout.modePlane.plane)},
            {"file", p.file},
            {"method", MethodName(p.layout.modePlane.methodIndex)},
            {"methodIndex", p.layout.modePlane.methodIndex},
            {"halftoneType", p.layout.modePlane.halftoneType},
            {"bitsPerDot", p.layout.bitsPerDot},
            {"levels", p.layout.levels},
            {"resolution", {params.outputResolutionX, params.outputResolutionY}},
            {"dotsPerRow", p.layout.dotsPerRow},
            {"coverage", p.coverage},
            {"dotCounts", p.dotCounts}};
}

// Stage times are added up over threads, so together they can exceed "total", which is wall-clock
// time. The pixel count is taken in double to stay clear of int overflow: 2400 x 3200 pixels in 4
// s give 1920000 a second. A zero total gives 0 rather than a division by zero.
nlohmann::json TimesJson(const PageReport &r) {
    const double total = r.times.elapsed;
    const double pixels = double(r.width) * double(r.height);
    return {{"read", r.times.read},
            {"colour", r.times.colour},
            {"halftone", r.times.halftone},
            {"preview", r.times.preview},
            {"write", r.times.write},
            {"total", total},
            {"pixelsPerSecond", total > 0 ? pixels / total : 0}};
}

// Describes the image as it was read; the size it was rendered at goes under "page" instead.
nlohmann::json SourceJson(const PageReport &r) {
    return {{"file", r.source},
            {"page", r.page},
            {"format", r.sourceInfo.format},
            {"width", r.sourceInfo.width},
            {"height", r.sourceInfo.height},
            {"dpi", {r.sourceInfo.dpiX, r.sourceInfo.dpiY}},
            {"pixelKind", KindName(r.sourceInfo.kind)},
            {"bitsPerSample", r.sourceInfo.bitsPerSample},
            {"hadAlpha", r.sourceInfo.hadAlpha}};
}

}  // namespace

// An empty preset or preview name is written as null, so a reader can tell "none" from a name.
void WriteReport(const PageReport &r, const std::string &path) {
    nlohmann::json report = {
        {"database", r.database},
        {"preset", r.preset.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.preset)},
        {"source", SourceJson(r)},
        {"page",
         {{"width", r.width},
          {"height", r.height},
          {"sourceDpi", {r.sourceDpiX, r.sourceDpiY}},
          {"scaling", r.scaling}}},
        {"input",
         {{"inputKind", r.route.inputKind},
          {"layout", int(r.route.layout)},
          {"colorCorrection", r.route.correct}}},
        {"mode", ModeJson(r)},
        {"times", TimesJson(r)},
        {"preview", r.preview.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.preview)}};
    // Set to an array first, so a report without planes holds [] and not null.
    report["planes"] = nlohmann::json::array();
    for (const PlaneReport &plane : r.planes)
        report["planes"].push_back(PlaneJson(plane, r.params));
    // The "compare" key is present only when a comparison was made.
    if (r.compare) {
        report["compare"] = {{"meanDeltaE2000", r.compare->meanDeltaE},
                             {"p95DeltaE2000", r.compare->p95DeltaE},
                             {"viewingDistanceMm", r.compare->viewingDistanceMm},
                             {"filter", r.compare->filter}};
    }
    std::ofstream out(path);
    out << report.dump(2) << "\n";
    // Closing flushes the buffer, so the test after it catches a failed open, a failed write and a
    // disk that fills at the last moment.
    out.close();
    if (!out) {
        throw RenderError(kExitOutput, "cannot write " + path,
                          "check that the output directory is writable and has space");
    }
}

std::string SummaryLine(const PageReport &r) {
    // snprintf stops at 159 characters, so a very long source path shortens the first piece
    // instead of overrunning the buffer.
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s page %d: %dx%d px at %dx%d dpi, %.2f s;",
                  r.source.c_str(), r.page, r.width, r.height, r.params.outputResolutionX,
                  r.params.outputResolutionY, r.times.elapsed);
    std::string line = buffer;
    // Coverage is a fraction: 0.125 for plane 0 prints as " cyan 12.5%". The buffer can be reused
    // because each piece has already been copied into `line`.
    for (const PlaneReport &plane : r.planes) {
        std::snprintf(buffer, sizeof buffer, " %s %.1f%%", InkName(plane.layout.modePlane.plane),
                      100 * plane.coverage);
        line += buffer;
    }
    if (r.compare) {
        std::snprintf(buffer, sizeof buffer, "; CIEDE2000 mean %.2f, p95 %.2f",
                      r.compare->meanDeltaE, r.compare->p95DeltaE);
        line += buffer;
    }
    return line;
}

}  // namespace inkrender
