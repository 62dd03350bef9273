#include "engine/sim/Futures.h"

namespace qm::engine::sim {

std::vector<double> rollRatios(const data::SecurityInfo& chain, std::span<const data::DayNumber> dates) {
    bool any = false;
    for (const auto& a : chain.actions) any |= a.kind == data::ActionKind::roll && a.price > 0 && a.from > 0;
    if (!any) return {};
    std::vector<double> ratio(dates.size(), 1.0);
    double f = 1.0;
    size_t ai = chain.actions.size();
    for (size_t t = dates.size(); t-- > 0;) {
        // A roll takes effect at its day's close: that day's bar is still the old contract's.
        while (ai > 0 && chain.actions[ai - 1].date >= dates[t]) {
            const auto& a = chain.actions[--ai];
            if (a.kind == data::ActionKind::roll && a.price > 0 && a.from > 0)
                f *= static_cast<double>(a.price) / static_cast<double>(a.from);
        }
        ratio[t] = f;
    }
    return ratio;
}

}  // namespace qm::engine::sim
