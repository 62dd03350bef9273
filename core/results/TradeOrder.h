#pragma once
// The trade order test: the run's closed trades replayed in the order they were made and in many
// shuffled orders, with the as-traded figures beside their spread over the shuffles.
#include <cstdint>

#include "core/json/Json.h"
#include "core/results/Distribution.h"

namespace qm::core {

struct TradeOrder {
    struct Figures {
        double maxDrawdown = 0;  // "max_drawdown": a fraction of the running peak, zero or negative
        int64_t losingStreak = 0;  // "losing_streak": the longest run of losing trades

        static Figures fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Figures&, const Figures&) = default;
    };

    int64_t trades = 0;
    int64_t paths = 0;
    uint64_t seed = 0;
    Figures asTraded;           // "as_traded"
    Distribution maxDrawdown;   // "max_drawdown"
    Distribution losingStreak;  // "losing_streak"

    // Every key is required.
    static TradeOrder fromJson(const JsonIn& in);
    // "trades", "paths", "seed", "as_traded", "max_drawdown", "losing_streak"
    Json toJson() const;

    // The as-traded fall is deeper than in 95% of the shuffled orders.
    bool deeperThanShuffles() const { return asTraded.maxDrawdown < maxDrawdown.q05; }

    friend bool operator==(const TradeOrder&, const TradeOrder&) = default;
};

}  // namespace qm::core
