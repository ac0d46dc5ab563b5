// The simulated print: the dot planes drawn with the printer model at
// output resolution (inks in their colours, dot gain onto neighbouring
// dots, the inks' subtractive mix) and reduced to a viewable size by area
// averaging in the Yule–Nielsen domain. The same builder also reduces the
// input image to the preview grid, as the print should look, for --compare.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "colorimetry.h"
#include "printer_model.h"

namespace render {

// One plane of dot data as rows of packed codes: `bitsPerDot` bits a dot,
// the first dot of a byte in its top bits; a code c prints ink coverage
// c / (levels − 1) (a doubled-width plane is given as a 1-bit plane of two
// dots per input pixel).
struct PlaneDots {
    int channel = 0;  // ink channel 0..6 (pm::InkChannel)
    int bitsPerDot = 1;
    int levels = 2;
};

struct PreviewGeometry {
    int dotsX = 0, dotsY = 0;    // output dots of the page
    int imageX = 0;              // input pixels a row (dotsX / imageX is 1 or 2)
    int blockX = 1, blockY = 1;  // output dots per preview pixel, each way
    int PreviewWidth() const { return (dotsX + blockX - 1) / blockX; }
    int PreviewHeight() const { return (dotsY + blockY - 1) / blockY; }
};

// One preview pixel in CIE XYZ (D50), kept in single precision: a page's
// preview is millions of them, and 8-bit output needs far less.
struct XyzPixel {
    float X = 0, Y = 0, Z = 0;
    XyzPixel() = default;
    XyzPixel(const pm::Xyz &xyz) : X(float(xyz.X)), Y(float(xyz.Y)), Z(float(xyz.Z)) {}
    operator pm::Xyz() const { return {X, Y, Z}; }
};

// A reduced image, one pixel a preview pixel, row-major.
struct XyzImage {
    int width = 0, height = 0;
    std::vector<XyzPixel> pixels;
};

class PreviewBuilder {
  public:
    PreviewBuilder(const pm::PrinterModel &model, const pm::InkSet &inks,
                   std::vector<PlaneDots> planes, const PreviewGeometry &geometry);
    // Output row y, in order 0..dotsY−1: one pointer per plane, in the order
    // given to the constructor, each to that plane's packed row.
    void AddDotRow(const std::vector<const uint8_t *> &rows);
    // Input image row y (R, G, B bytes, imageX pixels), in order; optional.
    void AddImageRow(const uint8_t *rgb);
    // After the last row: the reduced print and the reduced intended image.
    // Each throws std::logic_error until all dotsY rows of its kind are in.
    const XyzImage &Print() const;
    const XyzImage &Intended() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Encodes an XYZ image as sRGB (D50 to D65 by Bradford, clipped) into an
// 8-bit RGB PNG. Throws std::runtime_error when the file cannot be written.
void WritePreviewPng(const XyzImage &image, const std::string &path);
// Same, with the preview's resolution recorded in the file (pHYs).
void WritePreviewPng(const XyzImage &image, const std::string &path, double dpi);

}  // namespace render
