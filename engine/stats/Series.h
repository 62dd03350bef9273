#pragma once
// Figures of return series that the run's metrics, its replays and the luck statistics share.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/run/DailyRow.h"
#include "core/values/Money.h"

namespace qm::engine::stats {

// A run's equity with its deposits and withdrawals taken out, as a fund's unit price would show it.
struct TimeWeighted {
    // One value per daily row, 1 on the first day: the growth of one unit of money invested at the
    // start. A flow buys or sells units at the day's price, so it moves no value here. Before the
    // account first holds equity above 0, and after it has none left, the value stands still.
    std::vector<double> index;
    // The daily returns, one for each day whose previous day ended with equity above 0:
    // (equity − that day's flow) ÷ previous equity − 1. A flow is booked at the end of its day.
    std::vector<double> returns;
    // For each return, the position of its day in the daily rows.
    std::vector<size_t> returnRows;
};

// `flows` is empty or holds one amount per row (deposits positive, withdrawals negative).
TimeWeighted timeWeighted(std::span<const core::DailyRow> daily, std::span<const core::Money> flows);

double mean(std::span<const double> values);
// The sample standard deviation (divisor n − 1); 0 with fewer than two values.
double sampleDeviation(std::span<const double> values);
// True when at least two values differ by more than the rounding of their arithmetic.
bool varies(std::span<const double> values);

// Mean ÷ sample standard deviation, per period; absent with fewer than two values that vary.
std::optional<double> periodSharpe(std::span<const double> returns);

// The deepest fall of a value series from its running peak, a fraction at most 0. The peak starts
// at `start` and a fall is counted only while the peak is above 0.
double maxDrawdown(std::span<const double> values, double start);

// The deepest fall of the compounded returns from their running peak, starting from 1.
double compoundedMaxDrawdown(std::span<const double> returns);

}  // namespace qm::engine::stats
