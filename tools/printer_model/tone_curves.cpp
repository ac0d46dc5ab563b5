/*
 * Turns the printer model into a 256-entry halftone curve for one ink. PrinterToneCurve either
 * asks the model directly for the nominal coverage behind each effective one, or, for black alone,
 * searches for the coverage whose printed L* matches the intended one. That second path first runs
 * each ink amount backwards through the input curve with GreyForInkAmount to learn which grey it
 * stands for. Both paths end in Sixteenths, which clamps and rounds.
 */
#include "tone_curves.h"

#include <cmath>
#include <stdexcept>

namespace pm {

namespace {

// 255 levels of 16 steps each.
constexpr int kFull = 4080;

// Out-of-range coverages are clamped first, so the result stays within 0..4080; 0.5 gives 2040.
int32_t Sixteenths(double coverage) {
    const double c = coverage < 0 ? 0 : (coverage > 1 ? 1 : coverage);
    return static_cast<int32_t>(std::floor(c * kFull + 0.5));
}

// L* of black alone at a nominal coverage.
double BlackLightness(const PrinterModel &model, double nominal) {
    std::array<double, kInkChannels> inks{};
    inks[kBlack] = nominal;
    return XyzToLab(model.Print(inks), D50White()).L;
}

}  // namespace

// On false, `*aim` keeps its earlier value.
bool ToneAimNamed(const std::string &name, ToneAim *aim) {
    if (name == "coverage") {
        *aim = ToneAim::kCoverage;
    } else if (name == "lightness") {
        *aim = ToneAim::kLightness;
    } else {
        return false;
    }
    return true;
}

double GreyForInkAmount(const uint8_t *inputCurve, int amount) {
    if (!inputCurve) return (255 - amount) / 255.0;
    int first = -1, last = -1;
    for (int g = 0; g < 256; ++g) {
        if (inputCurve[g] != amount) continue;
        if (first < 0) first = g;
        last = g;
    }
    // Greys 10 to 12 sharing one amount give 11 / 255.
    if (first >= 0) return (first + last) / 2.0 / 255.0;
    // Amounts beyond the curve's ends clamp to black or to paper white.
    if (amount > inputCurve[0]) return 0;
    if (amount < inputCurve[255]) return 1;
    for (int g = 0; g < 255; ++g) {
        const int high = inputCurve[g], low = inputCurve[g + 1];
        if (high > amount && amount > low) {
            // With 200 at g = 50 and 196 at 51, amount 199 gives 50.25 / 255.
            return (g + double(high - amount) / (high - low)) / 255.0;
        }
    }
    return (255 - amount) / 255.0;  // a curve that does not fall
}

std::vector<int32_t> PrinterToneCurve(const PrinterModel &model, int channel, ToneAim aim,
                                      const uint8_t *inputCurve) {
    if (channel < 0 || channel >= kInkChannels) {
        throw std::invalid_argument("ink channel " + std::to_string(channel) + " is not 0..6");
    }
    std::vector<int32_t> curve(256);
    if (aim == ToneAim::kCoverage) {
        for (int a = 0; a < 256; ++a)
            curve[a] = Sixteenths(model.NominalCoverage(channel, a / 255.0));
        return curve;
    }
    if (channel != kBlack) {
        throw std::invalid_argument(
            "the lightness aim is for the black ink (3) of a black-only "
            "printer");
    }
    const InkSet blackOnly{1};
    const double limit = model.TotalInkLimit(blackOnly);
    for (int a = 0; a < 256; ++a) {
        const double grey = GreyForInkAmount(inputCurve, a);
        const double wanted = IntendedPrintLab(model, blackOnly, grey, grey, grey).L;
        // L* falls with the coverage: bisect for the coverage that prints it.
        double low = 0, high = limit;
        // An aim darker than the limit can print converges on the limit, and one lighter than
        // paper on 0.
        for (int step = 0; step < 60; ++step) {
            const double mid = (low + high) / 2;
            if (BlackLightness(model, mid) > wanted) {
                low = mid;
            } else {
                high = mid;
            }
        }
        // Amount 0 must stay free of ink: if several light greys map to 0, their middle is below
        // white and the search could return some coverage.
        curve[a] = a == 0 ? 0 : Sixteenths((low + high) / 2);
    }
    return curve;
}

}  // namespace pm
