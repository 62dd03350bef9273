#pragma once
// Cutting a run's daily series into calendar periods: each period's return and deepest fall, the
// rows of the year table, the benchmark's returns per period and the sample range of each period.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/run/DailyRow.h"
#include "core/run/EquityPoint.h"
#include "core/run/Metrics.h"

namespace qm::kit {

struct YearMonth {
    int year = 0;
    int month = 0;
    static YearMonth of(const core::Day& d) { return {d.year, d.month}; }
    friend bool operator==(const YearMonth&, const YearMonth&) = default;
    friend auto operator<=>(const YearMonth&, const YearMonth&) = default;
};

template <class Key>
struct PeriodStat {
    Key key{};
    core::Day first;
    core::Day last;
    std::optional<double> ret;  // absent when the base is 0 or below
    double maxDrawdown = 0;     // 0 or negative
    friend bool operator==(const PeriodStat&, const PeriodStat&) = default;
};

// Runs of consecutive days sharing a key, each with its return from the previous run's last value
// (the first value for the first run) and its deepest fall below a peak that starts at that base.
template <class Key>
std::vector<PeriodStat<Key>> periodStats(const std::vector<core::Day>& days, const std::vector<double>& values,
                                         const std::function<Key(const core::Day&)>& keyOf) {
    std::vector<PeriodStat<Key>> out;
    if (days.empty() || values.empty()) return out;
    const size_t n = std::min(days.size(), values.size());
    double base = values[0];
    size_t i = 0;
    while (i < n) {
        const Key key = keyOf(days[i]);
        size_t j = i;
        while (j + 1 < n && keyOf(days[j + 1]) == key) ++j;
        double peak = base, worst = 0;
        for (size_t k = i; k <= j; ++k) {
            peak = std::max(peak, values[k]);
            if (peak > 0 && values[k] / peak - 1 < worst) worst = values[k] / peak - 1;
        }
        std::optional<double> ret;
        if (base > 0) ret = values[j] / base - 1;
        out.push_back({key, days[i], days[j], ret, worst});
        base = values[j];
        i = j + 1;
    }
    return out;
}

struct YearRow {
    int year = 0;
    std::optional<double> ret;        // as the summary states it
    std::optional<double> benchmark;  // the benchmark's return that year
    double maxDrawdown = 0;
    core::Day first;
    core::Day last;
    bool partial = false;  // starts after 10 January or ends before 20 December
    std::optional<double> excess() const {
        if (ret && benchmark) return *ret - *benchmark;
        return std::nullopt;
    }
    friend bool operator==(const YearRow&, const YearRow&) = default;
};

std::vector<YearRow> yearRows(const core::Metrics& metrics, const std::vector<core::DailyRow>& daily,
                              const std::vector<core::EquityPoint>* benchmark);

// The benchmark's return per key; a key met twice keeps its first period's return.
template <class Key>
std::map<Key, double> benchmarkReturns(const std::vector<core::EquityPoint>* benchmark,
                                       const std::function<Key(const core::Day&)>& keyOf) {
    std::map<Key, double> out;
    if (!benchmark || benchmark->empty()) return out;
    std::vector<core::Day> days;
    std::vector<double> values;
    days.reserve(benchmark->size());
    values.reserve(benchmark->size());
    for (const auto& p : *benchmark) {
        days.push_back(p.day);
        values.push_back(static_cast<double>(p.equity.micros) / 1'000'000.0);
    }
    for (const auto& s : periodStats<Key>(days, values, keyOf))
        if (s.ret) out.emplace(s.key, *s.ret);
    return out;
}

// Inclusive index ranges of each month and year: from the sample before the period's first day
// (its return's base; 0 for the period holding index 0) to its last sample.
struct PeriodRanges {
    struct Range {
        int64_t lower = 0;
        int64_t upper = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    std::map<YearMonth, Range> months;
    std::map<int, Range> years;

    PeriodRanges() = default;
    explicit PeriodRanges(const std::vector<core::Day>& days);
    friend bool operator==(const PeriodRanges&, const PeriodRanges&) = default;
};

}  // namespace qm::kit
