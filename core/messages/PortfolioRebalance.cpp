/*
 * Reads rebalancing settings in two ways, one that falls back on defaults and one that fails on
 * bad input, and writes them back.
 */
#include "core/messages/PortfolioRebalance.h"

namespace qm::core {

std::optional<PortfolioRebalance> PortfolioRebalance::fromValue(const std::optional<JSONValue>& value) {
    if (!value || !value->json().is_object()) return std::nullopt;
    auto every = RebalancePeriod::fromValue((*value)["every"]);
    // Without a readable period the whole setting is dropped, whereas a bad band or sell only
    // falls back to its default.
    if (!every) return std::nullopt;
    PortfolioRebalance r;
    r.every = *every;
    const Json& j = value->json();
    if (auto it = j.find("band"); it != j.end()) r.band = truncatedInteger(*it).value_or(0);
    if (auto it = j.find("sell"); it != j.end() && it->is_boolean()) r.sell = it->get<bool>();
    return r;
}

PortfolioRebalance PortfolioRebalance::fromJson(const JsonIn& in) {
    auto o = in.strictObject({"every", "band", "sell"});
    PortfolioRebalance r;
    r.every = o.required<RebalancePeriod>("every");
    r.band = o.value<int64_t>("band", 0);
    r.sell = o.value<bool>("sell", false);
    return r;
}

Json PortfolioRebalance::toJson() const {
    Json j = Json::object();
    j["every"] = every.toJson();
    j["band"] = band;
    // Leaving out false loses nothing, because both readers take a missing key as false.
    if (sell) j["sell"] = true;
    return j;
}

}  // namespace qm::core
