#include "engine/sim/LineValues.h"

#include <algorithm>
#include <cmath>

namespace qm::engine::sim {

namespace {

double lineQuantile(const std::vector<double>& sorted, double q) {
    const double pos = q * static_cast<double>(sorted.size() - 1);
    const size_t i = static_cast<size_t>(std::floor(pos));
    const double f = pos - static_cast<double>(i);
    if (i + 1 >= sorted.size()) return sorted.back();
    return sorted[i] + (sorted[i + 1] - sorted[i]) * f;
}

}  // namespace

core::LineResults::Values summariseValues(std::vector<double>& values) {
    core::LineResults::Values v;
    v.known = static_cast<int64_t>(values.size());
    if (values.empty()) return v;
    std::sort(values.begin(), values.end());
    v.p10 = lineQuantile(values, 0.10);
    v.p50 = lineQuantile(values, 0.50);
    v.p90 = lineQuantile(values, 0.90);
    const double lo = lineQuantile(values, 0.02), hi = lineQuantile(values, 0.98);
    v.lo = lo;
    v.hi = hi;
    const size_t bins = hi > lo ? kLineBins : 1;
    v.bins.assign(bins, 0);
    for (double x : values) {
        size_t b = 0;
        if (bins > 1) {
            const double pos = (x - lo) / (hi - lo) * static_cast<double>(bins);
            b = pos <= 0 ? 0 : std::min(bins - 1, static_cast<size_t>(pos));
        }
        ++v.bins[b];
    }
    return v;
}

std::optional<double> medianOf(std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    return lineQuantile(values, 0.5);
}

}  // namespace qm::engine::sim
