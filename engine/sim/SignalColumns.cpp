/*
 * Lets a run follow the rows of a signals folder instead of a script's evaluated columns.
 * signalsStrategy reads the strategy description through SigDescription, has the SignalColumns
 * constructor index the rows by security and check them against the open data, then registers
 * outputs that say which file and column feed them. Plan outputs and column outputs are added in
 * pairs, so that one index serves both. Afterwards selects, membership and column answer per
 * security from that index, walking rows and bars together by date. Failures leave as SimError,
 * BAD_REQUEST for the description and SIGNALS_ERROR for the folder.
 */
#include "engine/sim/SignalColumns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "core/csv/RunFileError.h"
#include "core/run/EngineConfig.h"
#include "engine/sim/SignalsInputs.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::sim {

namespace {

// Stands for an unknown value, as opposed to 0, which for a condition means it did not hold.
constexpr double kSigNaN = std::numeric_limits<double>::quiet_NaN();

// Reading the strategy description: every refusal names the key and what it should hold.
class SigDescription {
public:
    // Only a reference is kept, so the JSON must outlive this object.
    explicit SigDescription(const core::Json& root) : root_(root) {}

    // Being noreturn, it lets the readers below call it as their last statement, or before using a
    // value, without a return of their own.
    [[noreturn]] static void bad(const std::string& path, const std::string& what) {
        throw SimError("BAD_REQUEST", "The signals strategy’s “" + path + "” " + what + ".");
    }
    // The member at a dotted path; nullptr when it or a parent is absent or null.
    const core::Json* at(const std::string& path) const {
        // Walks one key per round: “exits.stop.pct” visits exits, then stop, then pct. A parent
        // that isn't an object ends the walk as absent, so “rebalance.every.days” yields nullptr
        // when `every` is the word “week”.
        const core::Json* j = &root_;
        size_t s = 0;
        while (true) {
            const size_t dot = path.find('.', s);
            const std::string key = path.substr(s, dot == std::string::npos ? std::string::npos : dot - s);
            if (!j->is_object()) return nullptr;
            auto it = j->find(key);
            if (it == j->end() || it->is_null()) return nullptr;
            j = &*it;
            if (dot == std::string::npos) return j;
            s = dot + 1;
        }
    }
    // The fallback covers an absent or null member only; a value of another type is refused, not
    // converted.
    bool flag(const std::string& path, bool fallback = false) const {
        const core::Json* j = at(path);
        if (!j) return fallback;
        if (!j->is_boolean()) bad(path, "must be true or false");
        return j->get<bool>();
    }
    // The match is exact, case included. The fallback isn't checked against the allowed words, so
    // callers pass "" to learn that nothing was given.
    std::string word(const std::string& path, std::initializer_list<const char*> allowed, const char* fallback) const {
        const core::Json* j = at(path);
        if (!j) return fallback;
        if (j->is_string())
            for (const char* a : allowed)
                if (j->get_ref<const std::string&>() == a) return a;
        std::string list;
        for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        bad(path, "must be one of " + list);
    }
    std::optional<double> number(const std::string& path) const {
        const core::Json* j = at(path);
        if (!j) return std::nullopt;
        // The type is tested first, so that get is reached only for a number.
        if (!j->is_number() || !std::isfinite(j->get<double>())) bad(path, "must be a number");
        return j->get<double>();
    }
    // A number written with a fraction part, such as 5.0, isn't an integer to the JSON type and is
    // refused, as is a value below `min`.
    std::optional<int64_t> whole(const std::string& path, int64_t min) const {
        const core::Json* j = at(path);
        if (!j) return std::nullopt;
        if (!j->is_number_integer() || j->get<int64_t>() < min) bad(path, "must be a whole number of at least " + std::to_string(min));
        return j->get<int64_t>();
    }
    // A ppm value as a fraction.
    std::optional<double> ppm(const std::string& path) const {
        // Reading through whole keeps negative and fractional ppm values out: 50000 gives 0.05.
        auto w = whole(path, 0);
        if (!w) return std::nullopt;
        return static_cast<double>(*w) / 1e6;
    }

private:
    const core::Json& root_;
};

// Whether a file has a value column, as its index, or -1.
int sigColumn(const SignalsFolder& f, SignalKind kind, const char* name) {
    const SignalFile* file = f.file(kind);
    return file ? file->column(name) : -1;
}

}  // namespace

// Roles not listed here, such as ranks, prices and levels, are plain numbers.
bool SignalColumns::isCondition(lang::Role role) {
    switch (role) {
    case lang::Role::Filter: case lang::Role::EnterLong: case lang::Role::EnterShort: case lang::Role::Exit:
    case lang::Role::ExitLong: case lang::Role::ExitShort: case lang::Role::AddCondition:
    case lang::Role::ScaleOutCondition: return true;
    default: return false;
    }
}

// Walks the rows of the folder's files once and stops at the first that doesn't fit the open data.
// Rows are appended in file order, so a security's rows must stand in ascending day order within a
// file: the cursors in membership and column only move forward.
SignalColumns::SignalColumns(SignalsFolder folder, const data::OpenStore& open) : folder_(std::move(folder)) {
    const data::Store& store = *open.store();
    // Shared by the files, so a security named in several of them has its days fetched once.
    std::map<int64_t, std::vector<data::DayNumber>> barsOf;  // visible bar days of each named security
    for (const SignalFile& f : folder_.files) {
        const std::string name(signalFileName(f.kind));
        // Creates the entry even for a file without rows; rowsOf then finds the file but no
        // security in it.
        auto& byId = index_[static_cast<int>(f.kind)];
        for (size_t r = 0; r < f.rows.size(); ++r) {
            const SignalRow& row = f.rows[r];
            const int64_t line = f.lineOf(r);
            // Called only when a row is refused, so the message is built just then.
            auto where = [&](const std::string& what) {
                return core::RunFileError(name, line, what).description() +
                       " The signals were made on other data than the open data.";
            };
            // Tested before the security is looked up, since such a row can't match a daily bar
            // whatever it names.
            if (row.date.minute)
                throw SimError("SIGNALS_ERROR", core::RunFileError(name, line, "the row has a time of day, but runs "
                                                                               "trade daily bars").description());
            auto bars = barsOf.find(row.id);
            if (bars == barsOf.end()) {
                auto idx = store.indexOf(core::SecurityID{row.id});
                if (!idx) throw SimError("SIGNALS_ERROR", where("the security " + std::to_string(row.id) + " is not in the open data."));
                // Days are taken from the visible bars, not from the whole store, so a row on a
                // bar the run can't see is refused like one on a missing bar.
                const data::BarColumns visible = open.visibleBars(*idx);
                bars = barsOf.emplace(row.id, std::vector<data::DayNumber>(visible.date.begin(), visible.date.end())).first;
            }
            const data::DayNumber day = data::dayNumber(row.date.day);
            // The binary search needs the visible dates in ascending order.
            if (!std::binary_search(bars->second.begin(), bars->second.end(), day))
                throw SimError("SIGNALS_ERROR", where("the security " + std::to_string(row.id) + " has no bar on " +
                                                      row.date.day.iso() + " in the open data."));
            // Only the row's position is kept; its values stay in folder_, whose rows must
            // therefore not be reordered after this.
            byId[row.id].emplace_back(day, static_cast<uint32_t>(r));
        }
    }
}

// Gives nullptr both when the folder lacks the file and when the file never names the security;
// callers that must tell the two apart ask file() first.
const SignalColumns::Rows* SignalColumns::rowsOf(SignalKind kind, int64_t id) const {
    auto k = index_.find(static_cast<int>(kind));
    if (k == index_.end()) return nullptr;
    auto it = k->second.find(id);
    return it == k->second.end() ? nullptr : &it->second;
}

bool SignalColumns::selects(int64_t id) const {
    // A universe file decides alone: a security with entries but no universe row isn't selected.
    if (file(SignalKind::universe)) return rowsOf(SignalKind::universe, id) != nullptr;
    // Without a universe file a row of any kind is enough, an exit or a level included.
    for (const auto& [kind, byId] : index_)
        if (byId.count(id)) return true;
    return false;
}

std::vector<uint8_t> SignalColumns::membership(int64_t id, std::span<const data::DayNumber> dates) const {
    // Empty means there is no universe file to restrict membership. A file that never names the
    // security gives zeros instead, so the two results must not be confused.
    if (!file(SignalKind::universe)) return {};
    std::vector<uint8_t> out(dates.size(), 0);
    const Rows* rows = rowsOf(SignalKind::universe, id);
    if (!rows) return out;
    // One pass over two ascending lists. With rows on days 3 and 5 and bars on days 3, 4 and 5,
    // the result is 1, 0, 1.
    size_t j = 0;
    for (size_t t = 0; t < dates.size(); ++t) {
        while (j < rows->size() && (*rows)[j].first < dates[t]) ++j;
        if (j < rows->size() && (*rows)[j].first == dates[t]) out[t] = 1;
    }
    return out;
}

// Sources are tried in order and a bar is settled by the first that has a row on it. Bars no
// source lists keep the output's `none`.
std::vector<double> SignalColumns::column(int output, int64_t id, std::span<const data::DayNumber> dates) const {
    const Output& o = outputs_.at(static_cast<size_t>(output));
    std::vector<double> out(dates.size(), o.none);
    // Marks bars already settled. The value itself can't tell, as a settled bar may hold NaN or
    // the same number as `none`.
    std::vector<uint8_t> given(dates.size(), 0);
    for (const Source& src : o.sources) {
        const Rows* rows = rowsOf(src.file, id);
        if (!rows) continue;
        // The file is certain to exist here, because rowsOf found rows in it.
        const SignalFile& f = *file(src.file);
        size_t j = 0;
        for (size_t t = 0; t < dates.size(); ++t) {
            while (j < rows->size() && (*rows)[j].first < dates[t]) ++j;
            // The rows have run out, so no later bar can match this source.
            if (j == rows->size()) break;
            if ((*rows)[j].first != dates[t] || given[t]) continue;
            // Set before the value is read: an empty cell in the first source still settles the
            // bar, as unknown, and a later source doesn't fill it.
            given[t] = 1;
            if (src.column < 0) {
                out[t] = 1;
            } else {
                const auto& v = f.rows[(*rows)[j].second].values[static_cast<size_t>(src.column)];
                // A short entry's score of -5 with sign -1 gives 5.
                out[t] = v ? src.sign * *v : kSigNaN;
            }
        }
    }
    return out;
}

SignalsFolder readSignalsForRun(const std::filesystem::path& folderPath) {
    try {
        return SignalsFolder::read(folderPath);
    } catch (const SignalsError& e) {
        // The message is passed on as it is, but the code becomes SIGNALS_ERROR whatever the
        // original error carried.
        throw SimError("SIGNALS_ERROR", e.what());
    } catch (const core::RunFileError& e) {
        throw SimError("SIGNALS_ERROR", "The signals folder " + folderPath.string() + " can’t be read: " + e.description());
    } catch (const std::filesystem::filesystem_error& e) {
        throw SimError("SIGNALS_ERROR", "The signals folder " + folderPath.string() + " can’t be read: " + e.what());
    }
}

SignalsStrategy signalsStrategy(const std::filesystem::path& folderPath, const core::Json& strategy,
                                const data::OpenStore& open) {
    // The folder is read before the description is looked at, so a folder that can't be read is
    // reported first.
    return signalsStrategy(readSignalsForRun(folderPath), strategy, open);
}

// Settings that need no file are read first, then the rows are checked against the data, and last
// come the settings that depend on a column being present. This order decides which problem is
// reported when there are several.
SignalsStrategy signalsStrategy(SignalsFolder folder, const core::Json& strategy, const data::OpenStore& open) {
    if (!strategy.is_object()) throw SimError("BAD_REQUEST", "The signals run’s configuration has no “strategy” object.");
    const SigDescription d(strategy);
    using Level = lang::StrategySettings::Level;
    using Size = lang::StrategySettings::Size;
    lang::StrategySettings st;
    // A null “adds” counts as absent, which is how describeStrategy writes a strategy without
    // them.
    if (d.at("adds"))
        SigDescription::bad("adds", "can’t run from signals: a signals folder holds no add conditions");
    st.longSide = d.flag("sides.long");
    st.shortSide = d.flag("sides.short");
    st.fill = d.word("fill", {"next_open", "next_close", "same_close_approx"}, "next_open");
    st.sameBar = d.word("same_bar", {"stop_first", "target_first"}, "stop_first");
    st.entryLong = d.word("entry.long", {"market", "limit", "stop"}, "market");
    st.entryShort = d.word("entry.short", {"market", "limit", "stop"}, "market");
    const std::string rule =
        d.word("size.rule", {"equal_weight", "percent", "money", "shares", "risk", "risk_per_stop"}, "equal_weight");
    // Called only from rules that need an amount, so equal_weight runs without one and ignores one
    // that is given.
    auto amount = [&](bool ppm) {
        auto v = ppm ? d.ppm("size.amount") : d.number("size.amount");
        if (!v) SigDescription::bad("size.amount", "is needed by the size rule " + rule);
        return *v;
    };
    // Percent and both risk rules hold ppm and money holds millionths: 100000 becomes a share of
    // 0.1, and 5000000 becomes 5 units of money. Shares are taken as they stand.
    if (rule == "percent") st.size = Size::Percent, st.sizeAmount = amount(true);
    else if (rule == "money") st.size = Size::Money, st.sizeAmount = amount(false) / 1e6;
    else if (rule == "shares") st.size = Size::Shares, st.sizeAmount = amount(false);
    else if (rule == "risk") st.size = Size::Risk, st.sizeAmount = amount(true);
    else if (rule == "risk_per_stop") st.size = Size::RiskPerStop, st.sizeAmount = amount(true);
    st.maxPositions = d.whole("size.max_positions", 1);
    // Equal weight needs a number of positions to divide by; describeStrategy writes the same
    // default of 10, and the two must agree.
    if (!st.maxPositions && st.size == Size::EqualWeight) st.maxPositions = 10;
    st.positionsGroup = d.word("size.group", {"sector", "industry"}, "");
    st.maxPositionsPerGroup = d.whole("size.max_per_group", 1);
    st.maxPositionPct = d.ppm("max_position.pct");
    if (auto m = d.number("max_position.money")) st.maxPositionMoney = *m / 1e6;
    st.flatAtClose = d.flag("exits.flat_at_close");
    st.maxBars = d.whole("exits.max_bars", 1);
    st.exitAfter = d.whole("exits.after.both", 1);
    st.exitAfterLong = d.whole("exits.after.long", 1);
    st.exitAfterShort = d.whole("exits.after.short", 1);
    st.trailOf = d.word("exits.trail.of", {"close", "high", "low"}, "close");
    if (d.at("rebalance")) {
        lang::StrategySettings::Rebalance rb;
        // `every` is either an object holding days or one of the words below. The days form is
        // tried first, since looking for it in a word simply finds nothing.
        if (d.whole("rebalance.every.days", 1)) {
            rb.every = "days";
            rb.days = *d.whole("rebalance.every.days", 1);
        } else {
            rb.every = d.word("rebalance.every", {"week", "month", "quarter"}, "");
            if (rb.every.empty()) SigDescription::bad("rebalance.every", "is missing");
        }
        rb.band = d.ppm("rebalance.band");
        rb.keep = d.whole("rebalance.keep", 1);
        st.rebalance = rb;
    }
    if (const core::Json* so = d.at("scale_out")) {
        if (!so->is_array()) SigDescription::bad("scale_out", "must be a list");
        for (size_t i = 0; i < so->size(); ++i) {
            const std::string p = "scale_out." + std::to_string(i);
            // List elements get a description of their own because at() steps through objects
            // only. An element that isn't an object has no “pct” and is refused for that.
            const SigDescription step((*so)[i]);
            lang::StrategySettings::ScaleOut s;
            auto share = step.ppm("pct");
            if (!share) SigDescription::bad(p, "needs its “pct”");
            s.share = *share;
            s.at = step.ppm("at");
            if (!s.at) SigDescription::bad(p, "has no profit level “at”: a signals folder holds no scale-out conditions");
            st.scaleOuts.push_back(s);
        }
    }
    if (auto lb = d.whole("lookback", 0)) st.lookback = *lb;

    // The outputs, in the order the day loop is given them.
    SignalColumns columns(std::move(folder), open);
    // A reference into `columns`, used by the lambdas below; it must not be used once `columns` is
    // moved at the end.
    const SignalsFolder& f = columns.folder();
    std::vector<lang::PlanOutput> outs;
    // The one place where outputs are added. Pushing to both lists together keeps the returned
    // index valid for the plan and for SignalColumns::column alike.
    auto add = [&](lang::Role role, SignalColumns::Output o) {
        lang::PlanOutput po;
        po.role = role;
        outs.push_back(po);
        columns.addOutput(std::move(o));
        return static_cast<int>(outs.size() - 1);
    };
    using Src = SignalColumns::Source;
    const int passes = sigColumn(f, SignalKind::universe, "passes");
    // Days the universe file doesn't list are unknown to the filter, not failed.
    if (passes >= 0) add(lang::Role::Filter, {{Src{SignalKind::universe, passes, 1}}, kSigNaN});
    auto hasRows = [&](SignalKind k) { return f.file(k) && !f.file(k)->rows.empty(); };
    // A side that is switched on gets its output even without a file, and reads 0 on every bar.
    // Rows also bring the output in when the side is switched off.
    if (st.longSide || hasRows(SignalKind::entriesLong)) add(lang::Role::EnterLong, {{Src{SignalKind::entriesLong}}, 0});
    if (st.shortSide || hasRows(SignalKind::entriesShort)) add(lang::Role::EnterShort, {{Src{SignalKind::entriesShort}}, 0});
    if (f.file(SignalKind::exitsLong)) add(lang::Role::ExitLong, {{Src{SignalKind::exitsLong}}, 0});
    if (f.file(SignalKind::exitsShort)) add(lang::Role::ExitShort, {{Src{SignalKind::exitsShort}}, 0});
    // A value of both sides' entries: the long file's, else the short file's.
    auto bothSides = [&](const char* name, double shortSign) {
        SignalColumns::Output o;
        o.none = kSigNaN;
        // A file without the column adds no source, so a score given only for longs leaves the
        // short entries' bars unknown. Where both sides enter on one bar, the long row gives the
        // value.
        const int l = sigColumn(f, SignalKind::entriesLong, name), s = sigColumn(f, SignalKind::entriesShort, name);
        if (l >= 0) o.sources.push_back(Src{SignalKind::entriesLong, l, 1});
        if (s >= 0) o.sources.push_back(Src{SignalKind::entriesShort, s, shortSign});
        return o;
    };
    if (SignalColumns::Output o = bothSides("score", -1); !o.sources.empty()) add(lang::Role::Rank, std::move(o));
    // Returns the output's index, or -1 for market entries, where a price column is ignored.
    auto entryPrice = [&](SignalKind k, const std::string& kind, const char* side) {
        if (kind == "market") return -1;
        const int c = sigColumn(f, k, "price");
        if (c < 0)
            throw SimError("SIGNALS_ERROR", std::string(signalFileName(k)) + " has no “price” column, which the " + side +
                                                " " + kind + " entries of the strategy need.");
        return add(lang::Role::EntryPrice, {{Src{k, c, 1}}, kSigNaN});
    };
    st.entryLongPrice = entryPrice(SignalKind::entriesLong, st.entryLong, "long");
    st.entryShortPrice = entryPrice(SignalKind::entriesShort, st.entryShort, "short");
    if (st.size == Size::Risk) {
        SignalColumns::Output o = bothSides("risk", 1);
        if (o.sources.empty())
            throw SimError("SIGNALS_ERROR", "The entries have no “risk” column, which the strategy’s size rule risk needs.");
        st.riskDistance = add(lang::Role::RiskDistance, std::move(o));
    }
    // Reads one exit level. “pct” wins over the others and needs no file; “at” wins over
    // “distance”, and both take their values from levels.csv. An absent or null key leaves the
    // level as constructed.
    auto level = [&](const char* key, const char* column, lang::Role distance, lang::Role levelRole) {
        Level l;
        const std::string path = std::string("exits.") + key;
        if (!d.at(path)) return l;
        if (auto pct = d.ppm(path + ".pct")) {
            l.kind = Level::Kind::Percent;
            l.pct = *pct;
            return l;
        }
        const bool isAt = d.flag(path + ".at");
        if (!isAt && !d.flag(path + ".distance")) SigDescription::bad(path, "must hold “pct”, “distance” or “at”");
        l.kind = isAt ? Level::Kind::At : Level::Kind::Distance;
        const int c = sigColumn(f, SignalKind::levels, column);
        if (c < 0)
            throw SimError("SIGNALS_ERROR", std::string("levels.csv has no “") + column + "” column, which the strategy’s " +
                                                key + " needs.");
        l.output = add(isAt ? levelRole : distance, {{Src{SignalKind::levels, c, 1}}, kSigNaN});
        return l;
    };
    st.stop = level("stop", "stop", lang::Role::StopDistance, lang::Role::StopLevel);
    st.target = level("target", "target", lang::Role::TargetDistance, lang::Role::TargetLevel);
    // Both roles are the same because a trail has no level form; “at” is refused just after.
    st.trail = level("trail", "trail", lang::Role::TrailDistance, lang::Role::TrailDistance);
    if (st.trail.kind == Level::Kind::At) SigDescription::bad("exits.trail", "can’t be a level (“at”)");

    std::map<std::string, double> params;
    // Entries that aren't numbers are passed over, not refused.
    if (const core::Json* p = d.at("params"); p && p->is_object())
        for (const auto& [name, v] : p->items())
            if (v.is_number()) params[name] = v.get<double>();

    // The outputs, settings and columns are handed over here, so `outs`, `st`, `params`, `columns`
    // and `f` must not be read below this line.
    SignalsStrategy out{lang::Analysis{}, lang::Plan::assemble(std::move(outs), std::move(st), std::move(params)),
                        std::move(columns)};
    if (const core::Json* n = d.at("name"); n && n->is_string()) out.analysis.check.strategy = n->get<std::string>();
    out.analysis.check.markets = core::marketsOfStrategy(strategy);
    return out;
}

}  // namespace qm::engine::sim
