// What one rendered page reports: the set-up, per-plane statistics, stage
// times and the comparison, written as report.json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compare.h"
#include "halftone_stage.h"
#include "image_source.h"
#include "inkcommon.h"
#include "mode_info.h"
#include "source_route.h"

namespace inkrender {

struct StageTimes {
    // Seconds in each stage, added up over the threads that ran it.
    double read = 0, colour = 0, halftone = 0, preview = 0, write = 0;
    // Wall-clock seconds of the page, from its first row read to its last
    // file written; the stages overlap in it when they run on threads.
    double elapsed = 0;
    void Add(const StageTimes &more) {
        read += more.read, colour += more.colour, halftone += more.halftone;
        preview += more.preview, write += more.write;
    }
};

struct PlaneReport {
    PlaneLayout layout;
    std::string file;  // name inside the output directory
    std::vector<uint64_t> dotCounts;
    double coverage = 0;
};

struct PageReport {
    std::string source;  // image path, or "built-in chart"
    int page = 1;
    render::PageInfo sourceInfo;
    int width = 0, height = 0;  // pixels at the mode's input resolution
    double sourceDpiX = 0, sourceDpiY = 0;
    std::string scaling;  // how the size was chosen
    std::string database, preset;
    DriverParams params{};
    std::string profileName;
    int channels = 0;
    SourceRoute route;
    HalftonePath halftonePath = HalftonePath::kLibrary;
    bool component = false, onDotBlack = false, doubledWidth = false;
    std::vector<PlaneReport> planes;
    StageTimes times;
    std::string preview;  // file name, "" without a preview
    std::optional<render::CompareResult> compare;
};

// Writes the report; throws RenderError (output) on failure.
void WriteReport(const PageReport &report, const std::string &path);
// One line for the terminal: size, coverage per ink, CIEDE2000 figures.
std::string SummaryLine(const PageReport &report);

}  // namespace inkrender
