// The simulation's public face: the settings' ranges, a whole run, and a run one day at a time.
// The simulation itself is in engine/sim/simulator/, one part per file.
#include "engine/sim/Simulation.h"

#include "engine/sim/simulator/Simulator.h"

namespace qm::engine::sim {

using core::Money;
using data::DayNumber;
using simulator::Simulator;

// Stops at the first setting out of range, so the user hears of one problem per attempt. Both
// simulate() and the stepper call this before they build a simulator.
void validateSettings(const core::RunSettings& s) {
    auto bad = [](const std::string& what) { throw SimError("BAD_REQUEST", "The run settings’ " + what + "."); };
    // An absent value passes. Both bounds are inclusive unless `loOpen` is set, which also refuses
    // `lo` itself: with a lower bound of 0, the initial long margin can't be 0 while the initial
    // short margin can.
    auto ppmIn = [&](const std::optional<core::Ppm>& v, int64_t lo, int64_t hi, bool loOpen, const std::string& name,
                     const std::string& range) {
        if (!v) return;
        if (v->value > hi || v->value < lo || (loOpen && v->value == lo)) bad(name + " must be " + range);
    };
    if (s.initialCash && s.initialCash->micros <= 0) bad("initial cash must be above 0");
    if (s.account && s.account->isRegT()) {
        const auto& m = *s.account->margins();
        ppmIn(m.initialLong, 0, simulator::kMicros, true, "initial long margin", "above 0 % and at most 100 %");
        ppmIn(m.initialShort, 0, INT64_MAX, false, "initial short margin", "0 % or more");
        ppmIn(m.maintLong, 0, INT64_MAX, false, "maintenance margin of longs", "0 % or more");
        if (m.maintShortTiers)
            for (const auto& t : *m.maintShortTiers)
                if (t.pct.value < 0 || t.perShare.micros < 0 || t.minPrice.micros < 0)
                    bad("short maintenance tiers must not be negative");
        // Futures and forex go through the same checks, first the general rates and then each
        // override by its name; a kind that isn't set is skipped.
        for (bool futures : {true, false}) {
            const auto& kind = futures ? m.futures : m.forex;
            if (!kind) continue;
            const std::string what = futures ? "futures" : "forex";
            auto check = [&](const std::string& name, std::optional<core::Ppm> initial, std::optional<core::Ppm> maint) {
                ppmIn(initial, 0, simulator::kMicros, true, name + " initial margin", "above 0 % and at most 100 %");
                ppmIn(maint, 0, simulator::kMicros, true, name + " maintenance margin", "above 0 % and at most 100 %");
            };
            check(what, kind->initial, kind->maint);
            if (kind->overrides)
                for (const auto& [name, rates] : *kind->overrides) check(what + " " + name, rates.initial, rates.maint);
            std::vector<std::string> none;
            // Either rate may have been left out of the settings, so the comparison uses the pair
            // settledRates returns rather than the optional fields.
            const SettledPpm inForce = settledRates(m, futures, none);
            if (inForce.maint > inForce.initial) bad(what + " maintenance margin must not be above its initial margin");
        }
    }
    if (s.commission) {
        const auto& c = *s.commission;
        if ((c.perShare && c.perShare->micros < 0) || (c.perTrade && c.perTrade->micros < 0) || (c.pct && c.pct->value < 0) ||
            (c.min && c.min->micros < 0))
            bad("commission parts must be 0 or more");
    }
    // The upper bound is one step below the whole: 10,000 bps is 1,000,000 ppm, so 999,999 ppm is
    // the highest slippage accepted.
    ppmIn(s.slippage, 0, simulator::kMicros - 1, false, "slippage", "at least 0 and below 10,000 bps");
    ppmIn(s.cashRate, 0, INT64_MAX, false, "cash rate", "0 or more");
    ppmIn(s.marginRate, 0, INT64_MAX, false, "margin rate", "0 or more");
    ppmIn(s.shortRebate, 0, INT64_MAX, false, "short rebate", "0 or more");
    if (s.borrow && s.borrow->isFlat() && s.borrow->flatRate().value < 0) bad("borrow rate must be 0 or more");
    if (s.exposure) {
        const auto& e = *s.exposure;
        for (const auto* v : {&e.longLimit, &e.shortLimit, &e.gross, &e.net})
            if (*v && (*v)->value < 0) bad("exposure limits must be 0 or more");
    }
    ppmIn(s.volumeCap, 0, simulator::kMicros, true, "volume cap", "above 0 % and at most 100 %");
    if (s.delisting) {
        ppmIn(s.delisting->nyseAmex, 0, simulator::kMicros, false, "NYSE delisting haircut", "between 0 % and 100 %");
        ppmIn(s.delisting->nasdaq, 0, simulator::kMicros, false, "Nasdaq delisting haircut", "between 0 % and 100 %");
        ppmIn(s.delisting->other, 0, simulator::kMicros, false, "delisting haircut of other exchanges", "between 0 % and 100 %");
    }
    if (s.tick) {
        if ((s.tick->standard && s.tick->standard->micros < 0) || (s.tick->subDollar && s.tick->subDollar->micros < 0))
            bad("ticks must be 0 or more");
    }
    if (s.quantity) {
        const int sd = s.quantity->shares(), cd = s.quantity->coins();
        if (sd < 0 || sd > 6) bad("share decimals must be between 0 and 6");
        if (cd < 0 || cd > 8) bad("coin decimals must be between 0 and 8");
    }
    // A run that starts and ends on the same date is allowed, and the order is checked only when
    // both are given.
    if (s.start && s.end && *s.end < *s.start) bad("end comes before its start");
}

SimResult simulate(const data::OpenStore& store, const lang::Analysis& analysis, const lang::Plan& plan,
                   const core::RunSettings& settings, const SimControl& control, const SimOptions& options) {
    validateSettings(settings);
    Simulator sim(store, analysis, plan, settings, control, options);
    return sim.run();
}

// The stepper owns its settings, control and options: the simulator keeps references to them, and
// a rebalance adds to the transfers and trims they hold.
struct SimStepper::Impl {
    // Copies all three arguments, so a caller may pass temporaries, such as the defaulted control
    // and options.
    Impl(const core::RunSettings& settings, const SimControl& control, const SimOptions& options)
        : rs(settings), ctl(control), opts(options) {}
    virtual ~Impl() = default;
    virtual Simulator& sim() = 0;
    core::RunSettings rs;
    SimControl ctl;
    SimOptions opts;
    int next = 0;
    bool stopped = false, finished = false;
};

namespace {

// The base class is constructed before the `simulator` member, so `rs`, `ctl` and `opts` already
// exist when the simulator takes references to them, and they are destroyed after it. Passing the
// constructor's own parameters to the simulator instead would leave it with references that dangle
// once the caller's objects are gone.
struct SteppedSimulator final : SimStepper::Impl {
    SteppedSimulator(const data::OpenStore& store, const lang::Analysis& analysis, const lang::Plan& plan,
                     const core::RunSettings& settings, const SimControl& control, const SimOptions& options)
        : Impl(settings, control, options), simulator(store, analysis, plan, rs, ctl, opts) {}
    Simulator& sim() override { return simulator; }
    Simulator simulator;
};

}  // namespace

SimStepper::SimStepper(const data::OpenStore& store, const lang::Analysis& analysis, const lang::Plan& plan,
                       const core::RunSettings& settings, const SimControl& control, const SimOptions& options) {
    validateSettings(settings);
    impl_ = std::make_unique<SteppedSimulator>(store, analysis, plan, settings, control, options);
    // Everything before the first day happens here, so an error in the set-up comes out of the
    // constructor and no half-built stepper is left.
    impl_->sim().setUp();
}

// Defaulted here and not in the header because unique_ptr needs the complete Impl to delete it. A
// move hands over the pointer alone, so the simulator's references into Impl stay valid; the
// stepper moved from has no Impl and can only be destroyed or assigned to.
SimStepper::~SimStepper() = default;
SimStepper::SimStepper(SimStepper&&) noexcept = default;
SimStepper& SimStepper::operator=(SimStepper&&) noexcept = default;

const std::vector<data::DayNumber>& SimStepper::days() const { return impl_->sim().runDays(); }
data::DayNumber SimStepper::day(int k) const { return days().at(static_cast<size_t>(k)); }
int SimStepper::next() const { return impl_->next; }
// Three things end a run: the simulator said it can't go on, finish() was called, or no day is
// left.
bool SimStepper::done() const {
    return impl_->stopped || impl_->finished || impl_->next >= static_cast<int>(days().size());
}
bool SimStepper::wipedOut() const { return impl_->stopped; }

// The result tells whether another day can follow, not whether one was run: with three days, the
// third call runs the last day and returns false.
bool SimStepper::step() {
    if (done()) return false;
    // The index moves on before the day runs, so between steps `next - 1` is the day last run. A
    // day that wipes the account out counts as run too.
    const int k = impl_->next++;
    if (!impl_->sim().day(k)) impl_->stopped = true;
    return !done();
}

int64_t SimStepper::equity() const { return impl_->sim().equityNow(); }
int64_t SimStepper::cash() const { return impl_->sim().cashNow(); }
int64_t SimStepper::maintenance() const { return impl_->sim().maintenanceNow(); }
int64_t SimStepper::longValue() const { return impl_->sim().longValueNow(); }

void SimStepper::moveCash(core::Money amount) {
    // The done() test also protects the lookup below: once every day has run, `next` equals the
    // number of days and day() would throw.
    if (amount.micros == 0 || done()) return;
    const core::Transfer t{data::dayOf(day(impl_->next)), amount};
    if (!impl_->rs.transfers) impl_->rs.transfers.emplace();
    // The transfer goes into the settings the simulator refers to and into its queue as well. It
    // is dated on the day still to come: after three steps that is day index 3.
    impl_->rs.transfers->push_back(t);
    impl_->sim().queueTransfer(t);
}

void SimStepper::trimLongs(int64_t ppm) {
    // Doesn't ask done(), since a trim is still possible at the close of the final day, when no
    // day is left to step. Before the first day there is no close to trim at.
    if (ppm <= 0 || impl_->next == 0 || impl_->stopped || impl_->finished) return;
    const int k = impl_->next - 1;
    // The trim is added to the stepper's own options, dated on the day last run, before the
    // simulator is told to carry it out. Buying stays blocked from here until doneTrimming(), so
    // the two calls belong together.
    impl_->opts.trims.push_back({day(k), ppm});
    impl_->sim().trimAfterClose(k, day(k));
    impl_->sim().startSellingToRebalance();
}

void SimStepper::doneTrimming() { impl_->sim().doneSellingToRebalance(); }

// May be called before every day has run; the results then cover the days stepped so far. Misuse
// is a logic_error, not a SimError, because it is the calling code's mistake and not the user's.
SimResult SimStepper::finish() {
    if (impl_->finished) throw std::logic_error("the stepped run has already finished");
    if (impl_->next == 0) throw std::logic_error("the stepped run ends before its first day");
    // Set before end() runs, so a second call is refused even if end() throws, and step(),
    // moveCash() and trimLongs() do nothing from then on.
    impl_->finished = true;
    return impl_->sim().end();
}

}  // namespace qm::engine::sim
