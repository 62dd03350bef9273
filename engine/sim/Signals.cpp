/*
 * Turns a strategy script into the files of a signals folder, either as rows in memory
 * (computeSignals) or as formatted text put on disk (writeSignals). Both go through
 * signalsCompute: it compiles the script, sorts the plan's outputs by role, lets SignalsColumns
 * evaluate them into per-bar flags and numbers, and then walks the bars in date order to make the
 * rows. describeStrategy records the settings beside the rows in the form signalsStrategy reads
 * back, along with which settings hang on a single param. configWithParams later uses those links
 * to put new param values into a configuration without evaluating anything.
 */
#include "engine/sim/Signals.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <set>
#include <span>
#include <thread>

#include "core/io/StagedFolder.h"
#include "core/messages/ScriptKind.h"
#include "engine/data/MappedFile.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/WorkThreads.h"

namespace qm::engine::sim {

namespace {

using lang::Role;

// An unknown condition is NaN, which equals nothing, so it counts as not held.
bool signalsTrue(double v) { return v == 1.0; }

// Rounded, not cut off, so that a product falling a hair below the whole number doesn't lose one
// ppm: 0.05 gives 50000.
int64_t signalsPpm(double fraction) { return int64_t(std::llround(fraction * 1e6)); }

// JSON has no NaN or infinity, so those become null. Whole values within the range a double holds
// exactly are written as integers: 20.0 as 20, while 2.5 stays 2.5.
core::Json signalsNumber(double v) {
    if (!std::isfinite(v)) return nullptr;
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) return int64_t(v);
    return v;
}

// Orders moments as numbers: day × 2000 + (1 + minute, or 0 on daily data).
int64_t signalsKey(data::DayNumber day, int minute) { return int64_t(day) * 2000 + (minute >= 0 ? 1 + minute : 0); }

// The inverse of signalsKey. Day 10 at minute 570 has the key 20571, whose rest of 571 gives
// minute 570 back; a rest of 0 means daily data, which is why the key stores the minute plus one.
core::Moment signalsMoment(int64_t key) {
    int64_t rest = key % 2000;
    return core::Moment{data::dayOf(data::DayNumber(key / 2000)), rest ? std::optional<int>(int(rest - 1)) : std::nullopt};
}

std::string signalsStatementText(const lang::PlanOutput& o) { return "line " + std::to_string(o.line); }

// The statement operand's param, when the operand is exactly one param's name.
const lang::ParamDecl* signalsBoundParam(const lang::Analysis& a, int expr, bool* pct) {
    // A negative index means the statement has no such operand.
    if (expr < 0 || size_t(expr) >= a.script.exprs.size()) return nullptr;
    const lang::Expr& e = a.script.exprs[size_t(expr)];
    // Only a bare name counts. In an expression such as a param times two, the setting is not the
    // param's own value, so a new value couldn't simply be written into it.
    if (e.kind != lang::EK::Name || a.info[size_t(expr)].ref != lang::Ref::Param) return nullptr;
    auto it = a.paramIndex.find(e.name);
    if (it == a.paramIndex.end()) return nullptr;
    const lang::ParamDecl& d = a.params[size_t(it->second)];
    // True when either the use or the declaration makes it a percentage; describeStrategy compares
    // this with the unit of the setting.
    if (pct) *pct = e.pct || d.kind == lang::Tok::Percent;
    return &d;
}

// A percentage is written out in full. For a distance or a level only the kind is written, because
// the numbers differ from bar to bar and go into the levels file.
core::Json signalsLevel(const lang::StrategySettings::Level& l) {
    using K = lang::StrategySettings::Level::Kind;
    switch (l.kind) {
    case K::None: return nullptr;
    case K::Percent: return core::Json{{"pct", signalsPpm(l.pct)}};
    case K::Distance: return core::Json{{"distance", true}};
    case K::At: return core::Json{{"at", true}};
    }
    return nullptr;
}

// These words must stay among those signalsStrategy accepts for “size.rule”, or a written folder
// can't be run.
std::string signalsSizeRule(lang::StrategySettings::Size s) {
    using S = lang::StrategySettings::Size;
    switch (s) {
    case S::EqualWeight: return "equal_weight";
    case S::Percent: return "percent";
    case S::Money: return "money";
    case S::Shares: return "shares";
    case S::Risk: return "risk";
    case S::RiskPerStop: return "risk_per_stop";
    }
    return "equal_weight";
}

// Mirrors the scaling signalsStrategy undoes: a share of 0.1 is written as 100000, money of 5000
// as 5000000000, shares unscaled. Equal weight has no amount and gets null.
core::Json signalsSizeAmount(lang::StrategySettings::Size s, double amount) {
    using S = lang::StrategySettings::Size;
    switch (s) {
    case S::Percent:
    case S::Risk:
    case S::RiskPerStop: return signalsPpm(amount);
    case S::Money: return int64_t(std::llround(amount * 1e6));
    case S::Shares: return signalsNumber(amount);
    default: return nullptr;
    }
}

// Finds the member to overwrite. Existence is checked before indexing, because [] on a JSON object
// would add the missing key. Unlike SigDescription::at, a member that is null is still found.
core::Json* signalsAt(core::Json& root, const std::string& path) {
    core::Json* at = &root;
    size_t s = 0;
    while (true) {
        size_t dot = path.find('.', s);
        std::string key = path.substr(s, dot == std::string::npos ? std::string::npos : dot - s);
        if (!at->is_object() || !at->contains(key)) return nullptr;
        at = &(*at)[key];
        if (dot == std::string::npos) return at;
        s = dot + 1;
    }
}

// The outputs a signals folder is made from.
struct SignalsRoles {
    std::vector<int> filters, enterLong, enterShort, exitLong, exitShort;
    std::vector<int> numbers;  // outputs whose values are written: rank, entry prices, risk, levels
};

// Per bar, which conditions held.
enum SignalsFlag : uint8_t {
    kSignalsPasses = 1,  // every filter held
    kSignalsEnterLong = 2,
    kSignalsEnterShort = 4,
    kSignalsExitLong = 8,
    kSignalsExitShort = 16,
};

// What a signals folder needs of the plan's columns, for every security of the inputs: per bar
// the conditions that held and the values written. When no column reads across securities, the
// securities are evaluated in groups on several threads, and each group's columns are let go once
// read; a security's columns depend only on its own bars (and the tickers it reads), so they are
// the same as in one evaluation of them all.
class SignalsColumns {
public:
    // `roles` must be complete before this is called and must outlive the object, which keeps a
    // reference. `cancelled` may be called from several threads at once when the work is split.
    SignalsColumns(const lang::Plan& plan, const lang::Analysis& a, const StoreInputs& in, const SignalsRoles& roles,
                   const std::function<bool()>& cancelled)
        : roles_(roles) {
        const lang::PlanInputs all = in.plan();
        const size_t n = all.securities.size();
        flags_.resize(n);
        // Outputs that are read as numbers get a slot; an output used for two purposes shares one,
        // and the -1 of an unused role is skipped.
        slotOf_.assign(plan.outputs().size(), -1);
        for (int o : roles_.numbers)
            if (o >= 0 && slotOf_[size_t(o)] < 0) {
                slotOf_[size_t(o)] = int(numbers_.size());
                numbers_.emplace_back(n);
            }
        // Evaluation in groups is right only if no column looks at other securities. An output
        // with a program of its own also forces a single evaluation.
        bool whole = false;
        for (const auto& info : a.info) whole = whole || info.cross;
        for (const auto& o : plan.outputs()) whole = whole || o.program >= 0;
        if (whole || n <= kGroup) {
            read(plan.evaluate(all), in, 0, n);
            return;
        }
        // Rounded up: 70 securities make 3 groups, covering 0 to 31, 32 to 63 and 64 to 69.
        const size_t groups = (n + kGroup - 1) / kGroup;
        std::vector<std::exception_ptr> failures(groups);
        std::atomic<size_t> next{0};
        std::atomic<bool> stop{false};
        // Threads draw group numbers from a shared counter, so a group is evaluated once. No lock
        // is needed: the outer vectors were sized above, and a group writes only the entries of
        // its own securities.
        auto work = [&] {
            while (!stop.load()) {
                const size_t g = next.fetch_add(1);
                if (g >= groups) break;
                try {
                    if (cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
                    // The part keeps everything the securities share and narrows just their list.
                    lang::PlanInputs part;
                    part.ticker = all.ticker;
                    part.holders = all.holders;
                    part.intraday = all.intraday;
                    part.barsPerSession = all.barsPerSession;
                    part.shared = all.shared;
                    const size_t from = g * kGroup, to = std::min(n, from + kGroup);
                    part.securities.assign(all.securities.begin() + std::ptrdiff_t(from),
                                           all.securities.begin() + std::ptrdiff_t(to));
                    // The evaluation is a temporary, freed when read returns; this keeps the
                    // columns of finished groups from piling up in memory.
                    read(plan.evaluate(part), in, from, to);
                } catch (...) {
                    failures[g] = std::current_exception();
                    // Stops further groups from being drawn. Those already under way run to their
                    // end.
                    stop = true;
                }
            }
        };
        // hardware_concurrency may report 0, hence the lower bound of 1. There are never more
        // threads than groups.
        const size_t threads =
            std::min<size_t>(groups, std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxThreads));
        // The failure of the first group that failed, whichever thread met it first.
        runOnThreads(threads, work, failures);
    }

    // The conditions that held on bar t of security s (SignalsFlag bits).
    uint8_t flags(size_t s, size_t t) const { return flags_[s][t]; }
    // An output's value (point-in-time basis) on bar t of security s; NaN when unknown or when the
    // output isn't one of the roles' numbers.
    double number(int output, size_t s, size_t t) const {
        if (output < 0 || slotOf_[size_t(output)] < 0) return std::numeric_limits<double>::quiet_NaN();
        const auto& col = numbers_[size_t(slotOf_[size_t(output)])][s];
        return t < col.size() ? col[t] : std::numeric_limits<double>::quiet_NaN();
    }

private:
    static constexpr size_t kGroup = 32;
    static constexpr size_t kMaxThreads = 8;

    // Keeps what is needed of the evaluation of securities [from, to).
    void read(const lang::Evaluation& ev, const StoreInputs& in, size_t from, size_t to) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (size_t s = from; s < to; ++s) {
            const size_t bars = in.bars(s).size();
            auto value = [&](int o, size_t t) {
                // A column shorter than the bars reads as unknown beyond its end.
                const auto& col = ev.column(o, s - from);
                return t < col.size() ? col[t] : nan;
            };
            auto anyTrue = [&](const std::vector<int>& list, size_t t) {
                for (int o : list)
                    if (signalsTrue(value(o, t))) return true;
                return false;
            };
            std::vector<uint8_t>& f = flags_[s];
            f.assign(bars, 0);
            for (size_t t = 0; t < bars; ++t) {
                // Starts true, so a strategy without filters passes on every bar. With filters,
                // one that is false or unknown is enough to fail the bar.
                bool passes = true;
                for (int o : roles_.filters) passes = passes && signalsTrue(value(o, t));
                uint8_t x = passes ? kSignalsPasses : 0;
                if (anyTrue(roles_.enterLong, t)) x |= kSignalsEnterLong;
                if (anyTrue(roles_.enterShort, t)) x |= kSignalsEnterShort;
                if (anyTrue(roles_.exitLong, t)) x |= kSignalsExitLong;
                if (anyTrue(roles_.exitShort, t)) x |= kSignalsExitShort;
                f[t] = x;
            }
            // Copied out, since the evaluation doesn't live past this call.
            for (size_t o = 0; o < slotOf_.size(); ++o)
                if (slotOf_[o] >= 0) numbers_[size_t(slotOf_[o])][s] = ev.column(int(o), s - from);
        }
    }

    const SignalsRoles& roles_;
    std::vector<std::vector<uint8_t>> flags_;                // [security][bar]
    std::vector<int> slotOf_;                                // output -> index into numbers_, or -1
    std::vector<std::vector<std::vector<double>>> numbers_;  // [slot][security][bar]
};

// Where one file's rows go: kept as rows, or written straight as the file's lines.
struct SignalsRowsOut {
    std::vector<SignalRow>* rows = nullptr;
    std::string* text = nullptr;
    size_t count = 0;

    void reserve(size_t n, size_t columns) {
        if (rows) rows->reserve(n);
        // The size of a line is an estimate; when it is too low the string merely grows again.
        if (text) text->reserve(text->size() + n * (24 + 12 * columns));
    }
    // `dateText` is needed only for text output and may be empty otherwise. The values must come
    // in the order of the file's columns.
    void add(const core::Moment& date, std::string_view dateText, int64_t id,
             std::span<const std::optional<double>> values) {
        ++count;
        if (rows) rows->push_back({date, id, std::vector<std::optional<double>>(values.begin(), values.end())});
        if (text) SignalsFolder::formatRow(*text, dateText, id, values);
    }
};

}  // namespace

// Analyses the source and returns only what can be worked out as a strategy. On errors the first
// one's message becomes the exception's, and the full list travels in its details.
lang::Analysis analyseStrategy(std::string_view source) {
    lang::Analysis a = lang::analyse(source);
    if (!a.check.ok) {
        auto errors = a.check.errors();
        std::string message = errors.empty() ? "The script has errors." : errors.front().message;
        throw SignalsError("SCRIPT_ERROR", message, scriptErrorDetails(a));
    }
    // Only a kind known to be a scan is refused; a script whose kind is not set goes on.
    if (a.check.kind && *a.check.kind == core::ScriptKind::scan)
        throw SignalsError("SCRIPT_ERROR", "A scan makes no signals: signals are worked out for a strategy.");
    return a;
}

// Kept apart from analyseStrategy so that the details have one shape: an object whose
// “diagnostics” is a list, empty when there are no errors.
core::Json scriptErrorDetails(const lang::Analysis& analysis) {
    core::Json list = core::Json::array();
    for (const auto& d : analysis.check.errors()) list.push_back(d.toJson());
    return core::Json{{"diagnostics", list}};
}

// Writes the settings in the units and words signalsStrategy reads, with null for those not set,
// which its reader takes as absent. A change to a key or a scale here needs the same change there.
core::Json describeStrategy(const lang::Analysis& a, const lang::Plan& plan, const std::vector<std::string>& exchanges) {
    const lang::StrategySettings& st = plan.settings();
    core::Json j = core::Json::object();
    j["name"] = a.check.strategy ? core::Json(*a.check.strategy) : core::Json(nullptr);
    j["kind"] = "strategy";
    j["language"] = 1;
    // A script that names no markets is described as trading the exchange market.
    core::Markets m = a.check.markets ? *a.check.markets : core::Markets::exchange();
    core::Json markets = core::Json::array();
    if (m.contains(core::Markets::exchange())) markets.push_back("exchange");
    if (m.contains(core::Markets::crypto())) markets.push_back("crypto");
    if (m.contains(core::Markets::futures())) markets.push_back("futures");
    if (m.contains(core::Markets::forex())) markets.push_back("forex");
    j["markets"] = markets;
    j["exchanges"] = exchanges;
    j["sides"] = {{"long", st.longSide}, {"short", st.shortSide}};
    j["fill"] = st.fill;
    j["same_bar"] = st.sameBar;
    j["entry"] = {{"long", st.entryLong}, {"short", st.entryShort}};
    core::Json size = core::Json::object();
    size["rule"] = signalsSizeRule(st.size);
    size["amount"] = signalsSizeAmount(st.size, st.sizeAmount);
    int64_t maxPositions = st.maxPositions ? *st.maxPositions : 0;
    // Equal weight without a limit is written with its effective value, 10, so that the
    // description stands on its own.
    if (!st.maxPositions && st.size == lang::StrategySettings::Size::EqualWeight) maxPositions = 10;
    size["max_positions"] = maxPositions > 0 ? core::Json(maxPositions) : core::Json(nullptr);
    size["group"] = st.positionsGroup.empty() ? core::Json(nullptr) : core::Json(st.positionsGroup);
    size["max_per_group"] = st.maxPositionsPerGroup ? core::Json(*st.maxPositionsPerGroup) : core::Json(nullptr);
    j["size"] = size;
    if (st.maxPositionPct || st.maxPositionMoney) {
        core::Json mp = core::Json::object();
        // A position limit may have either part or both, so the missing one is null beside the
        // other.
        mp["pct"] = st.maxPositionPct ? core::Json(signalsPpm(*st.maxPositionPct)) : core::Json(nullptr);
        mp["money"] = st.maxPositionMoney ? core::Json(int64_t(std::llround(*st.maxPositionMoney * 1e6))) : core::Json(nullptr);
        j["max_position"] = mp;
    } else {
        j["max_position"] = nullptr;
    }
    core::Json exits = core::Json::object();
    exits["flat_at_close"] = st.flatAtClose;
    exits["max_bars"] = st.maxBars ? core::Json(*st.maxBars) : core::Json(nullptr);
    exits["after"] = {{"both", st.exitAfter ? core::Json(*st.exitAfter) : core::Json(nullptr)},
                      {"long", st.exitAfterLong ? core::Json(*st.exitAfterLong) : core::Json(nullptr)},
                      {"short", st.exitAfterShort ? core::Json(*st.exitAfterShort) : core::Json(nullptr)}};
    exits["stop"] = signalsLevel(st.stop);
    exits["target"] = signalsLevel(st.target);
    core::Json trail = signalsLevel(st.trail);
    // “of” belongs to a trail that exists; without one the member stays null.
    if (trail.is_object()) trail["of"] = st.trailOf;
    exits["trail"] = trail;
    j["exits"] = exits;
    if (st.rebalance) {
        core::Json r = core::Json::object();
        // Written in the two forms signalsStrategy tells apart: an object for a count of days, a
        // word for the calendar periods.
        if (st.rebalance->every == "days") r["every"] = {{"days", st.rebalance->days}};
        else r["every"] = st.rebalance->every;
        r["band"] = st.rebalance->band ? core::Json(signalsPpm(*st.rebalance->band)) : core::Json(nullptr);
        r["keep"] = st.rebalance->keep ? core::Json(*st.rebalance->keep) : core::Json(nullptr);
        j["rebalance"] = r;
    } else {
        j["rebalance"] = nullptr;
    }
    // Only the maximum is recorded. Any value but null here makes signalsStrategy refuse the
    // description.
    j["adds"] = st.adds.empty() ? core::Json(nullptr) : core::Json{{"max", st.maxAdds}};
    core::Json scale = core::Json::array();
    for (const auto& so : st.scaleOuts) {
        core::Json s = {{"pct", signalsPpm(so.share)}};
        // A step without a profit level gets no “at”, and signalsStrategy refuses such a step.
        if (so.at) s["at"] = signalsPpm(*so.at);
        scale.push_back(s);
    }
    j["scale_out"] = scale;
    // The lookback declared in the script comes before the one in the settings.
    j["lookback"] = a.check.lookback ? core::Json(*a.check.lookback) : core::Json(st.lookback);
    core::Json params = core::Json::object();
    for (const auto& [name, value] : plan.params()) params[name] = signalsNumber(value);
    j["params"] = params;

    // Settings set by exactly one param, so that new param values can be written into them.
    core::Json bound = core::Json::object();
    // Records a link only when the operand is one param's bare name, its unit fits the setting,
    // and the path exists in what was written above. The bindings therefore have to come after the
    // settings. Percent params count in percent and settings in ppm, hence the scale: 5 times
    // 10000 is 50000.
    auto bind = [&](const std::string& path, int expr, bool percent) {
        bool pct = false;
        const lang::ParamDecl* d = signalsBoundParam(a, expr, &pct);
        if (!d || pct != percent || !signalsAt(j, path)) return;
        bound[path] = {{"param", d->name}, {"scale", percent ? 10000 : 1}};
    };
    using K = lang::StrategySettings::Level::Kind;
    for (const auto& s : a.script.stmts) {
        switch (s.kind) {
        case lang::SK::MaxBars: bind("exits.max_bars", s.expr, false); break;
        case lang::SK::Stop:
            // Only a percentage sits in the description. A distance or level has its numbers in
            // the rows, where a new param value can't be written in.
            if (st.stop.kind == K::Percent) bind("exits.stop.pct", s.expr, true);
            break;
        case lang::SK::Target:
            if (st.target.kind == K::Percent) bind("exits.target.pct", s.expr, true);
            break;
        case lang::SK::Trail:
            if (st.trail.kind == K::Percent) bind("exits.trail.pct", s.expr, true);
            break;
        case lang::SK::MaxPositions: bind("size.max_positions", s.expr, false); break;
        case lang::SK::Size:
            // The size statement can carry its own position limit, a separate operand from the
            // size itself.
            if (s.maxPositions >= 0) bind("size.max_positions", s.maxPositions, false);
            break;
        case lang::SK::MaxAdds:
            // Without adds the “adds” member is null and there is no “adds.max” to point at.
            if (!st.adds.empty()) bind("adds.max", s.expr, false);
            break;
        default: break;
        }
    }
    j["bound"] = bound;
    // The set gives the names sorted and without repeats.
    std::set<std::string> whole;
    for (const auto& d : a.params)
        if (d.whole) whole.insert(d.name);
    j["whole_params"] = std::vector<std::string>(whole.begin(), whole.end());
    // The params as the script declares them, so that a study of the folder knows their ranges.
    core::Json declared = core::Json::array();
    for (const auto& d : a.check.params.value_or(std::vector<core::ParamInfo>{})) {
        core::Json p = {{"name", d.name}, {"default", d.defaultValue}, {"lo", d.lo}, {"hi", d.hi}, {"step", d.step}};
        if (d.whole) p["whole"] = *d.whole;
        declared.push_back(std::move(p));
    }
    j["declared"] = declared;
    return j;
}

// Returns a changed copy, with the values stored under “params” and written into the settings
// bound to them. The rows of the folder are not touched, so anything they hold still reflects the
// old values.
core::Json configWithParams(const core::Json& config, const std::map<std::string, double>& params) {
    if (!config.is_object() || !config.contains("strategy") || !config["strategy"].is_object())
        throw SignalsError("BAD_REQUEST", "The signals configuration must be an object with a “strategy” object.");
    core::Json out = config;
    core::Json& strategy = out["strategy"];
    // Missing or malformed params are replaced by an empty object, so the assignments below have
    // somewhere to go.
    if (!strategy.contains("params") || !strategy["params"].is_object()) strategy["params"] = core::Json::object();
    // Whole params take their values rounded half away from zero, as a run of the script would.
    std::set<std::string> whole;
    if (strategy.contains("whole_params") && strategy["whole_params"].is_array())
        for (const auto& w : strategy["whole_params"])
            if (w.is_string()) whole.insert(w.get<std::string>());
    std::map<std::string, double> values;
    for (const auto& [name, value] : params) {
        // Checked before rounding, as llround has no meaningful result for NaN or infinity.
        if (!std::isfinite(value))
            throw SignalsError("BAD_REQUEST", "The parameter " + name + " has no finite value.");
        // For a whole param 2.5 becomes 3 and -2.5 becomes -3. The rounded value is also what the
        // bound settings are worked out from.
        values[name] = whole.count(name) ? double(std::llround(value)) : value;
        strategy["params"][name] = signalsNumber(values[name]);
    }
    if (!strategy.contains("bound") || !strategy["bound"].is_object()) return out;
    for (const auto& [path, b] : strategy["bound"].items()) {
        // Entries that don't name a param are passed over, as are those whose param got no new
        // value, so their settings stay as they were.
        if (!b.is_object() || !b.contains("param") || !b["param"].is_string()) continue;
        auto it = values.find(b["param"].get<std::string>());
        if (it == values.end()) continue;
        // A missing scale means 1. With a scale of 10000 the value 7.5 is written as 75000.
        double scale = b.contains("scale") && b["scale"].is_number() ? b["scale"].get<double>() : 1.0;
        // Paths are relative to the strategy object, not to the whole configuration. One that
        // leads nowhere is skipped and no member is created for it.
        core::Json* at = signalsAt(strategy, path);
        if (!at) continue;
        *at = int64_t(std::llround(it->second * scale));
    }
    return out;
}

namespace {

// Works out the signals, keeping each file's rows, or with `asText` only each file's bytes (in
// `texts`, the files' rows left empty).
SignalsOutput signalsCompute(const data::OpenStore& open, std::string_view source,
                             const std::map<std::string, double>& params, const std::function<bool()>& cancelled,
                             bool asText) {
    // Script errors end the work here, before any market data is read.
    lang::Analysis a = analyseStrategy(source);
    // Initialised through a lambda so that a compile failure can be turned into SignalsError while
    // `plan` is still built in place.
    lang::Plan plan = [&] {
        try {
            return lang::Plan::compile(a, params);
        } catch (const lang::PlanError& e) {
            throw SignalsError("SCRIPT_ERROR", e.what());
        }
    }();
    const lang::StrategySettings& st = plan.settings();
    const auto& outs = plan.outputs();

    // The references below are short names for the lists in `roles`, so filling them fills what
    // SignalsColumns will read.
    SignalsRoles roles;
    std::vector<int>& filters = roles.filters;
    std::vector<int>& enterLong = roles.enterLong;
    std::vector<int>& enterShort = roles.enterShort;
    std::vector<int>& exitLong = roles.exitLong;
    std::vector<int>& exitShort = roles.exitShort;
    int rank = -1;
    for (size_t o = 0; o < outs.size(); ++o) {
        const lang::PlanOutput& po = outs[o];
        // An output with a program depends on the position held, so it has no single value per bar
        // that a row could carry.
        auto needsColumn = [&](const char* what) {
            if (po.program >= 0)
                throw SignalsError("SIGNALS_ERROR", "The " + std::string(what) + " on " + signalsStatementText(po) +
                                                        " reads bars_held, which only a held position has, so it can’t "
                                                        "be written as signals.");
        };
        switch (po.role) {
        case Role::Filter: filters.push_back(int(o)); break;
        case Role::EnterLong: needsColumn("entry"); enterLong.push_back(int(o)); break;
        case Role::EnterShort: needsColumn("entry"); enterShort.push_back(int(o)); break;
        // A general exit closes either side, so it counts for both exit files.
        case Role::Exit: needsColumn("exit"); exitLong.push_back(int(o)); exitShort.push_back(int(o)); break;
        case Role::ExitLong: needsColumn("exit"); exitLong.push_back(int(o)); break;
        case Role::ExitShort: needsColumn("exit"); exitShort.push_back(int(o)); break;
        // The first rank output is the one used; later ones are ignored.
        case Role::Rank: if (rank < 0) rank = int(o); break;
        case Role::AddCondition:
        case Role::ScaleOutCondition:
            // Their sizes and steps have no place in a signals folder: a run of the folder would
            // silently trade without them.
            throw SignalsError("SIGNALS_ERROR", "The " + std::string(po.role == Role::AddCondition ? "add" : "scale-out") +
                                                    " condition on " + signalsStatementText(po) +
                                                    " can’t be written as signals; run the script itself instead.");
        default: break;
        }
    }
    // A side the strategy never enters has nothing to exit.
    if (enterLong.empty()) exitLong.clear();
    if (enterShort.empty()) exitShort.clear();
    using K = lang::StrategySettings::Level::Kind;
    // Gives the output whose values go into the levels file, or -1 when there is none to write.
    // Percentages fall under -1, as the description carries them whole.
    auto levelOutput = [&](const lang::StrategySettings::Level& l, const char* what) {
        if ((l.kind != K::Distance && l.kind != K::At) || l.output < 0) return -1;
        if (outs[size_t(l.output)].program >= 0)
            throw SignalsError("SIGNALS_ERROR", "The " + std::string(what) + " on " + signalsStatementText(outs[size_t(l.output)]) +
                                                    " reads bars_held, which only a held position has, so it can’t be "
                                                    "written as signals.");
        return l.output;
    };
    int stop = levelOutput(st.stop, "stop"), target = levelOutput(st.target, "target"), trail = levelOutput(st.trail, "trail");
    // A market order has no price, so -1 keeps the price column out of that side's file.
    int priceLong = st.entryLong != "market" ? st.entryLongPrice : -1;
    int priceShort = st.entryShort != "market" ? st.entryShortPrice : -1;
    int risk = st.riskDistance;

    if (cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
    StoreInputs in = StoreInputs::build(open, a);
    // Roles that aren't used are -1, which SignalsColumns skips.
    roles.numbers = {rank, priceLong, priceShort, risk, stop, target, trail};
    // Holds references to `roles`, so that must stay alive and unchanged while `ev` is in use.
    const SignalsColumns ev(plan, a, in, roles, cancelled);
    if (cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");

    // The order score, price, risk must match the order in which the entry lambda below fills its
    // values, because rows carry values by position only.
    auto columnsOf = [&](int price) {
        std::vector<std::string> c;
        if (rank >= 0) c.push_back("score");
        if (price >= 0) c.push_back("price");
        if (risk >= 0) c.push_back("risk");
        return c;
    };
    // Likewise tied to the order stop, target, trail in the loop that writes the level rows.
    std::vector<std::string> levelCols;
    if (stop >= 0) levelCols.push_back("stop");
    if (target >= 0) levelCols.push_back("target");
    if (trail >= 0) levelCols.push_back("trail");

    SignalsOutput out;
    SignalsFolder& f = out.folder;
    // The entry, exit and universe files are added even if they end up without rows; the levels
    // file only when some level has a column.
    f.add(SignalKind::entriesLong, columnsOf(priceLong));
    f.add(SignalKind::entriesShort, columnsOf(priceShort));
    f.add(SignalKind::exitsLong, {});
    f.add(SignalKind::exitsShort, {});
    if (!levelCols.empty()) f.add(SignalKind::levels, levelCols);
    f.add(SignalKind::universe, {"passes"});
    // The texts run parallel to f.files, index for index, and begin with the header line.
    if (asText) {
        out.texts.reserve(f.files.size());
        for (const auto& x : f.files) out.texts.push_back(SignalsFolder::formatHeader(x.columns));
    }
    // Takes pointers into f.files or out.texts, so no file may be added once the first sink is
    // made. For a kind that wasn't added, both pointers stay null.
    auto sinkOf = [&](SignalKind k) {
        SignalsRowsOut sink;
        for (size_t i = 0; i < f.files.size(); ++i)
            if (f.files[i].kind == k) {
                if (asText) sink.text = &out.texts[i];
                else sink.rows = &f.files[i].rows;
            }
        return sink;
    };
    SignalsRowsOut rowsEL = sinkOf(SignalKind::entriesLong);
    SignalsRowsOut rowsES = sinkOf(SignalKind::entriesShort);
    SignalsRowsOut rowsXL = sinkOf(SignalKind::exitsLong);
    SignalsRowsOut rowsXS = sinkOf(SignalKind::exitsShort);
    SignalsRowsOut rowsLv = sinkOf(SignalKind::levels);
    SignalsRowsOut rowsU = sinkOf(SignalKind::universe);
    const bool withLevels = rowsLv.rows || rowsLv.text;

    const data::Store& store = *open.store();
    // Daily data passes -1 for the minute, so its keys name the day alone.
    auto keyOf = [&](size_t s, size_t t) { return signalsKey(in.bars(s).day[t], in.intraday() ? in.minute(s, t) : -1); };

    // Rows are made in file order: moment by moment, and within a moment by security id, each
    // security's bars followed with a cursor.
    std::vector<size_t> order(in.size());
    for (size_t s = 0; s < order.size(); ++s) order[s] = s;
    // Sorting indexes, not the inputs themselves, keeps them valid for `in` and `ev`.
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return in.id(x) < in.id(y); });
    std::vector<int64_t> keys;
    // Room for the rows, counted ahead (at most one row a bar and file).
    size_t members = 0, longEntries = 0, shortEntries = 0, longExits = 0, shortExits = 0;
    // Collects the moments of all bars and counts rows in one pass. The entry counts are upper
    // bounds, since an entry lacking a finite score, price or risk is dropped later.
    for (size_t s = 0; s < in.size(); ++s) {
        const auto& member = in.member(s);
        for (size_t t = 0; t < in.bars(s).size(); ++t) {
            keys.push_back(keyOf(s, t));
            const uint8_t f = ev.flags(s, t);
            const bool enters = t < member.size() && member[t] && (f & kSignalsPasses);
            longEntries += enters && (f & kSignalsEnterLong);
            shortEntries += enters && (f & kSignalsEnterShort);
            longExits += (f & kSignalsExitLong) != 0;
            shortExits += (f & kSignalsExitShort) != 0;
        }
        for (uint8_t m : member) members += m;
    }
    // Securities share most moments; after sorting, unique leaves one key per moment.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    rowsU.reserve(members, 1);
    rowsEL.reserve(longEntries, columnsOf(priceLong).size());
    rowsES.reserve(shortEntries, columnsOf(priceShort).size());
    rowsXL.reserve(longExits, 0);
    rowsXS.reserve(shortExits, 0);
    // The next unread bar of each security. It needs the bars in ascending order, and no bar is
    // skipped because every bar's key is in `keys`.
    std::vector<size_t> cursor(in.size(), 0);
    std::vector<uint8_t> everMember(in.size(), 0);

    for (size_t k = 0; k < keys.size(); ++k) {
        // Asked once every 256 moments, which keeps the cost of asking small.
        if ((k & 255) == 0 && cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
        const int64_t key = keys[k];
        const core::Moment date = signalsMoment(key);
        // Formatted once per moment and shared by its rows; left empty when rows are kept, as they
        // store the date itself.
        const std::string dateText = asText ? date.iso() : std::string();
        for (size_t s : order) {
            const size_t t = cursor[s];
            // The security has no bar at this moment, or none left, so its cursor stays where it
            // is.
            if (t >= in.bars(s).size() || keyOf(s, t) != key) continue;
            cursor[s] = t + 1;
            const auto& member = in.member(s);
            const int64_t id = in.id(s);
            const uint8_t flags = ev.flags(s, t);
            auto value = [&](int o) { return ev.number(o, s, t); };
            // An empty list means no member here, the opposite of what SignalColumns::membership
            // gives.
            bool isMember = !member.empty() && member[t];
            const bool passes = flags & kSignalsPasses;
            if (isMember) {
                everMember[s] = 1;
                // Members get a universe row on each of their bars, whether or not they pass: 1
                // when the filters held and 0 when they didn't.
                const std::optional<double> passed[] = {passes ? 1.0 : 0.0};
                rowsU.add(date, dateText, id, passed);
            }
            // Writes an entry only for a member whose filters passed and whose side's bit is set.
            // Values are gathered first and the row added last, so an entry missing one of them
            // leaves nothing behind.
            auto entry = [&](uint8_t when, int price, double sign, SignalsRowsOut& rows) {
                if (!isMember || !passes || !(flags & when)) return;
                std::optional<double> vals[3];
                size_t nvals = 0;
                if (rank >= 0) {
                    double r = value(rank);
                    if (!std::isfinite(r)) return;  // a signal needs a known score to be ranked
                    // Shorts are written negated: a rank of 5 becomes -5, which the reader negates
                    // back. Adding 0.0 turns the -0.0 that a rank of 0 would give into plain 0.
                    vals[nvals++] = sign * r + 0.0;
                }
                if (price >= 0) {
                    double p = value(price);
                    if (!std::isfinite(p)) return;  // no order can be placed without its price
                    vals[nvals++] = p;
                }
                if (risk >= 0) {
                    double r = value(risk);
                    if (!std::isfinite(r)) return;
                    vals[nvals++] = r;
                }
                rows.add(date, dateText, id, std::span<const std::optional<double>>(vals, nvals));
            };
            entry(kSignalsEnterLong, priceLong, 1.0, rowsEL);
            entry(kSignalsEnterShort, priceShort, -1.0, rowsES);
            // Exits ask neither for membership nor for the filters, so a security that has dropped
            // out of the universe still gets its exit rows.
            if (flags & kSignalsExitLong) rowsXL.add(date, dateText, id, {});
            if (flags & kSignalsExitShort) rowsXS.add(date, dateText, id, {});
            if (withLevels) {
                std::optional<double> vals[3];
                size_t nvals = 0;
                bool any = false;
                // An unknown level is kept as an empty value so that those after it stay in their
                // columns. A row with no known level at all is left out.
                for (int o : {stop, target, trail}) {
                    if (o < 0) continue;
                    double v = value(o);
                    any = any || std::isfinite(v);
                    vals[nvals++] = std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
                }
                if (any) rowsLv.add(date, dateText, id, std::span<const std::optional<double>>(vals, nvals));
            }
        }
    }
    std::set<std::string> exchanges;
    // Only exchanges of securities that were a member on some bar are named, sorted and without
    // repeats.
    for (size_t s = 0; s < in.size(); ++s)
        if (everMember[s]) exchanges.insert(store.security(in.storeIndex(s)).exchange);

    out.strategy = describeStrategy(a, plan, std::vector<std::string>(exchanges.begin(), exchanges.end()));
    // Stored with the folder in the shape configWithParams expects, an object holding “strategy”.
    f.config = core::Json{{"strategy", out.strategy}, {"run", core::Json::object()}};
    out.counts.entriesLong = int64_t(rowsEL.count);
    out.counts.entriesShort = int64_t(rowsES.count);
    out.counts.exitsLong = int64_t(rowsXL.count);
    out.counts.exitsShort = int64_t(rowsXS.count);
    // Both entry files exist, having been added above. The names are joined without repeats, the
    // long file's first: score for longs with score and price for shorts gives score, price.
    for (const auto& c : f.file(SignalKind::entriesLong)->columns) out.counts.aux.push_back(c);
    for (const auto& c : f.file(SignalKind::entriesShort)->columns)
        if (std::find(out.counts.aux.begin(), out.counts.aux.end(), c) == out.counts.aux.end()) out.counts.aux.push_back(c);
    // Errors can't occur here, as analyseStrategy has refused them; of the rest, only warnings are
    // passed on.
    for (const auto& d : a.check.diagnostics)
        if (d.severity == core::Severity::warning) out.warnings.push_back(d);
    return out;
}

}  // namespace

SignalsOutput computeSignals(const data::OpenStore& open, std::string_view source,
                             const std::map<std::string, double>& params, const std::function<bool()>& cancelled) {
    // Keeps the rows and leaves `texts` empty, for callers that go on working with the folder in
    // memory.
    return signalsCompute(open, source, params, cancelled, false);
}

core::SignalsResult writeSignals(const data::OpenStore& open, const core::SignalsParams& params,
                                 const std::function<bool()>& cancelled,
                                 const std::function<void(core::RunPhase)>& progress) {
    if (params.threads && *params.threads < 0)
        throw SignalsError("BAD_REQUEST", "The signals’ threads can’t be negative: give 0 to let the engine choose, or a count.");
    const std::filesystem::path out(params.outDir);
    std::error_code ec;
    // An existing empty folder is accepted; a plain file of that name or a folder with anything in
    // it is refused. This comes before the computation, so a bad destination costs no time.
    if (std::filesystem::exists(out, ec) && (!std::filesystem::is_directory(out, ec) || !std::filesystem::is_empty(out, ec)))
        throw SignalsError("BAD_REQUEST", "The signals folder " + params.outDir + " already exists and isn’t empty; choose a new folder.");
    // Where the folder can't be made, nothing is computed for it.
    try {
        prepareOutFolder(params.outDir, "signals");
    } catch (const SimError& e) {
        // The code is carried over, so callers see the same kind of failure under this function's
        // own exception type.
        throw SignalsError(e.code(), e.what());
    }
    if (progress) progress(core::RunPhase::evaluate);
    // Asks for text, so the rows of o.folder stay empty and o.texts holds the contents that
    // writeFormatted puts on disk.
    SignalsOutput o = signalsCompute(open, params.source, params.params, cancelled, true);
    // The last point at which a cancellation is honoured; once writing begins it isn't asked
    // again.
    if (cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
    if (progress) progress(core::RunPhase::write);
    {
        // Written privately and put in place whole: a failure leaves nothing at `out`, and of two
        // writers into one folder only one puts its files there.
        core::StagedFolder staged(out);
        o.folder.writeFormatted(staged.path(), o.texts);
        // Has to stand before place(): if it throws, the staged files never reach `out`.
        data::MappedFile::refuseIfDamaged();
        if (!staged.place())
            throw SignalsError("BAD_REQUEST", "The signals folder " + params.outDir +
                                                  " was taken by another writer while these signals were written: it "
                                                  "holds other files now, so these were not put there.");
    }
    // Reports the counts, the description and the warnings; the rows themselves are found only in
    // the folder.
    core::SignalsResult r;
    r.outDir = params.outDir;
    r.counts = o.counts;
    r.strategy = core::JSONValue(o.strategy);
    r.scriptWarnings = o.warnings;
    return r;
}

}  // namespace qm::engine::sim
