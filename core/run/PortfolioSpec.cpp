/*
 * Converts a portfolio specification to and from JSON, each strategy through its own pair of
 * functions, and builds the file's text from the same JSON.
 */
#include "core/run/PortfolioSpec.h"

namespace qm::core {

PortfolioSpec::Strategy PortfolioSpec::Strategy::fromJson(const JsonIn& in) {
    // A new field has to be added to this key list as well as to the reads below and to toJson.
    auto o = in.strictObject({"script", "params", "weight", "name"});
    Strategy s;
    s.script = o.required<std::string>("script");
    s.params = o.value<std::map<std::string, double>>("params", {});
    // A whole number of millionths: 250000 means 0.25.
    s.weight = o.required<int64_t>("weight");
    s.name = o.optional<std::string>("name");
    return s;
}

Json PortfolioSpec::Strategy::toJson() const {
    Json j = Json::object();
    j["script"] = script;
    // Left out when empty; fromJson turns the missing key back into an empty map, so the round
    // trip compares equal.
    if (!params.empty()) j["params"] = core::toJson(params);
    j["weight"] = weight;
    putOptional(j, "name", name);
    return j;
}

PortfolioSpec PortfolioSpec::fromJson(const JsonIn& in) {
    auto o = in.strictObject({"format", "version", "mode", "strategies", "rebalance"});
    const auto f = o.required<std::string>("format");
    const auto v = o.required<int64_t>("version");
    // Both must match exactly, and are checked before the mode and strategies are read.
    if (f != format || v != version)
        in.corrupted("not a version 1 portfolio (" + f + " " + std::to_string(v) + ")");
    PortfolioSpec p;
    p.mode = o.required<PortfolioMode>("mode");
    p.strategies = o.required<std::vector<Strategy>>("strategies");
    p.rebalance = o.optional<Rebalance>("rebalance");
    return p;
}

Json PortfolioSpec::toJson() const {
    Json j = Json::object();
    j["format"] = std::string(format);
    j["version"] = version;
    j["mode"] = core::toJson(mode);
    j["strategies"] = core::toJson(strategies);
    putOptional(j, "rebalance", rebalance);
    return j;
}

// Because keys are sorted here, the order of assignments in toJson doesn't affect the bytes.
std::string PortfolioSpec::encoded() const { return dumpSortedPretty(toJson()) + "\n"; }

}  // namespace qm::core
