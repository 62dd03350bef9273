/*
 * Tells whether an exchange trades on a day, and builds the per-exchange calendars that plans
 * read, cut at the last visible day. Session closes are counted in minutes, as day times 1440 plus
 * minute; they come from the store's session hours or, failing those, from the visible bars.
 * Finished sets are shared between callers through a small cache.
 */
#include "engine/sim/Calendars.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "engine/data/DataTypes.h"

namespace qm::engine::sim {

bool exchangeTrades(const data::Store& store, const std::string& exchange, data::DayNumber day) {
    auto cal = store.calendar(exchange);
    if (cal.empty()) return true;
    return std::binary_search(cal.begin(), cal.end(), day);
}

namespace {

PlanCalendars makePlanCalendars(const data::OpenStore& open) {
    const data::Store& store = *open.store();
    const int barMinutes = store.barMinutes();
    std::map<std::string, std::shared_ptr<lang::ExchangeCalendar>> made;
    for (const auto& s : store.securities()) {
        if (made.count(s.exchange)) continue;
        auto cal = std::make_shared<lang::ExchangeCalendar>();
        for (data::DayNumber d : store.calendar(s.exchange))
            if (d <= open.through()) cal->days.push_back(d);
        // The first security listed on an exchange decides this for the whole exchange.
        cal->everyDay = s.kind == data::SecurityKind::crypto;
        if (barMinutes > 0) {
            // The lowest value, so that any bar's end wins the max below; a session with neither
            // hours nor bars keeps it.
            cal->lastClose.assign(cal->days.size(), INT64_MIN);
            for (const auto& h : store.sessions())
                if (data::upperAscii(h.exchange) == data::upperAscii(s.exchange)) {
                    for (size_t i = 0; i < cal->days.size(); ++i) cal->lastClose[i] = int64_t(cal->days[i]) * 1440 + h.close;
                    break;
                }
        }
        made[s.exchange] = std::move(cal);
    }
    if (barMinutes > 0) {
        // Without hours, a session ends with the latest bar any of the exchange's securities has.
        for (size_t i = 0; i < store.size(); ++i) {
            auto& cal = made[store.security(i).exchange];
            if (cal->days.empty() || cal->lastClose.empty()) continue;
            const bool timed = std::any_of(store.sessions().begin(), store.sessions().end(), [&](const auto& h) {
                return data::upperAscii(h.exchange) == data::upperAscii(store.security(i).exchange);
            });
            if (timed) continue;
            const data::BarColumns b = open.visibleBars(i);
            // One index moves forward through the sessions as the bars advance, which relies on
            // both being in day order.
            size_t at = 0;
            for (size_t k = 0; k < b.size(); ++k) {
                const data::DayNumber d = b.date[k];
                while (at < cal->days.size() && cal->days[at] < d) ++at;
                if (at == cal->days.size()) break;
                if (cal->days[at] != d) continue;
                const int minute = b.minute.empty() ? 0 : b.minute[k];
                // A bar ends barMinutes after its minute: on day 2, minute 955 with 5-minute bars
                // gives 2880 + 960 = 3840.
                cal->lastClose[at] = std::max(cal->lastClose[at], int64_t(d) * 1440 + minute + barMinutes);
            }
        }
    }
    return {made.begin(), made.end()};
}

}  // namespace

std::shared_ptr<const PlanCalendars> planCalendars(const data::OpenStore& open) {
    // Every run and scan of the same data reads the same calendars: the last few are kept.
    static std::mutex mutex;
    static std::deque<std::pair<std::pair<std::string, data::DayNumber>, std::shared_ptr<const PlanCalendars>>> kept;
    const auto key = std::make_pair(open.store()->fingerprint(), open.through());
    {
        std::lock_guard lock(mutex);
        for (const auto& [k, c] : kept)
            if (k == key) return c;
    }
    // Built outside the lock so that other callers aren't held up meanwhile; two threads may both
    // build the same key, and either result serves.
    auto made = std::make_shared<const PlanCalendars>(makePlanCalendars(open));
    std::lock_guard lock(mutex);
    kept.emplace_back(key, made);
    // The entry added first goes, however recently it was used; callers still holding it keep it
    // alive through their shared pointer.
    if (kept.size() > 4) kept.pop_front();
    return made;
}

}  // namespace qm::engine::sim
