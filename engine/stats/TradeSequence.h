#pragma once
// The trade order test: a run's closed trades replayed one after another, each as a share of the
// equity it started from, first in the order they closed and then in shuffled orders. Every order
// ends at the same equity; only the falls along the way and the losing streaks differ.
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/results/TradeOrder.h"
#include "core/run/DailyRow.h"
#include "core/run/TradeRow.h"

namespace qm::engine::stats {

inline constexpr int64_t tradeOrderPaths = 1000;
inline constexpr int64_t tradeOrderMinimumTrades = 2;

struct TradeOrderInput {
    std::span<const core::TradeRow> trades;  // open trades are left out
    std::span<const core::DailyRow> daily;   // the run's equity, for the share each trade made
    uint64_t seed = 0;
    const std::atomic<bool>* cancel = nullptr;
};

// The record, or the reason there is none (a phrase to follow "No trade order: ").
struct TradeOrderOutcome {
    std::optional<core::TradeOrder> value;
    std::string skipped;
    bool cancelled = false;
};

TradeOrderOutcome tradeOrder(const TradeOrderInput& in);

}  // namespace qm::engine::stats
