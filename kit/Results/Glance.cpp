/*
 * Computes positions for small graphics: a probability on a log scale, and dots spread over levels
 * where they share a column.
 */
#include "kit/Results/Glance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace qm::kit {

double ProbabilityScale::position(double p) {
    if (!(p > 0)) return 0;
    const double q = std::min(p, top);
    // With top at 0.99, p = 0.9 gives -1 / -2 = 0.5, so the last tenth takes half the axis.
    return std::log10(1 - q) / std::log10(1 - top);
}

std::vector<DotStack::Dot> DotStack::layout(const std::vector<double>& values, double low, double high, double width,
                                            double dot) {
    std::vector<Dot> out;
    if (!(dot > 0)) return out;
    std::map<long long, int> counts;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        // Values outside the range sit at its ends; a range without width puts every dot in the
        // middle.
        const double f = high - low > 0 ? (std::clamp(v, low, high) - low) / (high - low) : 0.5;
        const double x = width * f;
        const double column = std::round(x / dot);
        if (!std::isfinite(column)) continue;
        const int k = ++counts[static_cast<long long>(column)];
        // Counts 1, 2, 3, 4, 5 in a column give levels 0, -1, 1, -2, 2.
        const int step = k == 1 ? 0 : (k % 2 == 0 ? -k / 2 : (k - 1) / 2);
        out.push_back({x, step});
    }
    return out;
}

int DotStack::reach(const std::vector<Dot>& dots) {
    int r = 0;
    for (const auto& d : dots) r = std::max(r, std::abs(d.step));
    return r;
}

}  // namespace qm::kit
