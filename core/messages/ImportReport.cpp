/*
 * Converts import reports to and from JSON. The issues and the first three counts are required,
 * while the remaining members may be absent and are then left out again on writing, so a report
 * keeps its shape through a round trip.
 */
#include "core/messages/ImportReport.h"

#include "core/values/Values.h"

namespace qm::core {

ImportReport ImportReport::fromJson(const JsonIn& in) {
    auto o = in.object();
    ImportReport r;
    r.issues = o.required<std::vector<ImportIssue>>("issues");
    r.securities = o.required<int64_t>("n_securities");
    r.bars = o.required<int64_t>("n_bars");
    r.actions = o.required<int64_t>("n_actions");
    // An absent count stays empty instead of becoming 0, and the two compare unequal: "n_rolls": 0
    // is written back, a missing one is not.
    r.rolls = o.optional<int64_t>("n_rolls");
    r.futuresLeftOut = o.optional<int64_t>("n_futures_left_out");
    r.forexLeftOut = o.optional<int64_t>("n_forex_left_out");
    r.currencies = o.optional<std::vector<Currency>>("currencies");
    r.forex = o.optional<int64_t>("n_forex");
    r.rates = o.optional<int64_t>("n_rates");
    r.barMinutes = o.optional<int64_t>("bar_minutes");
    r.sessions = o.optional<int64_t>("n_sessions");
    r.outsideSessions = o.optional<int64_t>("n_outside_sessions");
    return r;
}

Json ImportReport::toJson() const {
    // Qualified because the member toJson hides the namespace's overloads here.
    Json j = Json::object();
    j["issues"] = core::toJson(issues);
    j["n_securities"] = securities;
    j["n_bars"] = bars;
    j["n_actions"] = actions;
    putOptional(j, "n_rolls", rolls);
    putOptional(j, "n_futures_left_out", futuresLeftOut);
    putOptional(j, "n_forex_left_out", forexLeftOut);
    putOptional(j, "currencies", currencies);
    putOptional(j, "n_forex", forex);
    putOptional(j, "n_rates", rates);
    putOptional(j, "bar_minutes", barMinutes);
    putOptional(j, "n_sessions", sessions);
    putOptional(j, "n_outside_sessions", outsideSessions);
    return j;
}

}  // namespace qm::core
