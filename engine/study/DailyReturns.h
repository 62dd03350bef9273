#pragma once
// A finished run's daily returns with deposits and withdrawals left out (a time-weighted index),
// and the plain statistics drawn from them.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/run/RunFolder.h"

namespace qm::engine::study {

struct DailyReturns {
    std::vector<core::Day> days;                // one per daily row
    std::vector<double> index;                  // growth of one unit, 1 on the first day
    std::vector<std::optional<double>> returns;  // returns[i] from day i-1 to day i; none on day 0
    int64_t perYear = 252;                      // trading days in a year, for annualising

    // Each day's return is (equity - transfers of that day) / the day before's equity - 1: money
    // moved in or out at a day's close is not counted as gain or loss. A day after a close with
    // equity at or below zero has no return and leaves the index where it was.
    static DailyReturns of(const core::RunFolder& run);
};

// The mean and the sample standard deviation (n - 1); the deviation needs two values.
struct MeanDev {
    double mean = 0;
    std::optional<double> dev;
    int64_t n = 0;
};
MeanDev meanDev(const std::vector<double>& values);

// Mean over standard deviation, times the square root of `perYear`; none without two values that
// vary.
std::optional<double> sharpeOf(const std::vector<double>& values, int64_t perYear);

// The deepest fall of a growth index from its running peak, as a fraction (zero or negative).
double maxDrawdownOf(const std::vector<double>& index);

// The q-quantile of sorted values by linear interpolation between closest ranks.
double quantileOf(const std::vector<double>& sorted, double q);

// Trading days in a year for a run: the summary's figure, else 365 when the run traded coins,
// else 252.
int64_t periodsPerYear(const core::RunFolder& run);

// Net money moved into the account on each day (deposits positive), from its transfer events.
std::vector<int64_t> transfersByRow(const core::RunFolder& run);

}  // namespace qm::engine::study
