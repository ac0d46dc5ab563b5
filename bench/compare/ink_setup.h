// Our libraries set up through the default database's presets, as a driver
// would open them (the colour context is the render tool's ColorStage): the
// parameter blocks and halftone handles; failures are thrown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inkscreen.h"
#include "presets.h"

namespace compare {

// The build's default database, its presets and the parameter blocks they make.
class DefaultPresets {
  public:
    explicit DefaultPresets(std::string dataDirectory);
    // The preset's fields with the database named and maxWidth set.
    DriverParams Params(const std::string &preset, int maxWidth) const;
    std::string DatabasePath() const { return directory_ + "/default.db"; }

  private:
    std::string directory_;  // DriverParams.dataDirectory points into it
    std::string presetsPath_;
    std::vector<inkrender::Preset> presets_;
};

// The ink table a print mode converts through.
int InkTableOf(const DriverParams &params);

// Planes of a print mode halftoned line by line on one handle, each line
// through HT2Binary plane by plane, or through one HT2BinaryComponent call
// in a paired-plane mode. There a paired plane brings its partner (the
// method widens the partner's span to the pair's); the planes not asked
// for get no columns.
class Halftoner {
  public:
    // `format`: the INK_LAYOUT_* of the lines; `planes`: the planes to
    // halftone, all the mode uses when empty.
    Halftoner(const DriverParams &params, int width, int32_t format, std::vector<int> planes);
    ~Halftoner();
    Halftoner(const Halftoner &) = delete;
    Halftoner &operator=(const Halftoner &) = delete;
    // Of the first plane asked for.
    int BitsPerDot() const { return bits_; }
    int MethodIndex() const { return methodIndex_; }
    // Planes written per pixel, partners included.
    int PlanesPerPixel() const { return planesPerPixel_; }
    // 0, or the first negative status of a call.
    int32_t Line(const uint8_t *pixels, int y);

  private:
    void ReadMode(const DriverParams &params);
    int32_t ComponentLine(const uint8_t *pixels, int y);

    HalftoneHandle *handle_ = nullptr;
    int width_;
    int32_t format_;
    std::vector<int> planes_;
    int bits_ = 0, methodIndex_ = -1, planesPerPixel_ = 0;
    bool component_ = false;
    std::vector<uint8_t> rows_[8];  // a row for every used plane
    uint8_t *destinations_[8] = {};
};

}  // namespace compare
