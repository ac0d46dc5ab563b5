/*
 * Prints one plane of a preset at a time and reads the dots back as paper fractions. The
 * constructor builds the colour stage and mode once and learns the plane layouts from a throwaway
 * halftone stage. Print then builds its own stage for the width of its field, feeds it row by row
 * with ink in a single channel, and decodes the row of the plane asked for.
 */
#include "preset_patches.h"

#include <algorithm>
#include <cstring>

#include "inkscreen_tooling.h"
#include "plane_writer.h"  // DotCode

namespace quality {

namespace {

constexpr int kBlackPlane = 3;

// With 3 levels, code 1 is 0.5 and code 2 is 0. The min holds codes above levels − 1 at full ink,
// so the result never goes below 0.
double PaperOf(int code, int levels) { return 1 - std::min(1.0, double(code) / (levels - 1)); }

}  // namespace

PresetPatches::PresetPatches(DriverParams params, bool onDotBlack, int maxInputWidth)
    : params_(params), onDotBlack_(onDotBlack) {
    // Must come before the stages below, which are built from these parameters.
    params_.maxWidth = int16_t(maxInputWidth);
    color_ = std::make_unique<inkrender::ColorStage>(params_);
    mode_ = inkrender::ReadModeInfo(params_);
    // Built just to read the plane layouts, which are copied out before it goes.
    const inkrender::HalftoneStage probe(params_, mode_, color_->InkLayout(), color_->Channels(),
                                         maxInputWidth, onDotBlack_, color_->Context());
    planes_ = probe.Planes();
}

bool PresetPatches::Measurable(size_t plane) const {
    return !(onDotBlack_ && planes_[plane].modePlane.plane == kBlackPlane);
}

std::optional<PresetPatches::ToneCurve> PresetPatches::CurveOf(size_t plane) const {
    const inkrender::ModePlane &modePlane = planes_[plane].modePlane;
    if (modePlane.methodIndex < 0 || modePlane.methodIndex == INK_METHOD_PAIRED_PLANE)
        return std::nullopt;
    ToneCurve curve{};
    // A nonzero return means no curve, and the array is then discarded.
    if (HalftonePlaneToneCurve(&params_, modePlane.plane, curve.data()) != 0) return std::nullopt;
    return curve;
}

Field PresetPatches::Print(size_t plane, const InkField &ink) const {
    const int channels = color_->Channels();
    inkrender::HalftoneStage stage(params_, mode_, color_->InkLayout(), channels, ink.width,
                                   onDotBlack_, color_->Context());
    const inkrender::PlaneLayout &layout = stage.Planes()[plane];
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t *> pointers;
    // All planes get a buffer although one is read, since the pointer array given to the stage has
    // an entry per plane.
    for (const inkrender::PlaneLayout &each : stage.Planes()) rows.emplace_back(each.rowBytes + 1);
    for (auto &row : rows) pointers.push_back(row.data());
    // A one-ink layout holds the black amount alone; the others interleave every ink.
    const int offset = channels == 1 ? 0 : layout.modePlane.plane;
    std::vector<uint8_t> line(size_t(std::max(4, channels)) * size_t(ink.width));
    Field printed(layout.dotsPerRow, ink.height);
    for (int y = 0; y < ink.height; ++y) {
        // Clears the other inks, so that the amount written next is the sole ink in the row.
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < ink.width; ++x)
            line[size_t(x) * size_t(channels) + size_t(offset)] =
                ink.levels[size_t(y) * ink.width + x];
        stage.Line(line.data(), y, pointers.data());
        // Runs after Line, because black is derived from the rows that Line has just filled.
        if (stage.OnDotBlack()) stage.DeriveBlack(pointers.data());
        for (int x = 0; x < layout.dotsPerRow; ++x)
            printed.At(x, y) =
                PaperOf(inkrender::DotCode(pointers[plane], x, layout.bitsPerDot), layout.levels);
    }
    return printed;
}

}  // namespace quality
