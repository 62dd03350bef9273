/*
 * Rebuilds what a finished run's strategy saw of one security on each bar, and writes it out as a
 * line of JSON. The script and its values come from the run folder; the plan compiled from them is
 * evaluated over the open store, and the chosen security's columns are then read at the bars
 * inside the run's days. Dates, membership, named lines, conditions and rank are parallel to that
 * bar list, so position k means the same bar in each. Requests that can't be traced are refused
 * before the evaluation, and cancellation is polled between the large steps.
 */
#include "engine/study/Trace.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/io/Files.h"
#include "engine/data/DataTypes.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/serve/ServeError.h"
#include "engine/sim/SignalsInputs.h"

namespace qm::engine::study {

namespace fs = std::filesystem;
using core::EngineErrorCode;
using core::RunTrace;
using lang::Role;

namespace {

// Trace units are the language's unit words ("Number" and "Time" included).
std::string trUnitWord(lang::Unit u) { return std::string(lang::unitName(u)); }

// The statement keyword of a condition, or null for outputs that are not conditions.
const char* trStatementOf(Role r) {
    switch (r) {
    case Role::Filter: return "filter";
    case Role::EnterLong: return "enter_long";
    case Role::EnterShort: return "enter_short";
    case Role::Exit: return "exit";
    case Role::ExitLong: return "exit_long";
    case Role::ExitShort: return "exit_short";
    case Role::AddCondition: return "add";
    case Role::ScaleOutCondition: return "scale_out";
    default: return nullptr;
    }
}

[[noreturn]] void trRefuse(const std::string& fragment) { throw ServeError(EngineErrorCode::badRequest, fragment); }

// The script and param values of the traced strategy.
struct TrRecipe {
    std::string script;
    std::map<std::string, double> params;
    // In a portfolio run the index that was traced, 0 when none was asked for; otherwise just what
    // the caller passed.
    std::optional<int64_t> strategy;
};

TrRecipe trRecipeOf(const core::RunFolder& run, std::optional<int64_t> strategy) {
    TrRecipe r;
    if (run.portfolio) {
        const int64_t i = strategy.value_or(0);
        const auto& list = run.portfolio->strategies;
        // Matched on the stored index rather than the place in the list, so the list may be in
        // another order.
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.index == i; });
        if (it == list.end()) trRefuse("this portfolio run has no strategy " + std::to_string(i));
        std::error_code ec;
        const fs::path file = run.url / "scripts" / (std::to_string(i) + ".qlm");
        // With the error_code overload a file system error reads as "not a regular file" and ends
        // in the same refusal instead of an exception.
        if (!fs::is_regular_file(file, ec)) trRefuse("this run keeps no script for strategy " + std::to_string(i));
        r.script = core::readRegularFile(file);
        r.params = it->params;
        r.strategy = i;
        return r;
    }
    if (!run.script) trRefuse("this run was made from a signals folder, so it has no script to trace");
    // Strategy 0 is accepted here as the run's single strategy.
    if (strategy && *strategy != 0) trRefuse("this run has one strategy, so it has no strategy " + std::to_string(*strategy));
    r.script = *run.script;
    // A run that recorded no values gives an empty map; traceRun then fills in the script's
    // defaults.
    r.params = run.params.value_or(std::map<std::string, double>{});
    r.strategy = strategy;
    return r;
}

// Infinities are dropped along with NaN, as JSON has no number for either.
std::optional<double> trNumber(double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; }
// Keeps unknown apart from false: NaN gives no value, 0 gives false, 2 gives true. trTrue below
// folds unknown into false, for deciding rows.
std::optional<bool> trTruth(double v) { return std::isnan(v) ? std::nullopt : std::optional<bool>(v != 0); }
bool trTrue(double v) { return !std::isnan(v) && v != 0; }

}  // namespace

RunTrace traceRun(const core::RunFolder& run, const data::OpenStore& open, int64_t id, std::optional<int64_t> strategy,
                  const std::function<bool()>& cancelled) {
    auto checkCancel = [&] {
        if (cancelled && cancelled()) throw ServeError::cancelled();
    };
    const TrRecipe recipe = trRecipeOf(run, strategy);
    const auto& info = open.info();
    // Equal fingerprints pass at once; otherwise extendsFingerprint decides whether the open data
    // still serves for this run.
    if (info.fingerprint != run.manifest.dataFingerprint && !info.extendsFingerprint(run.manifest.dataFingerprint))
        trRefuse("this run was made on other data than the data now open");
    // front() and back() on the days below need at least one entry.
    if (run.daily.empty()) trRefuse("this run has no days to trace");

    lang::Analysis analysis = lang::analyse(recipe.script);
    if (const auto errors = analysis.check.errors(); !errors.empty())
        throw ServeError(EngineErrorCode::scriptError, "The run’s script no longer checks: " + errors.front().message);
    // Recorded values win and defaults fill the gaps: a run with len=20 and a script declaring
    // len=10 and k=2 is compiled with len=20, k=2.
    std::map<std::string, double> values = recipe.params;
    for (const auto& d : analysis.params)
        if (!values.count(d.name)) values[d.name] = d.def;
    // Called on the spot, so that the plan can be const and a PlanError still becomes a
    // ServeError. The inputs below are built the same way.
    const lang::Plan plan = [&] {
        try {
            return lang::Plan::compile(analysis, values);
        } catch (const lang::PlanError& e) {
            throw ServeError(EngineErrorCode::scriptError, e.what());
        }
    }();
    checkCancel();

    sim::StoreInputs in = [&] {
        try {
            return sim::StoreInputs::build(open, analysis);
        } catch (const sim::SignalsError& e) {
            throw ServeError(EngineErrorCode(e.code()), e.what());
        }
    }();
    // Both ends are inclusive, and the run's days are taken to be in date order.
    const data::DayNumber first = data::dayNumber(run.daily.front().day), last = data::dayNumber(run.daily.back().day);
    // Stays empty when the inputs don't hold the security. Then `bars` is empty too, which is what
    // keeps the later uses of *sec from being reached.
    std::optional<size_t> sec;
    for (size_t s = 0; s < in.size(); ++s)
        if (in.id(s) == id) sec = s;
    bool hasUniverse = false;
    for (const auto& st : analysis.script.stmts) hasUniverse = hasUniverse || st.kind == lang::SK::Universe;
    // The security's bars within the run's days.
    std::vector<size_t> bars;
    // Positions in the security's own series are kept, not copies of bars, because the evaluated
    // columns are indexed by the same positions.
    if (sec)
        for (size_t b = 0; b < in.bars(*sec).size(); ++b)
            if (in.day(*sec, b) >= first && in.day(*sec, b) <= last) bars.push_back(b);
    // In the run: traded or read by it, or a member of its universe on one of its days.
    bool inRun = run.security(core::SecurityID{id}) != nullptr;
    // Without a universe statement one bar within the run's days is enough; with one, a bar on
    // which the security is a member is needed.
    for (size_t k = 0; !inRun && k < bars.size(); ++k) inRun = !hasUniverse || in.member(*sec)[bars[k]] != 0;
    const data::Store& store = *open.store();
    const auto storeIndex = store.indexOf(core::SecurityID{id});
    // Even a security the run knows must be in the store, since its name, kind and rolls are read
    // from there.
    if (!inRun || !storeIndex)
        throw ServeError(EngineErrorCode::notFound, "Security " + std::to_string(id) + " is not in this run.");
    const data::SecurityInfo& secInfo = store.security(*storeIndex);
    checkCancel();
    const lang::Evaluation ev = plan.evaluate(in.plan());
    // evaluate isn't handed the cancel callback, so a cancellation that arrives during it takes
    // effect here.
    checkCancel();

    RunTrace t;
    t.strategy = recipe.strategy;
    t.security.id = core::SecurityID{id};
    t.security.ticker = secInfo.tickerAsOf(last);
    t.security.name = secInfo.name;
    t.security.kind = std::string(data::kindWord(secInfo.kind));

    for (size_t b : bars) {
        core::Moment m{data::dayOf(in.day(*sec, b)), std::nullopt};
        // A negative minute leaves the moment with a day and no time.
        if (in.minute(*sec, b) >= 0) m.minute = in.minute(*sec, b);
        t.dates.push_back(m);
        t.member.push_back(!hasUniverse || in.member(*sec)[b] != 0);
    }

    // Outputs in statement order.
    const auto& outs = plan.outputs();
    // Indexes are sorted, not the outputs, because columns, the rank and the settings' conditions
    // refer to outputs by their original index. Statements 3, 1, 1 give the order 1, 2, 0; the
    // stable sort keeps outputs of one statement as they were.
    std::vector<size_t> order(outs.size());
    for (size_t o = 0; o < outs.size(); ++o) order[o] = o;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return outs[x].stmt < outs[y].stmt; });
    // column returns a reference, so the empty case needs an object that outlives the call.
    static const std::vector<double> kNone;
    auto column = [&](size_t o) -> const std::vector<double>& {
        if (!sec || outs[o].program >= 0) return kNone;  // a program reads bars held: no value off a position
        return ev.column(static_cast<int>(o), *sec);
    };
    auto at = [&](size_t o, size_t b) {
        const auto& c = column(o);
        // Past the column's end, and so on each bar of an empty column, the value is NaN: null in
        // the trace and false when rows are decided.
        return b < c.size() ? c[b] : std::nan("");
    };
    std::vector<size_t> filters, enterLong, enterShort, exitLong, exitShort;
    for (size_t o : order) {
        const auto& po = outs[o];
        if (po.role == Role::Binding) {
            RunTrace::Line line{po.name, po.line, trUnitWord(po.unit), std::nullopt};
            // For a program the values stay absent altogether, which differs from a list of nulls.
            if (po.program < 0) {
                std::vector<std::optional<double>> v;
                for (size_t b : bars) v.push_back(trNumber(at(o, b)));
                line.values = std::move(v);
            }
            t.lines.push_back(std::move(line));
            continue;
        }
        if (po.role == Role::Rank) {
            // The first rank in statement order is kept.
            if (t.rank) continue;
            RunTrace::Rank rank{po.line, {}};
            for (size_t b : bars) rank.values.push_back(trNumber(at(o, b)));
            t.rank = std::move(rank);
            continue;
        }
        const char* statement = trStatementOf(po.role);
        if (!statement) continue;
        RunTrace::Condition c{statement, po.line, {}};
        for (size_t b : bars) c.values.push_back(trTruth(at(o, b)));
        t.conditions.push_back(std::move(c));
        switch (po.role) {
        case Role::Filter: filters.push_back(o); break;
        case Role::EnterLong: enterLong.push_back(o); break;
        case Role::EnterShort: enterShort.push_back(o); break;
        // A plain exit closes either side, so it counts in both lists.
        case Role::Exit: exitLong.push_back(o); exitShort.push_back(o); break;
        case Role::ExitLong: exitLong.push_back(o); break;
        case Role::ExitShort: exitShort.push_back(o); break;
        default: break;
        }
    }
    // The sides follow from which entry statements the script has, whether or not they ever came
    // true.
    t.sides.long_ = !enterLong.empty();
    t.sides.short_ = !enterShort.empty();

    // The bars on which each kind of statement would make a row for the security.
    const lang::StrategySettings& set = plan.settings();
    const int rankOut = plan.output(Role::Rank);
    auto any = [&](const std::vector<size_t>& list, size_t b) {
        for (size_t o : list)
            if (trTrue(at(o, b))) return true;
        return false;
    };
    // t.dates and t.member were filled from `bars` in this order, so k fits all three.
    for (size_t k = 0; k < bars.size(); ++k) {
        const size_t b = bars[k];
        const core::Moment& m = t.dates[k];
        // Membership, tradability, filters and rank hold back entries alone. Exits, adds and
        // scale-outs below skip these tests, so a security that has left the universe still shows
        // its exits.
        if (t.member[k] && secInfo.tradable) {
            bool pass = true;
            // No filters means pass; a filter without a value on this bar fails.
            for (size_t o : filters) pass = pass && trTrue(at(o, b));
            // A negative rankOut means the script has no rank. With one, a bar whose score is NaN
            // or infinite makes no entry.
            if (pass && (rankOut < 0 || std::isfinite(at(static_cast<size_t>(rankOut), b)))) {
                const bool lng = any(enterLong, b), sht = any(enterShort, b);
                // Long and short true on the same bar cancel out, and neither row is made.
                if (lng && !sht) t.rows.entryLong.push_back(m);
                if (sht && !lng && secInfo.kind != data::SecurityKind::crypto) t.rows.entryShort.push_back(m);
            }
        }
        if (t.sides.long_ && any(exitLong, b)) t.rows.exitLong.push_back(m);
        if (t.sides.short_ && any(exitShort, b)) t.rows.exitShort.push_back(m);
        for (const auto& a : set.adds) {
            if (a.condition < 0 || !trTrue(at(static_cast<size_t>(a.condition), b))) continue;
            // Side 2 is kept out of the long rows and side 1 out of the short ones; other values
            // go to both. Several adds can fire on one bar, and as bars come in order, comparing
            // with the last row is enough to list the moment once.
            if (t.sides.long_ && a.side != 2 && (t.rows.addLong.empty() || !(t.rows.addLong.back() == m)))
                t.rows.addLong.push_back(m);
            if (t.sides.short_ && a.side != 1 && (t.rows.addShort.empty() || !(t.rows.addShort.back() == m)))
                t.rows.addShort.push_back(m);
        }
        for (const auto& so : set.scaleOuts) {
            // A scale-out with `at` set makes no row here, even when it has a condition.
            if (so.at || so.condition < 0 || !trTrue(at(static_cast<size_t>(so.condition), b))) continue;
            if (t.sides.long_ && (t.rows.scaleOutLong.empty() || !(t.rows.scaleOutLong.back() == m)))
                t.rows.scaleOutLong.push_back(m);
            if (t.sides.short_ && (t.rows.scaleOutShort.empty() || !(t.rows.scaleOutShort.back() == m)))
                t.rows.scaleOutShort.push_back(m);
        }
    }

    // Futures rolls within the run's days that the open data shows.
    std::vector<RunTrace::Roll> rolls;
    for (const auto& a : secInfo.actions) {
        if (a.kind != data::ActionKind::roll || a.date < first || a.date > last) continue;
        // Leaves out rolls later than the last bar collected, even if they fall within the run's
        // days.
        if (!bars.empty() && a.date > in.day(*sec, bars.back())) continue;
        // Prices are stored as whole millionths: 4512250000 becomes 4512.25.
        rolls.push_back({data::dayOf(a.date), a.contract, static_cast<double>(a.from) / 1e6,
                         static_cast<double>(a.price) / 1e6});
    }
    // With no rolls the field stays unset instead of holding an empty list.
    if (!rolls.empty()) t.rolls = std::move(rolls);
    return t;
}

// Returns the path, the size in bytes with the final newline counted, and the number of bars.
core::TraceWritten writeTrace(const RunTrace& trace, const fs::path& out) {
    const std::string text = core::dumpCompact(trace.toJson()) + "\n";
    std::error_code ec;
    // The error is not looked at here; a folder that couldn't be made shows up when the file is
    // written.
    if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
    // Tested first so that a folder in the way is reported as a bad request and not as an engine
    // failure.
    if (fs::is_directory(out, ec))
        throw ServeError(EngineErrorCode::badRequest, "There is a folder at " + out.string() + ", not a file.");
    try {
        core::writeFileAtomically(out, text);
    } catch (const std::system_error& e) {
        throw ServeError(EngineErrorCode::engineError, "The trace can’t be written: " + std::string(e.what()));
    }
    return {out.string(), static_cast<int64_t>(text.size()), static_cast<int64_t>(trace.dates.size())};
}

}  // namespace qm::engine::study
