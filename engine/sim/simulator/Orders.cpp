// Orders and fills: the order rows, market orders filled at their moment, stops, trails and
// targets inside the bars, limit and stop entries, entry and add fills, and the fill rows.
#include "engine/sim/simulator/Simulator.h"

namespace qm::engine::sim::simulator {

// Each order gets its row here, whether it waits as pending or is entered already filled, as
// workBars does with a stop. The row's index is returned, and callers keep it in `row` to set the
// status later. A missing `due` leaves dueAt empty, as for the rest of a capped exit, which goes
// in as pending with no promised day.
size_t Simulator::addOrder(DayNumber created, std::optional<DayNumber> due, int sec, core::Side side,
                           core::OrderKind kind, int64_t qty, core::FillReason reason, core::OrderStatus status,
                           std::optional<int64_t> limit, std::optional<int64_t> stopPx) {
    const Sec& s = secs_[static_cast<size_t>(sec)];
    core::OrderRow r;
    r.seq = ++orderSeq_;
    r.createdAt = momentOf(created);
    if (due) r.dueAt = core::Moment{calendarDay(*due), std::nullopt};
    r.security = s.info->id;
    r.side = side;
    r.kind = kind;
    r.qty = quantity(s, qty);
    if (limit) r.limitPrice = Money{*limit};
    if (stopPx) r.stopPrice = Money{*stopPx};
    r.reason = reason;
    r.status = status;
    // The mark needs all three: same-close timing, a market kind, and a reason the account didn't
    // force. A stop or limit row therefore stays unmarked, and so does a delisting, a corporate
    // action or a liquidation, even when its kind is a market one.
    r.approximate = fill_ == core::FillTiming::sameCloseApprox &&
                    (kind == core::OrderKind::marketClose || kind == core::OrderKind::marketOpen) &&
                    reason != core::FillReason::delisting && reason != core::FillReason::corporateAction &&
                    reason != core::FillReason::liquidation;
    out_.orders.push_back(r);
    return out_.orders.size() - 1;
}

// Writes the row only. Cash, commissions and the position are the caller's to book, so a new
// caller must do that too. `qty` is what filled and `requested` what the order asked for, so an
// order for 100 capped at 40 shows both. The row comes back as a copy, which stays good while more
// fills are added. Given fills pass 0 as orderSeq, having no order row.
core::FillRow Simulator::recordFill(DayNumber d, const Sec& s, int64_t orderSeq, core::Side side, int64_t qty,
                                   int64_t requested, int64_t price, int64_t comm, core::FillReason reason) {
    core::FillRow f;
    f.seq = ++fillSeq_;
    f.orderSeq = orderSeq;
    f.moment = momentOf(d);
    f.security = s.info->id;
    f.side = side;
    f.qty = quantity(s, qty);
    f.requested = quantity(s, requested);
    f.price = Money{price};
    f.commission = Money{comm};
    f.reason = reason;
    out_.fills.push_back(f);
    return f;
}

// Sets the order's due step, row and seq, then puts a copy in the list for its moment. Made at
// step 7, a next-open order is due at 8 in openOrders_. A same-close one is due at 7 in
// closeOrders_, where dayAtClose picks it up right after the script. With other timings it is due
// at 8 in closeOrders_ and fills at that step's close.
void Simulator::queueMarketOrder(Order& o, int k, DayNumber d) {
    const bool atClose = fill_ != core::FillTiming::nextOpen;
    o.due = fill_ == core::FillTiming::sameCloseApprox ? k : k + 1;
    o.row = addOrder(d, dayAt(o.due), o.sec, o.side, atClose ? core::OrderKind::marketClose : core::OrderKind::marketOpen,
                     o.qty, o.reason, core::OrderStatus::pending);
    o.seq = out_.orders[o.row].seq;
    if (o.due > k) {
        const Sec& s = secs_[static_cast<size_t>(o.sec)];
        fetchNextBar(s, todayOf(s) >= 0 ? todayOf(s) : lastBarOf(s));
    }
    (atClose ? closeOrders_ : openOrders_).push_back(o);
}

// Orders out the whole quantity held now. The `exiting` mark makes addFill cancel later adds and
// keeps workBars from queueing a second exit for the remainder. With next-open fills it also takes
// the position out of the stop and target checks.
int64_t Simulator::exitOrderFor(Position& p, int k, DayNumber d, core::FillReason reason) {
    Order o;
    o.sec = p.sec;
    o.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
    o.qty = p.qty;
    o.reason = reason;
    o.entry = false;
    queueMarketOrder(o, k, d);
    p.exiting = true;
    return o.seq;
}

// Market orders due now: exits first in security order, then entries in the ranking's order
// (`part` of them; the others stay for a later call at the same moment).
void Simulator::fillMarketOrders(int k, DayNumber d, bool atClose, FillPart part) {
    auto& list = atClose ? closeOrders_ : openOrders_;
    if (list.empty()) return;
    // The orders due now move to room kept from the last call; the others stay in the list, in
    // their order.
    std::vector<Order> due = std::move(dueRoom_);
    // The room comes back at the end of each call with its orders still in it, so it has to be
    // emptied here. Working from a separate list also lets the loop below push carried-over orders
    // onto openOrders_ or closeOrders_ without disturbing its own walk.
    due.clear();
    auto inPart = [part](const Order& o) {
        const bool exit = !o.entry && !o.add;
        return part == FillPart::all || exit == (part == FillPart::exits);
    };
    // Closes the gaps in place. With due steps 5, 6, 5 at k = 5, the first and third move to
    // `due`, the second slides to slot 0 and the list shrinks to one.
    size_t staying = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].due <= k && inPart(list[i])) due.push_back(list[i]);
        else list[staying++] = list[i];
    }
    list.resize(staying);
    // Exits in security order, then adds and entries in the order they were made.
    std::stable_sort(due.begin(), due.end(), [](const Order& a, const Order& b) {
        // Exits come first because entries depend on them: a filled exit frees the position slot
        // that roomToEnter counts, and the security itself for a new entry. Two orders that aren't
        // exits compare as equal, so the stable sort keeps the ranking's order.
        const bool ax = !a.entry && !a.add, bx = !b.entry && !b.add;
        if (ax != bx) return ax;
        if (ax) return a.sec < b.sec;
        return false;
    });
    for (auto& o : due) {
        // workBars sets the quantity to 0 on an exit it has made needless. Its row is already
        // cancelled, so it just drops out here.
        if (o.qty <= 0) continue;
        Sec& s = secs_[static_cast<size_t>(o.sec)];
        core::OrderRow& row = out_.orders[o.row];
        if (todayOf(s) < 0) {
            // Only an entry is dropped for want of a bar, and only if the session wasn't closed.
            // On a closed session it waits like an exit or an add, back in the same list with its
            // row still pending.
            if (o.entry && !sessionClosed(s, d)) {
                row.status = core::OrderStatus::cancelled;
            } else {
                // An exit waits for the security's next bar.
                o.due = k + 1;
                list.push_back(o);
            }
            continue;
        }
        const size_t b = static_cast<size_t>(todayOf(s));
        const int64_t raw = atClose ? s.raw.close[b] : s.raw.open[b];
        if (o.add) {
            addFill(o, k, d, raw);
            continue;
        }
        if (o.entry) {
            // An entry never enlarges a position; that is the work of orders marked `add`, handled
            // above.
            if (pos_.count(o.sec)) {
                row.status = core::OrderStatus::cancelled;
                continue;
            }
            const bool approx = fill_ == core::FillTiming::sameCloseApprox;
            enter(o, k, d, raw, atClose, approx);
            continue;
        }
        auto it = pos_.find(o.sec);
        if (it == pos_.end()) {
            row.status = core::OrderStatus::cancelled;
            continue;
        }
        Position& p = it->second;
        // The position may have shrunk since the order was made. An exit for 100 after a partial
        // target left 60 wants 60, and filling those 60 counts as filled in full.
        const int64_t want = std::min(o.qty, p.qty);
        const int64_t can = capQty(s, want);
        // An exit at the close held the position through the whole bar.
        if (atClose && can > 0 && p.liveFrom <= k) noteExcursion(p, s, s.raw.low[b], s.raw.high[b]);
        const int64_t got = exitFill(p, can, o.qty, o.seq, d, raw, o.reason, true);
        if (got < want) {
            row.status = got > 0 ? core::OrderStatus::partiallyFilled : core::OrderStatus::pending;
            // The rest of an exit carries over to the next open.
            Order rest = o;
            // With 100 wanted and 40 filled, a new order for 60 goes to the next step's open, even
            // if this one was for the close. It has its own row and seq, so each attempt can be
            // followed separately.
            rest.qty = want - got;
            rest.due = k + 1;
            rest.row = addOrder(d, std::nullopt, o.sec, o.side, core::OrderKind::marketOpen, rest.qty, o.reason,
                                core::OrderStatus::pending);
            rest.seq = out_.orders[rest.row].seq;
            if (got == 0) row.status = core::OrderStatus::cancelled;
            openOrders_.push_back(rest);
        } else {
            row.status = core::OrderStatus::filled;
        }
        if (p.qty == 0) pos_.erase(it);
    }
    dueRoom_ = std::move(due);
}

// Stops, trails and targets against today's bar, in security order.
void Simulator::workBars(int k, DayNumber d) {
    // Without a stop, trail or target level and without `scale out … at` steps no bar fills an
    // exit here, and the walk below would only drop the positions already emptied.
    using K = lang::StrategySettings::Level::Kind;
    if (set_.stop.kind == K::None && set_.target.kind == K::None && set_.trail.kind == K::None &&
        std::none_of(set_.scaleOuts.begin(), set_.scaleOuts.end(), [](const auto& so) { return so.at.has_value(); })) {
        erase_if(pos_, [](const auto& e) { return e.second.qty == 0; });
        return;
    }
    // Positions emptied during the walk are noted and erased after it, because erasing from pos_
    // here would disturb the loop running over it.
    std::vector<int> gone;
    const bool partialsFirst = set_.sameBar == "target_first";
    for (auto& [si, p] : pos_) {
        Sec& s = secs_[static_cast<size_t>(si)];
        // liveFrom is k + 1 for a position entered inside a bar or at its close, so its own entry
        // bar can't stop it out. One entered at the open is tested against the same bar.
        if (todayOf(s) < 0 || k < p.liveFrom) continue;
        // A next-open exit has its turn at the open, so what is still held waits for that order.
        // With fills at a close the position is held through the bar, and its levels may fire
        // before the queued exit does.
        if (p.exiting && fill_ == core::FillTiming::nextOpen) continue;
        // Partial targets: before the stops when targets come first, else only if no stop fired.
        if (partialsFirst) scaleOutSteps(p, k, d);
        if (p.qty == 0) {
            gone.push_back(si);
            continue;
        }
        struct AfterStops {
            Simulator* sim;
            Position& p;
            int k;
            DayNumber d;
            bool later;
            // The destructor runs on every way out of this pass, each `continue` below included,
            // so partial targets follow the stop checks without a call at each exit. A position
            // the stop emptied is skipped.
            ~AfterStops() {
                if (later && p.qty > 0) sim->scaleOutSteps(p, k, d);
            }
        } afterStops{this, p, k, d, !partialsFirst};
        const size_t b = static_cast<size_t>(todayOf(s));
        const double o = static_cast<double>(s.raw.open[b]);
        const double hi = static_cast<double>(s.raw.high[b]);
        const double lo = static_cast<double>(s.raw.low[b]);
        // The stop-type level nearest the price, with its reason.
        double stopLv = kNaN;
        core::FillReason stopWhy = core::FillReason::stop;
        for (auto [lv, why] : {std::pair{p.stop, core::FillReason::stop}, std::pair{p.trail, core::FillReason::trailingStop}}) {
            if (!simKnown(lv)) continue;
            // For a long the higher level is met first as the price falls: with a stop at 95 and a
            // trail at 97, 97 counts and the reason is the trailing stop. For a short it is the
            // lower one. On a tie the plain stop keeps the reason.
            if (!simKnown(stopLv) || (p.dir > 0 ? lv > stopLv : lv < stopLv)) {
                stopLv = lv;
                stopWhy = why;
            }
        }
        const double tgt = p.target;
        // The open is the first price of the bar, so a level already passed there fills at the
        // open and not at the level. A long with a stop at 95 that opens at 93 sells from 93; one
        // with a target at 110 that opens at 112 sells from 112.
        const bool stopAtOpen = simKnown(stopLv) && (p.dir > 0 ? o <= stopLv : o >= stopLv);
        const bool tgtAtOpen = simKnown(tgt) && (p.dir > 0 ? o >= tgt : o <= tgt);
        const bool stopHit = simKnown(stopLv) && (p.dir > 0 ? lo <= stopLv : hi >= stopLv);
        const bool tgtHit = simKnown(tgt) && (p.dir > 0 ? hi >= tgt : lo <= tgt);
        double price = kNaN;
        core::FillReason why = core::FillReason::stop;
        bool isStop = true;
        if (stopAtOpen) {
            price = o;
            why = stopWhy;
        } else if (tgtAtOpen) {
            price = o;
            why = core::FillReason::target;
            isStop = false;
        } else if (stopHit && tgtHit) {
            // The bar doesn't tell whether its high or its low came first, so the setting decides,
            // and the stop wins unless it says target_first.
            if (set_.sameBar == "target_first") {
                price = tgt;
                why = core::FillReason::target;
                isStop = false;
            } else {
                price = stopLv;
                why = stopWhy;
            }
        } else if (stopHit) {
            price = stopLv;
            why = stopWhy;
        } else if (tgtHit) {
            price = tgt;
            why = core::FillReason::target;
            isStop = false;
        }
        if (!simKnown(price)) continue;
        // Levels fill at whole micros, against the trader.
        const int64_t raw = static_cast<int64_t>(p.dir > 0 ? (isStop ? std::floor(price) : std::ceil(price))
                                                           : (isStop ? std::ceil(price) : std::floor(price)));
        // The row shows the level to the nearest micro, while the price above is rounded by kind.
        // For a long at 100.5 micros, a stop sells from 100, a target from 101, and the row shows
        // 101 for both.
        const int64_t levelMicros = static_cast<int64_t>(std::llround(isStop ? stopLv : tgt));
        const int64_t q = capQty(s, p.qty);
        // Nothing can fill on this bar: no order row is made, and the levels stay in place for the
        // next one.
        if (q <= 0) continue;
        // The level was already standing before this bar, so its order is dated to the step
        // before. The first step has none and uses its own day.
        const DayNumber created = k > 0 ? days_[static_cast<size_t>(k - 1)] : d;
        const size_t row = addOrder(created, d, si, p.dir > 0 ? core::Side::sell : core::Side::cover,
                                    isStop ? core::OrderKind::stop : core::OrderKind::limit, p.qty, why,
                                    q < p.qty ? core::OrderStatus::partiallyFilled : core::OrderStatus::filled,
                                    isStop ? std::nullopt : std::optional<int64_t>(levelMicros),
                                    isStop ? std::optional<int64_t>(levelMicros) : std::nullopt);
        // Taken before exitFill, which lowers p.qty.
        const int64_t requested = p.qty;
        exitFill(p, q, requested, out_.orders[row].seq, d, raw, why, true);
        if (p.qty == 0) {
            gone.push_back(si);
            // A market exit made for this position is no longer needed.
            for (auto* list : {&openOrders_, &closeOrders_})
                for (auto& ord : *list)
                    if (ord.sec == si && !ord.entry && ord.qty > 0) {
                        // The order stays in its list with quantity 0, and fillMarketOrders passes
                        // over it when it falls due.
                        out_.orders[ord.row].status = core::OrderStatus::cancelled;
                        ord.qty = 0;
                    }
        } else if (!p.exiting) {
            // The rest of a capped exit goes at the next open.
            Order rest;
            // Holding 100 with 30 filled, this queues 70. If an exit was already pending, none is
            // added: that order is cut to what is held when it fills.
            rest.sec = si;
            rest.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
            rest.qty = p.qty;
            rest.reason = why;
            rest.due = k + 1;
            rest.row = addOrder(d, std::nullopt, si, rest.side, core::OrderKind::marketOpen, p.qty, why,
                                core::OrderStatus::pending);
            rest.seq = out_.orders[rest.row].seq;
            openOrders_.push_back(rest);
            p.exiting = true;
        }
    }
    for (int si : gone) pos_.erase(si);
    // Catches what `gone` misses, such as a position emptied by the partial targets that run as
    // the pass ends.
    erase_if(pos_, [](const auto& e) { return e.second.qty == 0; });
}

// Limit and stop entries against their bar, in security order; what the bar doesn't reach is
// cancelled.
void Simulator::workEntries(int k, DayNumber d) {
    if (barEntries_.empty()) return;
    std::vector<Order> due;
    std::vector<Order> later;
    for (auto& o : barEntries_) (o.due <= k ? due : later).push_back(o);
    barEntries_ = std::move(later);
    std::stable_sort(due.begin(), due.end(), [](const Order& a, const Order& b) { return a.sec < b.sec; });
    for (auto& o : due) {
        Sec& s = secs_[static_cast<size_t>(o.sec)];
        core::OrderRow& row = out_.orders[o.row];
        // workBars has run by now, so a security stopped out on this bar is free to be entered
        // again. Of two orders for the same security, the first to fill makes the second cancel
        // here.
        if (todayOf(s) < 0 || pos_.count(o.sec)) {
            row.status = core::OrderStatus::cancelled;
            continue;
        }
        const size_t b = static_cast<size_t>(todayOf(s));
        const int64_t op = s.raw.open[b], hi = s.raw.high[b], lo = s.raw.low[b];
        std::optional<int64_t> raw;
        const bool buy = o.dir > 0;
        if (o.kind == core::OrderKind::limit) {
            // A buy limit at 50 fills at 48 if the bar opens there; opening at 52 with a low of
            // 49, it fills at 50.
            if (buy ? op <= o.level : op >= o.level) raw = op;
            else if (buy ? lo <= o.level : hi >= o.level) raw = o.level;
        } else {
            // The mirror of the limit case: a buy stop at 50 fills at 52 if the bar opens there;
            // opening at 48 with a high of 51, it fills at 50.
            if (buy ? op >= o.level : op <= o.level) raw = op;
            else if (buy ? hi >= o.level : lo <= o.level) raw = o.level;
        }
        if (!raw) {
            row.status = core::OrderStatus::cancelled;
            continue;
        }
        enter(o, k, d, *raw, false, false, true);
    }
}

// Checks run before anything is booked, so a refused entry leaves cash and positions untouched. An
// order that no longer applies ends cancelled; one that has no rate, or no quantity left after the
// caps, ends rejected.
void Simulator::enter(Order& o, int k, DayNumber d, int64_t raw, bool atClose, bool approximate, bool intrabar) {
    Sec& s = secs_[static_cast<size_t>(o.sec)];
    core::OrderRow& row = out_.orders[o.row];
    // Taken over or spun off before this fill: its holders were paid out at the day's start and
    // the shares no longer trade, so the entry is refused.
    if (s.endsOn && d >= *s.endsOn) {
        row.status = core::OrderStatus::cancelled;
        return;
    }
    // The slot it was ordered for is still taken: an exit it counted on hasn't filled.
    if (!roomToEnter(s)) {
        row.status = core::OrderStatus::cancelled;
        return;
    }
    if (!s.fx.known) {
        row.status = core::OrderStatus::rejected;
        warn("NO_RATE", d, s.info->id.rawValue,
             "the data has no rate from " + s.currency + " to " + runCurrency_ + " yet, so " + s.info->tickerAsOf(d) + " isn’t bought");
        return;
    }
    const bool buy = o.dir > 0;
    const int64_t price = fillPrice(s, raw, buy);
    int64_t qty = capQty(s, o.qty);
    // Affordability is judged at the fill price, after fillPrice has adjusted the raw one, and on
    // the quantity already capped.
    qty = affordable(s, o.dir, qty, price);
    // Shorts are cut to whole units: with 2 decimals, 1234 steps (12.34) become 1200, and 50 steps
    // become 0, which rejects the order.
    if (o.dir < 0) qty = qty / pow10(s.decimals) * pow10(s.decimals);
    if (qty <= 0) {
        row.status = core::OrderStatus::rejected;
        return;
    }
    row.status = qty < o.qty ? core::OrderStatus::partiallyFilled : core::OrderStatus::filled;
    const int64_t value = valueOf(s, qty, price);
    const int64_t comm = commissionOf(s, qty, value);
    // A settled security pays only its commission here, since its gains and losses reach cash
    // through settle. A short's sale value is kept in shortProceeds_, apart from cash.
    if (s.settled) cash_ -= comm;
    else if (o.dir > 0) cash_ -= value + comm;
    else {
        shortProceeds_ += value;
        cash_ -= comm;
    }
    out_.tradedValue += static_cast<double>(value) / 1e6;
    const core::FillRow f = recordFill(d, s, o.seq, o.side, qty, o.qty, price, comm, o.reason);

    Position p;
    p.sec = o.sec;
    p.dir = o.dir;
    p.qty = qty;
    p.cost = value;
    p.proceeds = o.dir < 0 && !s.settled ? value : 0;
    // The first settlement measures from the entry price: a long entered at 100 with a close of
    // 103 is credited 3 per unit that day.
    p.settlePx = price;
    p.stopDist = o.stopDist;
    p.targetDist = o.targetDist;
    p.liveFrom = atClose || intrabar ? k + 1 : k;
    // An entry at the close hasn't held through this bar, so the bar is left out of the holding
    // count. Intraday a bar is known by its step, otherwise by its day.
    if (atClose) p.noCount = intraday_ ? k : d;
    openTrade(p, s, f, price, qty, value, comm, approximate);
    s.listed = true;
    setLevels(p, k);
    // The trail's best price so far starts at the entry price. `p` is a local copy, so all of this
    // must be set before it is stored in pos_.
    if (set_.trail.kind != lang::StrategySettings::Level::Kind::None) p.extreme = static_cast<double>(price);
    pos_[o.sec] = p;
}

bool Simulator::roomToEnter(const Sec& s) const {
    const bool grouped = set_.maxPositionsPerGroup && !set_.positionsGroup.empty();
    // A negative maximum means no limit. The map's size is a quick first test; only when it
    // reaches the limit are the positions counted without those already emptied. With a limit of
    // 10 and 10 entries, one at quantity 0, there is room.
    if (maxPositions_ >= 0 && static_cast<int64_t>(pos_.size()) >= maxPositions_) {
        int64_t held = 0;
        for (const auto& [si, p] : pos_) held += p.qty > 0 ? 1 : 0;
        if (held >= maxPositions_) return false;
    }
    if (grouped) {
        int64_t inGroup = 0;
        for (const auto& [si, p] : pos_)
            inGroup += p.qty > 0 && groupOf(secs_[static_cast<size_t>(si)]) == groupOf(s) ? 1 : 0;
        if (inGroup >= *set_.maxPositionsPerGroup) return false;
    }
    return true;
}

// Grows a position already held, on that position's side. It takes no new slot, so roomToEnter
// isn't asked.
void Simulator::addFill(Order& o, int k, DayNumber d, int64_t raw) {
    (void)k;
    core::OrderRow& row = out_.orders[o.row];
    auto it = pos_.find(o.sec);
    if (it == pos_.end() || it->second.exiting) {
        row.status = core::OrderStatus::cancelled;
        return;
    }
    Position& p = it->second;
    Sec& s = secs_[static_cast<size_t>(o.sec)];
    const int64_t price = fillPrice(s, raw, p.dir > 0);
    int64_t qty = affordable(s, p.dir, capQty(s, o.qty), price);
    if (p.dir < 0) qty = qty / pow10(s.decimals) * pow10(s.decimals);
    if (qty <= 0) {
        row.status = core::OrderStatus::rejected;
        return;
    }
    row.status = qty < o.qty ? core::OrderStatus::partiallyFilled : core::OrderStatus::filled;
    const int64_t value = valueOf(s, qty, price);
    const int64_t comm = commissionOf(s, qty, value);
    if (p.dir > 0) cash_ -= value + comm;
    else {
        // The account's total and the position's own share rise by the same amount, as they do
        // when a short is opened.
        shortProceeds_ += value;
        p.proceeds += value;
        cash_ -= comm;
    }
    out_.tradedValue += static_cast<double>(value) / 1e6;
    recordFill(d, s, o.seq, o.side, qty, o.qty, price, comm, o.reason);
    growTrade(p, s, qty, price, value, comm);
    // Percent and distance levels follow the new average cost; `at` levels stay.
    using K = lang::StrategySettings::Level::Kind;
    // NaN marks a level as unknown, so setLevels can work it out afresh. growTrade has to run
    // first, because it moves the cost these levels are based on.
    if (set_.stop.kind == K::Percent || set_.stop.kind == K::Distance) p.stop = kNaN;
    if (set_.target.kind == K::Percent || set_.target.kind == K::Distance) p.target = kNaN;
    setLevels(p, k);
}

}  // namespace qm::engine::sim::simulator
