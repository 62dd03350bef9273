/*
 * Finds one instrument's two rates in layers: built-in defaults, then the kind's settings, then a
 * single override, each replacing only the numbers it gives.
 */
#include "engine/sim/Margins.h"

namespace qm::engine::sim {

SettledPpm settledRates(const core::MarginConfig& margins, bool futures, const std::vector<std::string>& names) {
    const core::SettledRates defaults = futures ? core::SettledMargin::futuresDefaults : core::SettledMargin::forexDefaults;
    const std::optional<core::SettledMargin>& kind = futures ? margins.futures : margins.forex;
    SettledPpm r{defaults.initial->value, defaults.maint->value};
    if (!kind) return r;
    if (kind->initial) r.initial = kind->initial->value;
    if (kind->maint) r.maint = kind->maint->value;
    if (kind->overrides)
        for (const auto& name : names) {
            auto it = kind->overrides->find(name);
            if (it == kind->overrides->end()) continue;
            if (it->second.initial) r.initial = it->second.initial->value;
            if (it->second.maint) r.maint = it->second.maint->value;
            // One entry ends the search, even when it sets only one number: with maint alone
            // given, initial keeps the rate found above and later names aren't tried.
            break;
        }
    return r;
}

}  // namespace qm::engine::sim
