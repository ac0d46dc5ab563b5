// What the program measures: the reference halftones and, plane by plane,
// every preset of the database, each as a set of planes with one patch per
// ink level, a ramp and (for presets) the chart through the whole pipeline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compare.h"
#include "database.h"
#include "field.h"
#include "metrics.h"
#include "presets.h"
#include "printer_model.h"
#include "references.h"

namespace quality {

constexpr int kPatchSize = 576;
constexpr int kCropSize = 96;  // of each patch on the contact sheet
constexpr int kSheetColumns = 12;
constexpr int kSheetGap = 6;
constexpr int kRampWidth = kSheetColumns * kCropSize + (kSheetColumns - 1) * kSheetGap;
constexpr int kRampHeight = 48;
constexpr int kStartUpRows = 8;                        // of the ramp, against the rows below
constexpr int kStartUpHighestInk = 64;                 // the highlights, where start-up shows
constexpr int kChartWidth = 1200, kChartHeight = 800;  // input pixels

// The ink amounts of the flat patches, 0 (paper) .. 255 (full ink).
const std::vector<int> &PatchLevels();

struct PatchResult {
    int level = 0;  // ink amount asked
    PatchFigures figures;
    Field crop;  // the corner of the evaluated square, as printed
    // The plane's yardstick printed at the coverage this patch printed, so
    // that a tone curve's shift of the level does not enter the comparison.
    std::optional<PatchFigures> yardstick;
    // The tone error against the ink the plane's tone curve asks for at this
    // level, in the same paper terms as figures.toneError; none where the
    // program cannot read the curve.
    std::optional<double> curveToneError;
};

struct PlaneResult {
    std::string name;
    int dotLevels = 2;
    std::string note;  // why a plane is not measured
    // What a 1-bit preset plane is judged against: Bayer for ordered dither,
    // Floyd–Steinberg for the diffusions.
    std::optional<Reference> yardstick;
    std::vector<PatchResult> patches;  // empty when it is not
    Field ramp;                        // ink 0 at the left to 255 at the right
    // Ink printed in the ramp's first rows over the highlights, as a share of
    // the ink of the rows below: under 1 where diffusion starts up late.
    std::optional<double> startUpShare;
    uint64_t digest = 0;  // of every dot printed: planes that print alike
};

struct SetResult {
    std::string name, description;
    bool reference = false;
    std::vector<PlaneResult> planes;
    std::optional<render::CompareResult> chart;
};

SetResult MeasureReferences(const DiffusionTables &tables);

// What every preset's run shares; it must outlive the runs.
struct PresetRunContext {
    const inkrender::DatabaseFiles *database = nullptr;
    const pm::PrinterModel *model = nullptr;  // null: the chart is not rendered
    std::string chartDirectory;               // the chart goes to <this>/<preset>/
};

// Throws inkrender::RenderError when the preset cannot be set up.
SetResult MeasurePreset(const inkrender::Preset &preset, const PresetRunContext &context);

struct PublishedCheck {
    PublishedFigures published;
    PatchFigures measured;
};

// The references at the grey levels of their published figures.
std::vector<PublishedCheck> CheckPublished(const DiffusionTables &tables);

}  // namespace quality
