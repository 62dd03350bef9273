/*
 * Reads a run trace from JSON, writes it back, and answers per-bar questions about it. The
 * top-level reader builds the record through the nested types' readers, and the writer mirrors it
 * key for key, so a key changed in one must change in the other. List lengths are not compared
 * while reading. Instead, the per-bar accessors check the index against the list they read, and
 * coveredBars gives the length that the per-bar lists share.
 */
#include "core/results/RunTrace.h"

#include <algorithm>

#include "core/values/Values.h"

namespace qm::core {

namespace {

// Shared by the three valueAt methods. A null entry inside the list and a bar past its end both
// come back as nullopt, so a caller can't tell them apart. With three values, bar 2 gives the last
// one and bar 3 gives nullopt.
template <class T>
std::optional<T> traceValueAt(const std::vector<std::optional<T>>& values, size_t bar) {
    return bar < values.size() ? values[bar] : std::nullopt;
}

Json memberJson(const std::vector<bool>& member) {
    Json out = Json::array();
    // std::vector<bool> yields proxy objects instead of real bools. Naming the type bool here, not
    // auto, turns each one into a plain value before it goes into the JSON array.
    for (bool b : member) out.push_back(b);
    return out;
}

}  // namespace

RunTrace::Security RunTrace::Security::fromJson(const JsonIn& in) {
    auto o = in.object();
    Security s;
    s.id = o.required<SecurityID>("id");
    s.ticker = o.required<std::string>("ticker");
    s.name = o.required<std::string>("name");
    s.kind = o.required<std::string>("kind");
    return s;
}

Json RunTrace::Security::toJson() const {
    Json j = Json::object();
    j["id"] = core::toJson(id);
    j["ticker"] = ticker;
    j["name"] = name;
    j["kind"] = kind;
    return j;
}

RunTrace::Line RunTrace::Line::fromJson(const JsonIn& in) {
    auto o = in.object();
    Line l;
    l.name = o.required<std::string>("name");
    l.line = o.required<int64_t>("line");
    l.unit = o.required<std::string>("unit");
    // Two levels of optional: the outer one says whether the line has a list at all, the inner one
    // whether a given bar has a value.
    l.values = o.optional<std::vector<std::optional<double>>>("values");
    return l;
}

Json RunTrace::Line::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["line"] = line;
    j["unit"] = unit;
    putOptional(j, "values", values);
    return j;
}

RunTrace::Condition RunTrace::Condition::fromJson(const JsonIn& in) {
    auto o = in.object();
    Condition c;
    c.statement = o.required<std::string>("statement");
    c.line = o.required<int64_t>("line");
    c.values = o.required<std::vector<std::optional<bool>>>("values");
    return c;
}

Json RunTrace::Condition::toJson() const {
    Json j = Json::object();
    j["statement"] = statement;
    j["line"] = line;
    j["values"] = core::toJson(values);
    return j;
}

RunTrace::Rank RunTrace::Rank::fromJson(const JsonIn& in) {
    auto o = in.object();
    Rank r;
    r.line = o.required<int64_t>("line");
    r.values = o.required<std::vector<std::optional<double>>>("values");
    return r;
}

Json RunTrace::Rank::toJson() const {
    Json j = Json::object();
    j["line"] = line;
    j["values"] = core::toJson(values);
    return j;
}

RunTrace::Sides RunTrace::Sides::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Filled by position, long before short as the struct declares them. Both are bools, so
    // swapping them would still compile.
    return {o.required<bool>("long"), o.required<bool>("short")};
}

Json RunTrace::Sides::toJson() const {
    Json j = Json::object();
    j["long"] = long_;
    j["short"] = short_;
    return j;
}

RunTrace::Rows RunTrace::Rows::fromJson(const JsonIn& in) {
    auto o = in.object();
    Rows r;
    // The eight lists hold the moments themselves, not one entry per bar, so they can't be indexed
    // by bar number. A kind of statement with no rows still needs its key, with an empty list.
    r.entryLong = o.required<std::vector<Moment>>("entry_long");
    r.entryShort = o.required<std::vector<Moment>>("entry_short");
    r.exitLong = o.required<std::vector<Moment>>("exit_long");
    r.exitShort = o.required<std::vector<Moment>>("exit_short");
    r.addLong = o.required<std::vector<Moment>>("add_long");
    r.addShort = o.required<std::vector<Moment>>("add_short");
    r.scaleOutLong = o.required<std::vector<Moment>>("scale_out_long");
    r.scaleOutShort = o.required<std::vector<Moment>>("scale_out_short");
    return r;
}

Json RunTrace::Rows::toJson() const {
    Json j = Json::object();
    j["entry_long"] = core::toJson(entryLong);
    j["entry_short"] = core::toJson(entryShort);
    j["exit_long"] = core::toJson(exitLong);
    j["exit_short"] = core::toJson(exitShort);
    j["add_long"] = core::toJson(addLong);
    j["add_short"] = core::toJson(addShort);
    j["scale_out_long"] = core::toJson(scaleOutLong);
    j["scale_out_short"] = core::toJson(scaleOutShort);
    return j;
}

RunTrace::Roll RunTrace::Roll::fromJson(const JsonIn& in) {
    auto o = in.object();
    Roll r;
    r.date = o.required<Day>("date");
    r.contract = o.required<std::string>("contract");
    r.from = o.required<double>("from");
    r.to = o.required<double>("to");
    return r;
}

Json RunTrace::Roll::toJson() const {
    Json j = Json::object();
    j["date"] = core::toJson(date);
    j["contract"] = contract;
    j["from"] = core::toJson(from);
    j["to"] = core::toJson(to);
    return j;
}

RunTrace RunTrace::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunTrace t;
    t.security = o.required<Security>("security");
    t.strategy = o.optional<int64_t>("strategy");
    t.dates = o.required<std::vector<Moment>>("dates");
    t.member = o.required<std::vector<bool>>("member");  // a null entry fails as a wrong type
    t.lines = o.required<std::vector<Line>>("lines");
    t.conditions = o.required<std::vector<Condition>>("conditions");
    t.rank = o.optional<Rank>("rank");
    t.sides = o.required<Sides>("sides");
    t.rows = o.required<Rows>("rows");
    t.rolls = o.optional<std::vector<Roll>>("rolls");
    return t;
}

std::optional<double> RunTrace::Line::valueAt(size_t bar) const {
    // The check must come before the dereference, since a line may have no list; such a line
    // answers nullopt for any bar.
    return values ? traceValueAt(*values, bar) : std::nullopt;
}

std::optional<bool> RunTrace::Condition::valueAt(size_t bar) const { return traceValueAt(values, bar); }

std::optional<double> RunTrace::Rank::valueAt(size_t bar) const { return traceValueAt(values, bar); }

// The bounds test comes first because operator[] on a vector does not check its index; past the
// end the answer is false.
bool RunTrace::isMemberAt(size_t bar) const { return bar < member.size() && member[bar]; }

// Takes the minimum over the per-bar lists. With 5 dates, 5 member flags, one line of 4 values and
// a rank of 3, the result is 3. Lines without a list are skipped, not counted as length zero, but
// a list that is present and empty brings the result to 0. The moments in rows and rolls play no
// part.
size_t RunTrace::coveredBars() const {
    size_t n = std::min(dates.size(), member.size());
    for (const auto& l : lines)
        if (l.values) n = std::min(n, l.values->size());
    for (const auto& c : conditions) n = std::min(n, c.values.size());
    if (rank) n = std::min(n, rank->values.size());
    return n;
}

Json RunTrace::toJson() const {
    Json j = Json::object();
    j["security"] = security.toJson();
    putOptional(j, "strategy", strategy);
    j["dates"] = core::toJson(dates);
    j["member"] = memberJson(member);
    j["lines"] = core::toJson(lines);
    j["conditions"] = core::toJson(conditions);
    putOptional(j, "rank", rank);
    j["sides"] = sides.toJson();
    j["rows"] = rows.toJson();
    putOptional(j, "rolls", rolls);
    return j;
}

}  // namespace qm::core
