/*
 * Converts the per-statement results of a run to and from JSON, and turns the period lengths into
 * fractions of the whole. LineResults::fromJson reads the top level and the nested types' own
 * fromJson methods build the parts; toJson mirrors that path. Required fields are written without
 * condition, while optional ones go through putOptional, so each key has to be spelled alike and
 * be equally optional on both sides.
 */
#include "core/run/LineResults.h"

namespace qm::core {

LineResults::Period LineResults::Period::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Filled by position, so this order must follow the members' declaration order in Period.
    return {o.required<Day>("from"), o.required<int64_t>("days")};
}
Json LineResults::Period::toJson() const {
    Json j = Json::object();
    // The namespace has to be named: inside this method a bare toJson would find the member, which
    // takes no argument.
    j["from"] = core::toJson(from);
    j["days"] = days;
    return j;
}

LineResults::Members LineResults::Members::fromJson(const JsonIn& in) {
    auto o = in.object();
    // By position again: min and max have the same type, so swapping them would compile and
    // silently exchange the bounds.
    return {o.required<double>("mean"), o.required<int64_t>("min"), o.required<int64_t>("max")};
}
Json LineResults::Members::toJson() const {
    Json j = Json::object();
    j["mean"] = core::toJson(mean);
    j["min"] = min;
    j["max"] = max;
    return j;
}

LineResults::Values LineResults::Values::fromJson(const JsonIn& in) {
    auto o = in.object();
    Values v;
    v.known = o.required<int64_t>("known");
    // The percentiles and bounds may each be missing on their own, whereas known and bins have to
    // be there even when no value was known.
    v.p10 = o.optional<double>("p10");
    v.p50 = o.optional<double>("p50");
    v.p90 = o.optional<double>("p90");
    v.lo = o.optional<double>("lo");
    v.hi = o.optional<double>("hi");
    v.bins = o.required<std::vector<int64_t>>("bins");
    return v;
}
Json LineResults::Values::toJson() const {
    Json j = Json::object();
    j["known"] = known;
    putOptional(j, "p10", p10);
    putOptional(j, "p50", p50);
    putOptional(j, "p90", p90);
    putOptional(j, "lo", lo);
    putOptional(j, "hi", hi);
    j["bins"] = core::toJson(bins);
    return j;
}

LineResults::Positions LineResults::Positions::fromJson(const JsonIn& in) {
    auto o = in.object();
    return {o.required<double>("mean"), o.required<int64_t>("max")};
}
Json LineResults::Positions::toJson() const {
    Json j = Json::object();
    j["mean"] = core::toJson(mean);
    j["max"] = max;
    return j;
}

LineResults::FillGap LineResults::FillGap::fromJson(const JsonIn& in) {
    auto o = in.object();
    // The median may be absent while the count of entries is still given.
    return {o.optional<double>("median"), o.required<int64_t>("entries")};
}
Json LineResults::FillGap::toJson() const {
    Json j = Json::object();
    putOptional(j, "median", median);
    j["entries"] = entries;
    return j;
}

LineResults::Line LineResults::Line::fromJson(const JsonIn& in) {
    auto o = in.object();
    Line l;
    l.line = o.required<int64_t>("line");
    l.lastLine = o.required<int64_t>("last_line");
    l.statement = o.required<Statement>("statement");
    l.name = o.optional<std::string>("name");
    l.members = o.optional<Members>("members");
    l.securities = o.optional<int64_t>("securities");
    l.share = o.optional<double>("share");
    l.values = o.optional<Values>("values");
    // The key and the member differ in name here; toJson has to use the same "signals".
    l.entrySignals = o.optional<int64_t>("signals");
    l.days = o.optional<int64_t>("days");
    l.crowdedDays = o.optional<int64_t>("crowded_days");
    l.positions = o.optional<Positions>("positions");
    l.gap = o.optional<FillGap>("gap");
    // Optional at two levels: the whole list may be missing, or single periods within it may have
    // no number, which keeps later entries at their period's position.
    l.byPeriod = o.optional<std::vector<std::optional<double>>>("by_period");
    return l;
}
Json LineResults::Line::toJson() const {
    Json j = Json::object();
    j["line"] = line;
    j["last_line"] = lastLine;
    j["statement"] = core::toJson(statement);
    putOptional(j, "name", name);
    putOptional(j, "members", members);
    putOptional(j, "securities", securities);
    putOptional(j, "share", share);
    putOptional(j, "values", values);
    putOptional(j, "signals", entrySignals);
    putOptional(j, "days", days);
    putOptional(j, "crowded_days", crowdedDays);
    putOptional(j, "positions", positions);
    putOptional(j, "gap", gap);
    putOptional(j, "by_period", byPeriod);
    return j;
}

// Sums the days first, then walks the periods with a running count. Periods of 100, 300 and 600
// days give 0 to 0.1, 0.1 to 0.4 and 0.4 to 1. A period of zero days still gets a zero-width
// range, so indices match those of periods.
std::vector<std::pair<double, double>> LineResults::spans() const {
    std::vector<std::pair<double, double>> out;
    if (!periods || periods->empty()) return out;
    int64_t total = 0;
    for (const auto& p : *periods) total += p.days;
    // Guards the divisions below against a zero total.
    if (total <= 0) return out;
    int64_t before = 0;
    for (const auto& p : *periods) {
        // The end of one range and the start of the next divide the same integers, so neighbours
        // meet exactly, without rounding gaps.
        out.emplace_back(double(before) / double(total), double(before + p.days) / double(total));
        before += p.days;
    }
    return out;
}

LineResults LineResults::fromJson(const JsonIn& in) {
    auto o = in.object();
    LineResults r;
    r.first = o.required<Day>("first");
    r.last = o.required<Day>("last");
    r.days = o.required<int64_t>("days");
    r.memberDays = o.required<int64_t>("member_days");
    r.periods = o.optional<std::vector<Period>>("periods");
    r.lines = o.required<std::vector<Line>>("lines");
    return r;
}

Json LineResults::toJson() const {
    Json j = Json::object();
    j["first"] = core::toJson(first);
    j["last"] = core::toJson(last);
    j["days"] = days;
    j["member_days"] = memberDays;
    putOptional(j, "periods", periods);
    j["lines"] = core::toJson(lines);
    return j;
}

}  // namespace qm::core
