#pragma once
// The equity curve (equity and drawdown, with the benchmark beside it) and the exposure series of
// a run, drawn from its daily rows and benchmark points, with the helpers their charts share.
// Amounts are in currency units (micros / 1,000,000); drawdowns and exposures are fractions.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/run/DailyRow.h"
#include "core/run/EquityPoint.h"
#include "kit/Results/ChartScale.h"

namespace qm::kit {

// The point in time of a day's chart sample: seconds since 1970-01-01 00:00 UTC at its midnight.
int64_t instantOf(const core::Day& day);

struct EquitySample {
    core::Day day;
    double equity = 0;
    double drawdown = 0;
    std::optional<double> benchmark;          // the benchmark's equity that day
    std::optional<double> benchmarkDrawdown;  // present exactly when `benchmark` is
    int64_t date() const { return instantOf(day); }
    friend bool operator==(const EquitySample&, const EquitySample&) = default;
};

struct BenchmarkSample {
    int64_t date = 0;
    double equity = 0;
    double drawdown = 0;
    friend bool operator==(const BenchmarkSample&, const BenchmarkSample&) = default;
};

// Each value's fall below its running peak; 0 until the peak is above 0.
std::vector<double> drawdowns(const std::vector<double>& values);
// At least one value, and every value finite and above 0.
bool logScaleAllowed(const std::vector<double>& values);
// The index of the instant nearest `target` in ascending `dates`; ties go to the later one.
std::optional<size_t> nearestIndex(const std::vector<int64_t>& dates, int64_t target);

struct EquityCurve {
    std::vector<EquitySample> samples;  // one per daily row
    std::vector<BenchmarkSample> benchmarkSamples;

    EquityCurve() = default;
    EquityCurve(const std::vector<core::DailyRow>& daily, const std::vector<core::EquityPoint>* benchmark);

    bool hasBenchmark() const { return !benchmarkSamples.empty(); }
    // Every sample's equity, then every benchmark sample's.
    std::vector<double> plottedValues() const;
    bool logScaleAllowed() const { return kit::logScaleAllowed(plottedValues()); }
    ClosedRange equityDomain(bool log) const;
    ClosedRange drawdownDomain() const;
    std::vector<int64_t> dates() const;

    friend bool operator==(const EquityCurve&, const EquityCurve&) = default;
};

struct ExposureSample {
    core::Day day;
    double longSide = 0;   // ≥ 0
    double shortSide = 0;  // ≤ 0
    double gross = 0;      // long − short
    double net = 0;        // long + short
    int64_t date() const { return instantOf(day); }
    friend bool operator==(const ExposureSample&, const ExposureSample&) = default;
};

struct ExposureSeries {
    std::vector<ExposureSample> samples;  // only days whose equity is above 0

    ExposureSeries() = default;
    explicit ExposureSeries(const std::vector<core::DailyRow>& daily);

    bool hasLong() const;
    bool hasShort() const;
    ClosedRange domain() const;

    friend bool operator==(const ExposureSeries&, const ExposureSeries&) = default;
};

}  // namespace qm::kit
