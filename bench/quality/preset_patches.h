// A preset's halftoning driven plane by plane: ink on one plane, every other
// plane blank, through the colour context and the halftone stage that the
// render tool builds for a page, with a fresh halftone handle per field so
// that no error line runs from one patch into the next.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "color_stage.h"
#include "field.h"
#include "halftone_stage.h"
#include "inkcommon.h"
#include "mode_info.h"

namespace quality {

// Ink amounts 0 .. 255 for one plane at the print mode's input resolution.
struct InkField {
    int width = 0, height = 0;
    std::vector<uint8_t> levels;
};

class PresetPatches {
  public:
    // `params` has the preset applied and the database named; maxWidth is
    // set here to `maxInputWidth`. Throws inkrender::RenderError.
    PresetPatches(DriverParams params, bool onDotBlack, int maxInputWidth);

    const std::vector<inkrender::PlaneLayout> &Planes() const { return planes_; }
    inkrender::HalftonePath Path() const { return mode_.path; }
    // The plane's tone curve in sixteenths of an ink level, where its method
    // reads the mode's common curves; none for the paired-plane method.
    using ToneCurve = std::array<int16_t, 256>;
    std::optional<ToneCurve> CurveOf(size_t plane) const;
    // Input pixels that print `dots` dots across.
    int InputWidth(int dots) const { return mode_.doubledWidth ? dots / 2 : dots; }
    // False for the black plane of on-dot black, whose dots come from the others.
    bool Measurable(size_t plane) const;
    // The paper fraction of each dot of Planes()[plane] when `ink` is given
    // to that plane alone: 1 − code / (levels − 1), as the preview reads codes.
    Field Print(size_t plane, const InkField &ink) const;

  private:
    DriverParams params_;
    bool onDotBlack_;
    inkrender::ModeInfo mode_;
    std::unique_ptr<inkrender::ColorStage> color_;
    std::vector<inkrender::PlaneLayout> planes_;
};

}  // namespace quality
