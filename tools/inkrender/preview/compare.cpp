/*
 * Scores a print against its intended image by colour difference as the eye would see it.
 * ComparePrint first checks sizes and options, then puts both images through the same eye filter,
 * turns each filtered pixel into Lab against the D50 white, and collects one CIEDE2000 value a
 * pixel. The mean and the 95th percentile are taken from that list.
 */
#include "compare.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "eye_filter.h"

namespace render {
namespace {

void CheckSameSize(const XyzImage &a, const XyzImage &b) {
    const bool consistent = a.pixels.size() == size_t(a.width) * a.height &&
                            b.pixels.size() == size_t(b.width) * b.height;
    if (!consistent || a.width != b.width || a.height != b.height)
        throw std::invalid_argument("compare: the print and the intended image differ in size");
}

pm::Lab LabAt(const XyzPlanes &p, size_t i) {
    return pm::XyzToLab(pm::Xyz{p.x[i], p.y[i], p.z[i]}, pm::D50White());
}

// Nearest-rank percentile.
double Percentile(std::vector<float> values, double fraction) {
    // Ten values at 0.95 give ceil(9.5) = rank 10, so index 9, the largest. The list must not be
    // empty, because size() − 1 would wrap round.
    const size_t rank = size_t(std::ceil(fraction * double(values.size())));
    const size_t index = std::min(values.size() - 1, rank == 0 ? 0 : rank - 1);
    std::nth_element(values.begin(), values.begin() + long(index), values.end());
    return values[index];
}

}  // namespace

CompareResult ComparePrint(const XyzImage &print, const XyzImage &intended,
                           const CompareOptions &options) {
    CheckSameSize(print, intended);
    if (options.previewDpi <= 0 || options.viewingDistanceMm <= 0)
        throw std::invalid_argument("compare: dpi and viewing distance must be positive");
    CompareResult result;
    result.viewingDistanceMm = options.viewingDistanceMm;
    result.filter = EyeFilterDescription(options.previewDpi, options.viewingDistanceMm);
    // An empty image keeps both figures at 0; going on would divide by zero and hand Percentile an
    // empty list.
    if (print.pixels.empty()) return result;

    const double pixelsPerDegree = PixelsPerDegree(options.previewDpi, options.viewingDistanceMm);
    const XyzPlanes seenPrint = EyeFiltered(print, pixelsPerDegree);
    const XyzPlanes seenIntended = EyeFiltered(intended, pixelsPerDegree);
    std::vector<float> deltas(print.pixels.size());
    double total = 0;
    for (size_t i = 0; i < deltas.size(); ++i) {
        deltas[i] = float(pm::DeltaE2000(LabAt(seenPrint, i), LabAt(seenIntended, i)));
        total += deltas[i];
    }
    result.meanDeltaE = total / double(deltas.size());
    result.p95DeltaE = Percentile(std::move(deltas), 0.95);
    return result;
}

}  // namespace render
