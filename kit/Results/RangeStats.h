#pragma once
// What happened inside a stretch of a run's equity chart: returns and deepest falls of the strategy
// and the benchmark, the share of days invested, the trades entered, how many of the closed ones
// won, and the best and worst trade by return on the money put in.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/run/DailyRow.h"
#include "core/run/TradeRow.h"
#include "kit/Results/Series.h"

namespace qm::kit {

struct RangeStats {
    core::Day first;
    core::Day last;
    int64_t days = 0;
    std::optional<double> strategyReturn;
    std::optional<double> benchmarkReturn;
    double worstFall = 0;
    std::optional<double> benchmarkWorstFall;  // only when every sample has a benchmark value
    double invested = 0;
    int64_t trades = 0;
    std::optional<double> won;
    std::optional<core::TradeRow> best;
    std::optional<core::TradeRow> worst;

    // Nothing when the range, clamped to the samples, holds none.
    static std::optional<RangeStats> make(const EquityCurve& curve, const std::vector<core::DailyRow>& daily,
                                          const std::vector<core::TradeRow>& trades, int64_t lower, int64_t upper);
    // The deepest fall below the running peak; no fall counts until a value above 0 is seen.
    static double worstFallOf(const std::vector<double>& values);
    // A closed trade's profit over the money its entry put in (point value × units × entry price);
    // none for an open trade, a trade in another currency or an entry worth nothing.
    static std::optional<double> returnOnEntry(const core::TradeRow& trade);

    friend bool operator==(const RangeStats&, const RangeStats&) = default;
};

}  // namespace qm::kit
