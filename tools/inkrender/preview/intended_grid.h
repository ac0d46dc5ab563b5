// What the print should look like, fast: the intended print colour of 8-bit
// RGB as XYZ, from a 33³ grid of the model's intended colours with trilinear
// interpolation. Grid nodes are computed on first use, since the model's
// intended colour is costly and most images touch a part of the grid.
#pragma once

#include <cstdint>
#include <vector>

#include "printer_model.h"

namespace render {

class IntendedGrid {
  public:
    // The model must outlive the grid.
    IntendedGrid(const pm::PrinterModel &model, const pm::InkSet &inks);
    pm::Xyz At(uint8_t r, uint8_t g, uint8_t b);

    static constexpr int kNodes = 33;

  private:
    const pm::Xyz &Node(int r, int g, int b);

    const pm::PrinterModel &model_;
    pm::InkSet inks_;
    std::vector<pm::Xyz> nodes_;
    std::vector<uint8_t> ready_;
};

}  // namespace render
