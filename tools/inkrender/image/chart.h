// The built-in test chart, drawn at any size as a page of RGB rows: a grey
// ramp, ink ramps, a hue wheel, skin tones, fine lines, small text-like
// shapes and a smooth photo-like field.
#pragma once

#include <memory>

#include "image_source.h"

namespace render {

// A chart page of width × height pixels at `dpi` (its reported resolution).
std::unique_ptr<PageReader> MakeChart(int width, int height, double dpi);

}  // namespace render
