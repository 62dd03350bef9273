/*
 * Converts a portfolio description to and from its JSON text and adds up its weights. The decoded
 * method parses the bytes through fromJson, which checks format and version before it reads the
 * rest; encoded writes what toJson builds, including the format and version that fromJson demands.
 */
#include "core/records/PortfolioSpec.h"

#include <limits>

namespace qm::core {

PortfolioSpec::Strategy PortfolioSpec::Strategy::fromJson(const JsonIn& in) {
    // A new key must be added to this list as well as to the reads below and to toJson.
    auto obj = in.strictObject({"script", "params", "weight", "name"});
    Strategy s;
    s.script = obj.required<std::string>("script");
    s.params = obj.value<std::map<std::string, double>>("params", {});
    s.weight = obj.required<int64_t>("weight");
    s.name = obj.optional<std::string>("name");
    return s;
}

Json PortfolioSpec::Strategy::toJson() const {
    Json j = Json::object();
    j["script"] = script;
    // Empty params are left out, and reading gives an empty map for a missing key, so the round
    // trip loses nothing.
    if (!params.empty()) j["params"] = core::toJson(params);
    j["weight"] = weight;
    putOptional(j, "name", name);
    return j;
}

int64_t PortfolioSpec::totalWeight() const {
    // The sum is 128 bits wide so that adding int64_t weights can't overflow, and it is clamped
    // after the last one. The largest int64_t, then 1, then -1 gives exactly the largest; clamping
    // at each step would end one lower. No strategies give 0.
    __int128 sum = 0;
    for (const auto& s : strategies) sum += s.weight;
    if (sum > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (sum < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(sum);
}

PortfolioSpec PortfolioSpec::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"format", "version", "mode", "strategies", "rebalance"});
    std::string fileFormat = obj.required<std::string>("format");
    int64_t fileVersion = obj.required<int64_t>("version");
    // Checked before the mode and strategies, so a different kind of file is reported as that and
    // not as a bad field.
    if (fileFormat != format || fileVersion != version)
        in.corrupted("not a version " + std::to_string(version) + " portfolio (" + fileFormat + " " +
                     std::to_string(fileVersion) + ")");
    PortfolioSpec p;
    p.mode = obj.required<PortfolioMode>("mode");
    p.strategies = obj.required<std::vector<Strategy>>("strategies");
    p.rebalance = obj.optional<Rebalance>("rebalance");
    return p;
}

Json PortfolioSpec::toJson() const {
    Json j = Json::object();
    j["format"] = format;
    j["version"] = version;
    j["mode"] = core::toJson(mode);
    j["strategies"] = core::toJson(strategies);
    putOptional(j, "rebalance", rebalance);
    return j;
}

std::string PortfolioSpec::encoded() const { return dumpSortedPretty(toJson()) + "\n"; }

PortfolioSpec PortfolioSpec::decoded(std::string_view bytes) { return readJson<PortfolioSpec>(bytes); }

}  // namespace qm::core
