/*
 * Helpers for a scheduled rebalance that flag the run days it falls on, order the candidates for
 * slots and judge whether a holding is traded. They keep no state, so a result depends on the
 * arguments alone. The text `every` picks a calendar period, and any text it doesn't know means a
 * fixed step in days.
 */
#include "engine/sim/Rebalance.h"

#include <cmath>

namespace qm::engine::sim {

std::vector<uint8_t> rebalanceDays(std::span<const data::DayNumber> days, const std::string& every, int64_t n) {
    std::vector<uint8_t> out(days.size(), 0);
    if (days.empty()) return out;
    // The period a day belongs to; a new period starts a rebalance.
    auto periodOf = [&](data::DayNumber d) -> int64_t {
        if (every == "week") {
            // 1970-01-01 was a Thursday: shifting by 3 makes each 7-day block start on a Monday.
            const int64_t x = static_cast<int64_t>(d) + 3;
            // Integer division rounds toward zero, so negative x needs the - 6 to round down: x =
            // -1 gives -7 / 7 = -1, where -1 / 7 would give 0 and join it to the week after.
            return x >= 0 ? x / 7 : (x - 6) / 7;
        }
        const core::Day day = data::dayOf(d);
        if (every == "month") return static_cast<int64_t>(day.year) * 12 + (day.month - 1);
        return static_cast<int64_t>(day.year) * 4 + (day.month - 1) / 3;  // quarter
    };
    if (every != "week" && every != "month" && every != "quarter") {
        // A step of at least 1 keeps the modulo below from dividing by zero. It counts entries of
        // `days`, not calendar days: n = 5 flags indexes 0, 5 and 10.
        const int64_t step = std::max<int64_t>(1, n);
        for (size_t k = 0; k < days.size(); ++k) out[k] = static_cast<int64_t>(k) % step == 0 ? 1 : 0;
        return out;
    }
    int64_t prev = periodOf(days[0]);
    out[0] = 1;
    for (size_t k = 1; k < days.size(); ++k) {
        const int64_t p = periodOf(days[k]);
        if (p != prev) out[k] = 1;
        prev = p;
    }
    return out;
}

std::vector<size_t> rebalanceOrder(const std::vector<bool>& held, std::optional<int64_t> keep) {
    std::vector<size_t> order;
    order.reserve(held.size());
    std::vector<bool> taken(held.size(), false);
    if (keep && *keep > 0) {
        const size_t top = static_cast<size_t>(std::min<int64_t>(*keep, static_cast<int64_t>(held.size())));
        for (size_t i = 0; i < top; ++i)
            if (held[i]) {
                order.push_back(i);
                taken[i] = true;
            }
    }
    for (size_t i = 0; i < held.size(); ++i)
        if (!taken[i]) order.push_back(i);
    return order;
}

Resize resizeOf(int64_t held, int64_t target, std::optional<double> band) {
    if (held == target) return Resize::kept;
    const double change = std::abs(static_cast<double>(target) - static_cast<double>(held));
    // With target 100 and band 0.25 a change of 24 is kept and one of 25 is traded. A target of 0
    // makes the limit 0, so the band can't hold back a full exit.
    if (band && *band > 0 && change < *band * static_cast<double>(target)) return Resize::kept;
    return target > held ? Resize::up : Resize::down;
}

core::Json rebalanceJson(const std::string& every, int64_t days, std::optional<double> band, std::optional<int64_t> keep) {
    core::Json r = core::Json::object();
    if (every == "week" || every == "month" || every == "quarter") r["every"] = every;
    else r["every"] = core::Json{{"days", days}};
    if (band) r["band"] = static_cast<int64_t>(std::llround(*band * 1e6));
    if (keep) r["keep"] = *keep;
    return r;
}

}  // namespace qm::engine::sim
