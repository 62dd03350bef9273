/*
 * Reads and writes a search method as "grid" or as an object whose single key names the method,
 * and tells which methods have a trial budget.
 */
#include "core/messages/SearchMethod.h"

namespace qm::core {

std::optional<int64_t> SearchMethod::budget() const {
    if (kind == Kind::genetic || kind == Kind::cmaes) return trials;
    return std::nullopt;
}

SearchMethod SearchMethod::fromJson(const JsonIn& in) {
    if (in.json().is_string()) {
        std::string s = in.string();
        if (s == "grid") return grid();
        in.corrupted("unknown search method `" + s + "`");
    }
    auto o = in.object();
    if (o.contains("random")) {
        auto r = o.at("random").object();
        // Read into a local first: argument evaluation order is unspecified in C++, and this way a
        // missing "samples" is reported before a missing "seed".
        auto samples = r.required<int64_t>("samples");
        return random(samples, r.required<uint64_t>("seed"));
    }
    if (o.contains("genetic")) {
        auto g = o.at("genetic").object();
        auto trials = g.required<int64_t>("trials");
        return genetic(trials, g.required<uint64_t>("seed"));
    }
    // The last case needs no test, since at() reports the missing key.
    auto c = o.at("cmaes").object();
    auto trials = c.required<int64_t>("trials");
    return cmaes(trials, c.required<uint64_t>("seed"));
}

Json SearchMethod::toJson() const {
    Json inner = Json::object();
    switch (kind) {
        case Kind::grid: return "grid";
        case Kind::random:
            inner["samples"] = samples;
            inner["seed"] = seed;
            return Json{{"random", inner}};
        // Both share one shape; cmaes(200, 7) gives {"cmaes": {"trials": 200, "seed": 7}}.
        case Kind::genetic:
        case Kind::cmaes:
            inner["trials"] = trials;
            inner["seed"] = seed;
            return Json{{kind == Kind::genetic ? "genetic" : "cmaes", inner}};
    }
    return "grid";
}

}  // namespace qm::core
