#include "engine/stats/TradeSequence.h"

#include <algorithm>
#include <vector>

#include "engine/stats/Sampling.h"
#include "engine/stats/Series.h"

namespace qm::engine::stats {

namespace {

core::TradeOrder::Figures tradeOrderFigures(std::span<const double> shares) {
    core::TradeOrder::Figures f;
    f.maxDrawdown = compoundedMaxDrawdown(shares);
    int64_t streak = 0;
    for (double s : shares) {
        streak = s < 0 ? streak + 1 : 0;
        f.losingStreak = std::max(f.losingStreak, streak);
    }
    return f;
}

}  // namespace

TradeOrderOutcome tradeOrder(const TradeOrderInput& in) {
    TradeOrderOutcome out;
    std::vector<const core::TradeRow*> closed;
    for (const auto& t : in.trades)
        if (!t.isOpen()) closed.push_back(&t);
    if (static_cast<int64_t>(closed.size()) < tradeOrderMinimumTrades) {
        out.skipped = "it needs at least two closed trades";
        return out;
    }
    if (in.daily.empty()) {
        out.skipped = "the run has no daily equity";
        return out;
    }
    // The order they closed in; trades closed together keep the order they were opened in.
    std::stable_sort(closed.begin(), closed.end(), [](const core::TradeRow* a, const core::TradeRow* b) {
        if (*a->exit != *b->exit) return *a->exit < *b->exit;
        if (a->entry != b->entry) return a->entry < b->entry;
        return a->id() < b->id();
    });
    // Each trade as a share of the equity at the close before the day it was opened (the first
    // day's equity for a trade opened on it).
    std::vector<double> shares;
    shares.reserve(closed.size());
    for (const auto* t : closed) {
        auto it = std::lower_bound(in.daily.begin(), in.daily.end(), t->entryDay(),
                                   [](const core::DailyRow& r, const core::Day& d) { return r.day < d; });
        const core::DailyRow& base = it == in.daily.begin() ? in.daily.front() : *(it - 1);
        if (base.equity.micros <= 0) {
            out.skipped = "equity was not above zero when a trade was opened";
            return out;
        }
        shares.push_back(static_cast<double>(t->pnl.micros) / static_cast<double>(base.equity.micros));
    }

    core::TradeOrder r;
    r.trades = static_cast<int64_t>(shares.size());
    r.paths = tradeOrderPaths;
    r.seed = in.seed;
    r.asTraded = tradeOrderFigures(shares);
    SplitMix64 rng(in.seed);
    std::vector<double> shuffled = shares, drawdowns, streaks;
    drawdowns.reserve(tradeOrderPaths);
    streaks.reserve(tradeOrderPaths);
    for (int64_t p = 0; p < tradeOrderPaths; ++p) {
        if (in.cancel && in.cancel->load(std::memory_order_relaxed)) {
            out.cancelled = true;
            return out;
        }
        // Fisher–Yates on the previous order: each shuffle is uniform whatever it starts from.
        for (size_t i = shuffled.size() - 1; i > 0; --i) std::swap(shuffled[i], shuffled[rng.below(i + 1)]);
        const auto f = tradeOrderFigures(shuffled);
        drawdowns.push_back(f.maxDrawdown);
        streaks.push_back(static_cast<double>(f.losingStreak));
    }
    r.maxDrawdown = summarise(drawdowns);
    r.losingStreak = summarise(streaks);
    out.value = r;
    return out;
}

}  // namespace qm::engine::stats
