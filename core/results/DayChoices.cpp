/*
 * Converts the day-choices answer to and from JSON and finds a security's candidate within a
 * close. The answer nests closes, and each close nests its candidates, with every level read by
 * its own fromJson. List order carries the ranking, so the candidates must not be re-sorted on the
 * way through.
 */
#include "core/results/DayChoices.h"

#include "core/values/Values.h"

namespace qm::core {

DayChoices::Candidate DayChoices::Candidate::fromJson(const JsonIn& in) {
    auto o = in.object();
    Candidate c;
    c.id = o.required<SecurityID>("id");
    c.ticker = o.required<std::string>("ticker");
    c.side = o.required<Direction>("side");
    c.score = o.required<double>("score");
    // Absent for a candidate that was not ranked, so test for a value before comparing places; a
    // ranked one starts at 1.
    c.position = o.optional<int64_t>("position");
    c.outcome = o.required<Outcome>("outcome");
    // Counted from 0, so a holder of 0 is the first strategy and not the lack of one; only an
    // empty optional means no holder was given.
    c.holder = o.optional<int64_t>("holder");
    c.seq = o.optional<int64_t>("seq");
    c.status = o.optional<OrderStatus>("status");
    c.ordered = o.optional<int64_t>("ordered");
    c.filled = o.optional<int64_t>("filled");
    return c;
}

Json DayChoices::Candidate::toJson() const {
    Json j = Json::object();
    j["id"] = core::toJson(id);
    j["ticker"] = ticker;
    j["side"] = core::toJson(side);
    j["score"] = core::toJson(score);
    putOptional(j, "position", position);
    j["outcome"] = core::toJson(outcome);
    putOptional(j, "holder", holder);
    putOptional(j, "seq", seq);
    putOptional(j, "status", status);
    putOptional(j, "ordered", ordered);
    putOptional(j, "filled", filled);
    return j;
}

// A linear scan in list order. If a security is listed short first and long second, asking without
// a side gives the short one and asking for long gives the second. The pointer leads into this
// close's own vector, so it must not outlive the close or a change to that list; it is null when
// nothing matches.
const DayChoices::Candidate* DayChoices::Close::candidate(SecurityID id, std::optional<Direction> side) const {
    for (const auto& c : candidates)
        if (c.id == id && (!side || c.side == *side)) return &c;
    return nullptr;
}

DayChoices::Close DayChoices::Close::fromJson(const JsonIn& in) {
    auto o = in.object();
    Close c;
    c.date = o.required<Moment>("date");
    c.strategy = o.required<int64_t>("strategy");
    // The key and the field differ in name: "slots" in JSON, freeSlots in the struct. Absent is
    // not the same as 0, which says that no slot was free.
    c.freeSlots = o.optional<int64_t>("slots");
    c.ranked = o.optional<int64_t>("ranked");
    c.candidates = o.required<std::vector<Candidate>>("candidates");
    return c;
}

Json DayChoices::Close::toJson() const {
    Json j = Json::object();
    j["date"] = core::toJson(date);
    j["strategy"] = strategy;
    putOptional(j, "slots", freeSlots);
    putOptional(j, "ranked", ranked);
    j["candidates"] = core::toJson(candidates);
    return j;
}

DayChoices DayChoices::fromJson(const JsonIn& in) {
    auto o = in.object();
    DayChoices d;
    d.strategies = o.required<int64_t>("strategies");
    d.first = o.required<Moment>("first");
    d.last = o.required<Moment>("last");
    d.security = o.optional<RunTrace::Security>("security");
    d.closes = o.required<std::vector<Close>>("closes");
    return d;
}

Json DayChoices::toJson() const {
    Json j = Json::object();
    j["strategies"] = strategies;
    j["first"] = core::toJson(first);
    j["last"] = core::toJson(last);
    putOptional(j, "security", security);
    j["closes"] = core::toJson(closes);
    return j;
}

}  // namespace qm::core
