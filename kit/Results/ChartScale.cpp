/*
 * Turns chart data into axis ranges and tick positions. The two domain functions pass over values
 * they cannot plot and return a range of non-zero width even when there is one value or none.
 * linearTicks is the core: countTicks extends its result with the help of step, and logTicks falls
 * back on it when a domain holds too few round values. The functions keep no state between calls.
 */
#include "kit/Results/ChartScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm::kit::ChartScale {

ClosedRange linearDomain(const std::vector<double>& values, double padding, bool includesZero) {
    bool any = false;
    double lo = 0, hi = 0;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        if (!any) lo = hi = v, any = true;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (!any) return {0, 1};
    if (includesZero) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    // Tested after zero is taken in, so with includesZero a lone 5 gives 0...5 and is padded
    // below, and only a lone 0 still lands here.
    if (lo == hi) {
        double e = lo == 0 ? 1.0 : std::abs(lo) * 0.01;
        return {lo - e, hi + e};
    }
    double pad = padding * (hi - lo);
    if (!includesZero) return {lo - pad, hi + pad};
    return {lo == 0 ? 0.0 : lo - pad, hi == 0 ? 0.0 : hi + pad};
}

ClosedRange logDomain(const std::vector<double>& values, double padding) {
    bool any = false;
    double lo = 0, hi = 0;
    for (double v : values) {
        if (!std::isfinite(v) || !(v > 0)) continue;
        if (!any) lo = hi = v, any = true;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (!any) return {1, 10};
    if (lo == hi) return {lo / 1.02, hi * 1.02};
    // The pad is a factor, so both ends move equally on a log axis: 10...1000 with padding 0.5
    // gives c = 10 and 1...10000.
    double c = std::pow(hi / lo, padding);
    return {lo / c, hi * c};
}

std::vector<double> linearTicks(ClosedRange d, int count) {
    const double lo = d.lower, hi = d.upper;
    const double span = hi - lo;
    if (!(span > 0) || !std::isfinite(span) || count < 2) return {lo};
    const int m = static_cast<int>(std::floor(std::log10(span / count)));
    std::vector<double> best;
    bool have = false;
    // Tries steps from finest to coarsest around span / count. For 0...10 and count 5, m is 0 and
    // step 2.5 wins with exactly five ticks.
    for (int e = m - 1; e <= m + 1; ++e) {
        for (double g : {1.0, 2.0, 2.5, 5.0}) {
            const double stepValue = g * std::pow(10.0, e);
            // The 1e-9 slack keeps a tick at an end of the domain when rounding leaves the
            // quotient just off a whole number.
            const double first = std::ceil(lo / stepValue - 1e-9);
            const double last = std::floor(hi / stepValue + 1e-9);
            if (!(first <= last)) continue;
            if (last - first + 1 > 1e6) continue;  // far too many to be a candidate
            std::vector<double> ticks;
            for (double k = first; k <= last; k += 1) {
                // Dividing by a whole power of ten gives 3 / 10 = 0.3, where 3 × 0.1 would give
                // 0.30000000000000004. Adding 0.0 turns a negative zero into plain zero.
                double v = e < 0 ? (g * k) / std::pow(10.0, -e) : std::pow(10.0, e) * (g * k);
                ticks.push_back(v + 0.0);
            }
            if (ticks.size() < 2) continue;
            if (!have) {
                best = std::move(ticks);
                have = true;
                continue;
            }
            const long long n = ticks.size(), b = best.size();
            const long long dn = std::llabs(n - count), db = std::llabs(b - count);
            if (dn < db || (dn == db && n > b)) best = std::move(ticks);
        }
    }
    if (!have) return {lo, hi};
    return best;
}

std::vector<double> logTicks(ClosedRange d) {
    const double lo = d.lower, hi = d.upper;
    if (!(lo > 0) || !(lo < hi)) return {lo};
    std::vector<double> ticks;
    for (double c = std::pow(10.0, std::floor(std::log10(lo))); c <= hi && ticks.size() < 10000; c *= 10) {
        for (double m : {1.0, 2.0, 5.0}) {
            double v = m * c;
            if (v >= lo && v <= hi) ticks.push_back(v);
        }
    }
    if (ticks.size() > 2) return ticks;
    return linearTicks(d, 4);
}

std::vector<double> countTicks(double top, int count) {
    if (!(top > 0) || !std::isfinite(top)) return {0, 1};
    std::vector<double> ticks = linearTicks({0, top}, count);
    const auto s = step(ticks);
    if (ticks.empty() || !s) return {0, top};
    // With top 9 and count 4 the ticks end at 7.5, so 10 is added.
    if (ticks.back() < top) ticks.push_back(ticks.back() + *s);
    return ticks;
}

std::optional<double> step(const std::vector<double>& ticks) {
    std::optional<double> best;
    for (size_t i = 1; i < ticks.size(); ++i) {
        double diff = std::abs(ticks[i] - ticks[i - 1]);
        if (diff > 0 && (!best || diff < *best)) best = diff;
    }
    return best;
}

int decimals(double stepValue) {
    if (!(stepValue > 0) || !std::isfinite(stepValue)) return 0;
    for (int d = 0; d <= 14; ++d) {
        double a = stepValue * std::pow(10.0, d);
        double off = std::abs(a - std::round(a));
        // The tolerance is relative from 1 upwards and absolute below. A step of 0.25 becomes 2.5,
        // then 25, which gives 2.
        if (a >= 1 ? off <= a * 0.000001 : off <= 0.000001) return d;
    }
    return 15;
}

std::vector<int> yearTicks(int a, int b, int n) {
    if (b < a) return {a};
    int stride = 100;
    for (int s : {1, 2, 5, 10, 20, 25, 50}) {
        // For positive years this counts the multiples of s in a...b: 2001...2024 with n = 5 has
        // 24, 12, then 4, so the stride is 5 and the years run from 2005 to 2020.
        if (b / s - (a - 1) / s <= n) {
            stride = s;
            break;
        }
    }
    std::vector<int> out;
    for (int y = ((a + stride - 1) / stride) * stride; y <= b; y += stride) out.push_back(y);
    return out;
}

}  // namespace qm::kit::ChartScale
