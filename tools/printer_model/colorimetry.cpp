/*
 * Builds colour conversions from first principles and derives its matrices at run time instead of
 * storing rounded copies. Encoded sRGB is decoded to linear light, then multiplied by a matrix
 * that already contains the Bradford adaptation to D50; the way back uses the inverse of that same
 * matrix, so the two directions agree up to rounding. XYZ and Lab are linked by a cube-root curve
 * with a straight part near black. The conversions take powers and roots from det_math so that
 * generated tables have the same bits on every host, while the colour difference uses the C
 * library.
 */
#include "colorimetry.h"

#include <cmath>

#include "det_math.h"

namespace pm {

namespace {

struct Matrix3 {
    double m[3][3];
};

Matrix3 Multiply(const Matrix3 &a, const Matrix3 &b) {
    Matrix3 c{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a.m[i][k] * b.m[k][j];
            c.m[i][j] = s;
        }
    }
    return c;
}

// Adjugate over determinant: the cofactors of the first row serve both for the determinant and as
// the first column of the result. The determinant is a divisor, so the argument must be
// invertible.
Matrix3 Inverse(const Matrix3 &a) {
    const auto &m = a.m;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    Matrix3 r{};
    r.m[0][0] = c00 / det;
    r.m[1][0] = c01 / det;
    r.m[2][0] = c02 / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

void Apply(const Matrix3 &a, const double in[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = a.m[i][0] * in[0] + a.m[i][1] * in[1] + a.m[i][2] * in[2];
}

// The ICC profile connection white.
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// sRGB (IEC 61966-2-1): primaries and D65 white by chromaticity.
Matrix3 SrgbToXyzD65() {
    const double xy[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    const double wx = 0.3127, wy = 0.3290;
    const double white[3] = {wx / wy, 1.0, (1 - wx - wy) / wy};
    Matrix3 p{};
    // Each column holds one primary scaled to Y = 1, which fixes its colour but not yet its
    // strength.
    for (int j = 0; j < 3; ++j) {
        p.m[0][j] = xy[j][0] / xy[j][1];
        p.m[1][j] = 1.0;
        p.m[2][j] = (1 - xy[j][0] - xy[j][1]) / xy[j][1];
    }
    // Solves P s = white for the strengths s. Once each column is multiplied by its strength,
    // linear (1, 1, 1) adds up to the white point.
    double s[3];
    Apply(Inverse(p), white, s);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) p.m[i][j] *= s[j];
    }
    return p;
}

// Bradford adaptation from the sRGB white to D50, applied after SrgbToXyzD65.
Matrix3 MakeSrgbToD50() {
    const Matrix3 bradford = {
        {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Matrix3 toXyz = SrgbToXyzD65();
    const double one[3] = {1, 1, 1};
    double d65[3], coneSrc[3], coneDst[3];
    // Linear (1, 1, 1) through the matrix gives the source white, so it is exactly the white that
    // the matrix produces and is not typed in a second time.
    Apply(toXyz, one, d65);
    Apply(bradford, d65, coneSrc);
    Apply(bradford, kD50, coneDst);
    Matrix3 scale{};
    // Adaptation is a separate gain on each cone response, destination white over source white,
    // hence a diagonal matrix.
    for (int i = 0; i < 3; ++i) scale.m[i][i] = coneDst[i] / coneSrc[i];
    // Read from right to left: linear sRGB to XYZ, to cone responses, scaled, and back to XYZ.
    // White passes through as d65, coneSrc, coneDst and finally kD50.
    return Multiply(Multiply(Inverse(bradford), Multiply(scale, bradford)), toXyz);
}

struct SrgbMatrices {
    Matrix3 toXyz, fromXyz;
};

// Built once, read only afterwards.
const SrgbMatrices &Srgb() {
    // A function-local static is initialised once even when several threads arrive together.
    // fromXyz is inverted from the finished toXyz, so the order of the two assignments matters.
    static const SrgbMatrices matrices = [] {
        SrgbMatrices s;
        s.toXyz = MakeSrgbToD50();
        s.fromXyz = Inverse(s.toXyz);
        return s;
    }();
    return matrices;
}

// The two constants multiply to exactly 8, the L* where the curve changes branch. At t = kEpsilon
// both branches of LabF give 6/29, so the curve has no jump.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double LabF(double t) { return t > kEpsilon ? det::Cbrt(t) : (kKappa * t + 16) / 116; }

double LabFInverse(double f) {
    // Tests the cube and not f itself, which puts the switch at the same point as in LabF: f =
    // 6/29 has the cube kEpsilon.
    const double cube = f * f * f;
    return cube > kEpsilon ? cube : (116 * f - 16) / kKappa;
}

constexpr double kPi = 3.14159265358979323846;

double Degrees(double radians) { return radians * 180.0 / kPi; }
double Radians(double degrees) { return degrees * kPi / 180.0; }

}  // namespace

Xyz D50White() { return {kD50[0], kD50[1], kD50[2]}; }

Xyz LabToXyz(const Lab &lab, const Xyz &white) {
    const double fy = (lab.L + 16) / 116;
    const double fx = fy + lab.a / 500;
    const double fz = fy - lab.b / 200;
    // Y depends on L alone, so the branch is chosen on L > 8. For L = 50, fy = 66/116 = 0.569 and
    // Y is 0.184 of the white.
    const double yr = lab.L > kKappa * kEpsilon ? fy * fy * fy : lab.L / kKappa;
    return {white.X * LabFInverse(fx), white.Y * yr, white.Z * LabFInverse(fz)};
}

Lab XyzToLab(const Xyz &xyz, const Xyz &white) {
    const double fx = LabF(xyz.X / white.X);
    const double fy = LabF(xyz.Y / white.Y);
    const double fz = LabF(xyz.Z / white.Z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double SrgbDecode(double v) {
    // Negative values are mirrored through zero. Colours outside the gamut reach the encoder
    // unclipped, and without the mirror they would follow the straight part however far below zero
    // they lie.
    if (v < 0) return -SrgbDecode(-v);
    return v <= 0.04045 ? v / 12.92 : det::Pow((v + 0.055) / 1.055, 2.4);
}

double SrgbEncode(double linear) {
    if (linear < 0) return -SrgbEncode(-linear);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * det::Pow(linear, 1 / 2.4) - 0.055;
}

Xyz SrgbToXyzD50(double r, double g, double b) {
    const double lin[3] = {SrgbDecode(r), SrgbDecode(g), SrgbDecode(b)};
    double out[3];
    Apply(Srgb().toXyz, lin, out);
    return {out[0], out[1], out[2]};
}

void XyzD50ToLinearSrgb(const Xyz &xyz, double rgb[3]) {
    const double in[3] = {xyz.X, xyz.Y, xyz.Z};
    Apply(Srgb().fromXyz, in, rgb);
}

void XyzD50ToSrgb(const Xyz &xyz, double rgb[3]) {
    double lin[3];
    XyzD50ToLinearSrgb(xyz, lin);
    for (int i = 0; i < 3; ++i) rgb[i] = SrgbEncode(lin[i]);
}

// Sharma, Wu and Dalal, "The CIEDE2000 color-difference formula:
// implementation notes, supplementary test data, and mathematical
// observations" (2005), equations 2 to 22. Not used by the table
// generators, so the C library's trigonometry is fine here.
double DeltaE2000(const Lab &x, const Lab &y) {
    const double c1 = std::sqrt(x.a * x.a + x.b * x.b);
    const double c2 = std::sqrt(y.a * y.a + y.b * y.b);
    const double cMean = (c1 + c2) / 2;
    const double cMean7 = std::pow(cMean, 7);
    // Ranges from 0.5 for greys down towards 0 at high chroma, so a* is stretched mainly near the
    // neutral axis. Both colours share one g, taken from their mean chroma.
    const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
    const double c1p = std::sqrt(a1 * a1 + x.b * x.b);
    const double c2p = std::sqrt(a2 * a2 + y.b * y.b);
    auto hue = [](double b, double a) {
        // A grey has no hue and gets 0, which the mean hue below relies on.
        if (a == 0 && b == 0) return 0.0;
        const double h = Degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);

    const double dL = y.L - x.L;
    const double dC = c2p - c1p;
    double dh = 0;
    // Takes the short way round the circle: hues 350 and 10 give -340, which becomes 20. With a
    // grey on either side the hue difference stays 0.
    if (c1p * c2p != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(Radians(dh / 2));

    const double lMean = (x.L + y.L) / 2;
    const double cpMean = (c1p + c2p) / 2;
    // If one colour is grey its hue is 0, so the plain sum is the hue of the other. Otherwise the
    // mean must lie on the short arc: 350 and 10 are 340 apart with sum 360, giving 0 and not 180.
    double hMean = h1 + h2;
    if (c1p * c2p != 0) {
        if (std::fabs(h1 - h2) <= 180) {
            hMean = (h1 + h2) / 2;
        } else {
            hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
        }
    }
    const double t = 1 - 0.17 * std::cos(Radians(hMean - 30)) +
                     0.24 * std::cos(Radians(2 * hMean)) + 0.32 * std::cos(Radians(3 * hMean + 6)) -
                     0.20 * std::cos(Radians(4 * hMean - 63));
    const double dTheta = 30 * std::exp(-((hMean - 275) / 25) * ((hMean - 275) / 25));
    const double cpMean7 = std::pow(cpMean, 7);
    const double rc = 2 * std::sqrt(cpMean7 / (cpMean7 + std::pow(25.0, 7)));
    const double l50 = (lMean - 50) * (lMean - 50);
    const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    const double sc = 1 + 0.045 * cpMean;
    const double sh = 1 + 0.015 * cpMean * t;
    // Couples chroma and hue differences around hue 275, in the blues. Its size stays below 2, so
    // the sum under the final root cannot turn negative beyond rounding.
    const double rt = -std::sin(Radians(2 * dTheta)) * rc;
    const double tl = dL / sl, tc = dC / sc, th = dH / sh;
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

}  // namespace pm
