/*
 * Works out how many pixels a page gets at the print mode's input resolution. The image size is
 * divided by a source resolution to give inches, optionally scaled to a paper size, and multiplied
 * by the input resolution of each axis. The result is checked against the size limits last, after
 * any fitting.
 */
#include "page_geometry.h"

#include <algorithm>
#include <cmath>

#include "errors.h"

namespace inkrender {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr long kMaxRows = 1000000;

// Clamped so that an absurd size stays a number that the limit check rejects.
int Pixels(double inches, int dpi) {
    // The lower bound keeps a very thin image at one pixel instead of none.
    return int(std::clamp(std::round(inches * dpi), 1.0, double(kMaxRows) + 1));
}

}  // namespace

void PageInches(PageSize page, double &width, double &height) {
    if (page == PageSize::kLetter) {
        width = 8.5;
        height = 11;
    } else {
        width = 210 / kMmPerInch;
        height = 297 / kMmPerInch;
    }
}

PageSizeChoice ChoosePageSize(const render::PageInfo &info, int inputDpiX, int inputDpiY,
                              double dpiOption, PageSize page) {
    PageSizeChoice choice;
    if (dpiOption > 0) {
        choice.sourceDpiX = choice.sourceDpiY = dpiOption;
        choice.basis = "--dpi";
    } else if (info.dpiX > 0 || info.dpiY > 0) {
        // A resolution known for one axis only stands in for the other, so 300 and 0 become 300 x
        // 300.
        choice.sourceDpiX = info.dpiX > 0 ? info.dpiX : info.dpiY;
        choice.sourceDpiY = info.dpiY > 0 ? info.dpiY : info.dpiX;
        choice.basis = "the image's own resolution";
    } else {
        choice.sourceDpiX = choice.sourceDpiY = kDefaultImageDpi;
        choice.basis = "300 dpi (the image states no resolution)";
    }
    double inchesX = info.width / choice.sourceDpiX;
    double inchesY = info.height / choice.sourceDpiY;
    if (page != PageSize::kNone) {
        double pageX, pageY;
        PageInches(page, pageX, pageY);
        // The smaller ratio keeps the whole image on the page, and it enlarges as well as shrinks.
        // 3000 x 2000 pixels at 300 dpi are 10 x 6.67 inches; on letter the ratios are 0.85 and
        // 1.65, giving 8.5 x 5.67.
        const double fit = std::min(pageX / inchesX, pageY / inchesY);
        inchesX *= fit;
        inchesY *= fit;
        // Restated to match the fitted size: 3000 pixels over 8.5 inches are about 353 dpi.
        choice.sourceDpiX = info.width / inchesX;
        choice.sourceDpiY = info.height / inchesY;
        choice.basis = page == PageSize::kA4 ? "fitted to A4" : "fitted to letter";
    }
    choice.width = Pixels(inchesX, inputDpiX);
    choice.height = Pixels(inchesY, inputDpiY);
    if (choice.width > kMaxLineWidth || choice.height > kMaxRows) {
        throw RenderError(kExitUsage,
                          "the page would be " + std::to_string(choice.width) + " x " +
                              std::to_string(choice.height) + " pixels; lines are limited to " +
                              std::to_string(kMaxLineWidth) + " pixels",
                          "give a larger --dpi or use --page");
    }
    return choice;
}

}  // namespace inkrender
