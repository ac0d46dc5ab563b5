// How close a print is to its image: CIEDE2000 between the reduced print and
// the reduced intended image, after both pass a low-pass filter of the eye
// for a viewing distance.
#pragma once

#include <string>

#include "preview.h"

namespace render {

struct CompareOptions {
    double previewDpi = 150;         // preview pixels per inch
    double viewingDistanceMm = 300;  // reading distance
};

struct CompareResult {
    double meanDeltaE = 0;
    double p95DeltaE = 0;
    double viewingDistanceMm = 0;
    std::string filter;  // one line saying what the eye filter is
};

// Both images must have the same size. Throws std::invalid_argument if not.
CompareResult ComparePrint(const XyzImage &print, const XyzImage &intended,
                           const CompareOptions &options);

}  // namespace render
