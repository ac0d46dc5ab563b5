// The eye's low-pass filter at a viewing distance, in the manner of spatial
// CIELAB (Zhang & Wandell, 1996): XYZ goes to an opponent space (luminance,
// red–green, blue–yellow), each channel is blurred by its own weighted sum of
// Gaussians whose widths are angles of view, and the result goes back to XYZ.
#pragma once

#include <string>
#include <vector>

#include "preview.h"

namespace render {

// Preview pixels that one degree of visual angle spans at the centre of view.
double PixelsPerDegree(double dpi, double viewingDistanceMm);

// Blurs a width × height plane by a Gaussian exp(−r²/s²) of spread s pixels
// (standard deviation s/√2), edges clamped. Wide spreads use three box passes.
void GaussianBlur(std::vector<float> &plane, int width, int height, double spreadPixels);

// The image as the eye sees it: XYZ (D50) a pixel as three planes X, Y, Z.
struct XyzPlanes {
    int width = 0, height = 0;
    std::vector<float> x, y, z;
};
XyzPlanes EyeFiltered(const XyzImage &image, double pixelsPerDegree);

// One line naming the filter and its numbers for these viewing conditions.
std::string EyeFilterDescription(double dpi, double viewingDistanceMm);

}  // namespace render
