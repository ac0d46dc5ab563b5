/*
 * Turns halftoning methods into measured sets. MeasureReferences and MeasurePreset both hand
 * MeasurePlane a function that prints a field of asked paper fractions, so reference and preset
 * planes get the same patches, ramp, figures and digest. Preset planes then gain a yardstick and a
 * tone error against their curve, both worked out from the patch figures and therefore run after
 * MeasurePlane. CheckPublished is a separate path that prints the references at the grey levels of
 * the published figures. Levels count ink while fields hold paper, and PaperOfInk and InkOf
 * convert between the two.
 */
#include "measure_sets.h"

#include <cmath>
#include <filesystem>

#include "chart.h"
#include "inkscreen.h"
#include "pipeline.h"
#include "preset_patches.h"

namespace quality {

namespace {

// Ink 0 gives 1, ink 64 gives about 0.749 and ink 255 gives 0.
double PaperOfInk(int level) { return 1 - level / 255.0; }

// Column 0 is ink 0 and the last column is exactly 255, hence the division by width − 1; the width
// must be above 1.
int RampLevel(int x, int width) { return int(std::lround(255.0 * x / (width - 1))); }

Field Crop(const Field &field) {
    // A 576-dot patch has its evaluated square at (576 − 512) / 2 = 32, so the crop covers dots 32
    // to 127 both ways and shows dots that were also measured.
    const Region region = CentralRegion(field, kEvaluatedSize);
    Field crop(kCropSize, kCropSize);
    for (int y = 0; y < kCropSize; ++y)
        for (int x = 0; x < kCropSize; ++x) crop.At(x, y) = field.At(region.x0 + x, region.y0 + y);
    return crop;
}

// FNV-1a over the dots as bytes.
void AddToDigest(const Field &printed, uint64_t &digest) {
    // A value becomes a byte from 0 to 255, so 1-bit dots enter as 0 or 255. The digest runs on
    // from field to field, so equal digests need the same fields in the same order.
    for (double value : printed.values)
        digest = (digest ^ uint64_t(std::lround(value * 255))) * 0x100000001B3u;
}

constexpr uint64_t kDigestStart = 0xCBF29CE484222325u;

// Ink (1 − paper) of the ramp's rows y0 .. y1 − 1 over its highlight columns.
double RampInk(const Field &ramp, int y0, int y1) {
    double ink = 0;
    // The level never falls along a row and ends at 255, so the column loop stops inside the ramp.
    // At 1218 columns it covers 0 to 307: column 307 rounds to ink 64 and column 308 to 65.
    for (int y = y0; y < y1; ++y)
        for (int x = 0; RampLevel(x, ramp.width) <= kStartUpHighestInk; ++x)
            ink += 1 - ramp.At(x, y);
    // Divided by the number of rows so that bands of different height compare: the first 8 rows
    // against the 40 below them.
    return ink / (y1 - y0);
}

std::optional<double> StartUpShare(const Field &ramp) {
    const double below = RampInk(ramp, kStartUpRows, ramp.height);
    // Without ink in the lower rows there is nothing to take a share of.
    if (below <= 0) return std::nullopt;
    return RampInk(ramp, 0, kStartUpRows) / below;
}

// Patches and ramp of one plane; `print(paperAsked)` halftones a field of
// asked paper fractions, one value per dot.
template <typename Print>
void MeasurePlane(PlaneResult &plane, Print print) {
    // Set here because the default of 0 is not the FNV start value. The patches enter in level
    // order and the ramp last.
    plane.digest = kDigestStart;
    for (int level : PatchLevels()) {
        const Field asked(kPatchSize, kPatchSize, PaperOfInk(level));
        const Field printed = print(asked);
        plane.patches.push_back({level, MeasurePatch(printed, asked, plane.dotLevels),
                                 Crop(printed), std::nullopt, std::nullopt});
        AddToDigest(printed, plane.digest);
    }
    Field ramp(kRampWidth, kRampHeight);
    for (int y = 0; y < kRampHeight; ++y)
        for (int x = 0; x < kRampWidth; ++x) ramp.At(x, y) = PaperOfInk(RampLevel(x, kRampWidth));
    // The printed ramp replaces the asked one in the result; its start-up share and digest are
    // taken from the dots as printed.
    plane.ramp = print(ramp);
    plane.startUpShare = StartUpShare(plane.ramp);
    AddToDigest(plane.ramp, plane.digest);
}

// The asked paper fractions back as ink amounts, one per input pixel.
InkField InkOf(const Field &asked, int inputWidth) {
    InkField ink{inputWidth, asked.height, {}};
    ink.levels.resize(size_t(inputWidth) * asked.height);
    // Dots per input pixel: a field 576 dots wide for 288 input pixels gives 2, and the first dot
    // of each pair is sampled. The asked fields do not vary within a patch, and in the ramp the
    // second dot's level is passed over.
    const int across = asked.width / inputWidth;
    for (int y = 0; y < asked.height; ++y)
        for (int x = 0; x < inputWidth; ++x)
            ink.levels[size_t(y) * inputWidth + x] =
                uint8_t(std::lround(255 * (1 - asked.At(x * across, y))));
    return ink;
}

std::optional<Reference> YardstickFor(const inkrender::PlaneLayout &layout,
                                      inkrender::HalftonePath path) {
    // The yardsticks are 1-bit halftones, so a plane with more dot levels has no fair counterpart
    // among them.
    if (layout.levels != 2) return std::nullopt;
    const int method = layout.modePlane.methodIndex;
    // A path other than the library's counts as dither whatever its method index; on the library
    // path the method decides.
    const bool dither = path != inkrender::HalftonePath::kLibrary ||
                        method == INK_METHOD_ORDERED_DITHER ||
                        method == INK_METHOD_ORDERED_DITHER_ALTERNATE;
    return dither ? Reference::kBayer : Reference::kFloydSteinberg;
}

// The yardstick on a flat field of the paper fraction each patch printed.
void MeasureYardstick(PlaneResult &plane) {
    const DiffusionTables unused;  // Floyd–Steinberg and Bayer read no tables
    for (PatchResult &patch : plane.patches) {
        // Bare paper and full ink are left without a yardstick.
        if (patch.level == 0 || patch.level == 255) continue;
        const Field asked(kPatchSize, kPatchSize, patch.figures.paper);
        const Field printed = HalftoneReference(*plane.yardstick, asked, unused, kReferenceSeed);
        patch.yardstick = MeasurePatch(printed, asked, 2);
    }
}

// The curve holds sixteenths of an ink level: ink L asks for curve[L] / 16.
void MeasureCurveTone(PlaneResult &plane, const PresetPatches::ToneCurve &curve) {
    // The curve asks for paper 255 − curve / 16 in grey levels, and the error is printed less
    // asked. With a curve entry of 1600, which is ink 100, and a printed paper of 0.6, that is 153
    // − 255 + 100 = −2: slightly too dark.
    for (PatchResult &patch : plane.patches)
        patch.curveToneError = 255 * patch.figures.paper - 255 + curve[size_t(patch.level)] / 16.0;
}

DriverParams PresetParams(const inkrender::Preset &preset, const inkrender::DatabaseFiles &files) {
    DriverParams params{};
    inkrender::ApplyPreset(preset, params);
    inkrender::NameDatabase(files, params);
    return params;
}

// The chart through the render tool's whole pipeline: colour conversion,
// halftoning, plane files, preview and its comparison with the image.
render::CompareResult RenderChart(const inkrender::Preset &preset, const DriverParams &params,
                                  const PresetRunContext &context) {
    inkrender::PageSetup setup;
    setup.params = params;
    setup.input = preset.input;
    setup.onDotBlack = preset.onDotBlack;
    setup.model = context.model;
    // Has to stay on, because the return below dereferences the comparison in the report.
    setup.compare = true;
    setup.directory = context.chartDirectory + "/" + preset.name;
    std::filesystem::create_directories(setup.directory);
    std::unique_ptr<render::PageReader> chart =
        render::MakeChart(kChartWidth, kChartHeight, params.inputResolutionX);
    inkrender::PageReport report;
    report.source = "built-in chart";
    report.preset = preset.name;
    report.database = context.database->path;
    inkrender::RenderPage(*chart, kChartWidth, kChartHeight, setup, report);
    inkrender::WriteReport(report, setup.directory + "/report.json");
    return *report.compare;
}

}  // namespace

const std::vector<int> &PatchLevels() {
    // Twelve levels, as many as kSheetColumns, from which the ramp's width is derived. The static
    // is built once even when several workers ask at the same time.
    static const std::vector<int> levels = {0, 8, 16, 32, 64, 96, 128, 160, 192, 224, 240, 255};
    return levels;
}

SetResult MeasureReferences(const DiffusionTables &tables) {
    SetResult set;
    set.name = "references";
    set.description = "published halftones, written from their papers";
    set.reference = true;
    for (Reference reference : AllReferences()) {
        PlaneResult plane;
        plane.name = ReferenceName(reference);
        MeasurePlane(plane, [&](const Field &asked) {
            return HalftoneReference(reference, asked, tables, kReferenceSeed);
        });
        set.planes.push_back(std::move(plane));
    }
    return set;
}

SetResult MeasurePreset(const inkrender::Preset &preset, const PresetRunContext &context) {
    const DriverParams params = PresetParams(preset, *context.database);
    // Set up for the ramp's width, the widest field printed here; the patches are narrower.
    const PresetPatches patches(params, preset.onDotBlack, kRampWidth);
    SetResult set;
    set.name = preset.name;
    set.description = preset.description;
    for (size_t i = 0; i < patches.Planes().size(); ++i) {
        PlaneResult plane;
        plane.name = inkrender::InkName(patches.Planes()[i].modePlane.plane);
        plane.dotLevels = patches.Planes()[i].levels;
        // Such a plane still enters the set with its name and note, but its patches and ramp stay
        // empty.
        if (!patches.Measurable(i)) {
            plane.note = "derived from the other planes by on-dot black";
        } else {
            MeasurePlane(plane, [&](const Field &asked) {
                return patches.Print(i, InkOf(asked, patches.InputWidth(asked.width)));
            });
            plane.yardstick = YardstickFor(patches.Planes()[i], patches.Path());
            if (plane.yardstick) MeasureYardstick(plane);
            if (const auto curve = patches.CurveOf(i)) MeasureCurveTone(plane, *curve);
        }
        set.planes.push_back(std::move(plane));
    }
    if (context.model) set.chart = RenderChart(preset, params, context);
    return set;
}

std::vector<PublishedCheck> CheckPublished(const DiffusionTables &tables) {
    std::vector<PublishedCheck> checks;
    for (const PublishedFigures &published : PublishedComparison()) {
        // The published level is a grey, meaning paper and not ink: 64 asks for a paper fraction
        // of about 0.25, where patch level 64 asks for about 0.75.
        const Field asked(kPatchSize, kPatchSize, published.grey / 255.0);
        const Field printed = HalftoneReference(published.reference, asked, tables, kReferenceSeed);
        checks.push_back({published, MeasurePatch(printed, asked, 2)});
    }
    return checks;
}

}  // namespace quality
