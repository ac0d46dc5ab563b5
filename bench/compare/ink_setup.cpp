/*
 * Turns a named preset into driver parameters and runs the halftoning calls for it. DefaultPresets
 * supplies the parameters; Halftoner reads the mode behind them first, because that decides
 * between the plain and the component calls, then opens and initialises a handle that its Line
 * calls use until the destructor closes it.
 */
#include "ink_setup.h"

#include <cstring>
#include <stdexcept>

#include "mode_info.h"

namespace compare {

namespace {

[[noreturn]] void Fail(const std::string &call, int32_t status) {
    throw std::runtime_error(call + " failed with status " + std::to_string(status));
}

}  // namespace

DefaultPresets::DefaultPresets(std::string dataDirectory)
    : directory_(std::move(dataDirectory)),
      presetsPath_(directory_ + "/presets.json"),
      presets_(inkrender::LoadPresets(presetsPath_)) {}

DriverParams DefaultPresets::Params(const std::string &preset, int maxWidth) const {
    DriverParams params;
    // Fields the preset does not set stay zero.
    std::memset(&params, 0, sizeof params);
    inkrender::ApplyPreset(inkrender::FindPreset(presets_, preset, presetsPath_), params);
    std::strcpy(params.databaseName, "default.db");
    // Points into this object's string, so the parameters must not be used after it is gone.
    params.dataDirectory = directory_.c_str();
    params.maxWidth = static_cast<int16_t>(maxWidth);
    return params;
}

int InkTableOf(const DriverParams &params) {
    return inkrender::ReadModeInfo(params).record.inkTable;
}

Halftoner::Halftoner(const DriverParams &params, int width, int32_t format, std::vector<int> planes)
    : width_(width), format_(format), planes_(std::move(planes)) {
    // Comes before HT2Open because it can throw, and there is no handle to close yet.
    ReadMode(params);
    const int16_t opened = HT2Open(&handle_);
    if (opened < 0) Fail("HT2Open", opened);
    const int32_t status =
        component_ ? HT2InitComponent(&params, handle_) : HT2Init(&params, handle_);
    if (status < 0) {
        // The destructor does not run after a throw from the constructor, so the handle is closed
        // here.
        HT2Close(handle_);
        Fail(component_ ? "HT2InitComponent" : "HT2Init", status);
    }
}

// The planes' depths and methods; a row, deep enough for any plane, for
// every plane the mode uses, since the component call wants them all.
void Halftoner::ReadMode(const DriverParams &params) {
    const inkrender::ModeInfo mode = inkrender::ReadModeInfo(params);
    const size_t rowBytes = static_cast<size_t>(INK_DOT_LINE_BYTES(width_, 8));
    // Taken before the loop, which itself adds to planes_.
    const bool all = planes_.empty();
    for (const inkrender::ModePlane &p : mode.planes) {
        rows_[p.plane].resize(rowBytes);
        destinations_[p.plane] = rows_[p.plane].data();
        component_ = component_ || MethodSeesAllPlanes(p.methodIndex);
        if (all) planes_.push_back(p.plane);
    }
    for (int plane : planes_) {
        for (const inkrender::ModePlane &p : mode.planes) {
            if (p.plane != plane) continue;
            // The first requested plane sets the reported depth and method; later ones only add to
            // the plane count.
            if (planesPerPixel_ == 0) {
                bits_ = p.bitsPerDot;
                methodIndex_ = p.methodIndex;
            }
            planesPerPixel_ += MethodSeesAllPlanes(p.methodIndex) ? 2 : 1;
        }
        // Only planes the mode lists were given a row above.
        if (!destinations_[plane]) {
            throw std::runtime_error("plane " + std::to_string(plane) + " is not used");
        }
    }
}

Halftoner::~Halftoner() { HT2Close(handle_); }

int32_t Halftoner::Line(const uint8_t *pixels, int y) {
    if (component_) return ComponentLine(pixels, y);
    for (int plane : planes_) {
        const int32_t status = HT2Binary(pixels, destinations_[plane], format_, plane, width_, 0, 0,
                                         0, 0, 0, y, handle_);
        // Stops at the first failing plane and leaves the later ones unprocessed.
        if (status < 0) return status;
    }
    return 0;
}

int32_t Halftoner::ComponentLine(const uint8_t *pixels, int y) {
    const uint8_t *sources[8];
    for (const uint8_t *&s : sources) s = pixels;
    // Planes that were not requested keep the empty range 0 to 0, while every source points at the
    // same pixels.
    int32_t starts[8] = {}, ends[8] = {};
    for (int plane : planes_) ends[plane] = width_;
    return HT2BinaryComponent(sources, destinations_, format_, ends, starts, y, handle_);
}

}  // namespace compare
