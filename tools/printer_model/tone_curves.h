// Halftone tone curves computed from the printer model: 256 values in
// sixteenths of a level (0..4080, 4080 = full nominal coverage), one per
// ink amount a = 0..255.
//   coverage   the nominal coverage whose effective coverage is a / 255:
//              undoes the ink's dot gain, so that an ink amount of a
//              colour table prints the effective coverage a / 255;
//   lightness  for the black ink of a black-only printer, whose
//              conversion is curves only (ink amount = input curve[grey]):
//              the nominal coverage at which the printed L* of the grey g
//              that gives amount a equals IntendedPrintLab's L* for the
//              sRGB grey g. The input curve is the reversal 255 − grey
//              unless another is given (a print mode without the colour
//              adjustments uses the colour library's default curve).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printer_model.h"

namespace pm {

enum class ToneAim { kCoverage, kLightness };

// "coverage", "lightness"; false for any other name.
bool ToneAimNamed(const std::string &name, ToneAim *aim);

// The curve of ink channel 0..6. Throws std::invalid_argument for a channel
// outside 0..6, or the lightness aim for any ink but black (3).
// `inputCurve` (256 falling values, light to ink) matters only to the
// lightness aim; null means the reversal.
std::vector<int32_t> PrinterToneCurve(const PrinterModel &model, int channel, ToneAim aim,
                                      const uint8_t *inputCurve = nullptr);

// The grey 0..1 whose ink amount through a falling input curve is `amount`:
// the middle of the greys that give it, or between the two neighbours that
// straddle it, so that the curve's flat steps and jumps stay monotonic.
double GreyForInkAmount(const uint8_t *inputCurve, int amount);

}  // namespace pm
