// Elementary functions built from IEEE-754 basic operations only (+, −, ×,
// ÷, sqrt, frexp, ldexp), so that every host computes the same bits. The C
// library's pow, exp, log and cbrt may differ in the last place between
// libraries and versions; the tables generated from the printer model must
// not. Accuracy is a few units in the last place, which is far below what
// any table can show. Compile with -ffp-contract=off (no fused multiply-add),
// as the CMake target does.
#pragma once

namespace pm {
namespace det {

// Natural logarithm of x > 0 (x ≤ 0 gives −infinity for 0, NaN otherwise).
double Log(double x);
// e^x; 0 below −745, infinity above 709.7.
double Exp(double x);
// x^y for x ≥ 0 (0^y = 0 for y > 0, 1 for y = 0); NaN for x < 0.
double Pow(double x, double y);
// Real cube root, any sign.
double Cbrt(double x);

}  // namespace det
}  // namespace pm
