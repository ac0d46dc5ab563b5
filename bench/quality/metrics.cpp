/*
 * Computes the figures of a halftone patch in two independent ways. One filters the difference
 * between print and input with a Gaussian and takes its RMS. The other averages the power of 64 ×
 * 64 tiles, normalises it, sorts it into rings and reads anisotropy and low-frequency power from
 * those. MeasurePatch joins them on the central square and leaves the spectral figures unset for a
 * patch with no texture.
 */
#include "metrics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tile_power.h"

namespace quality {

namespace {

constexpr double kNoPower = 1e-12;  // below this a ring or patch counts as empty

// A sigma of 2 gives a radius of 6 and so 13 weights.
int KernelRadius(double sigma) { return int(std::ceil(3 * sigma)); }

// Checked once up front, because Field::At does no bounds check and the filter loops would read
// outside the values. A central 512 square in a 576 patch leaves 32 pixels, well over the 6 that a
// sigma of 2 needs.
void CheckFilterRoom(const Field &printed, const Field &input, Region region, int radius) {
    const bool sameSize = printed.width == input.width && printed.height == input.height;
    const bool inside = region.x0 - radius >= 0 && region.y0 - radius >= 0 &&
                        region.x0 + region.size + radius <= printed.width &&
                        region.y0 + region.size + radius <= printed.height;
    if (!sameSize || !inside)
        throw std::invalid_argument("the eye filter needs 3 sigma of patch around the region");
}

// Frequency index k of a 64-point transform as a signed frequency.
int SignedFrequency(int k) { return k < kTileSize / 2 ? k : k - kTileSize; }

// Indices in the upper half are negative frequencies, so u = 63 counts as −1 and falls in ring 1,
// not 63. The furthest bin, (−32, −32), has length 45.25 and lands in ring 45, the last one that
// kRingCount allows.
int RingOf(int u, int v) {
    return int(std::lround(std::hypot(double(SignedFrequency(u)), double(SignedFrequency(v)))));
}

// The tile at (tx, ty) of the region, less its mean, row-major.
void CopyTile(const Field &printed, Region region, int tx, int ty, double *tile) {
    double sum = 0;
    for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
            const double value =
                printed.At(region.x0 + tx * kTileSize + x, region.y0 + ty * kTileSize + y);
            tile[y * kTileSize + x] = value;
            sum += value;
        }
    }
    // Without this the tile's average would dominate the zero frequency and hide the texture; it
    // leaves ring 0 with practically no power.
    const double mean = sum / kTileCells;
    for (int i = 0; i < kTileCells; ++i) tile[i] -= mean;
}

RadialSpectrum RingStatistics(const std::vector<double> &power) {
    std::array<double, kRingCount> sum{}, squares{};
    std::array<int, kRingCount> count{};
    for (int v = 0; v < kTileSize; ++v) {
        for (int u = 0; u < kTileSize; ++u) {
            const int ring = RingOf(u, v);
            const double p = power[size_t(v) * kTileSize + u];
            sum[ring] += p;
            squares[ring] += p * p;
            ++count[ring];
        }
    }
    RadialSpectrum spectrum;
    for (int r = 0; r < kRingCount; ++r) {
        // The division needs no guard: with 64-point tiles every ring from 0 to 45 holds at least
        // one bin.
        const double mean = sum[r] / count[r];
        spectrum.power[r] = mean;
        // Ring 0 has a single bin and therefore no variance. Near-empty rings are left out because
        // dividing by their squared mean would blow rounding noise up.
        spectrum.hasPower[r] = mean > kNoPower && count[r] > 1;
        if (!spectrum.hasPower[r]) continue;
        // The sample variance, from running sums. Rounding can push it slightly below zero when
        // the ring is nearly uniform, hence the max on the next line.
        const double variance = (squares[r] - count[r] * mean * mean) / (count[r] - 1);
        spectrum.anisotropy[r] = std::max(0.0, variance) / (mean * mean);
    }
    return spectrum;
}

}  // namespace

std::vector<double> GaussianKernel(double sigma) {
    const int radius = KernelRadius(sigma);
    std::vector<double> weights(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        weights[size_t(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
        sum += weights[size_t(i + radius)];
    }
    // Cutting the tails loses some weight; dividing by the sum lets a constant error pass through
    // unchanged.
    for (double &w : weights) w /= sum;
    return weights;
}

// Separable: across over the rows the second pass needs, then down.
FilteredError FilterError(const Field &printed, const Field &input, Region region, double sigma) {
    const int radius = KernelRadius(sigma);
    CheckFilterRoom(printed, input, region, radius);
    const std::vector<double> kernel = GaussianKernel(sigma);
    // The second pass reads `radius` rows above and below each output row, so a 512 region with
    // radius 6 needs 524 rows. Row y of `across` is therefore field row y0 − radius + y.
    const int rows = region.size + 2 * radius;
    Field across(region.size, rows);
    for (int y = 0; y < rows; ++y) {
        const int fy = region.y0 - radius + y;
        for (int x = 0; x < region.size; ++x) {
            double sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                // The difference is formed inside the sum, so the filter sees the error alone and
                // not the tone of the patch.
                const int fx = region.x0 + x + k;
                sum += kernel[size_t(k + radius)] * (printed.At(fx, fy) - input.At(fx, fy));
            }
            across.At(x, y) = sum;
        }
    }
    double total = 0, squares = 0;
    for (int y = 0; y < region.size; ++y) {
        for (int x = 0; x < region.size; ++x) {
            double sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += kernel[size_t(k + radius)] * across.At(x, y + radius + k);
            total += sum;
            squares += sum * sum;
        }
    }
    const double cells = double(region.size) * region.size;
    const double mean = total / cells, meanSquare = squares / cells;
    // The second figure is the standard deviation. A constant error of 0.01 gives an rms of 2.55
    // and an rmsLessMean of 0, up to rounding, which the max keeps from going negative under the
    // root.
    return {255 * std::sqrt(meanSquare), 255 * std::sqrt(std::max(0.0, meanSquare - mean * mean))};
}

double MeanOver(const Field &field, Region region) {
    double sum = 0;
    for (int y = region.y0; y < region.y0 + region.size; ++y)
        for (int x = region.x0; x < region.x0 + region.size; ++x) sum += field.At(x, y);
    return sum / (double(region.size) * region.size);
}

std::optional<RadialSpectrum> MeasureSpectrum(const Field &printed, Region region) {
    const double g = MeanOver(printed, region);
    // The variance of random dots with mean g, 0.25 at g = 0.5. Dividing by it makes white noise
    // read 1 at any grey level; it vanishes at g = 0 and g = 1, where there is no spectrum to
    // normalise.
    const double bernoulli = g * (1 - g);
    if (bernoulli < kNoPower) return std::nullopt;
    // Whole tiles only: a region of 512 gives 8 × 8, and any remainder at the right and bottom
    // would be ignored.
    const int tiles = region.size / kTileSize;
    TilePower transform;
    std::vector<double> tile(kTileCells), power(kTileCells, 0.0);
    for (int ty = 0; ty < tiles; ++ty)
        for (int tx = 0; tx < tiles; ++tx) {
            CopyTile(printed, region, tx, ty, tile.data());
            transform.Accumulate(tile.data(), power.data());
        }
    // Averages over the tiles and removes the transform's factor of 64² cells along with the
    // variance.
    const double scale = 1.0 / (double(tiles) * tiles * kTileCells * bernoulli);
    for (double &p : power) p *= scale;
    return RingStatistics(power);
}

std::optional<double> AnisotropyDb(const RadialSpectrum &spectrum) {
    double sum = 0;
    int rings = 0;
    for (int r = 1; r <= kAnisotropyRings; ++r) {
        // Skipped rings are also left out of the divisor, so empty ones do not make a pattern look
        // more isotropic than it is.
        if (!spectrum.hasPower[r]) continue;
        sum += spectrum.anisotropy[r];
        ++rings;
    }
    if (rings == 0) return std::nullopt;
    return PowerDb(sum / rings);
}

double PrincipalFrequency(double coverage, int levels) {
    // Places the tone between dot levels. With 2 levels, 0.75 stays 0.75 and gives sqrt(0.25) =
    // 0.5; with 4 levels, 0.5 becomes 1.5, halfway between two levels, and gives about 0.707. A
    // tone exactly on a level gives 0.
    const double steps = coverage * (levels - 1);
    const double between = steps - std::floor(steps);
    return std::sqrt(std::min(between, 1 - between));
}

std::optional<double> LowFrequencyPower(const RadialSpectrum &spectrum, double principal) {
    double sum = 0;
    int rings = 0;
    // A principal frequency of 0.5 cycles/pixel limits r to below 16, so rings 1 to 15 count. At
    // 1/32 or less no ring qualifies and the result is empty.
    for (int r = 1; r < kRingCount && r < principal / 2 * kTileSize; ++r) {
        sum += spectrum.power[r];
        ++rings;
    }
    if (rings == 0) return std::nullopt;
    return sum / rings;
}

double ToneError(const Field &printed, const Field &input, Region region) {
    return 255 * (MeanOver(printed, region) - MeanOver(input, region));
}

double PowerDb(double power) {
    // The test comes first because the logarithm of 0 is minus infinity. A power of 0.01 gives −20
    // dB.
    return power > 0 ? std::max(kPowerFloorDb, 10 * std::log10(power)) : kPowerFloorDb;
}

PatchFigures MeasurePatch(const Field &printed, const Field &input, int levels) {
    const Region region = CentralRegion(printed, kEvaluatedSize);
    PatchFigures figures;
    figures.paper = MeanOver(printed, region);
    figures.error = FilterError(printed, input, region, kEyeSigma);
    figures.toneError = ToneError(printed, input, region);
    figures.spectrum = MeasureSpectrum(printed, region);
    if (figures.spectrum) {
        figures.anisotropyDb = AnisotropyDb(*figures.spectrum);
        // Uses the printed mean rather than the asked one, since a tone curve may shift the level
        // and with it the spacing of the dots.
        const auto low =
            LowFrequencyPower(*figures.spectrum, PrincipalFrequency(figures.paper, levels));
        if (low) figures.lowFrequencyDb = PowerDb(*low);
    }
    return figures;
}

}  // namespace quality
