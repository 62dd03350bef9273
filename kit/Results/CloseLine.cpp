/*
 * Turns a security's closes, held as whole millionths, into prices and then into the thinned,
 * scaled path of a small line without axes.
 */
#include "kit/Results/CloseLine.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

std::vector<double> CloseLine::closes(const core::Bars& bars) {
    std::vector<double> out;
    out.reserve(bars.close.size());
    for (const auto& c : bars.close) out.push_back(double(c.micros) / 1'000'000.0);
    return out;
}

std::vector<QPointF> CloseLine::points(const std::vector<double>& closes, bool log, double width, double height) {
    std::vector<double> values = closes;
    if (log)
        for (double& v : values) v = std::log(std::max(v, logFloor));
    const size_t n = values.size();
    if (n < 2) return {};
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const double low = *lo, high = *hi;
    // Equal values leave no range, and the scaling below would divide by zero.
    if (!(low < high)) return {};
    const auto wholeWidth = static_cast<int64_t>(std::floor(width));
    // A width of 300.7 counts as 300, so 1000 values give a step of 3 and 334 points. Below a
    // width of 2, only the first value is kept.
    const size_t step = wholeWidth < 2 ? n : std::max<size_t>(1, n / static_cast<size_t>(wholeWidth));
    std::vector<QPointF> out;
    out.reserve(n / step + 1);
    // The canvas's y grows downwards: the highest close lands at y = 2 and the lowest at height -
    // 2, which leaves a margin of two at both edges.
    for (size_t i = 0; i < n; i += step)
        out.emplace_back(width * double(i) / double(n - 1),
                         (height - 2) - (height - 4) * (values[i] - low) / (high - low));
    return out;
}

}  // namespace qm::kit
