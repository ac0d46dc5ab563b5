// Area averaging of output rows into preview pixels: sums of three values a
// block, closed into one preview row every blockY output rows (or at the
// last row, for a partial block at the bottom).
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "preview.h"

namespace render {

class BlockReducer {
  public:
    explicit BlockReducer(const PreviewGeometry &geometry);

    // Three sums a preview column for the block row under way.
    double *Sums() { return sums_.data(); }
    // Call after output row `y` went into Sums(); `toXyz` turns a block's
    // mean into its pixel.
    template <class MeanToXyz>
    void EndRow(int y, MeanToXyz toXyz);
    bool Complete() const { return rowsDone_ == geometry_.dotsY; }
    const XyzImage &Image() const { return image_; }

  private:
    PreviewGeometry geometry_;
    std::vector<double> sums_;
    int rowsDone_ = 0;
    XyzImage image_;
};

template <class MeanToXyz>
void BlockReducer::EndRow(int y, MeanToXyz toXyz) {
    rowsDone_ = y + 1;
    const bool blockEnds = (y + 1) % geometry_.blockY == 0 || y + 1 == geometry_.dotsY;
    if (!blockEnds) return;
    // The image is allocated at its first finished block, so a reducer that
    // is never fed (no --compare) costs nothing.
    if (image_.pixels.empty()) image_.pixels.resize(size_t(image_.width) * image_.height);
    const int by = y / geometry_.blockY;
    const int rows = y + 1 - by * geometry_.blockY;
    for (int bx = 0; bx < image_.width; ++bx) {
        const int columns = std::min(geometry_.blockX, geometry_.dotsX - bx * geometry_.blockX);
        const double scale = 1.0 / (double(rows) * columns);
        double *s = &sums_[3 * size_t(bx)];
        image_.pixels[size_t(by) * image_.width + bx] =
            toXyz(std::array<double, 3>{s[0] * scale, s[1] * scale, s[2] * scale});
        s[0] = s[1] = s[2] = 0;
    }
}

}  // namespace render
