// Shared-cash portfolios: several strategies' simulations stepping through each day's parts over
// one account.
#include "engine/sim/Simulation.h"

#include <deque>

#include "engine/sim/simulator/Simulator.h"

namespace qm::engine::sim {

using core::Money;
using data::DayNumber;
// What SharedSimulation's methods forward to. The base holds the progress that done() reads; the
// run itself is in SharedRun.
struct SharedSimulation::Impl {
    virtual ~Impl() = default;
    virtual const std::vector<DayNumber>& days() const = 0;
    virtual bool step() = 0;
    virtual void setWeights(const std::vector<int64_t>& weights) = 0;
    virtual SharedSimulation::Result finish() = 0;
    // The index of the day the next step() takes, and so also how many days were begun: 0 tells
    // SharedSimulation::finish() that there is nothing to report.
    int next = 0;
    // stopped is set by a wiped-out account and finished by SharedSimulation::finish(); either one
    // ends the run with days still left.
    bool stopped = false, finished = false;
};

namespace simulator {

// The members step through each day's parts in file order over the one account: the opens, then
// up to the closes' marks, then the closes; then one margin check, one daily row, and the account
// wiped out as a whole.
class SharedRun final : public SharedSimulation::Impl {
public:
    // Builds the run in a fixed order: each member's settings and options are stored first, then
    // the simulators that refer to them are made, then set up, and last their days are compared.
    SharedRun(const data::OpenStore& store, const std::vector<SharedSimulation::Member>& members,
              const core::RunSettings& settings, const SimControl& control) {
        ctl_.cancelled = control.cancelled;
        ctl_.threads = control.threads;
        if (store.store()->barMinutes() != 0)
            throw SimError("ENGINE_ERROR", "This engine runs shared-cash portfolios on daily bars only.");
        const size_t n = members.size();
        for (size_t i = 0; i < n; ++i) {
            core::RunSettings s = settings;
            // The account's interest is booked once, by the first member.
            if (i > 0) s.cashRate = s.marginRate = s.shortRebate = std::nullopt;
            rs_.push_back(std::move(s));
            opts_.push_back(members[i].options);
            if (opts_.back().givenFills || !opts_.back().trims.empty() || opts_.back().signals)
                throw SimError("BAD_REQUEST", "A shared-cash portfolio can’t book given fills, trims or signals folders.");
        }
        // Every simulator gets the same account_, so cash one member spends is gone for the
        // others.
        for (size_t i = 0; i < n; ++i)
            sims_.push_back(std::make_unique<Simulator>(store, *members[i].analysis, *members[i].plan, rs_[i], ctl_, opts_[i],
                                                        &account_, members[i].weight));
        // No member is set up until the account lists them all.
        for (const auto& m : sims_) account_.members.push_back(m.get());
        for (const auto& m : sims_) m->setUp();
        // step() passes one day index to every member and days() answers with the first member's
        // list, so the lists must be equal, not merely overlap.
        for (size_t i = 1; i < n; ++i)
            if (sims_[i]->days_ != sims_[0]->days_)
                throw SimError("BAD_REQUEST", members[0].name + " and " + members[i].name +
                                                  " trade on different days: the strategies of a shared-cash portfolio must "
                                                  "trade the same markets.");
        cashMade_.assign(n, 0);
        status_.type = core::RunStatus::Kind::completed;
    }

    const std::vector<DayNumber>& days() const override { return sims_.front()->days_; }

    // Weights go by member order. A shorter list leaves the remaining members as they were (two
    // weights for three members keep the third's), and surplus weights are ignored.
    void setWeights(const std::vector<int64_t>& weights) override {
        for (size_t i = 0; i < sims_.size() && i < weights.size(); ++i) sims_[i]->weight_ = weights[i];
    }

    // Takes one day as a series of passes, each done for all members before the next begins. It
    // doesn't check that a day is left: SharedSimulation::step() does that beforehand, and reads
    // done() afterwards rather than this result.
    bool step() override {
        const int k = next++;
        DayNumber d = 0;
        for (auto& m : sims_) d = m->dayBegin(k);
        // At each fill moment every member's exits fill before any member's entries, so that cash
        // an exit frees funds the entries in file order.
        for (size_t i = 0; i < sims_.size(); ++i) tracked(i, [&](Simulator& m) { m.dayOpen(k, d, FillPart::exits); });
        for (size_t i = 0; i < sims_.size(); ++i)
            tracked(i, [&](Simulator& m) { m.fillMarketOrders(k, d, false, FillPart::entries); });
        // The day's second fill moment: all exits in this pass, all entries in the next.
        for (size_t i = 0; i < sims_.size(); ++i)
            tracked(i, [&](Simulator& m) {
                m.dayBar(k, d);
                m.fillMarketOrders(k, d, true, FillPart::exits);
            });
        for (size_t i = 0; i < sims_.size(); ++i)
            tracked(i, [&](Simulator& m) {
                m.fillMarketOrders(k, d, true, FillPart::entries);
                m.dayMarks(k, d);
            });
        // The first member's fill timing decides for all. With sameCloseApprox, orders may fill at
        // the close whose rules placed them, so the exits-first order is kept there too: for
        // members A and B, A's and B's rules, A's and B's exits, A's and B's entries, then A's and
        // B's books.
        if (sims_.front()->fill_ != core::FillTiming::sameCloseApprox) {
            for (size_t i = 0; i < sims_.size(); ++i) tracked(i, [&](Simulator& m) { m.dayAtClose(k, d); });
        } else {
            for (size_t i = 0; i < sims_.size(); ++i) tracked(i, [&](Simulator& m) { m.closeRules(k, d); });
            for (size_t i = 0; i < sims_.size(); ++i)
                tracked(i, [&](Simulator& m) { m.fillMarketOrders(k, d, true, FillPart::exits); });
            for (size_t i = 0; i < sims_.size(); ++i)
                tracked(i, [&](Simulator& m) { m.fillMarketOrders(k, d, true, FillPart::entries); });
            for (size_t i = 0; i < sims_.size(); ++i) tracked(i, [&](Simulator& m) { m.closeBooks(k, d); });
        }
        // Comes before the rows are recorded, yet leaves the day's holdings unchanged: the orders
        // it places are due the next day.
        marginCheck(k, d);
        // Both kinds of row read dayFlow_, so they are written before dayClosed() runs.
        for (auto& m : sims_) m->record(d, m->dayFlow_);
        record(d);
        for (auto& m : sims_) m->dayClosed(k, d);
        // Equity of exactly zero counts as wiped out. The members get the account's status too, so
        // that their results agree with it.
        if (daily_.back().equity.micros <= 0) {
            stopped = true;
            status_.type = core::RunStatus::Kind::wipedOut;
            status_.date = data::dayOf(d);
            for (auto& m : sims_) {
                m->wiped_ = true;
                m->out_.status = status_;
            }
        }
        return true;
    }

    // Moves the collected rows out, so it can run just once; SharedSimulation::finish() sees to
    // that.
    SharedSimulation::Result finish() override {
        SharedSimulation::Result r;
        for (auto& m : sims_) {
            r.strategies.push_back(m->end());
            // A member's own rows hold the account's cash beside its positions: not an account's.
            r.strategies.back().daily.clear();
            r.strategies.back().flows.clear();
        }
        r.daily = std::move(daily_);
        r.flows = std::move(flows_);
        r.made = std::move(made_);
        r.status = status_;
        return r;
    }

private:
    // Runs a part of member i's day, adding what it did to the account's cash to what i made.
    template <class F>
    void tracked(size_t i, F&& part) {
        // Cash and short proceeds are taken as one sum, so money moved between them counts as
        // nothing made. Cash going from 500 to 470 while proceeds go from 0 to 100 adds 70. The
        // difference belongs to member i because no other member acts during its part.
        const int64_t before = account_.cash + account_.shortProceeds;
        part(*sims_[i]);
        cashMade_[i] += account_.cash + account_.shortProceeds - before;
    }

    // The Reg T maintenance check over the whole account: below maintenance, the largest positions
    // of any member are sold at the next open until what is left meets the requirement.
    void marginCheck(int k, DayNumber d) {
        // The first member's regT_ stands for the whole account.
        Simulator& first = *sims_.front();
        if (!first.regT_) return;
        bool held = false;
        int64_t req = 0;
        for (const auto& m : sims_) {
            held = held || !m->pos_.empty();
            req += m->maintenance();
        }
        // With nothing held there is nothing to sell; negative equity is then left to step()'s
        // wiped-out test.
        if (!held) return;
        const int64_t eq = account_.equity();
        if (eq >= req) return;
        // Logged once, with the first member, the amount being the shortfall as a negative number:
        // equity 90 against a requirement of 100 gives -10.
        first.addEvent(d, core::EventKind::liquidation, -1, eq - req, std::nullopt);
        struct Held {
            int64_t value;
            size_t member;
            int sec;
        };
        // Positions already exiting are passed over so that none gets a second exit order, though
        // their maintenance is still part of req.
        std::vector<Held> bySize;
        for (size_t i = 0; i < sims_.size(); ++i)
            for (const auto& [si, p] : sims_[i]->pos_)
                if (!p.exiting) {
                    const Sec& s = sims_[i]->secs_[static_cast<size_t>(si)];
                    bySize.push_back({sims_[i]->valueOf(s, p.qty, sims_[i]->markOf(s)), i, si});
                }
        // Ties go by member, then security, so the order of sale doesn't depend on how the
        // positions are stored.
        std::sort(bySize.begin(), bySize.end(), [](const Held& a, const Held& b) {
            if (a.value != b.value) return a.value > b.value;
            return a.member != b.member ? a.member < b.member : a.sec < b.sec;
        });
        // The requirement left once the chosen positions are gone; equity is held fixed meanwhile.
        // With equity 90 and a requirement of 100, closing a position that needs 30 leaves 70, and
        // the loop stops after that one order.
        int64_t remaining = req;
        for (const Held& h : bySize) {
            if (eq >= remaining) break;
            Simulator& m = *sims_[h.member];
            Position& p = m.pos_.at(h.sec);
            const int64_t before = m.maintenance();
            Order o;
            o.sec = h.sec;
            o.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
            o.qty = p.qty;
            o.reason = core::FillReason::liquidation;
            o.due = k + 1;
            // The order's row goes into the owning member's own results, and the open order
            // carries the row's index and sequence number so that the two stay linked.
            o.row = m.addOrder(d, m.dayAt(k + 1), h.sec, o.side, core::OrderKind::marketOpen, p.qty, o.reason,
                               core::OrderStatus::pending);
            o.seq = m.out_.orders[o.row].seq;
            m.openOrders_.push_back(o);
            // Keeps the next days' checks from ordering the same exit again.
            p.exiting = true;
            // The quantity is zeroed just long enough to measure how far the member's maintenance
            // falls without the position. It must be put back, as the position is held until the
            // order fills.
            const int64_t save = p.qty;
            p.qty = 0;
            remaining -= before - m.maintenance();
            p.qty = save;
        }
    }

    // The account's row of the day, and what each member has made so far: the cash its own
    // parts of the days moved (the first member's less the account's interest) and its positions'
    // value.
    void record(DayNumber d) {
        const Simulator& first = *sims_.front();
        core::DailyRow r;
        r.day = data::dayOf(d);
        r.cash = Money{account_.cash};
        r.shortProceeds = Money{account_.shortProceeds};
        int64_t lv = 0, sv = 0, maint = 0, settled = 0, initial = 0, flow = 0;
        bool futures = false, forex = false;
        for (const auto& m : sims_) {
            lv += m->longValue();
            sv += m->shortValue();
            maint += m->maintenance();
            settled += m->settledValue(0);
            initial += m->initialRequirement(true);
            flow += m->dayFlow_;
            futures = futures || m->anyFutures_;
            forex = forex || m->anyForex_;
            // Counted per member: a security held by two members counts twice.
            for (const auto& [si, p] : m->pos_) (p.dir > 0 ? r.longs : r.shorts) += 1;
        }
        r.longValue = Money{lv};
        r.shortValue = Money{sv};
        const int64_t eq = account_.cash + account_.shortProceeds + lv + sv;
        r.equity = Money{eq};
        r.maintenance = Money{maint};
        int64_t bp;
        if (!first.regT_) bp = std::max<int64_t>(account_.cash - settled, 0);
        else {
            const int64_t rate = first.margins_.initialLongInForce().value;
            // Equity above the initial requirement divided by the initial rate: at a rate of half
            // of kMicros, an excess of 5,000 buys 10,000. The product is taken in 128 bits because
            // amounts already in micros can overflow 64 when scaled again. A negative excess or a
            // zero rate gives 0.
            bp = rate > 0 ? std::max<int64_t>(0, static_cast<int64_t>(static_cast<__int128>(eq - initial) * kMicros / rate)) : 0;
        }
        r.buyingPower = Money{bp};
        // These fields stay unset unless some member has futures, which keeps "none traded" apart
        // from a value of zero; forex below is alike.
        if (futures) {
            r.futuresLong = Money{0};
            r.futuresShort = Money{0};
            for (const auto& m : sims_) {
                r.futuresLong->micros += m->settledValue(1, 1);
                r.futuresShort->micros += m->settledValue(-1, 1);
            }
        }
        if (forex) {
            r.forexLong = Money{0};
            r.forexShort = Money{0};
            for (const auto& m : sims_) {
                r.forexLong->micros += m->settledValue(1, 2);
                r.forexShort->micros += m->settledValue(-1, 2);
            }
        }
        daily_.push_back(r);
        flows_.push_back(Money{flow});
        // The account's interest, booked by the first member, is no member's doing.
        const auto& events = first.out_.events;
        // Picks up where the previous day stopped, so each event is added to interest_ once.
        for (; interestCursor_ < events.size(); ++interestCursor_) {
            const auto kind = events[interestCursor_].kind;
            if (kind == core::EventKind::cashInterest || kind == core::EventKind::marginInterest ||
                kind == core::EventKind::shortRebate)
                interest_ += events[interestCursor_].amount.micros;
        }
        std::vector<Money> made(sims_.size());
        // Total made since the start, not the day's change: a member that paid 100 for a position
        // now worth 110 has made 10. interest_ is a running total as well, so it is taken off
        // whole each day.
        for (size_t i = 0; i < sims_.size(); ++i)
            made[i].micros = cashMade_[i] + sims_[i]->longValue() + sims_[i]->shortValue() - (i == 0 ? interest_ : 0);
        made_.push_back(std::move(made));
    }

    SimControl ctl_;
    std::deque<core::RunSettings> rs_;  // stable: the members keep references
    std::deque<SimOptions> opts_;
    SharedAccount account_;
    // Declared after the settings, options and account the simulators refer to, and so destroyed
    // before them.
    std::vector<std::unique_ptr<Simulator>> sims_;
    std::vector<int64_t> cashMade_;
    int64_t interest_ = 0;
    size_t interestCursor_ = 0;
    // daily_, flows_ and made_ each grow by one entry a day, so an index means the same day in all
    // three.
    std::vector<core::DailyRow> daily_;
    std::vector<Money> flows_;
    std::vector<std::vector<Money>> made_;
    core::RunStatus status_;
};

}  // namespace simulator

// The checks must precede the run's construction, which dereferences every member's analysis and
// plan and relies on there being a first member.
SharedSimulation::SharedSimulation(const data::OpenStore& store, const std::vector<Member>& members,
                                   const core::RunSettings& settings, const SimControl& control) {
    validateSettings(settings);
    if (members.empty()) throw SimError("BAD_REQUEST", "A shared-cash portfolio needs at least one strategy.");
    for (const auto& m : members)
        if (!m.analysis || !m.plan) throw SimError("BAD_REQUEST", m.name + " has no compiled script.");
    impl_ = std::make_unique<simulator::SharedRun>(store, members, settings, control);
}

SharedSimulation::~SharedSimulation() = default;
// A moved-from object has lost its impl_, which the other methods dereference: it may just be
// assigned to or destroyed.
SharedSimulation::SharedSimulation(SharedSimulation&&) noexcept = default;
SharedSimulation& SharedSimulation::operator=(SharedSimulation&&) noexcept = default;

const std::vector<data::DayNumber>& SharedSimulation::days() const { return impl_->days(); }
int SharedSimulation::next() const { return impl_->next; }
bool SharedSimulation::done() const {
    return impl_->stopped || impl_->finished || impl_->next >= static_cast<int>(days().size());
}
// Tells whether days remain, not whether one was taken: the call that takes the last day returns
// false, as does a call on a run already done.
bool SharedSimulation::step() {
    if (done()) return false;
    impl_->step();
    return !done();
}
void SharedSimulation::setWeights(const std::vector<int64_t>& weights) { impl_->setWeights(weights); }
// May be called before the last day, but needs at least one day begun. The flag is set first, so a
// finish that throws can't be repeated.
SharedSimulation::Result SharedSimulation::finish() {
    if (impl_->finished) throw std::logic_error("the shared run has already finished");
    if (impl_->next == 0) throw std::logic_error("the shared run ends before its first day");
    impl_->finished = true;
    return impl_->finish();
}

}  // namespace qm::engine::sim
