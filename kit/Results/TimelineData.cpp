/*
 * Lays a run out on an axis with one index per equity sample, then fits the compared curve,
 * exposure, benchmark trend, trade spans and lanes to it. The days are copied first because later
 * steps look their own data up by day, and a series that is filled gets one entry per index even
 * where it has no value. Lanes refer to the object's own copy of the trades, which must be
 * complete before they are built.
 */
#include "kit/Results/TimelineData.h"

#include <algorithm>
#include <deque>

namespace qm::kit {

// The ticker is the one on the entry day, so trades of one security can fall into different lanes
// after its ticker changes.
std::string TimelineData::laneKey(const core::RunFolder& run, const core::TradeRow& trade) {
    if (const core::SecurityInfo* info = run.security(trade.security)) {
        if (auto ticker = info->ticker(trade.entryDay())) return *ticker;
    }
    return "#" + std::to_string(trade.security.rawValue);
}

TimelineData::TimelineData(const core::RunFolder& run, const RunAnalysis& analysis, const EquityCurve* comparedCurve) {
    const auto& samples = analysis.curve.samples;
    const size_t n = samples.size();
    dates.reserve(n);
    days.reserve(n);
    equity.reserve(n);
    benchmark.reserve(n);
    drawdown.reserve(n);
    benchmarkDrawdown.reserve(n);
    for (const EquitySample& s : samples) {
        dates.push_back(s.date());
        days.push_back(s.day);
        equity.push_back(s.equity);
        benchmark.push_back(s.benchmark);
        drawdown.push_back(s.drawdown);
        benchmarkDrawdown.push_back(s.benchmarkDrawdown);
    }

    if (comparedCurve && n > 0) {
        std::unordered_map<core::Day, const EquitySample*> byDay;
        byDay.reserve(comparedCurve->samples.size());
        // try_emplace keeps the first sample when a day occurs twice.
        for (const EquitySample& s : comparedCurve->samples) byDay.try_emplace(s.day, &s);
        compared.reserve(n);
        comparedDrawdown.reserve(n);
        for (const core::Day& d : days) {
            auto it = byDay.find(d);
            if (it == byDay.end()) {
                compared.emplace_back();
                comparedDrawdown.emplace_back();
            } else {
                compared.emplace_back(it->second->equity);
                comparedDrawdown.emplace_back(it->second->drawdown);
            }
        }
    }

    {
        std::unordered_map<core::Day, double> gross;
        gross.reserve(analysis.exposure.samples.size());
        for (const ExposureSample& s : analysis.exposure.samples) gross.try_emplace(s.day, s.gross);
        invested.reserve(n);
        for (const core::Day& d : days) {
            auto it = gross.find(d);
            // A day without an exposure sample counts as nothing invested, not as unknown.
            invested.push_back(it == gross.end() ? 0.0 : it->second);
        }
    }

    trend.reserve(n);
    std::deque<double> window;
    double sum = 0;
    // A missing benchmark value neither enters nor resets the window, so the mean covers the last
    // 200 values present, not 200 days. The 200th value gives the first verdict, and a value equal
    // to the mean gives false.
    for (const auto& value : benchmark) {
        if (!value) {
            trend.emplace_back();
            continue;
        }
        window.push_back(*value);
        sum += *value;
        if (window.size() > trendLength) {
            sum -= window.front();
            window.pop_front();
        }
        if (window.size() == trendLength)
            trend.emplace_back(sum / static_cast<double>(trendLength) < *value);
        else
            trend.emplace_back();
    }

    std::unordered_map<core::Day, int64_t> indexOf;
    indexOf.reserve(n);
    for (size_t i = 0; i < n; ++i) indexOf.try_emplace(days[i], static_cast<int64_t>(i));
    spans.reserve(run.trades.size());
    for (const core::TradeRow& t : run.trades) {
        auto start = indexOf.find(t.entryDay());
        if (start == indexOf.end()) continue;
        // Open trades, and trades whose exit day isn't on the axis, run to the last index.
        int64_t end = static_cast<int64_t>(n) - 1;
        if (auto exitDay = t.exitDay()) {
            if (auto e = indexOf.find(*exitDay); e != indexOf.end()) end = e->second;
        }
        // Keeps the range from running backwards: entry at 10 and exit at 8 gives 10 to 10.
        end = std::max(end, start->second);
        spans.insert_or_assign(t.id(), DayWindow{start->second, end});
    }

    trades = run.trades;
    std::unordered_map<std::string, size_t> laneOf;
    for (const core::TradeRow& t : trades) {
        std::string key = laneKey(run, t);
        auto [it, added] = laneOf.try_emplace(key, lanes.size());
        if (added) lanes.push_back(Lane{std::move(key), {}});
        lanes[it->second].trades.push_back(std::cref(t));
    }
    // Lanes with the most trades come first; tickers are unique among lanes, so ties have one
    // fixed order.
    std::sort(lanes.begin(), lanes.end(), [](const Lane& a, const Lane& b) {
        if (a.trades.size() != b.trades.size()) return a.trades.size() > b.trades.size();
        return a.ticker < b.ticker;
    });
}

}  // namespace qm::kit
