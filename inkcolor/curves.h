// Built-in one-dimensional curves of the colour chain.
#pragma once

#include <cstdint>

#include "color_context.h"

// The gamma curve of the correction grid for a gamma in tenths: a power
// curve for 10, 18 and 22, the identity for every other value.
const uint8_t *GammaCurve(int16_t gamma);
// The input curve used when no other is chosen.
const uint8_t *DefaultInputCurve();

// Ink-scale curves of the caller's adjustments, -50..+50 (32-bit integer
// arithmetic, truncating division, results clamped to 0..255).
void DensityCurve(int16_t density, uint8_t curve[kCurveSize]);
// Values beyond ±50 leave the curve the identity.
void BalanceCurve(int16_t balance, uint8_t curve[kCurveSize]);
