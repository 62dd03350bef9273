// Markets beyond stocks: futures settled in cash at every close and rolled, forex carry over the
// nights, and the conversion of foreign prices into the run's currency.
#include "engine/sim/simulator/Simulator.h"

#include "engine/sim/Forex.h"
#include "engine/sim/Futures.h"

namespace qm::engine::sim::simulator {

int64_t Simulator::settledValue(int dir, int which) const {
    int64_t v = 0;
    for (const auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (!s.settled || (dir != 0 && p.dir != dir)) continue;
        if ((which == 1 && s.pair) || (which == 2 && !s.pair)) continue;
        const int64_t value = valueOf(s, p.qty, markOf(s));
        v += dir < 0 ? -value : value;
    }
    return v;
}

void Simulator::settle(int k, DayNumber d) {
    for (auto& [si, p] : pos_) {
        Sec& s = secs_[static_cast<size_t>(si)];
        if (!s.settled || todayOf(s) < 0 || p.qty <= 0) continue;
        int64_t amount = 0;
        int64_t close = s.raw.close[static_cast<size_t>(todayOf(s))];
        const auto& actions = s.info->actions;
        auto it = std::lower_bound(actions.begin(), actions.end(), d,
                                   [](const data::Action& a, DayNumber day) { return a.date < day; });
        for (; it != actions.end() && it->date == d; ++it)
            // The roll day's bar is the old contract's, so every position held at its close holds
            // the old contract, one entered that day too.
            if (it->kind == data::ActionKind::roll && it->price > 0 && it->from > 0 && p.settlePx > 0) {
                // The old contract settles at its own close before it is sold.
                const int64_t toOld = p.dir * (valueOf(s, p.qty, it->from) - valueOf(s, p.qty, p.settlePx));
                amount += toOld;
                cash_ += toOld;
                acc_[p.trade].settledPnl += toOld;
                p.settlePx = it->from;
                roll(k, d, p, *it);
                // From here the position is the new contract, marked at its close.
                close = it->price;
                s.rollBar = todayOf(s);
                s.rollMark = it->price;
            }
        const int64_t move = p.dir * (valueOf(s, p.qty, close) - valueOf(s, p.qty, p.settlePx));
        cash_ += move;
        amount += move;
        acc_[p.trade].settledPnl += move;
        p.settlePx = close;
        if (amount != 0) addEvent(d, core::EventKind::settlement, si, amount, p.qty);
    }
}

// A held chain rolls at the roll day's close: the old contract is sold at its close and the new
// one bought at its own, each with slippage and commission. The trade goes on, with the first
// contract's entry price; stops and targets move by the ratio of the two prices.
void Simulator::roll(int k, DayNumber d, Position& p, const data::Action& a) {
    (void)k;
    Sec& s = secs_[static_cast<size_t>(p.sec)];
    const int64_t q = p.qty;
    const bool longSide = p.dir > 0;
    const int64_t outPx = fillPrice(s, a.from, !longSide);
    const int64_t inPx = fillPrice(s, a.price, longSide);
    const int64_t outValue = valueOf(s, q, outPx), inValue = valueOf(s, q, inPx);
    const int64_t outComm = commissionOf(s, q, outValue), inComm = commissionOf(s, q, inValue);
    // Sold (or covered) at the fill price rather than the close it settled at.
    const int64_t slipped = p.dir * (outValue - valueOf(s, q, a.from));
    cash_ += slipped - outComm - inComm;
    auto fillRow = [&](core::Side side, int64_t price, int64_t comm) {
        const size_t row = addOrder(d, d, p.sec, side, core::OrderKind::marketClose, q, core::FillReason::roll, core::OrderStatus::filled);
        recordFill(d, s, out_.orders[row].seq, side, q, q, price, comm, core::FillReason::roll);
    };
    fillRow(longSide ? core::Side::sell : core::Side::cover, outPx, outComm);
    fillRow(longSide ? core::Side::buy : core::Side::short_, inPx, inComm);
    out_.tradedValue += static_cast<double>(outValue + inValue) / 1e6;
    TradeAcc& acc = acc_[p.trade];
    acc.rollPnl += p.dir * (outValue - inValue);
    acc.settledPnl += slipped;
    acc.commissions += outComm + inComm;
    out_.trades[p.trade].flags.insert(core::TradeFlags::rolled());
    // The open profit carries over: the cost moves with the contract.
    p.cost += inValue - outValue;
    p.settlePx = inPx;
    const double ratio = static_cast<double>(a.price) / static_cast<double>(a.from);
    for (double* lv : {&p.stop, &p.target, &p.trail, &p.extreme, &p.stopDist, &p.targetDist})
        if (simKnown(*lv)) *lv *= ratio;
}

void Simulator::carry(DayNumber d) {
    if (prevDay_ == INT32_MIN) return;
    const RateBook rates(store_.rates());
    const int64_t nights = d - prevDay_;
    for (auto& [si, p] : pos_) {
        Sec& s = secs_[static_cast<size_t>(si)];
        if (!s.pair || p.qty <= 0) continue;
        const auto base = rates.on(s.base, prevDay_), quote = rates.on(s.currency, prevDay_);
        if (!base || !quote) out_.trades[p.trade].flags.insert(core::TradeFlags::rateAssumed());
        const int64_t amount = carryOf(p.dir * valueOf(s, p.qty, markOf(s)), base.value_or(0), quote.value_or(0), nights);
        if (amount == 0) continue;
        cash_ += amount;
        acc_[p.trade].carry += amount;
        addEvent(d, core::EventKind::carry, si, amount, p.qty);
    }
}

// Each foreign security's rate into the run currency: the open's rate for the open and the day's
// bars, the close's for marks, fills at the close and sizing.
void Simulator::setRates(DayNumber d, bool atOpen) {
    for (auto& s : secs_)
        if (s.currency != runCurrency_) s.fx = fx_->rate(s.currency, runCurrency_, d, atOpen);
}

// The run currency must be one the data prices in or can convert to.
void Simulator::checkRunCurrency() const {
    if (runCurrency_ == "USD" || fx_->names(runCurrency_)) return;
    for (const auto& s : store_.securities())
        if (s.currency == runCurrency_) return;
    throw SimError("BAD_REQUEST", "The run currency " + runCurrency_ +
                                      " is not one the data offers: no security is priced in it and no forex pair names it.");
}

}  // namespace qm::engine::sim::simulator
