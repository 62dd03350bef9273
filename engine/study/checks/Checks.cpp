/*
 * Reruns a finished backtest under changed conditions and condenses the results into figures and
 * distributions. prepareCheck comes first: it refuses unsuitable folders and builds the recipe
 * that the three tests share without changing it. Each test reruns it through ckRerun or
 * ckRerunEach, and ckParallel spreads the repeated reruns over threads, each writing to a slot of
 * its own. checkFigures turns a result into figures, and ckSummary turns many of those into a
 * distribution. Seeds depend on the run's index and not on the thread, so the thread count doesn't
 * change the draws. writeCheckFile then stores the finished record beside the run.
 */
#include "engine/study/checks/Checks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/io/Files.h"
#include "engine/data/DataTypes.h"
#include "engine/data/MappedFile.h"
#include "engine/data/TextScan.h"
#include "engine/stats/RunMetrics.h"
#include "engine/stats/Sampling.h"
#include "engine/serve/ServeError.h"
#include "engine/study/RunLoad.h"

namespace qm::engine::study {

namespace fs = std::filesystem;
using core::RandomEntries;

namespace {

// The wording for each reason prepareCheck can turn a folder down, kept per kind so the message
// fits the check that was asked for.
struct CkRefusals {
    const char* walkForward;
    const char* live;
    const char* signals;
    const char* noTrades;
    const char* otherData;
};

const CkRefusals& ckRefusals(CheckKind kind) {
    static const CkRefusals random{
        "A walk-forward’s joined run changes its settings from window to window, so random entries can’t stand in for "
        "its own. Its verdict says whether it held up.",
        "A live account follows your own fills, so there’s no backtest to compare.",
        "This run was made from a signals folder. Random entries are drawn from a script’s universe, so they need its "
        "script.",
        "This run made no trades, so it has no entries for random ones to stand in for.",
        "This run was made on other data. Open the data it was made on to compare it."};
    static const CkRefusals stress{
        "A walk-forward’s joined run changes its settings from window to window, so it can’t be run again under stress "
        "as one run. Its verdict says whether it held up.",
        "A live account follows your own fills, so there’s no backtest to stress.",
        "This run was made from a signals folder. Stress tests change a script’s signals, so they need its script.",
        "This run made no trades, so there is nothing to stress.",
        "This run was made on other data. Open the data it was made on to stress-test it."};
    static const CkRefusals capacity{
        "A walk-forward’s joined run changes its settings from window to window, so it can’t be run again with more "
        "money as one run. Its verdict says whether it held up.",
        "A live account follows your own fills, so there’s no backtest to scale.",
        "This run was made from a signals folder. A capacity test runs a script again, so it needs its script.",
        "This run made no trades, so there is nothing to scale.",
        "This run was made on other data. Open the data it was made on to test its capacity."};
    switch (kind) {
    case CheckKind::random: return random;
    case CheckKind::stress: return stress;
    case CheckKind::capacity: return capacity;
    }
    // Reached only by a value outside the enumerators, which gets the wording for random entries.
    return random;
}

uint64_t ckMix(uint64_t z) { return stats::splitmix64Mix(z); }

// The seed of the i-th run of a check.
uint64_t ckRunSeed(uint64_t seed, int64_t i) { return ckMix(ckMix(seed) ^ static_cast<uint64_t>(i)); }

// The run again with each strategy's options (one per strategy).
ReplayRun ckRerunEach(const CheckRecipe& rc, const core::RunSettings& settings, const std::vector<sim::SimOptions>& options,
                      const sim::SimControl& control) {
    // The inner control passes on cancellation but no progress, because ckParallel counts whole
    // runs and a simulation's own reports would mix with that count. One thread is enough inside,
    // since the reruns themselves are already spread over threads.
    sim::SimControl inner;
    inner.cancelled = control.cancelled;
    inner.threads = 1;
    // A portfolio takes the whole vector; a single script reads only the first element, so options
    // must never be empty.
    if (rc.portfolio) return replayPortfolio(*rc.portfolio, *rc.open, settings, options, inner);
    ReplayRun run;
    run.whole = sim::simulate(*rc.open, *rc.analysis, *rc.plan, settings, inner, options.front());
    return run;
}

// The same options for every strategy; a portfolio's strategies draw from seeds of their own, so
// two of them trading one security don't miss or take the same entries.
std::vector<sim::SimOptions> ckEach(const CheckRecipe& rc, const sim::SimOptions& options) {
    std::vector<sim::SimOptions> each(rc.strategyCount(), options);
    // The multiplier is odd, so different indices give different products modulo 2^64, and each
    // strategy gets its own seed from the one run seed. A single script keeps the run seed as it
    // is.
    if (rc.portfolio)
        for (size_t i = 0; i < each.size(); ++i) each[i].seed = stats::splitmix64Mix(options.seed ^ (0x9E3779B97F4A7C15ull * (i + 1)));
    return each;
}

// Keeps only the result of the whole run. Code that needs a strategy's own result, as
// randomEntries does, calls ckRerunEach instead.
sim::SimResult ckRerun(const CheckRecipe& rc, const core::RunSettings& settings, const sim::SimOptions& options,
                       const sim::SimControl& control) {
    return std::move(ckRerunEach(rc, settings, ckEach(rc, options), control).whole);
}

// Runs f(0 … n−1) on `threads` threads; results go by index, so the order of work never shows.
// Progress counts finished items as offset + done of total.
template <class F>
void ckParallel(int64_t n, int threads, const sim::SimControl& control, int64_t offset, int64_t total, F f) {
    std::atomic<int64_t> next{0}, done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex m;
    auto work = [&] {
        // After a failure no worker takes a new item, but items already under way run to their
        // end.
        while (!failed.load()) {
            // fetch_add gives each index to exactly one worker. With n = 3 and two workers, 0, 1
            // and 2 are handed out, then the workers draw 3 and 4 and return.
            const int64_t i = next.fetch_add(1);
            if (i >= n) return;
            try {
                // Inside the try, so a cancel stops the pool and reaches the caller the same way
                // as a failed simulation.
                control.check();
                f(i);
            } catch (...) {
                std::lock_guard lock(m);
                // Only the first exception is kept; later ones from other workers are dropped.
                if (!error) error = std::current_exception();
                failed = true;
                return;
            }
            // Counting and reporting happen under one lock, so the reported counts rise in order.
            // Without it a thread could report 5 after another had reported 6.
            std::lock_guard lock(m);
            control.report(core::RunPhase::runs, offset + done.fetch_add(1) + 1, total);
        }
    };
    // Never more threads than items: 8 threads for 5 items become 5. The inner max keeps the upper
    // bound at 1 when n is 0, since clamp needs its bounds in order.
    const int t = static_cast<int>(std::clamp<int64_t>(threads, 1, std::max<int64_t>(n, 1)));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is itself one of the t workers.
    for (int i = 1; i < t; ++i) pool.emplace_back(work);
    work();
    // The workers use this function's locals by reference, so all must be joined before the error
    // is read and rethrown.
    for (auto& th : pool) th.join();
    if (error) std::rethrow_exception(error);
}

// Missing, NaN and infinite values are all counted as undefined and kept out of the distribution.
// For 1.2, nothing and NaN, the distribution covers one value and undefined is 2. With no usable
// value, dist stays unset.
RandomEntries::Summary ckSummary(const std::vector<std::optional<double>>& values) {
    RandomEntries::Summary s;
    std::vector<double> have;
    for (const auto& v : values) {
        if (v && std::isfinite(*v)) have.push_back(*v);
        else ++s.undefined;
    }
    if (!have.empty()) s.dist = stats::summarise(have);
    return s;
}

// Gathers one figure across all runs through a pointer to member, so each figure has its own count
// of undefined runs.
RandomEntries::Spread ckSpread(const std::vector<RandomEntries::Figures>& runs) {
    auto pick = [&](auto member) {
        std::vector<std::optional<double>> v;
        v.reserve(runs.size());
        for (const auto& r : runs) v.push_back(r.*member);
        return ckSummary(v);
    };
    return {pick(&RandomEntries::Figures::sharpe), pick(&RandomEntries::Figures::cagr),
            pick(&RandomEntries::Figures::maxDrawdown), pick(&RandomEntries::Figures::exposure),
            pick(&RandomEntries::Figures::trades)};
}

RandomEntries::Figures ckOf(const sim::SimResult& r) { return checkFigures(r.daily, r.trades, r.flows); }

// The run's own figures: those of its summary, else of its rows.
RandomEntries::Figures ckRunFigures(const core::RunFolder& f) {
    // Without a stored summary the figures come from the folder's rows, and no cash flows are
    // passed along.
    if (!f.metrics) return checkFigures(f.daily, f.trades, {});
    RandomEntries::Figures x;
    x.sharpe = f.metrics->sharpe;
    x.cagr = f.metrics->cagr;
    x.maxDrawdown = f.metrics->maxDrawdown;
    x.exposure = f.metrics->exposure;
    // Closed and open trades together, as in checkFigures, so the run and its reruns are counted
    // alike.
    x.trades = static_cast<double>(f.metrics->closedTrades + f.metrics->openTrades);
    return x;
}

// Needs at least one daily row; prepareCheck refuses a folder without any.
RandomEntries::Period ckPeriod(const core::RunFolder& f) { return {f.daily.front().day, f.daily.back().day}; }

}  // namespace

// Derives the seed from the run's configuration hash, so the same configuration and kind give the
// same draws every time. A hash that is shorter than 16 characters or can't be parsed counts as 0,
// and the seed then depends on the kind alone.
uint64_t defaultCheckSeed(const core::RunFolder& f, CheckKind kind) {
    uint64_t h = 0;
    const std::string& c = f.manifest.configHash;
    if (c.size() >= 16) {
        try {
            // Sixteen hexadecimal digits are exactly 64 bits, so the value can't overflow.
            h = std::stoull(c.substr(0, 16), nullptr, 16);
        } catch (const std::exception&) {
            h = 0;
        }
    }
    // The kind goes into the mix so that two checks of one run don't share a seed.
    return ckMix(h ^ (static_cast<uint64_t>(kind) + 1));
}

namespace {

// A window's figures over the daily rows from `from` on.
core::StressTests::Window ckWindow(const sim::SimResult& r, const core::Day& from) {
    // Finds the first row not before `from`, relying on rows in ascending order of day. If every
    // row is earlier, the span is empty and the window's figures stay unset.
    size_t i = 0;
    while (i < r.daily.size() && r.daily[i].day < from) ++i;
    std::span<const core::DailyRow> daily(r.daily.data() + i, r.daily.size() - i);
    std::span<const core::Money> flows;
    // Flows match the daily rows by position, so they are cut at the same offset, and left out if
    // the two lengths differ.
    if (r.flows.size() == r.daily.size()) flows = std::span<const core::Money>(r.flows.data() + i, r.flows.size() - i);
    // No trades are passed, since a window reports only the four figures returned below.
    const auto f = checkFigures(daily, {}, flows);
    return {f.sharpe, f.cagr, f.maxDrawdown, f.exposure};
}

}  // namespace

std::string_view checkFileName(CheckKind kind) {
    switch (kind) {
    case CheckKind::random: return "random.json";
    case CheckKind::stress: return "stress.json";
    case CheckKind::capacity: return "capacity.json";
    }
    return "";
}

// Refuses what can't be rerun, then loads what the reruns need. The tests for marker files come
// before loadRunFolder, so an unsuitable folder is refused without being read in.
CheckRecipe prepareCheck(CheckKind kind, const std::string& dir, const std::shared_ptr<const data::OpenStore>& open) {
    const CkRefusals& no = ckRefusals(kind);
    std::error_code ec;
    const fs::path p(dir);
    // The error_code form makes a file system error count as no folder instead of throwing an
    // exception of its own.
    if (dir.empty() || !fs::is_directory(p, ec)) throw CheckError("NOT_FOUND", "There is no run folder at " + dir + ".");
    auto holds = [&](const char* name) { return fs::exists(p / name, ec); };
    if (holds("walkforward.json")) throw CheckError("BAD_REQUEST", no.walkForward);
    if (holds("live.json")) throw CheckError("BAD_REQUEST", no.live);
    // A folder with neither a script nor a portfolio has no rule to run again, which is how a
    // signals run is recognised.
    if (!holds("script.qlm") && !holds("portfolio.json")) throw CheckError("BAD_REQUEST", no.signals);

    CheckRecipe rc;
    rc.folder = loadRunFolder(dir);
    const core::RunFolder& f = rc.folder;
    if (f.trades.empty()) throw CheckError("BAD_REQUEST", no.noTrades);
    if (!open) throw CheckError("NO_DATA", "Open the project’s data first.");
    // Reruns on other data would differ from the stored run for reasons unrelated to the check, so
    // the fingerprints must match.
    if (open->store()->fingerprint() != f.manifest.dataFingerprint) throw CheckError("BAD_REQUEST", no.otherData);
    if (f.daily.empty()) throw CheckError("BAD_REQUEST", "The run folder " + dir + " has no daily rows.");
    rc.open = open;
    rc.settings = f.config.run;

    // A portfolio takes precedence over a script in the same folder. It returns early with
    // analysis and plan unset, so code using the recipe must look at rc.portfolio first, as
    // ckRerunEach does.
    if (holds("portfolio.json")) {
        try {
            rc.portfolio = portfolioRecipe(f);
        } catch (const ServeError& e) {
            // Keeps the original code and message and changes only the exception's type.
            throw CheckError(e.code().rawValue, e.what());
        }
        return rc;
    }
    auto analysis = std::make_shared<lang::Analysis>(lang::analyse(f.script.value_or("")));
    const auto errors = analysis->check.errors();
    if (!errors.empty())
        throw CheckError("SCRIPT_ERROR", "The run’s script.qlm no longer checks: " + errors.front().message);
    std::map<std::string, double> values = f.params.value_or(std::map<std::string, double>{});
    // Values stored with the run win; the script's defaults fill only the gaps. Stored n = 20 with
    // defaults n = 10 and m = 5 gives n = 20 and m = 5.
    for (const auto& d : analysis->params)
        if (!values.count(d.name)) values[d.name] = d.def;
    try {
        rc.plan = std::make_shared<lang::Plan>(lang::Plan::compile(*analysis, values));
    } catch (const lang::PlanError& e) {
        throw CheckError("SCRIPT_ERROR", e.what());
    }
    // Moved only now because compiling the plan and filling the defaults still read it.
    rc.analysis = std::move(analysis);
    return rc;
}

// Computes the figures for a run or a part of one. No rows, or a failure while computing, gives
// empty figures instead of an exception, so one bad rerun is counted as undefined in ckSummary and
// doesn't end the whole check.
RandomEntries::Figures checkFigures(std::span<const core::DailyRow> daily, std::span<const core::TradeRow> trades,
                                    std::span<const core::Money> flows) {
    RandomEntries::Figures x;
    if (daily.empty()) return x;
    stats::RunMetricsInput in;
    in.daily = daily;
    in.trades = trades;
    // Flows are used only when there is exactly one per daily row.
    if (flows.size() == daily.size()) in.flows = flows;
    try {
        const core::Metrics m = stats::runMetrics(in);
        x.sharpe = m.sharpe;
        x.cagr = m.cagr;
        x.maxDrawdown = m.maxDrawdown;
        x.exposure = m.exposure;
        x.trades = static_cast<double>(m.closedTrades + m.openTrades);
    } catch (const std::exception&) {
        return {};
    }
    return x;
}

// Asks how often entries drawn at random, at the rule's own rate, do as well as the rule. A plain
// rerun counts the eligible chances, the folder's trades give the entries, and their ratio is the
// rate the random runs draw at. When no comparison is possible, notEnough says why and beaten and
// p stay unset.
core::RandomEntries randomEntries(const CheckRecipe& rc, int64_t runs, uint64_t seed, const sim::SimControl& control,
                                  int threads) {
    const core::RunFolder& f = rc.folder;
    RandomEntries out;
    out.seed = seed;
    out.period = ckPeriod(f);
    out.run = ckRunFigures(f);

    // The rule's own chances and entries.
    control.report(core::RunPhase::evaluate, 0, 1);
    // Default options, so the eligible counts are those of the unchanged rule. ckRerunEach is used
    // because the counts are needed per strategy.
    const ReplayRun base = ckRerunEach(rc, rc.settings, ckEach(rc, {}), control);
    control.check();
    int64_t eligible = 0;
    for (size_t s = 0; s < rc.strategyCount(); ++s) {
        const sim::SimResult& own = base.strategy(s);
        RandomEntries::Strategy st;
        st.strategy = static_cast<int64_t>(s);
        st.long_.eligible = own.eligibleLong;
        st.short_.eligible = own.eligibleShort;
        // A trade without a strategy number belongs to strategy 0, which covers the single script.
        for (const auto& t : f.trades)
            if (static_cast<size_t>(t.strategy.value_or(0)) == s)
                (t.direction == core::Direction::long_ ? st.long_ : st.short_).entries += 1;
        // 12 long entries over 300 eligible chances give a rate of 0.04. With no chances the rate
        // is 0, which avoids a division by zero.
        st.long_.rate = st.long_.eligible > 0 ? static_cast<double>(st.long_.entries) / static_cast<double>(st.long_.eligible) : 0;
        st.short_.rate =
            st.short_.eligible > 0 ? static_cast<double>(st.short_.entries) / static_cast<double>(st.short_.eligible) : 0;
        eligible += st.long_.eligible + st.short_.eligible;
        out.strategies.push_back(st);
    }
    // Summed over both directions and all strategies, so one strategy without chances doesn't stop
    // the check.
    if (eligible == 0) {
        out.notEnough = "the rule never had a day on which it could enter, so there is no entry rate to draw at";
        return out;
    }

    // Sized beforehand so that each thread writes only its own element and needs no lock.
    std::vector<RandomEntries::Figures> figs(static_cast<size_t>(std::max<int64_t>(runs, 0)));
    ckParallel(runs, threads, control, 0, runs, [&](int64_t i) {
        sim::SimOptions o;
        o.seed = ckRunSeed(seed, i);
        o.randomEntries = true;
        std::vector<sim::SimOptions> each = ckEach(rc, o);
        // The rates are set after ckEach, which gives every strategy the same options apart from
        // the seed. Both vectors have one element per strategy, in the same order.
        for (size_t s = 0; s < each.size(); ++s) {
            each[s].longRate = out.strategies[s].long_.rate;
            each[s].shortRate = out.strategies[s].short_.rate;
        }
        figs[static_cast<size_t>(i)] = ckOf(ckRerunEach(rc, rc.settings, each, control).whole);
    });
    // Stored before the comparison, so the spread of the random runs is kept even if the
    // comparison below can't be made.
    out.runs = runs;
    if (runs > 0) out.random = ckSpread(figs);

    if (!out.run.sharpe) {
        out.notEnough = "this run has no Sharpe ratio to compare";
        return out;
    }
    int64_t withSharpe = 0, atLeast = 0, beaten = 0;
    for (const auto& r : figs) {
        if (!r.sharpe) continue;
        ++withSharpe;
        // A tie counts against the run: a random result with an equal Sharpe ratio is at least as
        // good.
        if (*r.sharpe >= *out.run.sharpe) ++atLeast;
        else ++beaten;
    }
    if (withSharpe < kRandomMinimumRuns) {
        out.notEnough = "too few random runs had a Sharpe ratio to compare with";
        return out;
    }
    // The two shares have different divisors. With 1000 runs, 990 of them with a Sharpe ratio and
    // 40 at or above the run's, beaten is 950 / 1000 = 0.95 and p is 40 / 990, about 0.04. A run
    // without a ratio is thus not counted as beaten and is left out of p.
    out.beaten = static_cast<double>(beaten) / static_cast<double>(runs);
    out.p = static_cast<double>(atLeast) / static_cast<double>(withSharpe);
    return out;
}

// Runs four independent tests: heavier costs, late signals, missed entries and later starts. A
// test that doesn't apply records a reason and the others go on. A simulator error in the single
// cost or delay run also becomes a reason, while one in the repeated runs ends the whole check.
core::StressTests stressTests(const CheckRecipe& rc, int64_t runs, uint64_t seed, const sim::SimControl& control,
                              int threads) {
    const core::RunFolder& f = rc.folder;
    core::StressTests out;
    out.runs = runs;
    out.seed = seed;
    out.period = ckPeriod(f);
    out.run = ckRunFigures(f);
    const int64_t shifts = kLaterStarts;
    // One total for both batches. The later starts report from `runs` onwards, so the count goes
    // on from the first batch instead of starting again.
    const int64_t total = runs + shifts;

    control.report(core::RunPhase::evaluate, 0, 1);
    // Supplies the trading days and the comparison window for the later starts, so those reruns
    // are compared with a rerun.
    const sim::SimResult base = ckRerun(rc, rc.settings, {}, control);
    control.check();

    // Costs doubled.
    const auto& s = rc.settings;
    // A commission whose parts are all absent or zero counts as no cost, since multiplying it
    // would only repeat the run.
    const bool anyCommission = s.commission && ((s.commission->perShare && s.commission->perShare->micros != 0) ||
                                                (s.commission->perTrade && s.commission->perTrade->micros != 0) ||
                                                (s.commission->pct && s.commission->pct->value != 0) ||
                                                (s.commission->min && s.commission->min->micros != 0));
    const bool anySlippage = s.slippage && s.slippage->value != 0;
    if (!anyCommission && !anySlippage) {
        out.costs.reason = "no costs set";
    } else {
        core::RunSettings heavier = s;
        const auto k = static_cast<int64_t>(kCostFactor);
        // Every part that is set grows by the same factor, the minimum included; otherwise small
        // trades held at the minimum would cost no more than before.
        if (heavier.commission) {
            auto& c = *heavier.commission;
            if (c.perShare) c.perShare = core::Money{c.perShare->micros * k};
            if (c.perTrade) c.perTrade = core::Money{c.perTrade->micros * k};
            if (c.pct) c.pct = core::Ppm{c.pct->value * k};
            if (c.min) c.min = core::Money{c.min->micros * k};
        }
        if (heavier.slippage) heavier.slippage = core::Ppm{heavier.slippage->value * k};
        try {
            out.costs.run = ckOf(ckRerun(rc, heavier, {}, control));
        } catch (const sim::SimError& e) {
            out.costs.reason = std::string("the heavier costs can’t be run: ") + e.what();
        }
    }
    control.check();

    // Every signal a day late.
    if (rc.open->store()->barMinutes() > 0) {
        out.late.reason = "it is tested only on daily bars";
    } else {
        sim::SimOptions o;
        o.signalDelay = 1;
        try {
            out.late.run = ckOf(ckRerun(rc, rc.settings, o, control));
        } catch (const sim::SimError& e) {
            out.late.reason = std::string("the late run can’t be made: ") + e.what();
        }
    }
    control.check();

    // Entries missed at random.
    out.missed.rate = 1.0 / static_cast<double>(kMissOneIn);
    // With fewer trades than this, less than one entry would be missed per run on average, and
    // many reruns would equal the original.
    if (f.trades.size() < static_cast<size_t>(kMissOneIn)) {
        out.missed.reason = "not enough trades";
    } else {
        std::vector<RandomEntries::Figures> figs(static_cast<size_t>(runs));
        std::vector<int64_t> entries(static_cast<size_t>(runs));
        ckParallel(runs, threads, control, 0, total, [&](int64_t i) {
            sim::SimOptions o;
            o.seed = ckRunSeed(seed, i);
            o.missOneIn = kMissOneIn;
            const sim::SimResult r = ckRerun(rc, rc.settings, o, control);
            entries[static_cast<size_t>(i)] = static_cast<int64_t>(r.trades.size());
            figs[static_cast<size_t>(i)] = ckOf(r);
        });
        out.missed.entries = std::move(entries);
        // The summary must be made before figs is moved from on the next line.
        out.missed.summary = ckSpread(figs);
        out.missed.runs = std::move(figs);
    }

    // Later starts, measured over the days they all share.
    out.starts.shifts = shifts;
    const auto& days = base.daily;
    // Row `shifts` is the latest start, and one more row after it gives the shared window at least
    // two days. With 20 shifts, 22 rows are enough: the window holds rows 20 and 21.
    if (static_cast<int64_t>(days.size()) < shifts + 2) {
        out.starts.reason = "the run is too short to start it on each of its next " + data::grouped(shifts) + " days";
    } else {
        // The day the latest start begins. Measuring from here keeps the earlier starts' extra
        // days out of the comparison.
        const core::Day common = days[static_cast<size_t>(shifts)].day;
        out.starts.from = days[1].day;
        out.starts.common = common;
        out.starts.run = ckWindow(base, common);
        std::vector<core::StressTests::Window> windows(static_cast<size_t>(shifts));
        ckParallel(shifts, threads, control, runs, total, [&](int64_t i) {
            core::RunSettings later = rc.settings;
            // i + 1 because row 0 is the original start, which the base run already covers.
            later.start = days[static_cast<size_t>(i + 1)].day;
            windows[static_cast<size_t>(i)] = ckWindow(ckRerun(rc, later, {}, control), common);
        });
        auto pick = [&](auto member) {
            std::vector<std::optional<double>> v;
            for (const auto& w : windows) v.push_back(w.*member);
            return ckSummary(v);
        };
        // Read from windows before it is moved into the result below.
        out.starts.summary = core::StressTests::WindowSpread{
            pick(&core::StressTests::Window::sharpe), pick(&core::StressTests::Window::cagr),
            pick(&core::StressTests::Window::maxDrawdown), pick(&core::StressTests::Window::exposure)};
        out.starts.runs = std::move(windows);
    }
    return out;
}

// Repeats the run with larger multiples of its money under a volume cap, then sets the fills
// against the volume of their bars. It shows how much of the market the orders would take and how
// much of the entries the cap cuts off.
core::CapacityTest capacityTest(const CheckRecipe& rc, const sim::SimControl& control, int threads) {
    const core::RunFolder& f = rc.folder;
    core::CapacityTest out;
    out.period = ckPeriod(f);
    out.run = ckRunFigures(f);
    // Records whether the cap was the run's own or the one this test supplies when the run had
    // none.
    out.cap = rc.settings.volumeCap ? core::CapacityCap::run : core::CapacityCap::test;
    out.volumeCap = rc.settings.volumeCap.value_or(core::Ppm{kCapacityCapPpm});
    const data::Store& store = *rc.open->store();

    constexpr int64_t n = static_cast<int64_t>(std::size(kCapacityScales));
    out.scales.resize(static_cast<size_t>(n));
    ckParallel(n, threads, control, 0, n, [&](int64_t i) {
        const int64_t k = kCapacityScales[i];
        // A copy for each scale, because the recipe is shared by all threads.
        core::RunSettings s = rc.settings;
        s.initialCash = core::Money{rc.settings.initialCashInForce().micros * k};
        // Later transfers grow with the starting cash, so they keep their proportion to the
        // account.
        if (s.transfers)
            for (auto& t : *s.transfers) t.amount = core::Money{t.amount.micros * k};
        // Only the fixed amounts are scaled. Charges per share or in percent grow with the order
        // by themselves, while a fixed fee of 1 at ten times the money must become 10 to weigh the
        // same.
        if (s.commission) {
            if (s.commission->perTrade) s.commission->perTrade = core::Money{s.commission->perTrade->micros * k};
            if (s.commission->min) s.commission->min = core::Money{s.commission->min->micros * k};
        }
        s.volumeCap = out.volumeCap;
        sim::SimOptions o;
        o.sizeScale = static_cast<double>(k);
        const sim::SimResult r = ckRerun(rc, s, o, control);

        core::CapacityTest::Scale sc;
        sc.scale = k;
        // Always holds a value here, since it was assigned above.
        sc.initialCash = *s.initialCash;
        sc.run = ckOf(r);
        // Each fill against its bar's volume; entries against what they asked for.
        std::vector<double> shares;
        // Both are sums of units times price, so their ratio weighs each entry by its value and
        // the price unit cancels out.
        double asked = 0, cut = 0;
        for (const auto& fill : r.fills) {
            const auto idx = store.indexOf(fill.security);
            // A security the store doesn't know is skipped and enters neither the volume shares
            // nor the cut.
            if (!idx) continue;
            const data::BarColumns bars = store.bars(*idx);
            const auto day = data::dayNumber(fill.moment.day);
            // Binary search for the day's first bar, which relies on dates in ascending order.
            auto it = std::lower_bound(bars.date.begin(), bars.date.end(), day);
            size_t b = static_cast<size_t>(it - bars.date.begin());
            // With bars inside the day, steps on to the fill's minute. If none matches, b ends
            // past that day and the test below leaves the fill out of the volume figures.
            if (fill.moment.minute && !bars.minute.empty())
                while (b < bars.size() && bars.date[b] == day && bars.minute[b] != *fill.moment.minute) ++b;
            const double units = std::abs(fill.qty.units());
            if (b < bars.size() && bars.date[b] == day) {
                const double volume = static_cast<double>(bars.volume[b]);
                // A bar without volume yields no share, which avoids dividing by zero, yet a fill
                // on it still counts as over the volume.
                if (volume > 0) shares.push_back(units / volume);
                if (units > volume) ++sc.overVolume;
            }
            if (fill.side == core::Side::buy || fill.side == core::Side::short_) {
                const bool entry = fill.reason == core::FillReason::entrySignal || fill.reason == core::FillReason::add;
                // Only new or added positions count towards the cut; other fills have already
                // given their volume share above.
                if (!entry) continue;
                const double price = static_cast<double>(fill.price.micros);
                asked += std::abs(fill.requested.units()) * price;
                // 1000 units asked at a price of 10 and 400 filled add 10,000 to asked and 6,000
                // to cut, a share of 0.6. The max keeps a fill larger than its request from
                // lowering the sum.
                cut += std::max(0.0, std::abs(fill.requested.units()) - units) * price;
            }
        }
        if (asked > 0) sc.cut = cut / asked;
        if (!shares.empty()) {
            // sortedQuantile expects its values in ascending order.
            std::sort(shares.begin(), shares.end());
            sc.volume.median = stats::sortedQuantile(shares, 0.5);
            sc.volume.p90 = stats::sortedQuantile(shares, 0.9);
        }
        out.scales[static_cast<size_t>(i)] = std::move(sc);
    });
    return out;
}

void writeCheckFile(const fs::path& dir, CheckKind kind, const core::Json& record) {
    // A check built on a store file cut short under the engine is not written beside the run.
    data::MappedFile::refuseIfDamaged();
    // The name depends only on the kind, so a folder holds one record for each kind of check.
    core::writeFileAtomically(dir / std::string(checkFileName(kind)), core::dumpCompact(record) + "\n");
}

}  // namespace qm::engine::study
