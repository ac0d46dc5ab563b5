/*
 * Changes the chroma and lightness of sRGB colours by going through CIELAB and back, holding hue
 * fixed. CorrectRgb corrects one colour: neutral input and greys leave early, and the rest are
 * placed along their hue direction at a chroma limited by a bisection for the sRGB boundary.
 * CorrectionNodes runs it over a whole grid and rounds the results to bytes.
 */
#include "correction.h"

#include <algorithm>
#include <cmath>

#include "colorimetry.h"

namespace pm {

namespace {

constexpr double kVividGain = 1.3;
constexpr double kSoftChroma = 0.85;
constexpr double kSoftLift = 8;
constexpr double kTolerance = 1e-9;
constexpr double kChromaSearchLimit = 200;

// Fills rgb completely even when it returns false, which CorrectRgb uses for its final conversion.
// The negated comparison also rejects NaN, and the tolerance admits boundary colours that rounding
// pushes just outside.
bool InSrgb(const Lab &lab, double rgb[3]) {
    XyzD50ToSrgb(LabToXyz(lab, D50White()), rgb);
    for (int i = 0; i < 3; ++i) {
        if (!(rgb[i] >= -kTolerance && rgb[i] <= 1 + kTolerance)) return false;
    }
    return true;
}

// The largest chroma at lightness L along the unit hue direction (da, db)
// that sRGB holds, up to `upTo`.
double BoundaryChroma(double lightness, double da, double db, double upTo) {
    double rgb[3];
    if (InSrgb({lightness, da * upTo, db * upTo}, rgb)) return upTo;
    // low moves only onto chromas that were tested and fit, so the result is in gamut, or 0 if
    // none did. 48 halvings of 200 leave an interval below 1e-12.
    double low = 0, high = upTo;
    for (int step = 0; step < 48; ++step) {
        const double mid = (low + high) / 2;
        if (InSrgb({lightness, da * mid, db * mid}, rgb)) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// An sRGB grey of lightness L*: XYZ = D50 × Y, so the three channels are
// equal by construction.
double GreyOf(double lightness) {
    const double y = LabToXyz({lightness, 0, 0}, D50White()).Y;
    return Clamp01(SrgbEncode(y));
}

}  // namespace

// Names must match exactly; on false, *style keeps its previous value.
bool CorrectionStyleNamed(const std::string &name, CorrectionStyle *style) {
    if (name == "neutral") {
        *style = CorrectionStyle::kNeutral;
    } else if (name == "vivid") {
        *style = CorrectionStyle::kVivid;
    } else if (name == "soft") {
        *style = CorrectionStyle::kSoft;
    } else {
        return false;
    }
    return true;
}

void CorrectRgb(CorrectionStyle style, const double in[3], double out[3]) {
    const double r = Clamp01(in[0]), g = Clamp01(in[1]), b = Clamp01(in[2]);
    if (style == CorrectionStyle::kNeutral) {
        out[0] = r;
        out[1] = g;
        out[2] = b;
        return;
    }
    const Lab lab = XyzToLab(SrgbToXyzD50(r, g, b), D50White());
    double lightness = lab.L;
    if (style == CorrectionStyle::kSoft) {
        // The lift is largest at L* = 50, where t (1 - t) = 0.25 gives 2 units, and vanishes at 0
        // and 100.
        const double t = Clamp01(lab.L / 100);
        lightness = lab.L + kSoftLift * t * (1 - t);
    }
    const double chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
    // Exact equality catches greys before their chroma is used: matrix rounding can leave them a
    // tiny chroma whose direction is mere noise.
    if (r == g && g == b) {
        const double grey = style == CorrectionStyle::kVivid ? r : GreyOf(lightness);
        out[0] = out[1] = out[2] = grey;
        return;
    }
    // Guards the division that forms the unit hue direction.
    if (chroma < 1e-12) {
        out[0] = out[1] = out[2] = GreyOf(lightness);
        return;
    }
    const double da = lab.a / chroma, db = lab.b / chroma;
    double wanted;
    if (style == CorrectionStyle::kVivid) {
        const double boundary = BoundaryChroma(lightness, da, db, kChromaSearchLimit);
        const double u = boundary > 0 ? std::min(1.0, chroma / boundary) : 0;
        // With a boundary of 80 and chroma 40, u = 0.5 and the factor is 1.3 - 0.15 = 1.15, so 46
        // is wanted. At u = 1 the factor is 1 and the colour stays on the boundary.
        wanted = boundary * u * (kVividGain - (kVividGain - 1) * u);
    } else {
        // The reduced chroma is the upper limit of the search, so it is returned as it is when it
        // fits at the lifted lightness.
        wanted = BoundaryChroma(lightness, da, db, chroma * kSoftChroma);
    }
    double rgb[3];
    InSrgb({lightness, da * wanted, db * wanted}, rgb);
    for (int i = 0; i < 3; ++i) out[i] = Clamp01(rgb[i]);
}

std::vector<uint8_t> CorrectionNodes(CorrectionStyle style, const std::vector<uint8_t> &positions) {
    const size_t n = positions.size();
    const size_t cube = n * n * n;
    std::vector<uint8_t> planar(3 * cube);
    size_t i = 0;
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            for (size_t c = 0; c < n; ++c, ++i) {
                const double in[3] = {positions[a] / 255.0, positions[b] / 255.0,
                                      positions[c] / 255.0};
                double out[3];
                CorrectRgb(style, in, out);
                for (int k = 0; k < 3; ++k) {
                    // The last index runs fastest and each channel fills its own plane. For n =
                    // 17, node (1, 2, 3) is at 289 + 34 + 3 = 326, and its green byte at 4913 +
                    // 326.
                    planar[k * cube + i] = static_cast<uint8_t>(std::floor(out[k] * 255 + 0.5));
                }
            }
        }
    }
    return planar;
}

}  // namespace pm
