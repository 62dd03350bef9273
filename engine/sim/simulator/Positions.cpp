// Positions and trades: opening, adding and closing, scaling out, the levels of stops, targets and
// trails, excursions, the marks at each close and the trade rows.
#include "engine/sim/simulator/Simulator.h"

namespace qm::engine::sim::simulator {

// An add to a held position: the average cost, the trade's entry and the percent and distance
// levels follow.
// The trade a new position opens with its first fill: its row and what its entry cost.
void Simulator::openTrade(Position& p, const Sec& s, const core::FillRow& f, int64_t price, int64_t qty, int64_t value,
                          int64_t comm, bool approximate) {
    core::TradeRow t;
    t.tradeID = static_cast<int64_t>(out_.trades.size());
    t.security = s.info->id;
    t.direction = p.dir > 0 ? core::Direction::long_ : core::Direction::short_;
    t.entry = f.moment;
    t.entryPrice = Money{price};
    t.qty = f.qty;
    if (approximate) t.flags.insert(core::TradeFlags::approximateFill());
    // Only a short whose stock has no borrow rate in the data pays the assumed rate for want of one;
    // a future or a forex pair borrows nothing.
    if (p.dir < 0 && !s.settled && borrowAssumed_ && !seriesAsOf(s.borrowRate, data::dayNumber(f.moment.day)))
        t.flags.insert(core::TradeFlags::assumedBorrow());
    out_.trades.push_back(t);
    TradeAcc acc;
    acc.entryQty = qty;
    acc.entryValue = value;
    acc.entryLocal = localValueOf(s, qty, price);
    acc.commissions = comm;
    acc_.push_back(acc);
    p.trade = out_.trades.size() - 1;
}

// An add to a held position: its size and cost, and the trade's quantity, average entry price and
// commissions follow.
void Simulator::growTrade(Position& p, const Sec& s, int64_t qty, int64_t price, int64_t value, int64_t comm) {
    p.qty += qty;
    p.cost += value;
    TradeAcc& acc = acc_[p.trade];
    acc.entryQty += qty;
    acc.entryValue += value;
    acc.entryLocal += localValueOf(s, qty, price);
    acc.commissions += comm;
    core::TradeRow& t = out_.trades[p.trade];
    t.qty = quantity(s, acc.entryQty);
    t.entryPrice = Money{averagePrice(s, acc.entryLocal, acc.entryQty)};
}

int64_t Simulator::exitFill(Position& p, int64_t qty, int64_t requested, int64_t orderSeq, DayNumber d, int64_t raw,
                            core::FillReason reason, bool applyCosts) {
    Sec& s = secs_[static_cast<size_t>(p.sec)];
    const bool buy = p.dir < 0;
    const int64_t price = applyCosts ? fillPrice(s, raw, buy) : std::max<int64_t>(raw, 0);
    qty = std::min(qty, p.qty);
    if (qty <= 0) return 0;
    // The exit's own price is a price the position stood at.
    noteExcursion(p, s, price, price);
    const int64_t value = valueOf(s, qty, price);
    const int64_t comm = applyCosts ? commissionOf(s, qty, value) : 0;
    const int64_t costPart = static_cast<int64_t>(static_cast<__int128>(p.cost) * qty / p.qty);
    if (s.settled) {
        const int64_t move = p.dir * (value - valueOf(s, qty, p.settlePx));
        cash_ += move - comm;
        acc_[p.trade].settledPnl += move;
    } else if (p.dir > 0) {
        cash_ += value - comm;
    } else {
        const int64_t released = static_cast<int64_t>(static_cast<__int128>(p.proceeds) * qty / p.qty);
        shortProceeds_ -= released;
        p.proceeds -= released;
        cash_ += released - value - comm;
    }
    acc_[p.trade].realised += p.dir * (value - costPart);
    p.cost -= costPart;
    p.qty -= qty;
    out_.tradedValue += static_cast<double>(value) / 1e6;
    recordFill(d, s, orderSeq, p.dir > 0 ? core::Side::sell : core::Side::cover, qty, requested, price, comm, reason);
    TradeAcc& acc = acc_[p.trade];
    acc.exitQty += qty;
    acc.exitValue += value;
    acc.exitLocal += localValueOf(s, qty, price);
    acc.commissions += comm;
    if (p.qty == 0) closeTradeRow(p, d, reason);
    return qty;
}

void Simulator::closeTradeRow(Position& p, DayNumber d, core::FillReason reason) {
    core::TradeRow& t = out_.trades[p.trade];
    const TradeAcc& acc = acc_[p.trade];
    const Sec& s = secs_[static_cast<size_t>(p.sec)];
    t.exit = momentOf(d);
    t.exitPrice = Money{acc.exitQty > 0 ? averagePrice(s, acc.exitLocal, acc.exitQty) : 0};
    t.pnl = Money{s.settled ? acc.settledPnl + acc.carry - acc.commissions
                            : p.dir * (acc.exitValue - acc.entryValue) + acc.rollPnl - acc.commissions - acc.borrow + acc.dividends +
                                  acc.actionCash};
    t.commissions = Money{acc.commissions};
    t.borrowFees = Money{acc.borrow};
    t.dividends = Money{acc.dividends};
    t.barsHeld = p.barsHeld;
    t.mae = Money{acc.mae};
    t.mfe = Money{acc.mfe};
    t.exitReason = reason;
}

// Levels at an entry fill: percent and distance levels from the average cost.
void Simulator::setLevels(Position& p, int k) {
    const double cost = static_cast<double>(p.cost) / static_cast<double>(p.qty) * static_cast<double>(pow10(secs_[static_cast<size_t>(p.sec)].decimals));
    const double unit = cost / (secs_[static_cast<size_t>(p.sec)].pointValue / 1e6);
    using K = lang::StrategySettings::Level::Kind;
    const double dir = p.dir;
    if (set_.stop.kind == K::Percent) p.stop = unit * (1 - dir * set_.stop.pct);
    else if (set_.stop.kind == K::Distance && simKnown(p.stopDist)) p.stop = unit - dir * p.stopDist;
    if (set_.target.kind == K::Percent) p.target = unit * (1 + dir * set_.target.pct);
    else if (set_.target.kind == K::Distance && simKnown(p.targetDist)) p.target = unit + dir * p.targetDist;
    (void)k;
}

// `stop at`, `target at` and the trail, re-evaluated at a close for the next bar.
void Simulator::updateAtLevels(Position& p) {
    using K = lang::StrategySettings::Level::Kind;
    const Sec& s = secs_[static_cast<size_t>(p.sec)];
    if (todayOf(s) < 0) return;
    if (set_.stop.kind == K::At) {
        double v = outputAt(set_.stop.output, s, p.barsHeld);
        p.stop = simKnown(v) ? v * 1e6 : kNaN;
    }
    if (set_.target.kind == K::At) {
        double v = outputAt(set_.target.output, s, p.barsHeld);
        p.target = simKnown(v) ? v * 1e6 : kNaN;
    }
    if (set_.trail.kind == K::Percent || set_.trail.kind == K::Distance) {
        const size_t b = static_cast<size_t>(todayOf(s));
        double ext;
        if (set_.trailOf == "high" || set_.trailOf == "low")
            ext = static_cast<double>(p.dir > 0 ? s.raw.high[b] : s.raw.low[b]);
        else
            ext = static_cast<double>(s.raw.close[b]);
        if (!simKnown(p.extreme)) p.extreme = ext;
        else p.extreme = p.dir > 0 ? std::max(p.extreme, ext) : std::min(p.extreme, ext);
        double level = kNaN;
        if (set_.trail.kind == K::Percent) level = p.extreme * (1 - p.dir * set_.trail.pct);
        else {
            double dist = outputAt(set_.trail.output, s, p.barsHeld);
            if (simKnown(dist)) level = p.extreme - p.dir * dist * 1e6;
        }
        if (simKnown(level)) {
            if (!simKnown(p.trail)) p.trail = level;
            else p.trail = p.dir > 0 ? std::max(p.trail, level) : std::min(p.trail, level);
        }
    }
}

// How much a scale-out sells: its share of the quantity held before the first sale, in whole
// steps (whole units for shorts); all of it when less than one step would be left.
int64_t Simulator::scaleQty(Position& p, double share) const {
    const Sec& s = secs_[static_cast<size_t>(p.sec)];
    const int64_t base = p.scaleBase > 0 ? p.scaleBase : p.qty;
    const int64_t unit = p.dir < 0 ? pow10(s.decimals) : 1;
    int64_t q = static_cast<int64_t>(std::floor(static_cast<double>(base) * share / static_cast<double>(unit) + 1e-9)) * unit;
    q = std::min(q, p.qty);
    if (p.qty - q < unit) q = p.qty;
    return q;
}

// `scale out S at P` steps reached inside the bar (like a target: at the open when it gaps past).
void Simulator::scaleOutSteps(Position& p, int k, DayNumber d) {
    Sec& s = secs_[static_cast<size_t>(p.sec)];
    if (todayOf(s) < 0 || k < p.liveFrom || p.qty == 0) return;
    if (set_.scaleOuts.empty()) {
        p.stepsDone.clear();  // as sized to the rules' steps below
        return;
    }
    const size_t b = static_cast<size_t>(todayOf(s));
    const double cost = static_cast<double>(p.cost) / static_cast<double>(p.qty) * static_cast<double>(pow10(s.decimals)) /
                        (static_cast<double>(s.pointValue) / 1e6);
    p.stepsDone.resize(set_.scaleOuts.size(), false);
    for (size_t i = 0; i < set_.scaleOuts.size() && p.qty > 0; ++i) {
        const auto& so = set_.scaleOuts[i];
        if (!so.at || p.stepsDone[i]) continue;
        const double level = cost * (1 + p.dir * *so.at);
        const double o = static_cast<double>(s.raw.open[b]);
        double price = kNaN;
        if (p.dir > 0 ? o >= level : o <= level) price = o;
        else if (p.dir > 0 ? static_cast<double>(s.raw.high[b]) >= level : static_cast<double>(s.raw.low[b]) <= level) price = level;
        if (!simKnown(price)) continue;
        p.stepsDone[i] = true;
        if (p.scaleBase == 0) p.scaleBase = p.qty;
        const int64_t q = capQty(s, scaleQty(p, so.share));
        if (q <= 0) continue;
        const int64_t levelMicros = std::llround(level);
        const int64_t raw = static_cast<int64_t>(p.dir > 0 ? std::ceil(price) : std::floor(price));
        const DayNumber created = k > 0 ? days_[static_cast<size_t>(k - 1)] : d;
        const size_t row = addOrder(created, d, p.sec, p.dir > 0 ? core::Side::sell : core::Side::cover, core::OrderKind::limit,
                                    q, core::FillReason::partialTarget, core::OrderStatus::filled, levelMicros);
        exitFill(p, q, q, out_.orders[row].seq, d, raw, core::FillReason::partialTarget, true);
    }
}

// Marks at the close: bars held, excursions, the levels for the next bar.
void Simulator::marks(int k, DayNumber d) {
    // Levels move at a close only for `stop at`, `target at` and a trail.
    using K = lang::StrategySettings::Level::Kind;
    const bool levels = set_.stop.kind == K::At || set_.target.kind == K::At || set_.trail.kind == K::Percent ||
                        set_.trail.kind == K::Distance;
    // The held values at these marks, in the same walk: the script's sizing reads them.
    const bool keepHeld = keepsHeldValues();
    HeldValues held;
    for (auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (keepHeld) addHeld(held, s, p);
        const int32_t today = todayOf(s);
        if (today < 0) {
            // Held past its security's last bar: it still counts the sessions it is held.
            if (barsEnded(s) && !sessionClosed(s, d)) ++p.barsHeld;
            continue;
        }
        if (p.noCount != (intraday_ ? k : d)) ++p.barsHeld;
        const size_t b = static_cast<size_t>(today);
        noteExcursion(p, s, s.raw.low[b], s.raw.high[b]);
        fetchNextBar(s, today);
        fetchExitFlags(s, today, p.dir);
        if (levels) updateAtLevels(p);
    }
    if (keepHeld) heldAtMarks_ = {d, out_.fills.size(), out_.events.size(), pos_.size(), held};
}

}  // namespace qm::engine::sim::simulator
