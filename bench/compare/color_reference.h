// The references the colour conversion is timed against, both fed the very
// table the print mode converts through: a plain tetrahedral kernel with no
// cache, and a littleCMS 2 transform built from the same grid.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace compare {

// A print mode's ink table as the database holds it.
struct InkGrid {
    int channels = 0;
    std::vector<uint8_t> positions;  // node positions along each axis, 0 .. 255
    std::vector<uint8_t> nodes;      // node-interleaved: (r, g, b) at (r n² + g n + b) × channels
    int Nodes() const { return static_cast<int>(positions.size()); }
};

// Reads colour table `tableId` from the database file; throws
// std::runtime_error when the file or the table cannot be read.
InkGrid LoadInkGrid(const std::string &databasePath, int tableId);

// Tetrahedral interpolation of 3-byte RGB pixels, straight through the grid
// for every pixel: per-value axis tables, branches for the tetrahedron,
// 16-bit weights rounded half up.
class PlainTetrahedral {
  public:
    explicit PlainTetrahedral(const InkGrid &grid);
    // count pixels from rgb to interleaved inks (channels bytes a pixel).
    void Convert(const uint8_t *rgb, uint8_t *inks, int count) const;

  private:
    struct AxisStep {
        uint32_t offset;    // byte offset of the cell's lower node along the axis
        uint32_t fraction;  // 0 .. 65536 inside the cell
    };
    template <int Channels>
    void ConvertAs(const uint8_t *rgb, uint8_t *inks, int count) const;

    InkGrid grid_;
    AxisStep axis_[3][256];
    uint32_t stride_[3];
};

// A device link holding the grid as a 16-bit CLUT (node value × 257) and a
// transform of it from TYPE_RGB_8 to 4 or 6 8-bit channels with littleCMS's
// default flags (its one-pixel cache in force) and 17 grid points, so its
// optimiser keeps a 17-node table.
class LcmsTransform {
  public:
    explicit LcmsTransform(const InkGrid &grid);
    ~LcmsTransform();
    LcmsTransform(const LcmsTransform &) = delete;
    LcmsTransform &operator=(const LcmsTransform &) = delete;
    void Convert(const uint8_t *rgb, uint8_t *inks, int count) const;

  private:
    cmsContext context_ = nullptr;
    cmsHTRANSFORM transform_ = nullptr;
};

}  // namespace compare
