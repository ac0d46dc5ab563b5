/*
 * Screens lines of interleaved ink pixels into dot rows through one inkscreen handle. The
 * constructor works out the row layout of each plane, opens the handle and picks one of three ways
 * to screen: a MatrixScreen, the paired call for all planes at once, or one HT2Binary call a
 * plane. Line follows that choice for the planes from first_ up to last_, except that the paired
 * call takes the whole set. With on-dot black, DeriveBlack must run on a line after its colour
 * planes are screened, since it builds the black row from them.
 */
#include "halftone_stage.h"

#include <cstring>

#include "errors.h"

namespace inkrender {

namespace {

constexpr int kBlackPlane = 3;

PlaneLayout LayoutOf(const ModePlane &modePlane, int width, bool doubled) {
    PlaneLayout layout;
    layout.modePlane = modePlane;
    // Doubled width: two bits a pixel are two 1-bit dots across.
    layout.bitsPerDot = doubled ? 1 : modePlane.bitsPerDot;
    // A plane counts at least two levels, dot or no dot, whatever smaller number the mode gives.
    layout.levels = doubled ? 2 : std::max(2, modePlane.levels);
    layout.dotsPerRow = doubled ? 2 * width : width;
    // Rows are rounded up to whole bytes: 5 pixels in doubled width make 10 one-bit dots, (10 + 7)
    // / 8 = 2 bytes.
    layout.rowBytes = (size_t(layout.dotsPerRow) * size_t(layout.bitsPerDot) + 7) / 8;
    return layout;
}

void CheckOnDotBlack(const ModeInfo &mode, int channels) {
    bool fourOneBit = channels == 4 && mode.planes.size() == 4 && !mode.doubledWidth;
    for (const ModePlane &plane : mode.planes) fourOneBit = fourOneBit && plane.bitsPerDot == 1;
    if (!fourOneBit) {
        throw RenderError(kExitUsage, "on-dot black needs a four-ink print mode of 1-bit planes",
                          "drop --on-dot-black or choose such a mode");
    }
}

}  // namespace

HalftoneStage::HalftoneStage(const DriverParams &params, const ModeInfo &mode, int inkLayout,
                             int channels, int width, bool onDotBlack, ColorContext *color)
    : inkLayout_(inkLayout),
      channels_(channels),
      width_(width),
      onDotBlack_(onDotBlack),
      doubled_(mode.doubledWidth),
      color_(color) {
    if (mode.planes.empty()) {
        throw RenderError(kExitDatabase, "the print mode has no plane with a dot depth",
                          "choose another mode (inkrender modes)");
    }
    if (onDotBlack_) CheckOnDotBlack(mode, channels);
    for (const ModePlane &modePlane : mode.planes)
        planes_.push_back(LayoutOf(modePlane, width, doubled_));
    // Until NarrowTo is called, the stage screens every plane.
    last_ = planes_.size();
    const int16_t opened = HT2Open(&handle_);
    if (opened < 0) throw LibraryError("HT2Open", opened);
    // A throw from here would skip the destructor, so the handle is closed before the exception
    // goes on.
    try {
        Initialise(params, mode);
    } catch (...) {
        HT2Close(handle_);
        throw;
    }
}

HalftoneStage::~HalftoneStage() { HT2Close(handle_); }

void HalftoneStage::Initialise(const DriverParams &params, const ModeInfo &mode) {
    // Paired planes skip HT2Init and take the route its ERR_COMPONENT_ONLY answer leads to. That
    // answer is tested before the general failure check, so it selects a set-up and raises no
    // error.
    int32_t status = mode.paired ? ERR_COMPONENT_ONLY : HT2Init(&params, handle_);
    if (status == ERR_COMPONENT_ONLY) {
        status = HT2InitComponent(&params, handle_);
        if (status < 0) throw LibraryError("HT2InitComponent", status);
        component_ = true;
    } else if (status < 0) {
        throw LibraryError("HT2Init", status);
    }
    if (mode.path != HalftonePath::kLibrary) {
        matrices_ = std::make_unique<MatrixScreen>(handle_, mode, params);
    }
}

void HalftoneStage::Line(const uint8_t *ink, int y, uint8_t *const *rows) {
    for (size_t i = first_; i < last_; ++i) std::memset(rows[i], 0, planes_[i].rowBytes);
    // Matrices come first: they are used even if the handle was set up for paired planes.
    if (matrices_) {
        for (size_t i = first_; i < last_; ++i) {
            const int plane = planes_[i].modePlane.plane;
            matrices_->Screen(ink, channels_, InkOffset(plane), plane, y, width_, doubled_ ? 2 : 1,
                              rows[i]);
        }
    } else if (component_) {
        BinaryComponent(ink, y, rows);
    } else {
        BinaryPerPlane(ink, y, rows);
    }
}

void HalftoneStage::BinaryPerPlane(const uint8_t *ink, int y, uint8_t *const *rows) {
    for (size_t i = first_; i < last_; ++i) {
        const int plane = planes_[i].modePlane.plane;
        if (onDotBlack_ && plane == kBlackPlane) continue;  // derived from the colour planes
        const int32_t status =
            HT2Binary(ink, rows[i], inkLayout_, plane, width_, 0, 0, 0, 0, 0, y, handle_);
        if (status < 0)
            throw LibraryError("HT2Binary (plane " + std::to_string(plane) + ")", status);
    }
}

// The arrays are indexed by plane number, not by position in planes_. Slots without a plane keep a
// null destination and an empty range.
void HalftoneStage::BinaryComponent(const uint8_t *ink, int y, uint8_t *const *rows) {
    const uint8_t *sources[8];
    uint8_t *destinations[8] = {};
    int32_t starts[8] = {}, ends[8] = {};
    for (int p = 0; p < 8; ++p) sources[p] = ink;
    // The paired method rewrites starts and ends, so they are set every line.
    for (size_t i = 0; i < planes_.size(); ++i) {
        const int plane = planes_[i].modePlane.plane;
        destinations[plane] = rows[i];
        ends[plane] = width_;
    }
    const int32_t status =
        HT2BinaryComponent(sources, destinations, inkLayout_, ends, starts, y, handle_);
    if (status < 0) throw LibraryError("HT2BinaryComponent", status);
}

// WC4OnDotBlack reads a 0 bit as a dot and writes a 1 bit as a dot.
void HalftoneStage::DeriveBlack(uint8_t *const *rows) {
    uint8_t *planes[4] = {};
    for (size_t i = 0; i < planes_.size(); ++i) planes[planes_[i].modePlane.plane] = rows[i];
    const size_t bytes = planes_[0].rowBytes;
    for (int p = 0; p < kBlackPlane; ++p) {
        for (size_t b = 0; b < bytes; ++b) planes[p][b] = uint8_t(~planes[p][b]);
    }
    const int16_t status =
        WC4OnDotBlack(planes[0], planes[1], planes[2], planes[3], width_, 0, 0, 0, color_);
    if (status < 0) throw LibraryError("WC4OnDotBlack", status);
    // Bits past the last pixel keep the inversion; clear them for clean rows.
    const int spare = int(bytes * 8) - width_;
    if (spare > 0) {
        // For 13 pixels in 2 bytes, spare is 3 and keep is 0xF8, which leaves the top five bits of
        // the last byte.
        const uint8_t keep = uint8_t(0xFF << spare);
        for (int p = 0; p < 4; ++p) planes[p][bytes - 1] &= keep;
    }
}

}  // namespace inkrender
