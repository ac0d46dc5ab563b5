// The size a page is rendered at: the image brought to the print mode's
// input resolution from its own resolution, from --dpi, or fitted to a page.
#pragma once

#include <string>

#include "image_source.h"
#include "settings.h"

namespace inkrender {

struct PageSizeChoice {
    int width = 0, height = 0;              // pixels at the input resolution
    double sourceDpiX = 0, sourceDpiY = 0;  // resolution the image was taken at
    std::string basis;                      // "image's own resolution", "--dpi", ...
};

// Throws RenderError (usage) when the result is too large for the libraries.
PageSizeChoice ChoosePageSize(const render::PageInfo &info, int inputDpiX, int inputDpiY,
                              double dpiOption, PageSize page);

// Width and height in inches of a page size.
void PageInches(PageSize page, double &width, double &height);

// The libraries take widths as 16-bit values.
constexpr int kMaxLineWidth = 32767;

}  // namespace inkrender
