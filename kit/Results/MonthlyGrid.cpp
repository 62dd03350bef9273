/*
 * Turns a run's monthly and yearly returns into rows of cells with their colour scales, and sorts
 * its warnings into groups. The grid's constructor gathers cells and totals by year, fills every
 * year between the extremes, then builds a separate scale for months and for years. A scale fixes
 * its limit once, and position() divides by it.
 */
#include "kit/Results/MonthlyGrid.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qm::kit {

DivergingScale::DivergingScale(const std::vector<double>& values) {
    std::vector<double> sizes;
    for (double v : values)
        if (std::isfinite(v)) sizes.push_back(std::abs(v));
    std::sort(sizes.begin(), sizes.end());
    const size_t n = sizes.size();
    if (n == 0) return;
    // Nearest-rank percentile: 10 sizes give ceil(9.5) = 10, so index 9, the largest; 40 give 38,
    // so index 37, and the two largest saturate the ramp.
    long long k = static_cast<long long>(std::ceil(double(n) * 0.95));
    long long at = std::clamp<long long>(k - 1, 0, static_cast<long long>(n) - 1);
    const double v = sizes[static_cast<size_t>(at)];
    limit = v > minimumLimit ? v : minimumLimit;
}

double DivergingScale::position(double value) const {
    if (!std::isfinite(value)) return 0;
    // The limit never falls below minimumLimit, so the division is sound. With a limit of 0.04,
    // 0.02 gives 0.5 and −0.08 gives −1.
    return std::clamp(value / limit, -1.0, 1.0);
}

MonthlyGrid::MonthlyGrid(const std::vector<core::Metrics::MonthReturn>& monthly,
                         const std::vector<core::Metrics::YearReturn>& yearly) {
    std::map<int64_t, std::vector<std::optional<double>>> cells;
    std::vector<double> monthValues, yearValues;
    for (const auto& m : monthly) {
        monthValues.push_back(m.ret);
        // A month outside 1 to 12 gets no cell, though its return already counts towards the
        // scale.
        if (m.month < 1 || m.month > 12) continue;
        auto& row = cells.try_emplace(m.year, 12).first->second;
        row[static_cast<size_t>(m.month - 1)] = m.ret;
    }
    std::map<int64_t, double> totals;
    for (const auto& y : yearly) {
        yearValues.push_back(y.ret);
        totals.emplace(y.year, y.ret);
    }
    std::optional<int64_t> lo, hi;
    auto widen = [&](int64_t y) {
        lo = lo ? std::min(*lo, y) : y;
        hi = hi ? std::max(*hi, y) : y;
    };
    for (const auto& [y, _] : cells) widen(y);
    for (const auto& [y, _] : totals) widen(y);
    if (lo) {
        // Returns in 2019 and 2021 alone still yield a 2020 row, with empty months and no total.
        for (int64_t y = *lo; y <= *hi; ++y) {
            Row row;
            row.year = y;
            if (auto it = cells.find(y); it != cells.end()) row.months = it->second;
            if (auto it = totals.find(y); it != totals.end()) row.total = it->second;
            rows.push_back(std::move(row));
        }
    }
    monthScale = DivergingScale(monthValues);
    yearScale = DivergingScale(yearValues);
}

std::vector<WarningGroup> groupWarnings(const std::vector<core::RunWarning>& warnings) {
    std::vector<WarningGroup> groups;
    std::map<std::string, size_t> index;
    for (const auto& w : warnings) {
        auto [it, added] = index.try_emplace(w.code, groups.size());
        if (added) groups.push_back({w.code, {}});
        groups[it->second].warnings.push_back(w);
    }
    for (auto& g : groups)
        std::stable_sort(g.warnings.begin(), g.warnings.end(), [](const auto& a, const auto& b) {
            // Two undated warnings compare equal, so the stable sort keeps their incoming order.
            if (!a.date || !b.date) return a.date.has_value() && !b.date.has_value();
            return *a.date < *b.date;
        });
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        if (a.warnings.size() != b.warnings.size()) return a.warnings.size() > b.warnings.size();
        return a.code < b.code;
    });
    return groups;
}

}  // namespace qm::kit
