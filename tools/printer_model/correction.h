// Colour-correction tables (3 channels, RGB to RGB) on a colour table's
// grid, in three styles:
//   neutral  the identity;
//   vivid    more chroma at constant CIELAB lightness and hue: the chroma's
//            share u of the sRGB boundary at that lightness and hue becomes
//            u (k − (k − 1) u), k = 1.3, so dull colours gain most and the
//            gamut boundary (the primaries) stays where it is;
//   soft     chroma × 0.85 and L* + 8 t (1 − t), t = L* / 100 (up to 2
//            units lighter in the mid-tones, white and black unchanged),
//            clipped into sRGB at constant lightness and hue.
// Greys stay grey in every style.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pm {

enum class CorrectionStyle { kNeutral, kVivid, kSoft };

// "neutral", "vivid", "soft"; false for any other name.
bool CorrectionStyleNamed(const std::string &name, CorrectionStyle *style);

// Corrects one colour; channels 0..1 (encoded sRGB), results within 0..1.
void CorrectRgb(CorrectionStyle style, const double in[3], double out[3]);

// Planar node data (red plane, green plane, blue plane) of the correction
// at every node of the grid: node (a, b, c) at a n² + b n + c.
std::vector<uint8_t> CorrectionNodes(CorrectionStyle style, const std::vector<uint8_t> &positions);

}  // namespace pm
