// Given fills: a live account's own fills booked through the simulated account instead of the
// script's orders.
#include "engine/sim/simulator/Simulator.h"

namespace qm::engine::sim::simulator {

// The securities the given fills trade that the script does not read, added after the plan's own
// (they are not evaluated).
void Simulator::addGivenSecurities() {
    for (const GivenFill& g : opts_.givenFills->fills()) {
        auto idx = store_.indexOf(core::SecurityID{g.security});
        if (!idx) throw SimError("BAD_REQUEST", "Fill " + std::to_string(g.number) + " names the security " +
                                                    std::to_string(g.security) + ", which the data does not hold.");
        if (secOfStore_.count(*idx)) continue;
        Sec sec;
        sec.store = *idx;
        sec.info = &store_.security(*idx);
        prepareSecurity(sec);
        secOfStore_[*idx] = static_cast<int>(secs_.size());
        addSec(std::move(sec));
    }
    for (const GivenFill& g : opts_.givenFills->fills()) {
        const Sec& s = secs_[static_cast<size_t>(secOfStore_.at(*store_.indexOf(core::SecurityID{g.security})))];
        if (s.settled)
            throw SimError("BAD_REQUEST", "Fill " + std::to_string(g.number) + " trades " + s.info->tickerAsOf(INT32_MAX) +
                                              ", a future or forex pair, which given fills can’t book.");
    }
}

// A day of given fills: the morning's transfers, interest, borrow and corporate actions, the
// day's fills, the marks at the close, delistings, and the warnings of an account that spent more
// than it had.
bool Simulator::givenDay(int k, DayNumber d) {
    stampStep(k);
    dayFlow_ = 0;
    if (foreign_) setRates(d, true);
    startOfDay(k, d);
    for (const GivenCash& c : opts_.givenFills->cashThrough(data::dayOf(d), givenCashCursor_)) cash_ += c.amount.micros;
    bool opened = false;
    for (const GivenFill& g : opts_.givenFills->through(data::dayOf(d), givenCursor_)) opened |= bookGiven(g, k, d);
    const std::string shortfall = "the account’s equity fell short of its margin requirement";
    if (regT_ && opened && equity() < initialRequirement()) warn("MARGIN_BREACH", d, std::nullopt, shortfall);
    if (foreign_) setRates(d, false);
    markStep();
    for (auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (todayOf(s) < 0) {
            if (barsEnded(s) && !sessionClosed(s, d)) ++p.barsHeld;  // held past its last bar
            continue;
        }
        if (p.noCount != d) ++p.barsHeld;
        const size_t b = static_cast<size_t>(todayOf(s));
        noteExcursion(p, s, s.raw.low[b], s.raw.high[b]);
    }
    corporateCloses(k, d);
    if (!regT_ && cash_ < 0) warn("CASH_NEGATIVE", d, std::nullopt, "the cash account went below zero");
    if (regT_ && !pos_.empty() && equity() < maintenance())
        warn("MARGIN_BREACH", d, std::nullopt, shortfall);
    record(d, dayFlow_);
    prevDay_ = d;
    leaveStep();
    if (out_.daily.back().equity.micros <= 0) {
        wiped_ = true;
        out_.status.type = core::RunStatus::Kind::wipedOut;
        out_.status.date = data::dayOf(d);
        return false;
    }
    return true;
}

// One given fill at its own price and commission: the part that reduces the position held closes
// it as an exit does, the rest opens or adds to a position on the fill's side. The commission is
// shared between the two parts by quantity.
bool Simulator::bookGiven(const GivenFill& g, int k, DayNumber d) {
    const int si = secOfStore_.at(*store_.indexOf(core::SecurityID{g.security}));
    Sec& s = secs_[static_cast<size_t>(si)];
    const std::optional<int64_t> steps = givenSteps(g.qty.steps, g.qty.decimals, s.decimals);
    if (!steps)
        throw SimError("BAD_REQUEST", "Fill " + std::to_string(g.number) + " of " + g.day.iso() + " trades " +
                                          g.qty.decimal().text() + " of " + s.info->tickerAsOf(d) + ", which the run counts in " +
                                          std::to_string(s.decimals) + " decimals.");
    auto it = pos_.find(si);
    const int64_t held = it == pos_.end() ? 0 : it->second.dir * it->second.qty;
    const GivenSplit part = splitGivenFill(held, g.buy, *steps);
    const int64_t price = g.price.micros;
    const int64_t closingComm = givenShare(g.commission.micros, part.closing, *steps);
    const int64_t openingComm = g.commission.micros - closingComm;
    if (part.closing > 0) {
        Position& p = it->second;
        // The exit books no costs of its own: the fill's commission is charged here.
        cash_ -= closingComm;
        acc_[p.trade].commissions += closingComm;
        exitFill(p, part.closing, part.closing, 0, d, price, core::FillReason::manual, false);
        out_.fills.back().commission = Money{closingComm};
        if (p.qty == 0) pos_.erase(it);
    }
    if (part.opening <= 0) return false;
    const int dir = g.buy ? 1 : -1;
    const int64_t qty = part.opening;
    const int64_t value = valueOf(s, qty, price);
    if (dir > 0) cash_ -= value + openingComm;
    else {
        shortProceeds_ += value;
        cash_ -= openingComm;
    }
    out_.tradedValue += static_cast<double>(value) / 1e6;
    const core::FillRow f = recordFill(d, s, 0, g.buy ? core::Side::buy : core::Side::short_, qty, qty, price, openingComm,
                                       core::FillReason::manual);
    s.listed = true;
    auto held2 = pos_.find(si);
    if (held2 != pos_.end()) {
        // An add: the average cost and the trade's entry follow.
        Position& p = held2->second;
        if (dir < 0) p.proceeds += value;
        growTrade(p, s, qty, price, value, openingComm);
        return true;
    }
    Position p;
    p.sec = si;
    p.dir = dir;
    p.qty = qty;
    p.cost = value;
    p.proceeds = dir < 0 ? value : 0;
    p.settlePx = price;
    p.liveFrom = k;
    openTrade(p, s, f, price, qty, value, openingComm, false);
    pos_[si] = p;
    return true;
}

}  // namespace qm::engine::sim::simulator
