/*
 * Turns a run's daily equity into returns that leave out money moved in or out, and computes
 * statistics from lists of numbers. DailyReturns::of has transfersByRow place the transfers on
 * daily rows, then takes each return against the previous row and compounds it into the index. The
 * search for a row relies on the daily rows being in ascending order of day.
 */
#include "engine/study/DailyReturns.h"

#include <algorithm>
#include <cmath>

namespace qm::engine::study {

std::vector<int64_t> transfersByRow(const core::RunFolder& run) {
    std::vector<int64_t> out(run.daily.size(), 0);
    for (const auto& e : run.events) {
        if (e.kind != core::EventKind::transfer) continue;
        // The transfer counts on the first daily row on or after its day.
        auto it = std::lower_bound(run.daily.begin(), run.daily.end(), e.moment.day,
                                   [](const core::DailyRow& r, const core::Day& d) { return r.day < d; });
        // A transfer after the last daily row has no equity to correct and is dropped.
        if (it == run.daily.end()) continue;
        out[static_cast<size_t>(it - run.daily.begin())] += e.amount.micros;
    }
    return out;
}

int64_t periodsPerYear(const core::RunFolder& run) {
    if (run.metrics && run.metrics->periodsPerYear && *run.metrics->periodsPerYear > 0)
        return *run.metrics->periodsPerYear;
    for (const auto& s : run.symbols)
        if (s.kind == core::SecurityKind::crypto) return 365;
    return 252;
}

DailyReturns DailyReturns::of(const core::RunFolder& run) {
    DailyReturns r;
    r.perYear = periodsPerYear(run);
    const auto transfers = transfersByRow(run);
    double level = 1.0;
    for (size_t i = 0; i < run.daily.size(); ++i) {
        r.days.push_back(run.daily[i].day);
        std::optional<double> ret;
        if (i > 0) {
            const double before = static_cast<double>(run.daily[i - 1].equity.micros);
            if (before > 0) {
                // If equity goes from 100 to 160 with 50 paid in that day, the return is (160 -
                // 50) / 100 - 1 = 0.1.
                const double after = static_cast<double>(run.daily[i].equity.micros - transfers[i]);
                ret = after / before - 1.0;
                level *= 1.0 + *ret;
            }
        }
        // Pushed even when there is none, so position i means daily row i in all three lists.
        r.returns.push_back(ret);
        r.index.push_back(level);
    }
    return r;
}

MeanDev meanDev(const std::vector<double>& values) {
    MeanDev m;
    m.n = static_cast<int64_t>(values.size());
    if (values.empty()) return m;
    double sum = 0;
    for (double v : values) sum += v;
    m.mean = sum / static_cast<double>(values.size());
    if (values.size() >= 2) {
        double ss = 0;
        for (double v : values) ss += (v - m.mean) * (v - m.mean);
        m.dev = std::sqrt(ss / static_cast<double>(values.size() - 1));
    }
    return m;
}

std::optional<double> sharpeOf(const std::vector<double>& values, int64_t perYear) {
    MeanDev m = meanDev(values);
    // Written as a negation so that a NaN deviation gives none as well.
    if (!m.dev || !(*m.dev > 0)) return std::nullopt;
    return m.mean / *m.dev * std::sqrt(static_cast<double>(perYear));
}

double maxDrawdownOf(const std::vector<double>& index) {
    double peak = 0, worst = 0;
    bool first = true;
    for (double v : index) {
        if (first || v > peak) peak = v;
        first = false;
        // For 1, 1.2, 0.9 the peak is 1.2 and the result 0.9 / 1.2 - 1 = -0.25.
        if (peak > 0) worst = std::min(worst, v / peak - 1.0);
    }
    return worst;
}

double quantileOf(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    // Expects q from 0 to 1. For 10, 20, 30, 40 and q = 0.25 the position is 0.75, which gives
    // 17.5; at q = 1 the cap on hi keeps the index inside the list.
    const double pos = q * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<size_t>(std::floor(pos));
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    const double frac = pos - static_cast<double>(lo);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * frac;
}

}  // namespace qm::engine::study
