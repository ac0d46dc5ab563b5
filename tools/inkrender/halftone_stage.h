// The inkscreen side of a page: one handle from HT2Open to HT2Close that
// turns each line of interleaved ink pixels into one dot row per plane. A
// stage may be narrowed to one plane, so that the planes of a page run on
// separate handles, side by side: each plane's output depends on its own
// plane alone, so that gives the same dots.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "inkcolor.h"
#include "inkscreen.h"
#include "matrix_screen.h"
#include "mode_info.h"

namespace inkrender {

// The dot rows a page's planes are written as.
struct PlaneLayout {
    ModePlane modePlane;
    int bitsPerDot = 1;  // of the rows as written (1 in doubled width)
    int levels = 2;
    int dotsPerRow = 0;
    size_t rowBytes = 0;
};

class HalftoneStage {
  public:
    // HT2Open and HT2Init (HT2InitComponent for paired planes, or when HT2Init
    // answers ERR_COMPONENT_ONLY); fetches the matrices in an export mode.
    HalftoneStage(const DriverParams &params, const ModeInfo &mode, int inkLayout, int channels,
                  int width, bool onDotBlack, ColorContext *color);
    ~HalftoneStage();
    HalftoneStage(const HalftoneStage &) = delete;
    HalftoneStage &operator=(const HalftoneStage &) = delete;

    const std::vector<PlaneLayout> &Planes() const { return planes_; }
    // Line `y` of ink pixels to the rows of the stage's planes (rows[i] for
    // Planes()[i]); with on-dot black, the black row stays clear for
    // DeriveBlack.
    void Line(const uint8_t *ink, int y, uint8_t *const *rows);
    // On-dot black on one line's rows of every plane, once all are screened.
    void DeriveBlack(uint8_t *const *rows);
    bool OnDotBlack() const { return onDotBlack_; }
    bool Component() const { return component_; }
    // Paired planes share one handle; other modes can be split by plane.
    bool CanSplitPlanes() const { return !component_ && planes_.size() > 1; }
    // From now on screens only Planes()[index].
    void NarrowTo(size_t index) {
        first_ = index;
        last_ = index + 1;
    }

  private:
    void Initialise(const DriverParams &params, const ModeInfo &mode);
    void BinaryPerPlane(const uint8_t *ink, int y, uint8_t *const *rows);
    void BinaryComponent(const uint8_t *ink, int y, uint8_t *const *rows);
    int InkOffset(int plane) const { return channels_ == 1 ? 0 : plane; }

    HalftoneHandle *handle_ = nullptr;
    std::unique_ptr<MatrixScreen> matrices_;
    std::vector<PlaneLayout> planes_;
    size_t first_ = 0, last_ = 0;  // the planes this stage screens
    int inkLayout_, channels_, width_;
    bool onDotBlack_;
    bool component_ = false;
    bool doubled_ = false;
    ColorContext *color_;
};

}  // namespace inkrender
