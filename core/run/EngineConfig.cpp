/*
 * Answers questions about a run's configuration from loosely typed strategy descriptions. The
 * strategies() list is the common base: the close rule, markets and exchanges are each gathered by
 * walking it, so single and portfolio runs follow the same path. Values of an unexpected type are
 * skipped or replaced by a default instead of raising an error.
 */
#include "core/run/EngineConfig.h"

#include <algorithm>

namespace qm::core {

namespace {
// Gives null both for a missing key and for a value that isn't an object, which lets callers chain
// lookups. The pointer leads into j and is good only while j lives unchanged.
const Json* member(const Json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}
}  // namespace

std::vector<JSONValue> EngineConfig::strategies() const {
    std::vector<JSONValue> out;
    if (portfolio) {
        if (const Json* list = member(portfolio->json(), "strategies"); list && list->is_array()) {
            for (const auto& e : *list)
                if (const Json* s = member(e, "strategy")) out.emplace_back(*s);
            // A portfolio with the array settles the answer even when the array is empty; the
            // single strategy is consulted only when there is no such array.
            return out;
        }
    }
    if (strategy) out.push_back(*strategy);
    return out;
}

bool EngineConfig::flatAtClose() const {
    for (const auto& s : strategies()) {
        const Json* exits = member(s.json(), "exits");
        const Json* flat = exits ? member(*exits, "flat_at_close") : nullptr;
        // Only a JSON true counts: the text "true" or the number 1 leaves the strategy out.
        if (flat && flat->is_boolean() && flat->get<bool>()) return true;
    }
    return false;
}

Markets marketsOfStrategy(const Json& s) {
    const Json* m = member(s, "markets");
    if (!m) return Markets::exchange();
    if (m->is_array()) {
        // Starts from no markets and adds each known name. Unknown names and non-strings add
        // nothing, so ["crypto", "x", 3] gives crypto alone.
        Markets out{0};
        for (const auto& e : *m) {
            if (!e.is_string()) continue;
            const auto& w = e.get_ref<const std::string&>();
            if (w == "exchange") out.insert(Markets::exchange());
            else if (w == "crypto") out.insert(Markets::crypto());
            else if (w == "futures") out.insert(Markets::futures());
            else if (w == "forex") out.insert(Markets::forex());
        }
        return out;
    }
    if (m->is_string()) {
        const auto& w = m->get_ref<const std::string&>();
        if (w == "both") return Markets::both();
        if (w == "crypto") return Markets::crypto();
        return Markets::exchange();
    }
    return Markets::exchange();
}

Markets EngineConfig::markets() const {
    std::vector<Markets> sets;
    for (const auto& s : strategies()) sets.push_back(marketsOfStrategy(s.json()));
    return Markets::of(sets);
}

std::vector<std::string> EngineConfig::exchanges() const {
    std::vector<std::string> out;
    for (const auto& s : strategies()) {
        const Json* list = member(s.json(), "exchanges");
        if (list && list->is_array()) {
            for (const auto& e : *list)
                if (e.is_string()) out.push_back(e.get<std::string>());
        } else {
            out.push_back("US");
        }
    }
    if (out.empty()) out.push_back("US");
    // Sorting comes first because unique drops only neighbouring repeats. With one strategy
    // listing "XX" and "US" and another naming none, the list "XX", "US", "US" ends as "US", "XX".
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

EngineConfig EngineConfig::fromJson(const JsonIn& in) {
    auto o = in.object();
    EngineConfig c;
    c.strategy = o.optional<JSONValue>("strategy");
    c.portfolio = o.optional<JSONValue>("portfolio");
    c.run = o.required<RunSettings>("run");
    return c;
}

Json EngineConfig::toJson() const {
    Json j = Json::object();
    // Both descriptions go out as the JSON they hold, so keys this code doesn't know are written
    // too.
    if (strategy) j["strategy"] = strategy->json();
    if (portfolio) j["portfolio"] = portfolio->json();
    j["run"] = run.toJson();
    return j;
}

}  // namespace qm::core
