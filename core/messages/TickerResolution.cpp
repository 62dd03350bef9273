/*
 * Reads and writes the reply that maps tickers to securities on one day, and looks a security up
 * in it. Matches convert themselves one by one inside the results list.
 */
#include "core/messages/TickerResolution.h"

#include "core/values/Values.h"

namespace qm::core {

TickerResolution::Match TickerResolution::Match::fromJson(const JsonIn& in) {
    auto o = in.object();
    Match m;
    m.ticker = o.required<std::string>("ticker");
    m.id = o.optional<SecurityID>("id");
    m.name = o.optional<std::string>("name");
    return m;
}

Json TickerResolution::Match::toJson() const {
    Json j = Json::object();
    j["ticker"] = ticker;
    putOptional(j, "id", id);
    putOptional(j, "name", name);
    return j;
}

// Scans linearly and skips matches without an id. The pointer refers into results, so it lasts
// only while this object lives and that list is not changed; null means no match has the id.
const TickerResolution::Match* TickerResolution::match(SecurityID id) const {
    for (const auto& m : results)
        if (m.id && *m.id == id) return &m;
    return nullptr;
}

TickerResolution TickerResolution::fromJson(const JsonIn& in) {
    auto o = in.object();
    TickerResolution r;
    r.date = o.required<Day>("date");
    r.results = o.required<std::vector<Match>>("results");
    return r;
}

Json TickerResolution::toJson() const {
    Json j = Json::object();
    j["date"] = date.iso();
    j["results"] = core::toJson(results);
    return j;
}

}  // namespace qm::core
