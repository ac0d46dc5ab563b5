// The figures of a flat halftone patch, so that every table and reference is
// judged by one set of definitions: the eye-weighted RMS error, and
// Ulichney's radially averaged power spectrum with its anisotropy.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "field.h"

namespace quality {

constexpr int kEvaluatedSize = 512;   // the central square of a patch
constexpr int kRingCount = 46;        // rings 0 .. 45 reach a tile's corners
constexpr int kAnisotropyRings = 32;  // rings 1 .. 32: up to 0.5 cycles/pixel
constexpr double kEyeSigma = 2;       // plane pixels

// Ring r holds the tile frequencies (u, v) with round(sqrt(u² + v²)) = r, in
// cycles per 64 pixels: radial frequency r / 64 cycles/pixel.
struct RadialSpectrum {
    std::array<double, kRingCount> power{};       // ring mean of P; white noise is 1
    std::array<double, kRingCount> anisotropy{};  // ring variance / (ring mean)²
    std::array<bool, kRingCount> hasPower{};
};

// One axis of the eye filter: a Gaussian of `sigma` pixels cut at 3σ and
// normalised to a sum of 1.
std::vector<double> GaussianKernel(double sigma);

// The error printed − input after the eye filter, over `region`, times 255:
// its RMS, and its RMS less its mean (the texture alone, without the tone
// error that a tone curve may mean to make). The filter reads up to 3σ
// around the region, which must lie that far inside the fields. Throws
// std::invalid_argument otherwise.
struct FilteredError {
    double rms = 0, rmsLessMean = 0;
};
FilteredError FilterError(const Field &printed, const Field &input, Region region, double sigma);

// The mean periodogram of the 64 × 64 tiles of `region` (each less its own
// mean), divided by 64² and by g(1 − g) of the region's mean g, then taken
// ring by ring. None when the region is all paper or all ink.
std::optional<RadialSpectrum> MeasureSpectrum(const Field &printed, Region region);

// 10 log10 of the mean anisotropy of rings 1 .. 32 that have power.
std::optional<double> AnisotropyDb(const RadialSpectrum &spectrum);

// Where the dots of a level sit closest on average: sqrt(min(g, 1 − g))
// cycles/pixel for 1-bit output. Deeper output is read between the two
// nearest dot levels, as the pattern there alternates between just those.
double PrincipalFrequency(double coverage, int levels);

// Mean ring power below half the principal frequency (ring 0, the mean
// itself, left out); none when no ring lies that low.
std::optional<double> LowFrequencyPower(const RadialSpectrum &spectrum, double principal);

// 255 · mean(printed − input) over the region: positive prints lighter than asked.
double ToneError(const Field &printed, const Field &input, Region region);

double MeanOver(const Field &field, Region region);

// 10 log10 of a power, floored so that a pattern with no power there still
// has a number.
double PowerDb(double power);
constexpr double kPowerFloorDb = -60;

struct PatchFigures {
    double paper = 0;     // mean printed paper fraction over the region
    FilteredError error;  // at kEyeSigma
    std::optional<double> anisotropyDb, lowFrequencyDb;
    double toneError = 0;
    std::optional<RadialSpectrum> spectrum;
};

// Every figure of a patch, on its central kEvaluatedSize square.
PatchFigures MeasurePatch(const Field &printed, const Field &input, int levels);

}  // namespace quality
