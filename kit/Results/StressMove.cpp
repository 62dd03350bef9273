/*
 * Gathers the results of the stress tests into a uniform list of moves for one chosen metric, and
 * finds the range that holds them all. Tests with a single run go through singleMove and those
 * with many runs through spreadMove; a test with neither a figure nor a reason yields no move. The
 * overloads of pick and StressMetrics::of select the metric's field from the different result
 * types, so a new metric has to be added to each of their switches.
 */
#include "kit/Results/StressMove.h"

#include "kit/Results/ChartScale.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

namespace {

using core::RandomEntries;
using core::StressTests;

// Returns a reference into `s`, which must therefore outlive the result.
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
    // A run takes precedence over a reason. The move is kept even when the run lacks this metric,
    // and its value is then empty.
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
    // Runs are collected before the summary is looked at, so a move that ends up with only a
    // reason can still carry them. Runs without this metric are skipped, so positions here need
    // not match the source list.
    if (runs)
        for (const auto& r : *runs)
            if (auto v = StressMetrics::of(m, r)) move.runs.push_back(*v);
    if (summary) {
        // A summary without a distribution for this metric falls through to the reason below.
        if (const auto& d = pick(m, *summary).dist) {
            // The median stands for the whole test, so one extreme run does not shift it the way
            // it would a mean.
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

}  // namespace

std::string_view StressMetrics::rawValue(StressMetric m) {
    // Linear search through the same table that fromRawValue reads, which keeps the two directions
    // consistent.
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
    // The order of these calls is the order of the resulting list; absent tests leave no gap.
    if (auto mv = singleMove(Test::costs, r.costs, m, base)) out.push_back(*mv);
    if (auto mv = singleMove(Test::late, r.late, m, base)) out.push_back(*mv);
    if (auto mv = spreadMove(Test::missed, r.missed.summary, r.missed.runs, r.missed.reason, m, base)) out.push_back(*mv);
    // This test is compared with its own run's figure instead of the base used above. Without that
    // run the move has no base.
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
        // Individual runs can lie outside the 5th to 95th percentiles, so they are added as well.
        // If the percentiles are 0.1 and 0.4 but one run reached 0.6, the range must take in 0.6.
        values.insert(values.end(), mv.runs.begin(), mv.runs.end());
    }
    auto range = ChartScale::linearDomain(values, 0.05, false);
    return {range.lower, range.upper};
}

}  // namespace qm::kit
