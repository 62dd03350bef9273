/*
 * Carries the trade order figures to and from JSON, with the nested as-traded record handled by
 * its own pair of functions. The names "max_drawdown" and "losing_streak" occur at two levels:
 * plain numbers inside "as_traded", and whole distributions at the top. A reader must therefore
 * pick the level before the key.
 */
#include "core/results/TradeOrder.h"

namespace qm::core {

TradeOrder::Figures TradeOrder::Figures::fromJson(const JsonIn& in) {
    auto o = in.object();
    Figures f;
    f.maxDrawdown = o.required<double>("max_drawdown");
    f.losingStreak = o.required<int64_t>("losing_streak");
    return f;
}

Json TradeOrder::Figures::toJson() const {
    Json j = Json::object();
    j["max_drawdown"] = core::toJson(maxDrawdown);
    j["losing_streak"] = losingStreak;
    return j;
}

TradeOrder TradeOrder::fromJson(const JsonIn& in) {
    auto o = in.object();
    TradeOrder t;
    t.trades = o.required<int64_t>("trades");
    t.paths = o.required<int64_t>("paths");
    t.seed = o.required<uint64_t>("seed");
    // Held as a nested object, so its two numbers don't collide with the distributions of the same
    // names.
    t.asTraded = o.required<Figures>("as_traded");
    t.maxDrawdown = o.required<Distribution>("max_drawdown");
    t.losingStreak = o.required<Distribution>("losing_streak");
    return t;
}

Json TradeOrder::toJson() const {
    Json j = Json::object();
    j["trades"] = trades;
    j["paths"] = paths;
    j["seed"] = seed;
    j["as_traded"] = asTraded.toJson();
    j["max_drawdown"] = maxDrawdown.toJson();
    j["losing_streak"] = losingStreak.toJson();
    return j;
}

}  // namespace qm::core
