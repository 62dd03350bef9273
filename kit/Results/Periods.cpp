/*
 * Derives the yearly table and the index ranges of months and years from a run's daily rows.
 * yearRows() takes drawdown and first and last days from the equity series, but the year's return
 * from the metrics, joining them by year. PeriodRanges makes a single pass over the days.
 */
#include "kit/Results/Periods.h"

namespace qm::kit {

std::vector<YearRow> yearRows(const core::Metrics& metrics, const std::vector<core::DailyRow>& daily,
                              const std::vector<core::EquityPoint>* benchmark) {
    std::map<int64_t, double> stated;
    for (const auto& y : metrics.yearlyReturns) stated.emplace(y.year, y.ret);
    const std::function<int(const core::Day&)> yearOf = [](const core::Day& d) { return d.year; };
    const auto bench = benchmarkReturns<int>(benchmark, yearOf);

    std::vector<core::Day> days;
    std::vector<double> equity;
    days.reserve(daily.size());
    equity.reserve(daily.size());
    for (const auto& r : daily) {
        days.push_back(r.day);
        // Equity is held in millionths: 1,234,500,000 micros become 1234.5.
        equity.push_back(static_cast<double>(r.equity.micros) / 1'000'000.0);
    }
    std::vector<YearRow> rows;
    for (const auto& p : periodStats<int>(days, equity, yearOf)) {
        YearRow row;
        row.year = p.key;
        if (auto it = stated.find(p.key); it != stated.end()) row.ret = it->second;
        if (auto it = bench.find(p.key); it != bench.end()) row.benchmark = it->second;
        row.maxDrawdown = p.maxDrawdown;
        row.first = p.first;
        row.last = p.last;
        // A year is partial if its data starts after January 10 or ends before December 20; those
        // two days themselves still count as full.
        row.partial = core::Day{p.key, 1, 10} < p.first || p.last < core::Day{p.key, 12, 20};
        rows.push_back(row);
    }
    return rows;
}

PeriodRanges::PeriodRanges(const std::vector<core::Day>& days) {
    for (size_t k = 0; k < days.size(); ++k) {
        const int64_t i = static_cast<int64_t>(k);
        // A new period starts one index early, at the previous period's last day, which serves as
        // its base. For Jan 30, Jan 31, Feb 3, Feb 4, January spans 0 to 1 and February 1 to 3.
        // The first period has no earlier day and starts at 0.
        const int64_t before = i == 0 ? 0 : i - 1;
        auto extend = [&](auto& map, const auto& key) {
            auto it = map.find(key);
            if (it == map.end()) map.emplace(key, Range{before, i});
            else it->second.upper = i;
        };
        extend(months, YearMonth::of(days[k]));
        extend(years, days[k].year);
    }
}

}  // namespace qm::kit
