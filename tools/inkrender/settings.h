// Everything the command line decides about a render.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "presets.h"

namespace inkrender {

enum class PageSize { kNone, kA4, kLetter };

struct RenderSettings {
    std::vector<std::string> images;
    bool chart = false;                   // render the built-in chart (also when no image is given)
    int chartWidth = 0, chartHeight = 0;  // pixels; 0 = the default chart size
    std::string outputDirectory;
    std::string database;                // --db, "" = the default database
    std::string preset;                  // "" = the default preset unless mode flags are given
    std::map<std::string, long> params;  // DriverParams overrides from flags
    std::optional<InputPath> input;
    std::optional<bool> onDotBlack;
    double dpi = 0;  // resolution of the images, overriding their own; 0 = theirs
    PageSize page = PageSize::kNone;
    bool compare = false;
    double viewingDistanceMm = 300;
    double previewDpi = 150;
    bool preview = true;
    bool quiet = false;
    int threads = 1;  // bands in a pipeline, colour rows and planes side by side; same output
};

// The preset taken when neither --preset nor a print-mode flag is given.
constexpr char kDefaultPreset[] = "cmyk-diffusion";
// Resolution assumed for an image that does not state its own.
constexpr double kDefaultImageDpi = 300;
// The built-in chart's size in inches when --chart-size is not given.
constexpr double kChartWidthInches = 6, kChartHeightInches = 4;

}  // namespace inkrender
