/*
 * Reads the rebalance, adds and scale-out settings of a strategy from its JSON description.
 * Lookups go through two helpers that answer a missing key or a wrong type with nothing, so a
 * malformed setting is dropped and the rest is still read.
 */
#include "kit/Results/StrategyDepth.h"

namespace qm::kit {

namespace {
// The result points into `j`, so it must not outlive it.
const core::Json* member(const core::Json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}
std::optional<int64_t> number(const core::Json* j) {
    if (!j || !j->is_number()) return std::nullopt;
    return core::truncatedInteger(*j);
}
}  // namespace

StrategyDepth StrategyDepth::of(const core::Json& s) {
    StrategyDepth d;
    if (const core::Json* r = member(s, "rebalance"); r && r->is_object()) {
        Rebalance rb;
        const core::Json* every = member(*r, "every");
        // A missing or unreadable period becomes 0 days, so the rebalance entry is still reported
        // with its band and keep.
        rb.every = core::RebalancePeriod::fromValue(every ? std::optional<core::JSONValue>(*every) : std::nullopt)
                       .value_or(core::RebalancePeriod::days(0));
        if (auto band = number(member(*r, "band")); band && *band >= 1) rb.band = core::Ppm{*band};
        rb.keep = number(member(*r, "keep"));
        d.rebalance = rb;
    }
    if (const core::Json* adds = member(s, "adds")) d.maxAdds = number(member(*adds, "max"));
    if (const core::Json* steps = member(s, "scale_out")) {
        auto take = [&](const core::Json& e) {
            auto pct = number(member(e, "pct"));
            // A step without a numeric pct is left out, whatever its `at` says.
            if (!pct) return;
            ScaleOut step{core::Ppm{*pct}, std::nullopt};
            if (auto at = number(member(e, "at"))) step.at = core::Ppm{*at};
            d.scaleOut.push_back(step);
        };
        // Both a list of steps and one bare object are accepted.
        if (steps->is_array())
            for (const auto& e : *steps) take(e);
        else
            take(*steps);
    }
    return d;
}

std::vector<StrategyDepth> StrategyDepth::of(const core::EngineConfig& config) {
    std::vector<StrategyDepth> out;
    for (const auto& s : config.strategies()) out.push_back(of(s.json()));
    return out;
}

}  // namespace qm::kit
