#include "engine/sim/LineValues.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>

namespace qm::engine::sim {

namespace {

// Where quantile q falls in n sorted values: the lower index and the weight of the next one.
std::pair<size_t, double> quantilePosition(size_t n, double q) {
    const double pos = q * static_cast<double>(n - 1);
    const size_t i = static_cast<size_t>(std::floor(pos));
    return {i, pos - static_cast<double>(i)};
}

// Quantiles of `values` (reordered), linearly interpolated between the values at the two indices
// either side of the quantile's position in the sorted values. Each needed index is put in place
// by selection, from the lowest up, so the whole is never sorted; `qs` ascending.
template <size_t N>
std::array<double, N> selectQuantiles(std::vector<double>& values, const std::array<double, N>& qs) {
    const size_t n = values.size();
    std::array<double, N> out{};
    size_t placed = 0;  // no value from `placed` on is less than one before it; the indices asked so far hold their sorted values
    auto at = [&](size_t i) {
        if (i >= placed) {
            std::nth_element(values.begin() + static_cast<std::ptrdiff_t>(placed), values.begin() + static_cast<std::ptrdiff_t>(i),
                             values.end());
            placed = i + 1;
        }
        return values[i];
    };
    for (size_t k = 0; k < N; ++k) {
        const auto [i, f] = quantilePosition(n, qs[k]);
        if (i + 1 >= n) {
            out[k] = at(n - 1);
            continue;
        }
        const double lo = at(i);
        // The next sorted value: the least of the values after index i.
        double hi;
        if (i + 1 < placed) {
            hi = values[i + 1];
        } else {
            auto m = std::min_element(values.begin() + static_cast<std::ptrdiff_t>(i + 1), values.end());
            std::iter_swap(values.begin() + static_cast<std::ptrdiff_t>(i + 1), m);
            placed = i + 2;
            hi = values[i + 1];
        }
        out[k] = lo + (hi - lo) * f;
    }
    return out;
}

}  // namespace

core::LineResults::Values summariseValues(std::vector<double>& values) {
    core::LineResults::Values v;
    v.known = static_cast<int64_t>(values.size());
    if (values.empty()) return v;
    const auto q = selectQuantiles(values, std::array<double, 5>{0.02, 0.10, 0.50, 0.90, 0.98});
    v.p10 = q[1];
    v.p50 = q[2];
    v.p90 = q[3];
    const double lo = q[0], hi = q[4];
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
    return selectQuantiles(values, std::array<double, 1>{0.5})[0];
}

}  // namespace qm::engine::sim
