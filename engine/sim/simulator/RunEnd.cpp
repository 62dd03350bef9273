// The end of a run: open trades valued and their live levels left as orders, the results, the
// benchmark and assumptions, what each statement did, and the strategy's description.
#include "engine/sim/simulator/Simulator.h"
#include "engine/sim/Rebalance.h"

#include "engine/sim/LineStats.h"

namespace qm::engine::sim::simulator {

// At the end: open trades valued at the last marks, live levels and orders left pending.
void Simulator::finish(DayNumber lastDay) {
    // Warns just when the script has entry rules of its own and nothing was signalled or traded;
    // given fills and random entries don't depend on those rules, so their runs are left out.
    if (!signalled_ && out_.trades.empty() && !opts_.givenFills && !opts_.randomEntries &&
        (!enterLong_.empty() || !enterShort_.empty()))
        warn("NO_SIGNALS", std::nullopt, std::nullopt, "the entry rules never held on a member: the run made no trades.");
    warnHeldPastLastBar(lastDay);
    // The values are written into the trade's existing row, found through p.trade, and the
    // position itself stays in pos_. The row is filled before the test that may skip the orders,
    // so a position without orders still gets its final figures.
    for (auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        core::TradeRow& t = out_.trades[p.trade];
        const TradeAcc& acc = acc_[p.trade];
        const int64_t mark = valueOf(s, p.qty, markOf(s));
        // Futures and forex pairs are settled, so their result is the running settledPnl and the
        // mark is not added. Others are exits plus mark less entry, times the direction: entry
        // 1000, exits 480 and mark 660 give 140 for a long and -140 for a short, before rolls,
        // costs and dividends.
        t.pnl = Money{s.settled ? acc.settledPnl + acc.carry - acc.commissions
                                : p.dir * (acc.exitValue + mark - acc.entryValue) + acc.rollPnl - acc.commissions - acc.borrow + acc.dividends};
        t.commissions = Money{acc.commissions};
        t.borrowFees = Money{acc.borrow};
        t.dividends = Money{acc.dividends};
        t.barsHeld = p.barsHeld;
        t.mae = Money{acc.mae};
        t.mfe = Money{acc.mfe};
        // A wiped-out account, or a position already on its way out, leaves no stop or target
        // orders behind.
        if (wiped_ || p.exiting) continue;
        // Live levels become the next session's orders.
        const core::Side side = p.dir > 0 ? core::Side::sell : core::Side::cover;
        // The fixed stop and the trailing stop become one order at the level price would reach
        // first: the higher one for a long, the lower one for a short. For a long with a stop at
        // 95 and a trail at 97, the order is a trailing stop at 97. On a tie the fixed stop keeps
        // its reason.
        double stopLv = kNaN;
        core::FillReason why = core::FillReason::stop;
        if (simKnown(p.stop)) stopLv = p.stop;
        if (simKnown(p.trail) && (!simKnown(stopLv) || (p.dir > 0 ? p.trail > stopLv : p.trail < stopLv))) {
            stopLv = p.trail;
            why = core::FillReason::trailingStop;
        }
        // The last two arguments are the limit and the stop price, so a stop order fills in the
        // second and a target the first. Levels are doubles in price units and are rounded to
        // whole ones here.
        if (simKnown(stopLv))
            addOrder(lastDay, std::nullopt, si, side, core::OrderKind::stop, p.qty, why, core::OrderStatus::pending,
                     std::nullopt, std::llround(stopLv));
        // Independent of the stop: a position with both levels leaves two pending orders, each for
        // its full quantity.
        if (simKnown(p.target))
            addOrder(lastDay, std::nullopt, si, side, core::OrderKind::limit, p.qty, core::FillReason::target,
                     core::OrderStatus::pending, std::llround(p.target), std::nullopt);
    }
}

// A security's bars may stop without a delisting: its position can't be sold and stays marked at
// its last close. Each one held so to the end, with a session of its exchange after that bar, is
// named with the day of its last bar.
void Simulator::warnHeldPastLastBar(DayNumber lastDay) {
    for (const auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (p.qty <= 0 || s.raw.empty()) continue;
        const DayNumber lastBar = s.raw.date.back();
        if (lastBar >= lastDay) continue;
        // The run's days can include days when this security's exchange is closed, such as
        // weekends when coins also trade. A stock whose last bar is Friday in a run ending Sunday
        // has missed no session, so it gets no warning.
        const bool sessionAfter = std::any_of(days_.begin(), days_.end(), [&](DayNumber d) {
            return d > lastBar && d <= lastDay && !sessionClosed(s, d);
        });
        if (!sessionAfter) continue;
        warn(std::string(core::RunWarning::dataEndsWhileHeld), lastBar, s.info->id.rawValue,
             s.info->tickerAsOf(lastBar) + " has no bars after " + data::dayOf(lastBar).iso() +
                 ": its position is held at that close to the end of the run");
    }
}

// After the last run day stepped: pending orders, the benchmark, the assumptions and the
// strategy's description.
SimResult Simulator::end() {
    pagesAhead_.wait();
    const int total = static_cast<int>(days_.size());
    ctl_.report(core::RunPhase::simulate, total, total);
    if (intraday_) stepsToDays();
    if (ctl_.lineStats) collectLines();
    // The last day comes from the daily rows, not from days_, so it is the last day actually
    // recorded. back() needs at least one row.
    const DayNumber lastDay = data::dayNumber(out_.daily.back().day);
    finish(lastDay);
    // Orders still waiting stay pending.
    for (auto* list : {&openOrders_, &closeOrders_, &barEntries_})
        for (auto& o : *list)
            if (o.qty > 0) out_.orders[o.row].status = core::OrderStatus::pending;

    // The benchmark, dividends reinvested, from its first bar in the run.
    if (rs_.benchmark) {
        auto idx = store_.indexOf(*rs_.benchmark);
        if (!idx) {
            // A benchmark the data lacks costs the run only its benchmark line: the warning is
            // given, benchmarkStore_ stays unset and the rest of the results are still built.
            warn("BENCHMARK_UNAVAILABLE", days_.front(), rs_.benchmark->rawValue,
                 "the benchmark " + std::to_string(rs_.benchmark->rawValue) + " is not in the data");
        } else {
            const auto& info = store_.security(*idx);
            data::BarColumns bars = open_.visibleBars(*idx);
            std::vector<core::EquityPoint> points;
            double units = 0;
            int64_t prevClose = 0;
            // Starts at the first bar on or after the run's first day, so earlier bars don't set a
            // price. From here t moves on by one for each bar used, which relies on both the bars
            // and the days being in date order.
            size_t t = static_cast<size_t>(std::lower_bound(bars.date.begin(), bars.date.end(), days_.front()) - bars.date.begin());
            size_t ai = 0;
            // Cash and prices are both in millionths, so cash divided by price gives a plain count
            // of units, fractions included. 100,000 at a close of 50 buys 2,000 units; at a close
            // of 51 they are worth 102,000.
            const double cash0 = static_cast<double>(rs_.initialCashInForce().micros);
            // A benchmark priced in another currency is valued at each day's close rate.
            const BenchmarkFx benchFx(*fx_, info.currency.empty() ? "USD" : info.currency, runCurrency_);
            bool rateMissing = false;  // a bar came before any rate
            // Covers just the days that have a daily row, so the benchmark doesn't run on past the
            // recorded equity.
            for (DayNumber d : std::span(days_).subspan(0, out_.daily.size())) {
                bool bar = t < bars.size() && bars.date[t] == d;
                if (!bar) {
                    // A day without a bar keeps the previous close but takes that day's currency
                    // rate, so a foreign benchmark can still move. Before the purchase units is 0
                    // and no point is written.
                    const double v = benchFx.value(units * static_cast<double>(prevClose), d);
                    if (units > 0 && std::isfinite(v)) points.push_back({data::dayOf(d), Money{std::llround(v)}});
                    continue;
                }
                const int64_t close = bars.close[t];
                const double start = benchFx.value(static_cast<double>(close), d);
                // Remembers that a usable price came before any rate, so the late-start warning
                // below can blame the rate instead of the data.
                rateMissing |= units == 0 && close > 0 && !std::isfinite(start);
                // Buys once, at the first positive close that can be converted. Actions dated that
                // same day are skipped by the else branch, since a purchase at the close comes
                // after them.
                if (units == 0 && close > 0 && std::isfinite(start)) {
                    units = cash0 / start;
                    if (d > days_.front())
                        warn("BENCHMARK_UNAVAILABLE", d, info.id.rawValue,
                             "the benchmark " + info.tickerAsOf(d) + " has no " + (rateMissing ? "rate into " + runCurrency_ : "data") +
                                 " before " + data::dayOf(d).iso());
                } else if (units > 0) {
                    while (ai < info.actions.size() && info.actions[ai].date < d) ++ai;
                    // Applies the actions before the day is valued. A 2-for-1 split doubles the
                    // units. A dividend buys more at the day's close: 100 units paying 0.50 at a
                    // close of 50 become 101. Actions are taken in stored order, so a split listed
                    // ahead of a dividend on the same day enlarges the payout base.
                    for (size_t j = ai; j < info.actions.size() && info.actions[j].date == d; ++j) {
                        const auto& a = info.actions[j];
                        if (a.kind == data::ActionKind::split && a.num > 0 && a.den > 0)
                            units *= static_cast<double>(a.num) / static_cast<double>(a.den);
                        else if (a.kind == data::ActionKind::dividend && prevClose > 0 && close > 0)
                            units += units * static_cast<double>(a.amount) / static_cast<double>(close);
                    }
                }
                // Updated even before the purchase, so it is the latest bar's close within the
                // run, and 0 until there is one.
                prevClose = close;
                ++t;
                const double v = benchFx.value(units * static_cast<double>(close), d);
                // A day whose value can't be converted is left out of the line instead of being
                // written as zero.
                if (units > 0 && std::isfinite(v)) points.push_back({data::dayOf(d), Money{std::llround(v)}});
            }
            if (points.empty())
                warn("BENCHMARK_UNAVAILABLE", days_.back(), info.id.rawValue,
                     "the benchmark " + info.tickerAsOf(days_.back()) + " has no data in the run’s period");
            out_.benchmark = std::move(points);
            // Set even when no points were made, and before describe() runs, so that the benchmark
            // is listed among the run's symbols.
            benchmarkStore_ = *idx;
        }
    }

    if (!later_.empty()) rules_ = plan_.settings();  // the run is described by its first rules
    // The assumptions.
    out_.assumptions.fill = fill_;
    // Any setting other than "target_first" is reported as stop first.
    out_.assumptions.sameBar = set_.sameBar == "target_first" ? core::SameBar::targetFirst : core::SameBar::stopFirst;
    // Rates the run leaves unset are replaced by the defaults, so the recorded assumptions hold
    // actual figures for all three exchange groups.
    core::DelistingPolicy dp = rs_.delisting.value_or(core::DelistingPolicy{});
    dp.nyseAmex = dp.nyseAmex.value_or(core::DelistingPolicy::defaultNyseAmex);
    dp.nasdaq = dp.nasdaq.value_or(core::DelistingPolicy::defaultNasdaq);
    dp.other = dp.other.value_or(core::DelistingPolicy::defaultOther);
    dp.stressTotalLoss = rs_.stressDelistings();
    out_.assumptions.delisting = dp;
    out_.assumptions.volumeCap = rs_.volumeCap;
    out_.assumptions.borrowAssumed = borrowAssumed_;
    if (rs_.transfers && !rs_.transfers->empty())
        out_.assumptions.notes.push_back("Drawdowns are measured on returns that leave out deposits and withdrawals.");
    describe();
    // Moves the results out, so out_ must not be read afterwards and end() can be called once per
    // run. Everything that writes to out_, describe() included, has to come before this.
    return std::move(out_);
}

// "lines.json": per statement, what it did on the covered days (the daily rows).
void Simulator::collectLines() {
    using K = LineTally::Kind;
    using S = core::LineResults::Statement;
    // Days with a daily row. The tallies are indexed by day position in this range, which may be
    // shorter than days_.
    const size_t covered = out_.daily.size();
    const std::span<const DayNumber> days(days_.data(), covered);
    const auto& outs = plan_.outputs();
    // An output's value for a security at one of its bars (position programs have none here).
    auto valueAt = [&](int out, const Sec& s, int32_t bar) -> double {
        // A negative slot marks a security that was not evaluated, such as one read only for its
        // ticker. It has no columns, so its value is unknown.
        if (s.slot < 0 || bar < 0) return kNaN;
        const size_t slot = static_cast<size_t>(s.slot), b = static_cast<size_t>(bar);
        // Without an evaluator the values sit in kept columns: conditions as bytes in flags_,
        // numbers in numbers_. A flag of 2 means unknown and becomes NaN, so it can't be mistaken
        // for false (0) or true (1). An output has one of the two, hence the tests for empty.
        if (!ev_) {
            const auto& f = flags_[static_cast<size_t>(out)];
            if (!f.empty()) return b < f[slot].size() && f[slot][b] != 2 ? static_cast<double>(f[slot][b]) : kNaN;
            const auto& n = numbers_[static_cast<size_t>(out)];
            return !n.empty() && b < n[slot].size() ? n[slot][b] : kNaN;
        }
        if (outs[static_cast<size_t>(out)].program >= 0) return kNaN;
        const auto& col = ev_->column(out, slot);
        return b < col.size() ? col[b] : kNaN;
    };
    std::vector<LineTally> tallies;
    std::vector<int> outOf;  // per tally: the output it reads, or -1
    for (size_t i = 0; i < an_.script.stmts.size(); ++i) {
        const lang::Stmt& st = an_.script.stmts[i];
        // Statement kinds the results have no name for are skipped, so a tally's index is not its
        // statement's index.
        auto kind = core::enumFromText<S>(lang::statementKindName(st.kind));
        if (!kind) continue;
        LineTally t;
        t.statement = *kind;
        t.line = st.line;
        t.lastLine = st.lastLine;
        int out = -1;
        // Takes the first output this statement produced whose role is a filter, a binding, an
        // entry or an add condition. If there is none, out stays -1, and the filter, entry and add
        // cases below fall back to a plain line with no counts.
        for (size_t o = 0; o < outs.size(); ++o)
            if (outs[o].stmt == static_cast<int>(i) && outs[o].role != lang::Role::Rank) {
                const auto r = outs[o].role;
                if (r == lang::Role::Filter || r == lang::Role::Binding || r == lang::Role::EnterLong ||
                    r == lang::Role::EnterShort || r == lang::Role::AddCondition) {
                    out = static_cast<int>(o);
                    break;
                }
            }
        switch (*kind) {
        case S::universe: t.kind = K::universe; break;
        case S::filter: t.kind = out >= 0 ? K::share : K::plain; break;
        case S::binding:
            if (out >= 0) {
                // A true-or-false binding is counted like a filter; a numeric one collects its
                // values as samples.
                t.kind = outs[static_cast<size_t>(out)].unit == lang::Unit::Bool ? K::share : K::values;
                t.name = outs[static_cast<size_t>(out)].name;
            }
            break;
        case S::enterLong: case S::enterShort: case S::add: t.kind = out >= 0 ? K::signals : K::plain; break;
        case S::rank: t.kind = K::crowded; break;
        case S::size: case S::maxPositions: t.kind = K::positions; break;
        case S::fill: t.kind = K::gap; break;
        default: break;
        }
        // Makes room for the covered days; the loops below index by day without checking.
        t.size(covered);
        tallies.push_back(std::move(t));
        // Pushed together with the tally, so the two lists share an index.
        outOf.push_back(out);
    }
    // Members, filters and bindings over every member day.
    std::vector<uint8_t> seen(secs_.size(), 0);
    for (size_t k = 0; k < covered; ++k) {
        // The bucket lists the securities with a bar on day k and the index of that bar, so those
        // without a bar that day are not counted.
        for (auto [si, bar] : bucket(static_cast<int>(k))) {
            const Sec& s = secs_[static_cast<size_t>(si)];
            if (s.slot < 0 || readOnly_.count(si)) continue;
            const auto& member = memberOf_[static_cast<size_t>(si)];
            // An empty membership column means the security is a member on all its bars; otherwise
            // it holds one flag per bar.
            if (!member.empty() && !member[static_cast<size_t>(bar)]) continue;
            seen[static_cast<size_t>(si)] = 1;
            for (size_t ti = 0; ti < tallies.size(); ++ti) {
                LineTally& t = tallies[ti];
                if (t.kind == K::universe) {
                    ++t.perDay[k];
                } else if (t.kind == K::share) {
                    // The base counts every member with a bar, before its value is looked up, so
                    // members whose value is unknown still belong to it. With 500 members and 120
                    // passing, the day records 120 over a base of 500.
                    ++t.base[k];
                    if (simTrue(valueAt(outOf[ti], s, bar))) ++t.perDay[k];
                } else if (t.kind == K::values) {
                    const double v = valueAt(outOf[ti], s, bar);
                    // Unknown and infinite values are dropped, so a day can have fewer samples
                    // than members.
                    if (simKnown(v) && std::isfinite(v)) t.samples[k].push_back(v);
                }
            }
        }
    }
    // Counts securities that were members on at least one covered day, each once however many days
    // it was in.
    int64_t distinct = 0;
    for (uint8_t x : seen) distinct += x;
    // Entry fills against the close of the day their order was made.
    std::map<int64_t, int> secOfId;
    for (size_t i = 0; i < secs_.size(); ++i) secOfId[secs_[i].info->id.rawValue] = static_cast<int>(i);
    std::vector<std::vector<double>> gaps(covered);
    for (const auto& f : out_.fills) {
        // Order numbers start at 1 and index out_.orders less one; a fill with a smaller number
        // has no order to compare with.
        if (f.reason != core::FillReason::entrySignal || f.orderSeq < 1) continue;
        const auto& order = out_.orders[static_cast<size_t>(f.orderSeq - 1)];
        const Sec& s = secs_[static_cast<size_t>(secOfId.at(f.security.rawValue))];
        const DayNumber signalDay = data::dayNumber(order.createdAt.day);
        auto it = std::lower_bound(s.raw.date.begin(), s.raw.date.end(), signalDay);
        // The comparison needs a bar on the very day the order was made, so an order from a day
        // without one is left out.
        if (it == s.raw.date.end() || *it != signalDay) continue;
        size_t signalBar = static_cast<size_t>(it - s.raw.date.begin());
        if (order.createdAt.minute && !s.raw.minute.empty()) {
            // On intraday bars, the bar the order was made at.
            while (signalBar < s.raw.size() && s.raw.date[signalBar] == signalDay && s.raw.minute[signalBar] != *order.createdAt.minute)
                ++signalBar;
            // No bar of that day starts at the order's minute, so there is no close to compare
            // with.
            if (signalBar >= s.raw.size() || s.raw.date[signalBar] != signalDay) continue;
        }
        const int64_t close = s.raw.close[signalBar];
        if (close <= 0) continue;
        const DayNumber fillDay = data::dayNumber(f.moment.day);
        // The gap is filed under the day of the fill, not of the signal: an order made Friday and
        // filled Monday counts on Monday.
        const size_t k = static_cast<size_t>(std::lower_bound(days.begin(), days.end(), fillDay) - days.begin());
        if (k >= covered) continue;
        // The gap is a fraction of the signal close: a close of 50 and a fill at 50.50 give 0.01.
        // The sign follows the price and not the side, so a short filled higher is positive too.
        gaps[k].push_back(static_cast<double>(f.price.micros - close) / static_cast<double>(close));
    }
    // The second pass fills in the tallies that come from whole-run records and not from a
    // security's bars. Shares and values are already complete.
    for (size_t ti = 0; ti < tallies.size(); ++ti) {
        LineTally& t = tallies[ti];
        switch (t.kind) {
        case K::universe: t.securities = distinct; break;
        case K::signals:
            // An output with no entry in signalsOf_ never had signals recorded, and its counts are
            // left as they were.
            if (auto it = signalsOf_.find(outOf[ti]); it != signalsOf_.end())
                for (size_t k = 0; k < covered; ++k) t.perDay[k] = it->second[k];
            break;
        case K::crowded:
            for (size_t k = 0; k < covered && k < crowded_.size(); ++k) t.perDay[k] = crowded_[k];
            break;
        case K::positions:
            for (size_t k = 0; k < covered; ++k) t.perDay[k] = out_.daily[k].longs + out_.daily[k].shorts;
            break;
        // Copied, not moved, because more than one tally may ask for the same gaps.
        case K::gap: t.samples = gaps; break;
        default: break;
        }
    }
    out_.lines = buildLineResults(days, tallies);
}

// "symbols.json" and the strategy description of "config.json".
void Simulator::describe() {
    // A set of store indexes: a benchmark that also belongs to the universe is listed once, and
    // the symbols come out in the store's order.
    std::set<size_t> listed;
    for (const auto& s : secs_)
        if (s.listed) listed.insert(s.store);
    if (benchmarkStore_) listed.insert(*benchmarkStore_);
    const int decimals = rs_.quantityInForce().shares();
    for (size_t i : listed) {
        const auto& s = store_.security(i);
        core::SecurityInfo info;
        info.id = s.id;
        info.name = s.name;
        info.kind = coreKind(s.kind);
        info.exchange = core::Exchange{s.exchange.empty() ? "US" : s.exchange};
        if (!s.sector.empty()) info.sector = s.sector;
        if (!s.industry.empty()) info.industry = s.industry;
        if (s.delisting) info.delisting = core::SecurityInfo::Delisting{data::dayOf(s.delisting->date), reasonOf(s.delisting->reason)};
        for (const auto& t : s.tickers) {
            core::SecurityInfo::TickerSpan span;
            span.ticker = t.ticker;
            span.from = data::dayOf(t.from);
            // The data's end day is the last day the ticker was carried, while the span written
            // here ends on the day after. A ticker still in use has no end.
            if (t.to) span.to = data::dayOf(*t.to + 1);
            info.tickers.push_back(std::move(span));
        }
        // Coins have their own number of quantity decimals. Whole-unit quantities leave the field
        // unset.
        const int dec = s.kind == data::SecurityKind::crypto ? rs_.quantityInForce().coins() : decimals;
        if (dec > 0) info.decimals = dec;
        if (s.pointValue != kMicros) info.pointValue = Money{s.pointValue};
        if (s.tick > 0) info.tick = Money{s.tick};
        if (!s.currency.empty() && s.currency != "USD") {
            // A missing currency or USD is left out as the default, and a code that can't be
            // parsed is left unset.
            if (auto c = core::Currency::fromRaw(s.currency)) info.currency = *c;
        }
        out_.symbols.push_back(std::move(info));
    }

    using K = lang::StrategySettings::Level::Kind;
    using Size = lang::StrategySettings::Size;
    core::Json st = core::Json::object();
    const auto& check = an_.check;
    st["name"] = check.strategy ? core::Json(*check.strategy) : core::Json(nullptr);
    st["kind"] = "strategy";
    st["language"] = 1;
    core::Json markets = core::Json::array();
    const core::Markets m = check.markets.value_or(core::Markets::exchange());
    if (m.contains(core::Markets::exchange())) markets.push_back("exchange");
    if (m.contains(core::Markets::crypto())) markets.push_back("crypto");
    if (m.contains(core::Markets::futures())) markets.push_back("futures");
    if (m.contains(core::Markets::forex())) markets.push_back("forex");
    st["markets"] = markets;
    std::set<std::string> exchanges;
    // Iterates by reference because the index is worked out from the element's address. Securities
    // read only for their tickers don't add an exchange. The set holds calendar names, so
    // exchanges sharing a calendar appear once, in sorted order.
    for (const auto& s : secs_)
        if (s.slot >= 0 && !readOnly_.count(static_cast<int>(&s - secs_.data()))) {
            core::Exchange e{s.info->exchange.empty() ? "US" : s.info->exchange};
            exchanges.insert(e.calendar());
        }
    core::Json ex = core::Json::array();
    for (const auto& e : exchanges) ex.push_back(e);
    if (ex.empty()) ex.push_back("US");
    st["exchanges"] = ex;
    st["sides"] = {{"long", !enterLong_.empty()}, {"short", !enterShort_.empty()}};
    st["fill"] = std::string(core::enumText(fill_));
    st["same_bar"] = set_.sameBar;
    st["entry"] = {{"long", set_.entryLong}, {"short", set_.entryShort}};
    core::Json size = core::Json::object();
    // Fractions and money are written as whole millionths, so a sizeAmount of 0.05 becomes 50000.
    // A share count is written as it is.
    switch (set_.size) {
    case Size::EqualWeight: size["rule"] = "equal_weight"; break;
    case Size::Percent: size["rule"] = "percent"; size["pct"] = std::llround(set_.sizeAmount * 1e6); break;
    case Size::Money: size["rule"] = "money"; size["amount"] = std::llround(set_.sizeAmount * 1e6); break;
    case Size::Shares: size["rule"] = "shares"; size["qty"] = set_.sizeAmount; break;
    case Size::Risk: size["rule"] = "risk"; size["pct"] = std::llround(set_.sizeAmount * 1e6); break;
    case Size::RiskPerStop: size["rule"] = "risk_per_stop"; size["pct"] = std::llround(set_.sizeAmount * 1e6); break;
    }
    // A negative maxPositions_ means no limit and is written as null.
    size["max_positions"] = maxPositions_ >= 0 ? core::Json(maxPositions_) : core::Json(nullptr);
    st["size"] = size;
    if (set_.maxPositionPct) st["max_position"] = {{"pct", std::llround(*set_.maxPositionPct * 1e6)}};
    else if (set_.maxPositionMoney) st["max_position"] = {{"amount", std::llround(*set_.maxPositionMoney * 1e6)}};
    else st["max_position"] = nullptr;
    // A percentage level carries its number in millionths. The distance and at forms record just
    // which form was used, and no level is written as null.
    auto level = [](const lang::StrategySettings::Level& l) -> core::Json {
        switch (l.kind) {
        case K::None: return nullptr;
        case K::Percent: return {{"pct", std::llround(l.pct * 1e6)}};
        case K::Distance: return {{"distance", true}};
        case K::At: return {{"at", true}};
        }
        return nullptr;
    };
    core::Json exits = core::Json::object();
    exits["flat_at_close"] = set_.flatAtClose;
    exits["max_bars"] = set_.maxBars ? core::Json(*set_.maxBars) : core::Json(nullptr);
    exits["stop"] = level(set_.stop);
    exits["target"] = level(set_.target);
    exits["trail"] = level(set_.trail);
    st["exits"] = exits;
    st["rebalance"] = set_.rebalance ? rebalanceJson(set_.rebalance->every, set_.rebalance->days, set_.rebalance->band,
                                                     set_.rebalance->keep)
                                     : core::Json(nullptr);
    st["adds"] = set_.adds.empty() ? core::Json(nullptr) : core::Json{{"max", set_.maxAdds}};
    core::Json scale = core::Json::array();
    for (const auto& so : set_.scaleOuts) {
        core::Json step = {{"pct", std::llround(so.share * 1e6)}};
        if (so.at) step["at"] = std::llround(*so.at * 1e6);
        scale.push_back(step);
    }
    st["scale_out"] = scale;
    st["lookback"] = set_.lookback;
    core::Json params = core::Json::object();
    for (const auto& [name, v] : plan_.params()) {
        // Whole values are written as integers, so 20.0 appears as 20 and 1.5 stays as it is. The
        // bound keeps the cast within what int64_t holds and doubles represent exactly; NaN fails
        // the first test and infinity the second, so neither is cast.
        if (std::floor(v) == v && std::abs(v) < 1e15) params[name] = static_cast<int64_t>(v);
        else params[name] = v;
    }
    st["params"] = params;
    out_.strategy = std::move(st);
}

}  // namespace qm::engine::sim::simulator
