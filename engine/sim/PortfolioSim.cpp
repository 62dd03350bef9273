/*
 * Checks a portfolio of compiled strategy scripts and simulates it day by day, either on one
 * shared account or with one account per strategy. compilePortfolio turns the given scripts into
 * plans, input() lends those plans to the simulation by pointer, and simulatePortfolio checks the
 * whole again before it picks the mode. The shared mode hands every day to a single
 * SharedSimulation. The sleeve mode keeps one SimStepper per strategy and walks the union of their
 * days, moving cash between sleeves before that day's steps. Weights are parts per million
 * throughout, and money is in whole micros.
 */
#include "engine/sim/PortfolioSim.h"

#include <algorithm>
#include <set>

#include "core/records/PortfolioSpec.h"
#include "engine/sim/PortfolioJob.h"
#include "engine/sim/Rebalance.h"
#include "engine/sim/RunJob.h"

namespace qm::engine::sim {

using data::DayNumber;

// Computes v * num / den rounded down, also below zero; den must be positive. The product is held
// in 128 bits because cash in micros times a ppm weight can pass 64 bits. C++ division drops the
// fraction towards zero, so a negative product with a remainder needs one less: -7 * 1 / 2 gives
// -3, then -4. Rounding down keeps the shares of an amount from adding up to more than the amount.
int64_t portfolioScale(int64_t v, int64_t num, int64_t den) {
    const __int128 p = static_cast<__int128>(v) * num;
    __int128 q = p / den;
    if (p % den != 0 && p < 0) --q;
    return static_cast<int64_t>(q);
}

namespace {

// The whole in ppm: a weight of 250,000 is 25 %.
constexpr int64_t kPsimMillion = 1'000'000;

// A plan's fill timing as its script gives it (next_open when it says none).
std::string psimFillOf(const lang::Plan& plan) {
    // Any other text counts as next_open too, so the comparison in checkPortfolio sees just three
    // values.
    const std::string& f = plan.settings().fill;
    return f == "next_close" || f == "same_close_approx" ? f : "next_open";
}

std::string psimFillWords(const std::string& fill) {
    if (fill == "next_close") return "at the next close";
    if (fill == "same_close_approx") return "at the same close";
    return "at the next open";
}

// The shared-cash run: one account, the strategies stepping through each day in file order.
PortfolioSimResult psimShared(const data::OpenStore& store, const PortfolioSimInput& pf, const core::RunSettings& settings,
                              const SimControl& control, const std::vector<SimOptions>& options) {
    const size_t n = pf.strategies.size();
    const auto& segments = pf.weightSegments;
    // Only cancellation and the thread count are passed on; progress is reported by the loop
    // below, over the portfolio's days.
    SimControl memberControl;
    memberControl.cancelled = control.cancelled;
    memberControl.threads = control.threads;
    std::vector<SharedSimulation::Member> members(n);
    for (size_t i = 0; i < n; ++i) {
        members[i].name = pf.strategies[i].name;
        members[i].analysis = pf.strategies[i].analysis;
        members[i].plan = pf.strategies[i].plan;
        members[i].weight = pf.strategies[i].weight;
        // An empty `options` leaves each member its defaults; simulatePortfolio has already made
        // sure that a filled one has n entries.
        if (!options.empty()) members[i].options = options[i];
    }
    control.report(core::RunPhase::simulate, 0, 1);
    SharedSimulation run(store, members, settings, memberControl);
    const std::vector<DayNumber>& days = run.days();
    std::vector<int64_t> weights(n);
    for (size_t i = 0; i < n; ++i) weights[i] = pf.strategies[i].weight;
    size_t seg = 0;
    // Weights whose day is at or before the first run day are the starting weights.
    while (seg < segments.size() && data::dayNumber(segments[seg].from) <= days.front()) weights = segments[seg++].weights;
    // The starting weights must be set before the first step, even when no segment replaced them.
    run.setWeights(weights);
    const int64_t total = static_cast<int64_t>(days.size());
    while (!run.done()) {
        const int k = run.next();
        // Cancellation and progress are handled on every 16th day (0, 16, 32, ...), which keeps
        // their cost out of most steps.
        if ((k & 15) == 0) {
            control.check();
            control.report(core::RunPhase::simulate, k, total);
        }
        // A later segment re-sizes from its first run day's close.
        bool changed = false;
        // Several segments can start between two run days, say on a Saturday and a Sunday. The
        // loop passes them all, so Monday gets the last one's weights and the run is told once.
        while (seg < segments.size() && data::dayNumber(segments[seg].from) <= days[static_cast<size_t>(k)]) {
            weights = segments[seg++].weights;
            changed = true;
        }
        if (changed) run.setWeights(weights);
        run.step();
    }
    control.report(core::RunPhase::simulate, total, total);
    SharedSimulation::Result r = run.finish();
    PortfolioSimResult out;
    out.shared = true;
    out.strategies = std::move(r.strategies);
    const int64_t initial = settings.initialCashInForce().micros;
    // The cash isn't split in this mode: these are nominal shares, taken from the strategies' own
    // weights and rounded down. Nothing moves between strategies either, so `movedIn` stays at
    // zero.
    for (size_t i = 0; i < n; ++i) out.startCash.push_back(portfolioScale(initial, pf.strategies[i].weight, kPsimMillion));
    out.movedIn.assign(n, 0);
    out.daily = std::move(r.daily);
    out.flows = std::move(r.flows);
    out.made = std::move(r.made);
    out.status = r.status;
    return out;
}

}  // namespace

// Compiles the strategies in order and stops at the first one that fails, with its name in the
// error. For each, the weight is checked first, then the script's errors and kind, then its
// parameter values, which the plan is compiled with. Warnings don't stop the run; they are
// gathered for the whole portfolio.
CompiledPortfolio compilePortfolio(const core::PortfolioRun& pf) {
    CompiledPortfolio out;
    const size_t n = pf.strategies.size();
    out.strategies.resize(n);
    int64_t totalWeight = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto& s = pf.strategies[i];
        CompiledPortfolio::Strategy& p = out.strategies[i];
        // A missing or empty name becomes the position counted from 1: the first strategy is
        // "Strategy 1". The index in the error details below counts from 0.
        p.name = s.name && !s.name->empty() ? *s.name : "Strategy " + std::to_string(i + 1);
        p.source = s.source;
        p.weight = s.weight;
        if (s.weight <= 0) throw SimError("BAD_REQUEST", "The weight of " + p.name + " must be above 0 %.");
        totalWeight += s.weight;
        if (totalWeight > kPsimMillion) throw SimError("BAD_REQUEST", "The portfolio’s weights add up to more than 100 %.");
        p.analysis = std::make_unique<lang::Analysis>(lang::analyse(p.source));
        const auto errors = p.analysis->check.errors();
        if (!errors.empty()) {
            // The message carries only the first error; the details list them all, with the
            // strategy they belong to.
            core::Json diags = core::Json::array();
            for (const auto& e : errors) diags.push_back(e.toJson());
            throw SimDetailedError("SCRIPT_ERROR", p.name + ": " + errors.front().message,
                                   core::Json{{"diagnostics", diags}, {"strategy", static_cast<int64_t>(i)}});
        }
        // A script that states no kind is accepted as a strategy.
        if (p.analysis->script.kind && *p.analysis->script.kind != "strategy")
            throw SimError("BAD_REQUEST", p.name + " is a scan: a portfolio runs only strategies.");
        std::vector<core::RunWarning> paramWarnings;
        p.values = scriptParamValues(*p.analysis, s.params, paramWarnings);
        // The warnings of all strategies end up in one list, so each needs its strategy's name in
        // front.
        for (auto& w : paramWarnings) {
            w.message = p.name + ": " + w.message;
            out.warnings.push_back(std::move(w));
        }
        try {
            p.plan = lang::Plan::compile(*p.analysis, p.values);
        } catch (const lang::PlanError& e) {
            // Plan errors are rethrown as SimError, so callers meet the same error type as for the
            // checks above, with the strategy named.
            throw SimError("SCRIPT_ERROR", p.name + ": " + e.what());
        }
    }
    return out;
}

// The result borrows: its analysis and plan pointers lead into this object's `strategies`. The
// CompiledPortfolio must outlive the input, and that vector must not be resized while the input is
// in use. A strategy without a plan gets a null pointer, which checkPortfolio refuses.
PortfolioSimInput CompiledPortfolio::input(const core::PortfolioRun& pf) const {
    PortfolioSimInput in;
    in.mode = pf.mode;
    in.rebalance = pf.rebalance;
    if (pf.weightSegments) in.weightSegments = *pf.weightSegments;
    for (const auto& s : strategies) in.strategies.push_back({s.name, s.analysis.get(), s.plan ? &*s.plan : nullptr, s.weight});
    return in;
}

// Throws BAD_REQUEST at the first broken rule and changes nothing. The code after it relies on
// these rules: at least two strategies, no null analysis or plan, and segments in rising order of
// days with one weight per strategy.
void checkPortfolio(const PortfolioSimInput& pf, const core::RunSettings& settings) {
    const size_t n = pf.strategies.size();
    if (n < static_cast<size_t>(core::PortfolioSpec::minStrategies) || n > static_cast<size_t>(core::PortfolioSpec::maxStrategies))
        throw SimError("BAD_REQUEST", "A portfolio runs 2 to 8 strategies; this one has " + std::to_string(n) + ".");
    if (settings.transfers && !settings.transfers->empty())
        throw SimError("BAD_REQUEST", "A portfolio run takes no transfers: deposits and withdrawals need a single strategy.");
    int64_t totalWeight = 0;
    for (const auto& s : pf.strategies) {
        // This must come before the fill comparison further down, which dereferences the plans.
        if (!s.analysis || !s.plan) throw SimError("BAD_REQUEST", s.name + " has no compiled script.");
        if (s.weight <= 0) throw SimError("BAD_REQUEST", "The weight of " + s.name + " must be above 0 %.");
        totalWeight += s.weight;
        if (totalWeight > kPsimMillion) throw SimError("BAD_REQUEST", "The portfolio’s weights add up to more than 100 %.");
    }
    const auto& segments = pf.weightSegments;
    for (size_t k = 0; k < segments.size(); ++k) {
        const auto& seg = segments[k];
        // Strictly rising days let the simulation walk the segments with a single cursor and never
        // look back.
        if (k > 0 && !(segments[k - 1].from < seg.from))
            throw SimError("BAD_REQUEST", "The portfolio’s weight segments must be in order of their days, each day once.");
        if (seg.weights.size() != n)
            throw SimError("BAD_REQUEST", "The weight segment from " + seg.from.iso() + " has " + std::to_string(seg.weights.size()) +
                                              " weights for " + std::to_string(n) + " strategies.");
        int64_t sum = 0;
        for (int64_t w : seg.weights) {
            // Unlike a strategy's own weight, a segment's weight may be 0, as long as the
            // segment's weights don't all add up to 0. Sleeves still refuse a 0 in the weights
            // they start with.
            if (w < 0) throw SimError("BAD_REQUEST", "The weight segment from " + seg.from.iso() + " has a weight below 0 %.");
            sum += w;
            if (sum > kPsimMillion) throw SimError("BAD_REQUEST", "The weights from " + seg.from.iso() + " add up to more than 100 %.");
        }
        if (sum == 0) throw SimError("BAD_REQUEST", "The weights from " + seg.from.iso() + " are all 0 %.");
    }
    if (pf.mode == core::PortfolioMode::shared) {
        // One account fills every strategy's orders at one moment.
        for (size_t i = 1; i < n; ++i) {
            // Comparing each strategy with the first is enough: if all equal the first, they equal
            // one another.
            const std::string a = psimFillOf(*pf.strategies[0].plan), b = psimFillOf(*pf.strategies[i].plan);
            if (a != b)
                throw SimError("BAD_REQUEST", pf.strategies[0].name + " fills " + psimFillWords(a) + " but " + pf.strategies[i].name +
                                                  " fills " + psimFillWords(b) +
                                                  ": every strategy of a shared-cash portfolio must fill at the same time.");
        }
    }
    // The count is checked only for a period in days.
    if (pf.rebalance && pf.rebalance->every.kind == core::RebalancePeriod::Kind::days && pf.rebalance->every.count < 1)
        throw SimError("BAD_REQUEST", "The portfolio rebalances every " + std::to_string(pf.rebalance->every.count) +
                                          " trading days: the count must be at least 1.");
    if (pf.rebalance && (pf.rebalance->band < 0 || pf.rebalance->band > kPsimMillion))
        throw SimError("BAD_REQUEST", "The portfolio’s rebalance band must lie between 0 % and 100 %.");
}

// Validates first, then runs the shared mode through psimShared or the sleeves here. The sleeve
// run has a fixed order: start the sleeves, join their days, settle the starting weights, mark the
// rebalance days, then on each day move cash before stepping, and at the end collect the results.
PortfolioSimResult simulatePortfolio(const data::OpenStore& store, const PortfolioSimInput& pf,
                                     const core::RunSettings& settings, const SimControl& control,
                                     const std::vector<SimOptions>& options) {
    validateSettings(settings);
    checkPortfolio(pf, settings);
    const size_t n = pf.strategies.size();
    if (!options.empty() && options.size() != n)
        throw SimError("BAD_REQUEST", "A portfolio of " + std::to_string(n) + " strategies takes one set of options each, not " +
                                          std::to_string(options.size()) + ".");
    if (pf.mode == core::PortfolioMode::shared) return psimShared(store, pf, settings, control, options);
    const auto& segments = pf.weightSegments;

    // As in the shared run, the sleeves get no progress callback of their own; the day loop
    // reports for all of them.
    SimControl sleeveControl;
    sleeveControl.cancelled = control.cancelled;
    sleeveControl.threads = control.threads;

    const int64_t initial = settings.initialCashInForce().micros;
    std::vector<int64_t> weights(n);
    for (size_t i = 0; i < n; ++i) weights[i] = pf.strategies[i].weight;
    PortfolioSimResult out;
    out.startCash.assign(n, 0);
    out.movedIn.assign(n, 0);
    std::vector<SimStepper> steppers;
    // Gives each sleeve its share of the cash and a fresh stepper. All shares are checked before
    // any stepper is built, and old steppers are cleared, so it can be called a second time. A
    // share can round down to nothing: 1 micro at 500,000 ppm gives 0 and is refused.
    auto startAll = [&](const std::vector<int64_t>& w) {
        for (size_t i = 0; i < n; ++i) {
            out.startCash[i] = portfolioScale(initial, w[i], kPsimMillion);
            if (out.startCash[i] <= 0)
                throw SimError("BAD_REQUEST", pf.strategies[i].name + "’s weight leaves its sleeve no cash to start with.");
        }
        steppers.clear();
        for (size_t i = 0; i < n; ++i) {
            core::RunSettings s = settings;
            s.initialCash = core::Money{out.startCash[i]};
            steppers.emplace_back(store, *pf.strategies[i].analysis, *pf.strategies[i].plan, s, sleeveControl,
                                  options.empty() ? SimOptions{} : options[i]);
        }
    };

    control.report(core::RunPhase::simulate, 0, 1);
    // The run's days are known only from the steppers, so the sleeves start with the strategies'
    // own weights and are started again below if a segment already applies on the first day.
    startAll(weights);
    std::vector<DayNumber> days;
    {
        // The strategies may trade on different days; the set joins their days in order, each
        // once.
        std::set<DayNumber> all;
        for (const auto& s : steppers) all.insert(s.days().begin(), s.days().end());
        days.assign(all.begin(), all.end());
    }
    if (days.empty()) throw SimError("NO_DATA", "The portfolio’s strategies have no trading day in the run’s period.");
    // Weights whose day is at or before the first run day are the starting weights.
    size_t segCursor = 0;
    {
        bool changed = false;
        while (segCursor < segments.size() && data::dayNumber(segments[segCursor].from) <= days.front()) {
            weights = segments[segCursor].weights;
            ++segCursor;
            changed = true;
        }
        if (changed) {
            // checkPortfolio lets a segment hold a 0, but here every sleeve needs cash to start
            // with.
            for (size_t i = 0; i < n; ++i)
                if (weights[i] <= 0)
                    throw SimError("BAD_REQUEST", "The weights of the run’s first day give " + pf.strategies[i].name + " no cash.");
            startAll(weights);
        }
    }

    // Rebalance days: the schedule (without its first day) and the first run day of each later
    // weight segment.
    std::vector<uint8_t> due(days.size(), 0);
    if (pf.rebalance) {
        // Indexed by the value of RebalancePeriod::Kind, so the words must stay in that enum's
        // order.
        static const char* kWords[] = {"week", "month", "quarter", "days"};
        due = rebalanceDays(days, kWords[static_cast<int>(pf.rebalance->every.kind)], pf.rebalance->every.count);
        // On the first day the sleeves have just received their shares and have no earlier close
        // to rebalance from.
        due[0] = 0;
    }
    // Holds, per run day, the index of the segment that starts to apply there, or -1. A segment
    // dated on a day without trading lands on the next run day; if two land on the same day, the
    // later one overwrites the earlier. One dated after the last run day is never applied.
    std::vector<int> segmentAt(days.size(), -1);
    for (size_t k = segCursor; k < segments.size(); ++k) {
        auto it = std::lower_bound(days.begin(), days.end(), data::dayNumber(segments[k].from));
        if (it != days.end()) segmentAt[static_cast<size_t>(it - days.begin())] = static_cast<int>(k);
    }
    // Without a rebalance setting, a weight segment still moves cash, with no band and no sales.
    const int64_t band = pf.rebalance ? pf.rebalance->band : 0;
    const bool sell = pf.rebalance && pf.rebalance->sell;
    // Marks the day after a trim, when the cash from the sales can move even though no rebalance
    // is due.
    std::vector<uint8_t> cashAfterTrim(days.size(), 0);
    const int64_t total = static_cast<int64_t>(days.size());
    for (size_t j = 0; j < days.size(); ++j) {
        if ((j & 15) == 0) {
            control.check();
            control.report(core::RunPhase::simulate, static_cast<int64_t>(j), total);
        }
        if (j > 0 && segmentAt[j] >= 0) weights = segments[static_cast<size_t>(segmentAt[j])].weights;
        if (j > 0 && (due[j] || segmentAt[j] >= 0 || cashAfterTrim[j])) {
            // Each sleeve as it stood at its last close before the day.
            std::vector<SleeveState> states(n);
            for (size_t i = 0; i < n; ++i) {
                const SimStepper& s = steppers[i];
                SleeveState& st = states[i];
                // A sleeve that hasn't stepped yet has no close to go by, and a wiped-out one
                // takes no part; both keep the zero figures and are marked inactive.
                if (s.next() == 0 || s.wipedOut()) {
                    st.active = false;
                    continue;
                }
                st.equity = s.equity();
                st.cash = s.cash();
                st.maintenance = s.maintenance();
                st.longValue = s.longValue();
            }
            // The day after a trim only moves cash. Asking for trims again there could set off a
            // new sale every day.
            const bool mayTrim = sell && !cashAfterTrim[j];
            const SleeveMoves m = sleeveMoves(states, weights, band, mayTrim);
            for (size_t i = 0; i < n; ++i) {
                SimStepper& s = steppers[i];
                if (cashAfterTrim[j]) s.doneTrimming();  // the trims' proceeds move now
                if (m.cash[i] != 0 && !s.done()) {
                    s.moveCash(core::Money{m.cash[i]});
                    // A net figure per sleeve: cash received counts up, cash given counts down.
                    out.movedIn[i] += m.cash[i];
                }
                if (m.trimPpm[i] > 0) {
                    s.trimLongs(m.trimPpm[i]);
                    // On the last run day there is no following day to mark.
                    if (j + 1 < days.size()) cashAfterTrim[j + 1] = 1;
                }
            }
        }
        // Steps only the sleeves that trade on this day; the others wait for their own next day.
        // done() is tested first because a finished sleeve has no next day to look up. Cash moved
        // above is already in place when the step runs.
        for (auto& s : steppers)
            if (!s.done() && s.day(s.next()) == days[j]) s.step();
    }
    control.report(core::RunPhase::simulate, total, total);

    // Cash that no sleeve received: the unassigned weight plus what rounding left over. With 100
    // micros and three weights of 333,333 ppm, each sleeve starts with 33 and 1 stays idle. It
    // takes no part in the rebalancing.
    out.idle = initial;
    for (size_t i = 0; i < n; ++i) out.idle -= out.startCash[i];
    out.strategies.reserve(n);
    for (auto& s : steppers) out.strategies.push_back(s.finish());
    out.status.type = core::RunStatus::Kind::completed;
    bool allWiped = true;
    // The portfolio counts as wiped out only if every sleeve is. The loop keeps the latest
    // wipe-out date, the day the last sleeve fell; if any sleeve survived, the date is cleared
    // again and the status stays completed.
    for (const auto& r : out.strategies) {
        if (r.status.type != core::RunStatus::Kind::wipedOut) allWiped = false;
        else if (!out.status.date || (r.status.date && *out.status.date < *r.status.date)) out.status.date = r.status.date;
    }
    if (allWiped) out.status.type = core::RunStatus::Kind::wipedOut;
    else out.status.date.reset();
    return out;
}

}  // namespace qm::engine::sim
