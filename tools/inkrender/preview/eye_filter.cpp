/*
 * Blurs an XYZ image as the eye does at a given viewing distance. EyeFiltered turns the pixels
 * into three opponent planes, has ChannelFiltered sum several Gaussian blurs of each, and returns
 * to XYZ through the inverse matrix. GaussianBlur does the rows, transposes, does them again and
 * transposes back. Narrow blurs use a sampled kernel and wide ones three running box averages,
 * whose cost does not grow with the width.
 */
#include "eye_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace render {
namespace {

constexpr double kPi = 3.14159265358979323846;

// XYZ to the opponent channels of spatial CIELAB (Zhang & Wandell 1996,
// after Poirson & Wandell 1993): luminance, red–green, blue–yellow.
constexpr double kPublishedOpponent[3][3] = {
    {0.279, 0.720, -0.107}, {-0.449, 0.290, -0.077}, {0.086, -0.590, 0.501}};

// The published chromatic rows give the D50 white a small chromatic signal,
// so the fine detail of a neutral image would leak into the wide chromatic
// blurs and come back as colour fringes. Removing the white's share (a
// multiple of Y) from those rows keeps every neutral at zero chroma.
struct OpponentMatrix {
    double m[3][3];
    OpponentMatrix() {
        const pm::Xyz w = pm::D50White();
        for (int r = 0; r < 3; ++r) {
            const double *p = kPublishedOpponent[r];
            const double whiteSignal = p[0] * w.X + p[1] * w.Y + p[2] * w.Z;
            for (int c = 0; c < 3; ++c) m[r][c] = p[c];
            // Lowers the row's response to white by exactly whiteSignal, so it becomes zero, and
            // so does that of any grey, which is a multiple of white. Row 0 carries luminance and
            // must keep its response.
            if (r > 0) m[r][1] -= whiteSignal / w.Y;
        }
    }
};

// The spread is s in exp(−r²/s²), not a standard deviation; GaussianBlur does the conversion.
struct Term {
    double weight;
    double spreadDegrees;
};

// The published weights and spreads (degrees) of each channel's Gaussians;
// the weights of a channel sum to 1, so flat areas keep their colour.
const std::vector<Term> kChannelTerms[3] = {
    {{1.00327, 0.0500}, {0.114416, 0.2250}, {-0.117686, 7.0000}},
    {{0.616725, 0.0685}, {0.383275, 0.8260}},
    {{0.567885, 0.0920}, {0.432115, 0.6451}}};

std::array<std::array<double, 3>, 3> Inverse(const double m[3][3]) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    std::array<std::array<double, 3>, 3> inv{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cyclic indices give each cofactor its sign without a separate ±1 factor. Rows
            // are taken from c and columns from r, which supplies the transpose that an inverse
            // needs.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return inv;
}

int Clamp(int i, int n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

// `in` and `out` must not overlap, since later outputs still read earlier inputs. Only points
// within a radius of an end pay for clamped indices.
void ConvolveLine(const float *in, int n, const std::vector<float> &kernel, float *out) {
    const int radius = int(kernel.size() / 2);
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        if (i >= radius && i + radius < n) {
            const float *p = in + i - radius;
            for (size_t k = 0; k < kernel.size(); ++k) sum += kernel[k] * p[k];
        } else {
            for (int k = -radius; k <= radius; ++k) sum += kernel[k + radius] * in[Clamp(i + k, n)];
        }
        out[i] = float(sum);
    }
}

// Keeps a running sum: each step adds the value entering on the right and drops the one leaving on
// the left. With radius 1, moving from i = 4 to 5 adds in[6] and drops in[3]. The first sum counts
// in[0] once for each position before the line.
void BoxLine(const float *in, int n, int radius, float *out) {
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += in[Clamp(k, n)];
    const double scale = 1.0 / (2 * radius + 1);
    for (int i = 0; i < n; ++i) {
        out[i] = float(sum * scale);
        sum += in[Clamp(i + radius + 1, n)] - in[Clamp(i - radius, n)];
    }
}

std::vector<float> SampledGaussian(double sigma) {
    // Cut off at three sigma: sigma 2 gives radius 6 and 13 weights. Dividing by their total makes
    // up for the cut tails, so flat areas keep their value.
    const int radius = int(std::ceil(3.0 * sigma));
    std::vector<float> kernel(size_t(2 * radius + 1));
    double total = 0;
    for (int k = -radius; k <= radius; ++k) total += std::exp(-0.5 * k * k / (sigma * sigma));
    for (int k = -radius; k <= radius; ++k)
        kernel[k + radius] = float(std::exp(-0.5 * k * k / (sigma * sigma)) / total);
    return kernel;
}

// Radii of three box passes whose combined variance is closest to sigma².
std::array<int, 3> BoxRadii(double sigma) {
    constexpr int kPasses = 3;
    // Box widths must be odd to have a centre. Sigma 20 gives int(√1601) = 40, lowered to 39, and
    // m = 1.5, rounded to 2. The widths are then 39, 39 and 41, the radii 19, 19 and 20, and the
    // combined variance 393.3 against the wanted 400.
    int lower = int(std::sqrt(12.0 * sigma * sigma / kPasses + 1));
    if (lower % 2 == 0) --lower;
    const double m =
        (12.0 * sigma * sigma - kPasses * lower * lower - 4.0 * kPasses * lower - 3.0 * kPasses) /
        (-4.0 * lower - 4.0);
    const int lowerPasses = int(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < kPasses; ++i) radii[i] = ((i < lowerPasses ? lower : lower + 2) - 1) / 2;
    return radii;
}

// Blurs every row of the plane along x.
void BlurRows(std::vector<float> &plane, int width, int height, double sigma) {
    constexpr double kWidestKernel = 16;  // sigma in pixels beyond which boxes are used
    std::vector<float> line(static_cast<size_t>(width)), scratch(line.size());
    const std::vector<float> kernel =
        sigma <= kWidestKernel ? SampledGaussian(sigma) : std::vector<float>();
    const std::array<int, 3> radii = BoxRadii(sigma);
    for (int y = 0; y < height; ++y) {
        float *row = plane.data() + size_t(y) * width;
        // The row is overwritten in place, so the filters read from a copy.
        std::copy_n(row, width, line.data());
        if (!kernel.empty()) {
            ConvolveLine(line.data(), width, kernel, row);
            continue;
        }
        // The passes swap between the two buffers because BoxLine cannot work in place; the last
        // one writes the row.
        BoxLine(line.data(), width, radii[0], scratch.data());
        BoxLine(scratch.data(), width, radii[1], line.data());
        BoxLine(line.data(), width, radii[2], row);
    }
}

std::vector<float> Transposed(const std::vector<float> &plane, int width, int height) {
    std::vector<float> out(plane.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out[size_t(x) * height + y] = plane[size_t(y) * width + x];
    return out;
}

std::vector<float> ChannelFiltered(const std::vector<float> &plane, int width, int height,
                                   const std::vector<Term> &terms, double pixelsPerDegree) {
    std::vector<float> sum(plane.size(), 0.0f);
    for (const Term &term : terms) {
        // Each term blurs the original plane, not the previous term's result. The terms are added,
        // not chained.
        std::vector<float> blurred = plane;
        GaussianBlur(blurred, width, height, term.spreadDegrees * pixelsPerDegree);
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += float(term.weight) * blurred[i];
    }
    return sum;
}

}  // namespace

double PixelsPerDegree(double dpi, double viewingDistanceMm) {
    // At 300 mm one degree spans about 5.24 mm, which at 150 dpi is about 30.9 pixels.
    const double mmPerDegree = 2.0 * viewingDistanceMm * std::tan(0.5 * kPi / 180.0);
    return mmPerDegree / 25.4 * dpi;
}

void GaussianBlur(std::vector<float> &plane, int width, int height, double spreadPixels) {
    // At 30.9 pixels a degree, the 0.05° spread becomes a sigma of about 1.1 pixels and takes the
    // kernel, while the 7° spread becomes about 153 and takes the boxes.
    const double sigma = spreadPixels / std::sqrt(2.0);
    if (sigma < 0.2 || width <= 0 || height <= 0) return;  // narrower than a pixel: no blur
    BlurRows(plane, width, height, sigma);
    std::vector<float> columns = Transposed(plane, width, height);
    // Width and height swap places here because the plane is transposed.
    BlurRows(columns, height, width, sigma);
    plane = Transposed(columns, height, width);
}

XyzPlanes EyeFiltered(const XyzImage &image, double pixelsPerDegree) {
    static const OpponentMatrix toOpponent;
    const size_t n = image.pixels.size();
    std::vector<float> opponent[3];
    for (int c = 0; c < 3; ++c) {
        opponent[c].resize(n);
        const double *m = toOpponent.m[c];
        for (size_t i = 0; i < n; ++i) {
            const pm::Xyz &p = image.pixels[i];
            opponent[c][i] = float(m[0] * p.X + m[1] * p.Y + m[2] * p.Z);
        }
        opponent[c] = ChannelFiltered(opponent[c], image.width, image.height, kChannelTerms[c],
                                      pixelsPerDegree);
    }
    // Inverts the adjusted matrix, not the published one, so that an unblurred image would come
    // back unchanged apart from rounding.
    const auto back = Inverse(toOpponent.m);
    XyzPlanes out;
    out.width = image.width;
    out.height = image.height;
    std::vector<float> *xyz[3] = {&out.x, &out.y, &out.z};
    for (int r = 0; r < 3; ++r) {
        xyz[r]->resize(n);
        for (size_t i = 0; i < n; ++i)
            (*xyz[r])[i] = float(back[r][0] * opponent[0][i] + back[r][1] * opponent[1][i] +
                                 back[r][2] * opponent[2][i]);
    }
    return out;
}

std::string EyeFilterDescription(double dpi, double viewingDistanceMm) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "spatial CIELAB eye filter (Zhang & Wandell 1996): opponent channels blurred by "
                  "Gaussian sums, spreads L 0.05/0.225/7.0 deg, r-g 0.0685/0.826 deg, "
                  "b-y 0.092/0.6451 deg; %.1f px/deg (%.0f dpi at %.0f mm); edges clamped",
                  PixelsPerDegree(dpi, viewingDistanceMm), dpi, viewingDistanceMm);
    return text;
}

}  // namespace render
