// Screening by the dither matrices that inkscreen exports in its two
// matrix-export modes, as a driver that screens on its own does: a dot
// where the ink amount is above the threshold, the matrix tiled from
// column 0 and line 0.
#pragma once

#include <cstdint>
#include <vector>

#include "inkscreen.h"
#include "mode_info.h"

namespace inkrender {

class MatrixScreen {
  public:
    // Fetches the matrices of an initialised handle (HS or plain form, by
    // the mode's path). Throws RenderError when the handle exports none.
    MatrixScreen(HalftoneHandle *handle, const ModeInfo &mode, const DriverParams &params);

    // One line of plane `plane` from interleaved ink pixels (`stride` bytes
    // a pixel, the plane's amount at byte `offset`); `dotsPerPixel` is 2 in
    // doubled-width output. Writes `dots` as a 1-bit row, zeroed first.
    void Screen(const uint8_t *ink, int stride, int offset, int plane, int y, int width,
                int dotsPerPixel, uint8_t *dots) const;

  private:
    struct Matrix {
        int width = 0, height = 0;
        std::vector<uint8_t> dotAbove;  // dot where ink > this value
    };
    void FetchHs(HalftoneHandle *handle);
    void FetchPlain(HalftoneHandle *handle);
    const Matrix &ForPlane(int plane) const;

    std::vector<int> exportPlanes_;  // planes that hold an export block, in plane order
    std::vector<std::pair<int, Matrix>> matrices_;  // by plane
    bool inverted_ = false;                         // the exported thresholds count down from 255
};

// The planes inkscreen visits when it exports for `activePlanes` planes.
std::vector<int> ExportOrder(int activePlanes);

}  // namespace inkrender
