/*
 * Converts the comparison of two runs, a and b, to and from JSON, and cuts a script's line diff
 * into shown lines and folds. Reading starts at RunChanges::fromJson, which hands the nested parts
 * to their own readers and the trades to the helpers in the unnamed namespace; toJson mirrors it.
 * Trades found in both runs keep their two sides under "a" and "b", while trades of one run carry
 * the side's keys directly in the row, so the two shapes have separate helpers. A key changed in a
 * reader must be changed in its writer too. The folding in Script::pieces works on the lines
 * already read and touches no JSON.
 */
#include "core/results/RunChanges.h"

#include <algorithm>

namespace qm::core {

namespace {

using Trade = RunChanges::Trade;
using Group = RunChanges::Group;

// The keys every row starts with, matched or not.
Trade changesRowHead(const JsonObjectIn& o) {
    Trade t;
    t.strategy = o.optional<int64_t>("strategy");
    t.security = o.required<SecurityID>("id");
    t.ticker = o.required<std::string>("ticker");
    t.side = o.required<Direction>("side");
    t.entry = o.required<Day>("entry");
    // A row without "decimals" reads as 0, and the writer puts the key in regardless, so such a
    // row gains "decimals": 0 when written back.
    t.decimals = o.optional<int64_t>("decimals").value_or(0);
    return t;
}

Json changesRowHeadJson(const Trade& t) {
    Json j = Json::object();
    putOptional(j, "strategy", t.strategy);
    j["id"] = core::toJson(t.security);
    j["ticker"] = t.ticker;
    j["side"] = core::toJson(t.side);
    j["entry"] = core::toJson(t.entry);
    j["decimals"] = t.decimals;
    return j;
}

// Both sides and both tallies are required here, each in an object of its own. The rows keep their
// order from the input.
Group changesBothFromJson(const JsonIn& in) {
    auto o = in.object();
    Group g;
    g.trades = o.required<int64_t>("trades");
    g.unchanged = o.required<int64_t>("unchanged");
    g.a = o.required<RunChanges::Tally>("a");
    g.b = o.required<RunChanges::Tally>("b");
    for (const auto& row : o.at("rows").array()) {
        auto r = row.object();
        Trade t = changesRowHead(r);
        t.a = r.required<RunChanges::Side>("a");
        t.b = r.required<RunChanges::Side>("b");
        t.changed = r.required<std::vector<Trade::Change>>("changed");
        g.rows.push_back(std::move(t));
    }
    g.truncated = o.required<bool>("truncated");
    return g;
}

// The flag says which run the trades belong to: true fills the a side of the group and its rows,
// false the b side. The other side stays empty, and so does what such a group has no key for, like
// the list of changes.
Group changesOnlyFromJson(const JsonIn& in, bool first) {
    auto o = in.object();
    Group g;
    g.trades = o.required<int64_t>("trades");
    for (const auto& row : o.at("rows").array()) {
        auto r = row.object();
        Trade t = changesRowHead(r);
        // The side is read from the row itself, not from a nested object: "trade", "quantity" and
        // "pnl" stand next to "id" and "ticker".
        auto side = RunChanges::Side::fromJson(row);
        (first ? t.a : t.b) = side;
        g.rows.push_back(std::move(t));
    }
    g.truncated = o.required<bool>("truncated");
    // The tally's keys likewise lie in the group's own object, beside "trades" and "rows", hence
    // the second read of the same input.
    auto tally = RunChanges::Tally::fromJson(in);
    (first ? g.a : g.b) = tally;
    return g;
}

Json changesBothJson(const Group& g) {
    Json j = Json::object();
    j["trades"] = g.trades;
    j["unchanged"] = g.unchanged;
    // The reader requires "a" and "b", so an unset tally is written as a default one instead of
    // being left out. The sides of each row below follow the same rule.
    j["a"] = g.a.value_or(RunChanges::Tally{}).toJson();
    j["b"] = g.b.value_or(RunChanges::Tally{}).toJson();
    Json rows = Json::array();
    for (const auto& t : g.rows) {
        Json r = changesRowHeadJson(t);
        r["a"] = t.a.value_or(RunChanges::Side{}).toJson();
        r["b"] = t.b.value_or(RunChanges::Side{}).toJson();
        r["changed"] = core::toJson(t.changed);
        rows.push_back(std::move(r));
    }
    j["rows"] = std::move(rows);
    j["truncated"] = g.truncated;
    return j;
}

// The flag must match the one the group was read with. With the wrong one the unset side is
// picked, and default values are written in place of the real figures without any error.
Json changesOnlyJson(const Group& g, bool first) {
    Json j = Json::object();
    j["trades"] = g.trades;
    (first ? g.a : g.b).value_or(RunChanges::Tally{}).putInto(j);
    Json rows = Json::array();
    for (const auto& t : g.rows) {
        Json r = changesRowHeadJson(t);
        (first ? t.a : t.b).value_or(RunChanges::Side{}).putInto(r);
        rows.push_back(std::move(r));
    }
    j["rows"] = std::move(rows);
    j["truncated"] = g.truncated;
    return j;
}

}  // namespace

RunChanges::Run RunChanges::Run::fromJson(const JsonIn& in) {
    auto o = in.object();
    Run r;
    r.name = o.required<std::string>("name");
    r.title = o.required<std::string>("title");
    r.fingerprint = o.required<std::string>("fingerprint");
    r.currency = o.required<Currency>("currency");
    r.strategies = o.optional<std::vector<std::string>>("strategies");
    r.closedPnL = o.required<Money>("closed_pnl");
    return r;
}

Json RunChanges::Run::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["title"] = title;
    j["fingerprint"] = fingerprint;
    j["currency"] = core::toJson(currency);
    putOptional(j, "strategies", strategies);
    j["closed_pnl"] = core::toJson(closedPnL);
    return j;
}

RunChanges::Script::Line RunChanges::Script::Line::fromJson(const JsonIn& in) {
    auto o = in.object();
    Line l;
    l.kind = o.required<Kind>("kind");
    l.text = o.required<std::string>("text");
    l.a = o.optional<int64_t>("a");
    l.b = o.optional<int64_t>("b");
    return l;
}

Json RunChanges::Script::Line::toJson() const {
    Json j = Json::object();
    j["kind"] = core::toJson(kind);
    j["text"] = text;
    putOptional(j, "a", a);
    putOptional(j, "b", b);
    return j;
}

RunChanges::Script RunChanges::Script::fromJson(const JsonIn& in) {
    auto o = in.object();
    Script s;
    s.strategy = o.optional<int64_t>("strategy");
    s.a = o.optional<std::string>("a");
    s.b = o.optional<std::string>("b");
    s.same = o.required<bool>("same");
    s.lines = o.required<std::vector<Line>>("lines");
    return s;
}

Json RunChanges::Script::toJson() const {
    Json j = Json::object();
    putOptional(j, "strategy", strategy);
    putOptional(j, "a", a);
    putOptional(j, "b", b);
    j["same"] = same;
    j["lines"] = core::toJson(lines);
    return j;
}

RunChanges::Setting RunChanges::Setting::fromJson(const JsonIn& in) {
    auto o = in.object();
    Setting s;
    s.path = o.required<std::string>("path");
    s.a = o.at("a").json();  // the key is required; null is a value of its own
    s.b = o.at("b").json();
    return s;
}

Json RunChanges::Setting::toJson() const {
    Json j = Json::object();
    // Both values are written even when null, because the reader insists on the two keys.
    j["path"] = path;
    j["a"] = a;
    j["b"] = b;
    return j;
}

RunChanges::Param RunChanges::Param::fromJson(const JsonIn& in) {
    auto o = in.object();
    // The values are matched to the fields by position, so reordering the fields of Param would
    // swap a and b here without a compile error.
    return {o.required<std::string>("name"), o.optional<double>("a"), o.optional<double>("b")};
}

Json RunChanges::Param::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    putOptional(j, "a", a);
    putOptional(j, "b", b);
    return j;
}

RunChanges::Tally RunChanges::Tally::fromJson(const JsonIn& in) {
    auto o = in.object();
    Tally t;
    t.closed = o.required<int64_t>("closed");
    t.open = o.required<int64_t>("open");
    t.closedPnL = o.required<Money>("closed_pnl");
    t.openPnL = o.required<Money>("open_pnl");
    return t;
}

// Adds the keys to an object the caller already holds, which lets a one-run group carry them flat.
// They must therefore stay distinct from the group's own "trades", "rows" and "truncated".
void RunChanges::Tally::putInto(Json& j) const {
    j["closed"] = closed;
    j["open"] = open;
    j["closed_pnl"] = core::toJson(closedPnL);
    j["open_pnl"] = core::toJson(openPnL);
}

Json RunChanges::Tally::toJson() const {
    Json j = Json::object();
    putInto(j);
    return j;
}

RunChanges::Side RunChanges::Side::fromJson(const JsonIn& in) {
    auto o = in.object();
    Side s;
    s.trade = o.required<int64_t>("trade");
    s.exit = o.optional<Moment>("exit");
    s.quantity = o.required<int64_t>("quantity");
    s.pnl = o.required<Money>("pnl");
    return s;
}

// Shares its object with the row head in one-run groups, so no key here may equal one from
// changesRowHeadJson; it would overwrite that value.
void RunChanges::Side::putInto(Json& j) const {
    j["trade"] = trade;
    putOptional(j, "exit", exit);
    j["quantity"] = quantity;
    j["pnl"] = core::toJson(pnl);
}

Json RunChanges::Side::toJson() const {
    Json j = Json::object();
    putInto(j);
    return j;
}

RunChanges RunChanges::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunChanges c;
    c.a = o.required<Run>("a");
    c.b = o.required<Run>("b");
    c.headline = o.required<std::string>("headline");
    c.scripts = o.required<std::vector<Script>>("scripts");
    c.settings = o.required<std::vector<Setting>>("settings");
    c.params = o.required<std::vector<Param>>("params");
    auto t = o.at("trades").object();
    c.trades.both = changesBothFromJson(t.at("both"));
    // The flags here and in toJson go together: true for "only_a", false for "only_b".
    c.trades.onlyA = changesOnlyFromJson(t.at("only_a"), true);
    c.trades.onlyB = changesOnlyFromJson(t.at("only_b"), false);
    c.sameData = o.required<bool>("same_data");
    return c;
}

Json RunChanges::toJson() const {
    Json j = Json::object();
    j["a"] = a.toJson();
    j["b"] = b.toJson();
    j["same_data"] = sameData;
    j["headline"] = headline;
    j["scripts"] = core::toJson(scripts);
    j["settings"] = core::toJson(settings);
    j["params"] = core::toJson(params);
    Json t = Json::object();
    t["both"] = changesBothJson(trades.both);
    t["only_a"] = changesOnlyJson(trades.onlyA, true);
    t["only_b"] = changesOnlyJson(trades.onlyB, false);
    j["trades"] = std::move(t);
    return j;
}

// Walks the lines once. A changed line becomes a piece of its own; a stretch of same lines is
// taken whole and then either shown in full or folded in the middle, keeping up to context lines
// next to each change. A negative context counts as 0, and an empty script gives no pieces.
std::vector<RunChanges::Script::Piece> RunChanges::Script::pieces(int64_t context) const {
    using Kind = Line::Kind;
    const int64_t c = std::max<int64_t>(context, 0);
    const int64_t n = int64_t(lines.size());
    std::vector<Piece> out;
    int64_t i = 0;
    while (i < n) {
        if (lines[size_t(i)].kind != Kind::same) {
            out.push_back(Piece::of(lines[size_t(i)]));
            ++i;
            continue;
        }
        // The stretch is the half-open range from j to i. It holds at least one line, so the outer
        // loop moves on with every pass.
        const int64_t j = i;
        while (i < n && lines[size_t(i)].kind == Kind::same) ++i;
        const int64_t k = i - j;
        // Context is kept only on a side that borders a change. A stretch at the very start has no
        // lead and one at the very end no tail, so a script without any change becomes a single
        // fold of all its lines.
        const int64_t lead = j > 0 ? c : 0;
        const int64_t tail = i < n ? c : 0;
        // Folds only when at least one line would be hidden. With context 3, a stretch of 10
        // between two changes gives 3 lines, a fold of 4 and 3 lines; a stretch of 6 is shown in
        // full, as 3 + 3 is not below 6.
        if (lead + tail < k) {
            for (int64_t x = j; x < j + lead; ++x) out.push_back(Piece::of(lines[size_t(x)]));
            out.push_back(Piece::fold(k - lead - tail));
            // The tail cannot repeat a line of the lead, since the test above leaves a gap of at
            // least one line between them.
            for (int64_t x = i - tail; x < i; ++x) out.push_back(Piece::of(lines[size_t(x)]));
        } else {
            for (int64_t x = j; x < i; ++x) out.push_back(Piece::of(lines[size_t(x)]));
        }
    }
    return out;
}

}  // namespace qm::core
