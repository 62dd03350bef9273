#pragma once
// Runs set side by side: labels that tell them apart, what makes them not like-for-like, the
// seventeen headline metrics with the best value of each marked, the parameters they differ in,
// growth-of-one curves with a log axis, and stable colour slots for the compared runs.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/run/DailyRow.h"
#include "kit/History/RunDigest.h"

namespace qm::kit {

enum class ComparedMetric {
    totalReturn, cagr, maxDrawdown, sharpe, sortino, mar, ulcerIndex, longestDrawdown, exposure, trades,
    winRate, profitFactor, expectancy, avgBarsHeld, benchmarkCagr, beta, correlation
};

struct ComparedMetrics {
    enum class Unit { percent, signedPercent, ratio, count, days, dollars, decimal };
    enum class Better { higher, lower };
    static const std::vector<ComparedMetric>& all();
    static std::string rawValue(ComparedMetric m);
    static std::optional<ComparedMetric> named(const std::string& raw);
    static std::string title(ComparedMetric m);
    static Unit unit(ComparedMetric m);
    static std::optional<Better> better(ComparedMetric m);
    static std::optional<double> value(ComparedMetric m, const core::Metrics& metrics);
};

struct RunComparison {
    std::vector<RunDigest> runs;
    std::set<std::string> updates;
    // The data library's entry of each fingerprint it knows: the name a run's data goes by.
    std::map<std::string, std::string> dataNames;
    // The last day of each fingerprint's data, where the library can tell it: two versions of one
    // entry go by it.
    std::map<std::string, core::Day> dataLastDays;

    struct ParamDiff {
        std::string name;
        std::vector<std::optional<double>> values;
        friend bool operator==(const ParamDiff&, const ParamDiff&) = default;
    };
    struct Issue {
        enum class Kind { data, updatedData, settings, engine };
        Kind kind;
        std::vector<std::string> items;
        friend bool operator==(const Issue&, const Issue&) = default;
    };
    struct MetricRow {
        ComparedMetric metric;
        std::vector<std::optional<double>> values;
        std::set<size_t> best;
        friend bool operator==(const MetricRow&, const MetricRow&) = default;
    };

    std::vector<std::string> labels(const std::vector<std::string>& scripts, const std::vector<std::string>& times,
                                    bool includeScript) const;
    std::vector<Issue> issues() const;
    std::vector<MetricRow> metricRows() const;
    std::vector<ParamDiff> paramDiffs() const;
};

struct GrowthPoint {
    core::Day date;
    double growth = 1;
    friend bool operator==(const GrowthPoint&, const GrowthPoint&) = default;
};

struct GrowthCurve {
    static std::vector<GrowthPoint> make(const std::vector<core::DailyRow>& rows);
    struct Domain {
        double lower = 0, upper = 0;
    };
    static std::optional<Domain> logDomain(const std::vector<std::vector<GrowthPoint>>& curves);
    // Ticks of a logarithmic growth axis, ascending, all inside the domain: of the doublings of 1
    // (…, 0.5, 1, 2, 4, …), 1, 2 and 5 times the powers of ten, and the powers of ten alone, the one
    // with three to eight ticks inside whose ends come nearest the domain's; over a range too
    // narrow for any, evenly stepped round values.
    static std::vector<double> logTicks(const Domain& domain);
};

struct SeriesSlots {
    int capacity = 8;
    std::map<std::string, int> taken;  // run name → slot ("slots" is a Qt keyword)
    explicit SeriesSlots(int capacity = 8) : capacity(capacity) {}
    void update(const std::set<std::string>& selected, const std::vector<std::string>& order);
    std::vector<std::string> ordered() const;
    // Whether a slot's line is drawn dashed: four of the eight series colours sit close to another
    // (orange and red, blue and purple, teal and green, pink and red), so one of each such pair is
    // dashed and the eight lines tell apart by colour or by stroke.
    static bool dashed(int slot);
    friend bool operator==(const SeriesSlots&, const SeriesSlots&) = default;
};

}  // namespace qm::kit
