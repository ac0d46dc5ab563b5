#include "det_math.h"

#include <cmath>
#include <limits>

namespace pm {
namespace det {

namespace {

// ln 2 split so that k × kLn2Hi is exact for |k| < 2^11.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kSqrtHalf = 0.70710678118654752440;

}  // namespace

double Log(double x) {
    if (std::isnan(x) || x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (std::isinf(x)) return x;
    int e = 0;
    double m = std::frexp(x, &e);  // x = m 2^e, m in [0.5, 1), exact
    if (m < kSqrtHalf) {
        m *= 2;  // exact
        --e;
    }
    // ln m = 2 atanh(s), s = (m − 1) / (m + 1), |s| ≤ 0.1716: the series
    // s + s³/3 + ... reaches 1e-18 by its 12th term.
    const double s = (m - 1) / (m + 1);
    const double s2 = s * s;
    double sum = 0;
    for (int k = 23; k >= 3; k -= 2) sum = (sum + 1.0 / k) * s2;
    const double lnm = 2 * s + 2 * s * sum;
    const double de = e;
    return de * kLn2Hi + (de * kLn2Lo + lnm);
}

double Exp(double x) {
    if (std::isnan(x)) return x;
    if (x < -745.2) return 0;
    if (x > 709.78) return std::numeric_limits<double>::infinity();
    // x = k ln 2 + r, |r| ≤ ln 2 / 2; Taylor series of degree 18 in r.
    const double k = std::floor(x / (kLn2Hi + kLn2Lo) + 0.5);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;
    double sum = 1;
    for (int i = 18; i >= 1; --i) sum = 1 + sum * r / i;
    return std::ldexp(sum, static_cast<int>(k));
}

double Pow(double x, double y) {
    if (std::isnan(x) || std::isnan(y) || x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (y == 0) return 1;
    if (x == 0) return y > 0 ? 0 : std::numeric_limits<double>::infinity();
    if (x == 1) return 1;
    return Exp(y * Log(x));
}

double Cbrt(double x) {
    if (x == 0 || std::isnan(x) || std::isinf(x)) return x;
    const double a = x < 0 ? -x : x;
    double y = Exp(Log(a) / 3);
    y -= (y * y * y - a) / (3 * y * y);  // one Newton step to full precision
    return x < 0 ? -y : y;
}

}  // namespace det
}  // namespace pm
