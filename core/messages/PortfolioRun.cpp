/*
 * Converts a portfolio, its strategies and its dated weight segments to and from JSON, using the
 * same keys in both directions.
 */
#include "core/messages/PortfolioRun.h"

namespace qm::core {

PortfolioRun::Strategy PortfolioRun::Strategy::fromJson(const JsonIn& in) {
    auto o = in.object();
    Strategy s;
    s.source = o.required<std::string>("source");
    // A missing "params" reads as an empty map, yet toJson writes the key regardless, so such a
    // strategy gains "params": {} when written back.
    s.params = o.value<std::map<std::string, double>>("params", {});
    // Parts per million as an integer: 250000 is a quarter of the portfolio.
    s.weight = o.required<int64_t>("weight");
    s.name = o.optional<std::string>("name");
    return s;
}

Json PortfolioRun::Strategy::toJson() const {
    Json j = Json::object();
    j["source"] = source;
    j["params"] = core::toJson(params);
    j["weight"] = weight;
    putOptional(j, "name", name);
    return j;
}

PortfolioRun::WeightSegment PortfolioRun::WeightSegment::fromJson(const JsonIn& in) {
    auto o = in.object();
    WeightSegment w;
    w.from = o.required<Day>("from");
    w.weights = o.required<std::vector<int64_t>>("weights");
    return w;
}

Json PortfolioRun::WeightSegment::toJson() const {
    Json j = Json::object();
    j["from"] = from.iso();
    j["weights"] = core::toJson(weights);
    return j;
}

PortfolioRun PortfolioRun::fromJson(const JsonIn& in) {
    auto o = in.object();
    PortfolioRun p;
    p.mode = o.required<PortfolioMode>("mode");
    p.strategies = o.required<std::vector<Strategy>>("strategies");
    p.rebalance = o.optional<PortfolioRebalance>("rebalance");
    // Absent and empty stay distinct: no key gives nullopt, which toJson leaves out, while []
    // gives an empty vector, which it writes.
    p.weightSegments = o.optional<std::vector<WeightSegment>>("weight_segments");
    return p;
}

Json PortfolioRun::toJson() const {
    Json j = Json::object();
    j["mode"] = core::toJson(mode);
    j["strategies"] = core::toJson(strategies);
    putOptional(j, "rebalance", rebalance);
    putOptional(j, "weight_segments", weightSegments);
    return j;
}

}  // namespace qm::core
