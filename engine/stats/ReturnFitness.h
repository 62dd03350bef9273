#pragma once
// A search's fitness measured on a bare series of period returns, as when a history is cut into
// halves: the measures a fitness names, computed from the returns alone.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "core/messages/SearchFitness.h"

namespace qm::engine::stats {

// The measures of the returns by their formula names: "total_return", "cagr" (growth over
// returns.size() ÷ periodsPerYear years), "volatility", "sharpe", "sortino", "max_drawdown"
// (positive, as formulas use it), "mar", "ulcer" and "upi". A measure that can't be computed is
// left out.
std::map<std::string, double> returnMeasures(std::span<const double> returns, int64_t periodsPerYear);

// The fitness of the returns; nothing when the measure it needs is missing or the formula fails.
std::optional<double> returnFitness(const core::SearchFitness& fitness, std::span<const double> returns,
                                    int64_t periodsPerYear);

}  // namespace qm::engine::stats
