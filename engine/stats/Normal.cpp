/*
 * Evaluates the standard normal distribution both ways: the forward direction through the
 * complementary error function, the inverse through a fitted formula whose result is then
 * corrected against the forward one, so normalQuantile depends on normalCdf for its final
 * accuracy.
 */
#include "engine/stats/Normal.h"

#include <cmath>
#include <limits>

namespace qm::engine::stats {

// Using erfc rather than 1 + erf keeps small probabilities far in the lower tail from cancelling
// to 0.
double normalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

double normalQuantile(double p) {
    if (std::isnan(p) || p < 0 || p > 1) return std::numeric_limits<double>::quiet_NaN();
    // The exact ends must leave early: the tail formulas would take log(0) and divide infinity by
    // infinity.
    if (p == 0) return -std::numeric_limits<double>::infinity();
    if (p == 1) return std::numeric_limits<double>::infinity();
    // A rational first guess (relative error below 1.2e-9), then one step of Halley's method
    // against the exact distribution, which brings it to full double precision.
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01,  -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    const double low = 0.02425;
    double x;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - low) {
        // The middle is fitted in q² and multiplied by q, so it is odd around p = 0.5 and gives
        // exactly 0 there.
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        // The upper tail mirrors the lower one: same coefficients, 1 − p in place of p, sign
        // flipped.
        const double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    const double e = normalCdf(x) - p;
    // Dividing the error by the density at x gives the Newton step u; the next line's 1 + x × u /
    // 2 adds the curvature term, as the density's slope is −x times itself.
    const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

}  // namespace qm::engine::stats
