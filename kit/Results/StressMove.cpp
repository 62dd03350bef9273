#include "kit/Results/StressMove.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

namespace {

using core::RandomEntries;
using core::StressTests;

const RandomEntries::Summary& pick(StressMetric m, const RandomEntries::Spread& s) {
    switch (m) {
        case StressMetric::cagr: return s.cagr;
        case StressMetric::sharpe: return s.sharpe;
        case StressMetric::maxDrawdown: return s.maxDrawdown;
    }
    return s.sharpe;
}

const RandomEntries::Summary& pick(StressMetric m, const StressTests::WindowSpread& s) {
    switch (m) {
        case StressMetric::cagr: return s.cagr;
        case StressMetric::sharpe: return s.sharpe;
        case StressMetric::maxDrawdown: return s.maxDrawdown;
    }
    return s.sharpe;
}

std::optional<StressMove> singleMove(StressMove::Test test, const StressTests::Single& s, StressMetric m,
                                 std::optional<double> base) {
    StressMove move;
    move.test = test;
    move.base = base;
    if (s.run) {
        move.value = StressMetrics::of(m, *s.run);
        return move;
    }
    if (s.reason) {
        move.reason = s.reason;
        return move;
    }
    return std::nullopt;
}

template <class Spread, class Run>
std::optional<StressMove> spreadMove(StressMove::Test test, const std::optional<Spread>& summary,
                                 const std::optional<std::vector<Run>>& runs, const std::optional<std::string>& reason,
                                 StressMetric m, std::optional<double> base) {
    StressMove move;
    move.test = test;
    move.base = base;
    if (runs)
        for (const auto& r : *runs)
            if (auto v = StressMetrics::of(m, r)) move.runs.push_back(*v);
    if (summary) {
        if (const auto& d = pick(m, *summary).dist) {
            move.value = d->q50;
            move.spread = *d;
            return move;
        }
    }
    if (reason) {
        move.reason = reason;
        return move;
    }
    return std::nullopt;
}

// The chart range of a list of values: 0...1 without finite values; otherwise from the least to
// the greatest, padded on each side by `padding` of the distance between them; a single value is
// widened by 1 when it is 0, else by 1% of its size.
std::pair<double, double> linearDomain(const std::vector<double>& values, double padding) {
    std::optional<double> lo, hi;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        lo = lo ? std::min(*lo, v) : v;
        hi = hi ? std::max(*hi, v) : v;
    }
    if (!lo) return {0.0, 1.0};
    if (*lo == *hi) {
        double e = *lo == 0 ? 1.0 : 0.01 * std::fabs(*lo);
        return {*lo - e, *hi + e};
    }
    double pad = padding * (*hi - *lo);
    return {*lo - pad, *hi + pad};
}

}  // namespace

std::string_view StressMetrics::rawValue(StressMetric m) {
    for (const auto& [v, t] : all)
        if (v == m) return t;
    return {};
}

std::optional<StressMetric> StressMetrics::fromRawValue(std::string_view text) {
    for (const auto& [v, t] : all)
        if (t == text) return v;
    return std::nullopt;
}

std::optional<double> StressMetrics::of(StressMetric m, const core::RandomEntries::Figures& f) {
    switch (m) {
        case StressMetric::cagr: return f.cagr;
        case StressMetric::sharpe: return f.sharpe;
        case StressMetric::maxDrawdown: return f.maxDrawdown;
    }
    return std::nullopt;
}

std::optional<double> StressMetrics::of(StressMetric m, const core::StressTests::Window& w) {
    switch (m) {
        case StressMetric::cagr: return w.cagr;
        case StressMetric::sharpe: return w.sharpe;
        case StressMetric::maxDrawdown: return w.maxDrawdown;
    }
    return std::nullopt;
}

std::vector<StressMove> StressMove::of(const core::StressTests& r, StressMetric m) {
    std::vector<StressMove> out;
    const auto base = StressMetrics::of(m, r.run);
    if (auto mv = singleMove(Test::costs, r.costs, m, base)) out.push_back(*mv);
    if (auto mv = singleMove(Test::late, r.late, m, base)) out.push_back(*mv);
    if (auto mv = spreadMove(Test::missed, r.missed.summary, r.missed.runs, r.missed.reason, m, base)) out.push_back(*mv);
    std::optional<double> startsBase;
    if (r.starts.run) startsBase = StressMetrics::of(m, *r.starts.run);
    if (auto mv = spreadMove(Test::starts, r.starts.summary, r.starts.runs, r.starts.reason, m, startsBase))
        out.push_back(*mv);
    return out;
}

std::pair<double, double> StressMove::domain(const std::vector<StressMove>& moves, std::optional<double> run) {
    std::vector<double> values;
    if (run) values.push_back(*run);
    for (const auto& mv : moves) {
        if (mv.value) values.push_back(*mv.value);
        if (mv.base) values.push_back(*mv.base);
        if (mv.spread) {
            values.push_back(mv.spread->q05);
            values.push_back(mv.spread->q95);
        }
        values.insert(values.end(), mv.runs.begin(), mv.runs.end());
    }
    return linearDomain(values, 0.05);
}

}  // namespace qm::kit
