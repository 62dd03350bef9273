// The run's inputs: what it can simulate, its days, its universe and the securities it reads, their
// adjusted columns, the tickers a script names, the outputs the day loop reads, and the set-up of
// everything before the first day.
#include "engine/sim/simulator/Simulator.h"
#include "engine/data/Parallel.h"
#include "engine/sim/Futures.h"

#include "engine/sim/MemoryReuse.h"
#include "engine/sim/SharedBars.h"
#include "engine/sim/SignalColumns.h"

namespace qm::engine::sim::simulator {

void Simulator::checkSupported() {
    auto refuse = [](const std::string& what) {
        throw SimError("ENGINE_ERROR", "This engine does not simulate " + what + " yet.");
    };
    intraday_ = store_.barMinutes() > 0;
    if (intraday_ && opts_.givenFills) refuse("given fills on intraday bars");
    if (intraday_ && opts_.signals) refuse("signals folders on intraday bars");
    if (intraday_ && opts_.recorder)
        throw SimError("BAD_REQUEST", "This run trades intraday bars: it decides bar by bar, not at each day’s close, so it "
                                      "has no day-by-day choices or holdings to replay.");
}

void Simulator::chooseDays() {
    const auto tradingDays = open_.tradingDays();
    std::vector<DayNumber> all(tradingDays.begin(), tradingDays.end());
    std::optional<DayNumber> firstCoin;
    withCoins(all, firstCoin);
    if (all.empty()) throw SimError("NO_DATA", "The open data holds no trading days.");
    DayNumber first = all.front(), last = all.back();
    if (firstCoin) first = std::max(first, *firstCoin);
    if (rs_.start) first = std::max(first, data::dayNumber(*rs_.start));
    if (rs_.end) last = std::min(last, data::dayNumber(*rs_.end));
    if (rs_.start && rs_.end && *rs_.end < *rs_.start)
        throw SimError("BAD_REQUEST", "The run ends on " + rs_.end->iso() + ", before it starts on " + rs_.start->iso() + ".");
    for (DayNumber d : all)
        if (d >= first && d <= last) days_.push_back(d);
    if (days_.empty()) {
        // A period outside the data moves to the nearest trading day.
        DayNumber target = rs_.start ? data::dayNumber(*rs_.start) : all.back();
        days_.push_back(target <= all.front() ? all.front() : all.back());
    }
}

bool Simulator::withCoins(std::vector<DayNumber>& days, std::optional<DayNumber>& firstCoin) const {
    const core::Markets m = an_.check.markets.value_or(core::Markets::exchange());
    if (!m.contains(core::Markets::crypto())) return false;
    std::set<DayNumber> coinDays;
    for (size_t i = 0; i < store_.size(); ++i) {
        if (store_.security(i).kind != data::SecurityKind::crypto) continue;
        const data::BarColumns b = open_.visibleBars(i);
        coinDays.insert(b.date.begin(), b.date.end());
    }
    if (coinDays.empty()) return true;
    firstCoin = *coinDays.begin();
    if (!m.contains(core::Markets::exchange()) && !m.contains(core::Markets::futures()) && !m.contains(core::Markets::forex()))
        days.clear();
    coinDays.insert(days.begin(), days.end());
    days.assign(coinDays.begin(), coinDays.end());
    return true;
}

// The universe statement's securities: class selectors, members("X"), symbols("A"), refined by
// sector, industry or exchange and minus the exclusions. Membership per bar for the time-bound
// selectors.
void Simulator::selectUniverse() {
    if (opts_.signals) return selectSignalled();
    const lang::Stmt* uni = nullptr;
    for (const auto& st : an_.script.stmts)
        if (st.kind == lang::SK::Universe) uni = &st;
    if (!uni) throw SimError("SCRIPT_ERROR", "The script has no universe.");
    auto lowerEq = [](std::string_view a, std::string_view b) { return data::upperAscii(a) == data::upperAscii(b); };

    struct Match {
        bool always = false;  // a member whenever it has a bar
        std::vector<std::pair<DayNumber, DayNumber>> spans;
    };
    auto matchSelector = [&](const lang::Selector& sel, const data::SecurityInfo& s, Match& m) {
        const std::string& w = sel.word;
        auto group = [&](const std::string& value) {
            for (const auto& n : sel.names)
                if (lowerEq(n.text, value)) return true;
            return false;
        };
        const bool exch = s.kind == data::SecurityKind::stock || s.kind == data::SecurityKind::etf;
        if (w == "all") m.always |= exch && s.tradable;
        else if (w == "stocks") m.always |= s.kind == data::SecurityKind::stock && s.tradable;
        else if (w == "etfs") m.always |= s.kind == data::SecurityKind::etf && s.tradable;
        else if (w == "crypto") m.always |= s.kind == data::SecurityKind::crypto && s.tradable;
        else if (w == "futures") m.always |= s.kind == data::SecurityKind::future && s.tradable;
        else if (w == "forex") m.always |= s.kind == data::SecurityKind::forex && s.tradable;
        else if (w == "sector") m.always |= group(s.sector);
        else if (w == "industry") m.always |= group(s.industry);
        else if (w == "exchange") m.always |= group(s.exchange);
        else if (w == "members") {
            for (const auto& mem : store_.members())
                if (mem.id == s.id.rawValue && group(mem.index)) m.spans.push_back({mem.from, mem.to.value_or(INT32_MAX)});
        } else if (w == "symbols") {
            for (const auto& t : s.tickers)
                if (group(t.ticker)) m.spans.push_back({t.from, t.to.value_or(INT32_MAX)});
        }
    };
    auto warnMissing = [&](const lang::Selector& sel) {
        for (const auto& n : sel.names) {
            bool found = false;
            if (sel.word == "members") {
                for (const auto& ix : store_.indexNames()) found |= lowerEq(ix, n.text);
            } else if (sel.word == "symbols") {
                for (const auto& s : store_.securities())
                    for (const auto& t : s.tickers) found |= lowerEq(t.ticker, n.text);
            } else {
                continue;
            }
            if (!found)
                warn("SYMBOL_NOT_IN_DATA", std::nullopt, std::nullopt,
                     "the script reads " + data::upperAscii(n.text) + ", which the data does not hold");
        }
    };
    for (const auto& sel : uni->selectors) warnMissing(sel);
    // Every security is added at most once; pointers into the list stay valid.
    secs_.reserve(store_.size());
    now_.reserve(store_.size());

    for (size_t i = 0; i < store_.size(); ++i) {
        const auto& s = store_.security(i);
        if (s.kind != data::SecurityKind::stock && s.kind != data::SecurityKind::etf && s.kind != data::SecurityKind::crypto &&
            s.kind != data::SecurityKind::future && s.kind != data::SecurityKind::forex)
            continue;
        Match sel;
        for (const auto& x : uni->selectors) matchSelector(x, s, sel);
        if (!sel.always && sel.spans.empty()) continue;
        bool refined = true;
        for (const auto& x : uni->refinements) {
            Match r;
            matchSelector(x, s, r);
            refined &= r.always;
        }
        if (!refined) continue;
        Match ex;
        for (const auto& x : uni->exclusions) matchSelector(x, s, ex);
        if (ex.always) continue;
        Sec sec;
        sec.store = i;
        sec.info = &s;
        prepareSecurity(sec);
        if (sec.raw.empty()) continue;
        if (!sel.always || !ex.spans.empty()) {
            sec.adj.coin = false;
            std::vector<uint8_t> member(sec.raw.size(), 0);
            for (size_t t = 0; t < sec.raw.size(); ++t) {
                DayNumber d = sec.raw.date[t];
                bool in = sel.always;
                for (auto [f, l] : sel.spans) in |= d >= f && d <= l;
                for (auto [f, l] : ex.spans) in &= !(d >= f && d <= l);
                member[t] = in ? 1 : 0;
            }
            memberOf_.push_back(std::move(member));
        } else {
            memberOf_.emplace_back();
        }
        secOfStore_[i] = static_cast<int>(secs_.size());
        addSec(std::move(sec));
    }
}

// A signals folder's universe: the securities it names, members on the bars it lists.
void Simulator::selectSignalled() {
    const SignalColumns& sig = *opts_.signals;
    secs_.reserve(store_.size());
    now_.reserve(store_.size());
    for (size_t i = 0; i < store_.size(); ++i) {
        const auto& s = store_.security(i);
        if (s.kind == data::SecurityKind::index || !sig.selects(s.id.rawValue)) continue;
        Sec sec;
        sec.store = i;
        sec.info = &s;
        prepareSecurity(sec);
        if (sec.raw.empty()) continue;
        memberOf_.push_back(sig.membership(s.id.rawValue, sec.raw.date));
        secOfStore_[i] = static_cast<int>(secs_.size());
        addSec(std::move(sec));
    }
}

// A signals folder's columns in place of the plan's, kept as the day loop reads them.
void Simulator::signalledColumns() {
    const auto& outs = plan_.outputs();
    flags_.assign(outs.size(), {});
    numbers_.assign(outs.size(), {});
    for (size_t o = 0; o < outs.size(); ++o) {
        const bool cond = SignalColumns::isCondition(outs[o].role);
        for (size_t i = 0; i < secs_.size(); ++i) {
            if (secs_[i].slot < 0) continue;
            std::vector<double> col = opts_.signals->column(static_cast<int>(o), secs_[i].info->id.rawValue, secs_[i].raw.date);
            if (!cond) {
                numbers_[o].resize(secs_.size());
                numbers_[o][i] = NumberColumn{std::make_shared<const std::vector<double>>(std::move(col))};
                continue;
            }
            flags_[o].resize(secs_.size());
            auto& f = flags_[o][i];
            f.resize(col.size());
            uint8_t* fv = f.data();
            for (size_t t = 0; t < col.size(); ++t) fv[t] = std::isnan(col[t]) ? 2 : (col[t] != 0 ? 1 : 0);
        }
    }
}

// Bars up to the lockbox's last day, the split factors and adjusted columns the plan reads.
void Simulator::prepareSecurity(Sec& sec) {
    const auto& s = *sec.info;
    sec.raw = open_.visibleBars(sec.store);
    sec.decimals = rs_.quantityInForce().shares();
    if (s.kind == data::SecurityKind::crypto) {
        sec.coin = true;
        sec.decimals = rs_.quantityInForce().coins();
        out_.periodsPerYear = 365;
    }
    if (s.kind == data::SecurityKind::future) {
        sec.settled = true;
        sec.decimals = 0;  // whole contracts
        anyFutures_ = true;
        if (regT_) sec.settledMargin = settledRates(margins_, true, {s.tickerAsOf(INT32_MAX), std::to_string(s.id.rawValue)});
    }
    if (s.kind == data::SecurityKind::forex) {
        if (auto names = pairCurrencies(s)) {
            sec.pair = true;
            sec.settled = true;
            sec.decimals = 0;  // whole units of the base currency
            sec.base = names->first;
            sec.currency = names->second;
            sec.fx = sec.currency == runCurrency_ ? FxRate{} : FxRate{1, 1, false};
            foreign_ |= sec.currency != runCurrency_;
            anyForex_ = true;
            if (regT_) sec.settledMargin = settledRates(margins_, false, {s.tickerAsOf(INT32_MAX), std::to_string(s.id.rawValue)});
        } else {
            sec.raw = data::BarColumns{};  // a pair that names no two currencies can't be traded
        }
    }
    sec.pointValue = s.pointValue;
    sec.currency = s.currency.empty() ? "USD" : s.currency;
    if (sec.currency != runCurrency_) {
        foreign_ = true;
        sec.fx = FxRate{1, 1, false};
    }
    for (const auto& a : s.actions)
        if (a.kind == data::ActionKind::spinoff || a.kind == data::ActionKind::merger) {
            sec.endsOn = a.date;
            break;
        }
    sec.haircut = haircutOf(s.exchange, rs_);
    if (s.delisting) {
        auto r = reasonOf(s.delisting->reason);
        sec.haircutApplies = r == core::DelistReason::performance || r == core::DelistReason::unknown;
        sec.delistDay = s.delisting->date;
    }
    sec.borrowRate = store_.series(core::Borrow::rateSeriesName, sec.store);
    if (rs_.borrow && rs_.borrow->isSeries()) {
        sec.borrowRate = store_.series(rs_.borrow->rateSeries(), sec.store);
        if (rs_.borrow->htb()) sec.htb = store_.series(*rs_.borrow->htb(), sec.store);
    }
}

// The columns the plan reads: prices in the basis of the last bar, the split factors, and the
// series the script names.
void Simulator::buildAdjusted(Sec& sec) { buildAdjustedInto(sec, sec.adj, kAllBars); }

// The bar columns the evaluation of these plans reads of each evaluated security on daily bars:
// the close always, the other prices and the volume when a node names them, everything when a
// node reads the bars' instants or builds weekly or monthly bars from them. Daily bars made of
// daily bars are the bars themselves (a daily average volume reads the own bars' columns).
int Simulator::barsRead(const std::vector<const lang::Plan*>& plans) {
    int parts = kCloseBars;
    for (const lang::Plan* plan : plans) {
        const auto& clocks = plan->clocks();
        for (const auto& ck : clocks)
            if (ck.timeframe > 1) return kAllBars;
        for (const auto& node : plan->nodes()) {
            switch (node.op) {
            case lang::Op::AsOf: return kAllBars;
            case lang::Op::Period:
                if (node.fromClock < 0 || static_cast<size_t>(node.fromClock) >= clocks.size() ||
                    clocks[static_cast<size_t>(node.fromClock)].timeframe != 1)
                    return kAllBars;
                break;
            case lang::Op::Func:
                if (lang::function(node.fn).crossSection) return kAllBars;
                break;
            case lang::Op::Series:
                switch (node.series) {
                case lang::SeriesWord::open: parts |= kOpenBars; break;
                case lang::SeriesWord::high: parts |= kHighBars; break;
                case lang::SeriesWord::low: parts |= kLowBars; break;
                case lang::SeriesWord::close: break;
                case lang::SeriesWord::volume:
                case lang::SeriesWord::dollar_volume: parts |= kVolumeBars; break;
                default: return kAllBars;
                }
                break;
            default: break;
            }
        }
    }
    return parts;
}

QM_WIDE_LOOPS void Simulator::buildAdjustedInto(const Sec& sec, lang::BarColumns& b, int parts) const {
    const auto& s = *sec.info;
    const size_t n = sec.raw.size();
    const bool all = parts == kAllBars;
    const bool wantOpen = all || (parts & kOpenBars), wantHigh = all || (parts & kHighBars), wantLow = all || (parts & kLowBars),
               wantVolume = all || (parts & kVolumeBars);
    if (all) {
        b.stamp.resize(n);
        b.day.resize(n);
    }
    if (wantOpen) b.open.resize(n);
    if (wantHigh) b.high.resize(n);
    if (wantLow) b.low.resize(n);
    b.close.resize(n);
    if (wantVolume) b.volume.resize(n);
    if (auto c = calendars_->find(s.exchange); c != calendars_->end()) b.calendar = c->second;
    bool anySplit = false;
    for (const auto& a : s.actions) anySplit |= a.kind == data::ActionKind::split && a.num > 0 && a.den > 0;
    if (anySplit) {
        b.factor.assign(n, 1.0);
        // F(t): the product of the split ratios of every split after bar t.
        double f = 1.0;
        size_t ai = s.actions.size();
        for (size_t t = n; t-- > 0;) {
            while (ai > 0 && s.actions[ai - 1].date > sec.raw.date[t]) {
                const auto& a = s.actions[--ai];
                if (a.kind == data::ActionKind::split && a.num > 0 && a.den > 0)
                    f *= static_cast<double>(a.num) / static_cast<double>(a.den);
            }
            b.factor[t] = f;
        }
    }
    const std::vector<double> rolls = rollRatios(s, sec.raw.date);
    if (all)
        for (size_t t = 0; t < n; ++t) {
            b.day[t] = sec.raw.date[t];
            b.stamp[t] = static_cast<int64_t>(sec.raw.date[t]) * 1440 + 960;
        }
    if (intraday_) {
        b.time.resize(n);
        for (size_t t = 0; t < n; ++t) {
            // A bar's close instant: its start plus its length, in the exchange's local time.
            const int minute = sec.raw.minute.empty() ? 0 : sec.raw.minute[t];
            b.time[t] = minute;
            b.stamp[t] = static_cast<int64_t>(sec.raw.date[t]) * 1440 + minute + store_.barMinutes();
        }
    }
    b.closeStored = {};
    if (!anySplit && rolls.empty()) {
        // Every factor is 1: the prices only change unit, and the close's kernels read the stored
        // millionths it came from.
        b.closeStored = sec.raw.close;
        for (auto [from, to, want] : {std::tuple{sec.raw.open, &b.open, wantOpen}, {sec.raw.high, &b.high, wantHigh},
                                      {sec.raw.low, &b.low, wantLow}, {sec.raw.close, &b.close, true}}) {
            if (!want) continue;
            double* out = to->data();
            for (size_t t = 0; t < n; ++t) out[t] = static_cast<double>(from[t]) / 1e6;
        }
        if (wantVolume)
            for (size_t t = 0; t < n; ++t) b.volume[t] = static_cast<double>(sec.raw.volume[t]);
    }
    for (size_t t = 0; t < n && (anySplit || !rolls.empty()); ++t) {
        const double f = (anySplit ? b.factor[t] : 1.0) / (rolls.empty() ? 1.0 : rolls[t]);
        if (wantOpen) b.open[t] = static_cast<double>(sec.raw.open[t]) / 1e6 / f;
        if (wantHigh) b.high[t] = static_cast<double>(sec.raw.high[t]) / 1e6 / f;
        if (wantLow) b.low[t] = static_cast<double>(sec.raw.low[t]) / 1e6 / f;
        b.close[t] = static_cast<double>(sec.raw.close[t]) / 1e6 / f;
        if (wantVolume) b.volume[t] = static_cast<double>(sec.raw.volume[t]) * f;
    }
    for (const auto& node : plan_.nodes()) {
        if (node.op != lang::Op::UserSeries || b.series.count(node.name)) continue;
        auto col = store_.series(node.name, sec.store);
        std::vector<double> v(n, kNaN);
        size_t j = 0;
        for (size_t t = 0; t < n; ++t) {
            while (j < col.date.size() && col.date[j] <= sec.raw.date[t]) ++j;
            if (j > 0) v[t] = static_cast<double>(col.value[j - 1]) / 1e6;
        }
        b.series[node.name] = std::move(v);
    }
}

// Named tickers: every security that carried the ticker during the run, with the days it did
// (a ticker passes from one security to another over time), and the warnings for a ticker the data
// lacks or one whose data begins after the run starts.
void Simulator::resolveTickers(lang::PlanInputs& in) {
    std::map<std::string, std::vector<std::tuple<int, DayNumber, DayNumber>>> resolved;  // sec, from, to
    for (const auto& ck : plan_.clocks()) {
        if (ck.ticker.empty() || resolved.count(ck.ticker)) continue;
        const std::string want = data::upperAscii(ck.ticker);
        std::vector<std::tuple<size_t, DayNumber, DayNumber>> spans;  // store index, from, to
        for (size_t i = 0; i < store_.size(); ++i)
            for (const auto& t : store_.security(i).tickers)
                if (data::upperAscii(t.ticker) == want && t.from <= days_.back() && t.to.value_or(INT32_MAX) >= days_.front())
                    spans.push_back({i, t.from, t.to.value_or(INT32_MAX)});
        auto& holders = resolved[ck.ticker];
        if (spans.empty()) {
            warn("SYMBOL_NOT_IN_DATA", std::nullopt, std::nullopt,
                 "the script reads " + want + ", which the data does not hold");
            continue;
        }
        std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
        for (const auto& [index, from, to] : spans) {
            int si;
            if (auto it = secOfStore_.find(index); it != secOfStore_.end()) {
                si = it->second;
            } else {
                Sec sec;
                sec.store = index;
                sec.info = &store_.security(index);
                prepareSecurity(sec);
                si = static_cast<int>(secs_.size());
                secOfStore_[index] = si;
                addSec(std::move(sec));
                memberOf_.emplace_back();
                readOnly_.insert(si);
                secs_.back().readOnly = true;
            }
            Sec& sec = secs_[static_cast<size_t>(si)];
            sec.listed = true;
            sec.keepAdj = true;
            if (sec.adj.close.size() != sec.raw.size()) buildAdjusted(sec);
            holders.push_back({si, from, to});
        }
        // The first security that carried it: what reads the ticker is unknown before its data begins.
        const Sec& first = secs_[static_cast<size_t>(std::get<0>(holders.front()))];
        const DayNumber from = first.raw.empty() ? days_.back() : std::max(first.raw.date[0], std::get<1>(holders.front()));
        if (from > days_.front())
            warn("SYMBOL_STARTS_LATE", from, first.info->id.rawValue,
                 "the script reads " + want + ", whose data begins on " + data::dayOf(from).iso());
    }
    tickerMap_ = std::move(resolved);
    in.holders = [this](std::string_view t) {
        std::vector<lang::TickerHolder> out;
        auto it = tickerMap_.find(std::string(t));
        if (it == tickerMap_.end()) return out;
        for (const auto& [si, from, to] : it->second) out.push_back({&secs_[static_cast<size_t>(si)].adj, from, to});
        return out;
    };
}

void Simulator::collectOutputs() {
    const auto& outs = plan_.outputs();
    lateOf_.resize(outs.size());
    for (size_t o = 0; o < outs.size(); ++o) lateOf_[o] = lateBarsOf(outs[o].role, opts_.signalDelay);
    for (size_t o = 0; o < outs.size(); ++o) {
        const int i = static_cast<int>(o);
        switch (outs[o].role) {
        case lang::Role::Filter: filters_.push_back(i); break;
        case lang::Role::EnterLong: enterLong_.push_back(i); break;
        case lang::Role::EnterShort: enterShort_.push_back(i); break;
        case lang::Role::Exit: exitAny_.push_back(i); break;
        case lang::Role::ExitLong: exitLong_.push_back(i); break;
        case lang::Role::ExitShort: exitShort_.push_back(i); break;
        case lang::Role::Rank: if (rank_ < 0) rank_ = i; break;
        default: break;
        }
    }
    if (set_.maxPositions) maxPositions_ = *set_.maxPositions;
    else if (set_.size == lang::StrategySettings::Size::EqualWeight) maxPositions_ = 10;
    fill_ = set_.fill == "next_close" ? core::FillTiming::nextClose
            : set_.fill == "same_close_approx" ? core::FillTiming::sameCloseApprox
                                                : core::FillTiming::nextOpen;
}

// Everything before the first run day: the rules, the days, the account, the universe and its
// evaluation, and which securities trade on each day.
void Simulator::setUp() {
    data::keepLargeHeaps();
    checkSupported();
    collectOutputs();
    chooseDays();
    const core::Account account = rs_.accountInForce();
    regT_ = account.isRegT();
    if (regT_) margins_ = *account.margins();
    runCurrency_ = rs_.accountCurrency().rawValue();
    fx_.emplace(open_);
    checkRunCurrency();
    cash_ = rs_.initialCashInForce().micros;
    if (rs_.transfers) {
        transfers_ = *rs_.transfers;
        std::stable_sort(transfers_.begin(), transfers_.end(),
                         [](const core::Transfer& a, const core::Transfer& b) { return a.date < b.date; });
    }
    const bool canShort = set_.shortSide || !enterShort_.empty() || (opts_.givenFills && regT_ && opts_.givenFills->opensShorts());
    if (canShort && regT_) {
        if (rs_.borrow && rs_.borrow->isSeries()) {
            const auto& names = store_.seriesNames();
            borrowSeries_ = std::find(names.begin(), names.end(), rs_.borrow->rateSeries()) != names.end();
            if (!borrowSeries_) {
                borrowAssumed_ = true;
                warn("BORROW_FREE", std::nullopt, std::nullopt,
                     "the data has no " + rs_.borrow->rateSeries() + " series, so every short borrows for free");
            }
        } else {
            borrowAssumed_ = true;
        }
    }
    if (canShort && !regT_)
        warn("SHORTS_NEED_MARGIN", std::nullopt, std::nullopt,
             "the script sells short, which a cash account can’t: its short entries are left out");

    ctl_.report(core::RunPhase::evaluate, 0, 1);
    selectUniverse();
    lang::PlanInputs in;
    if (intraday_) {
        // Bars of a full session, for the indicators that scale by it.
        const int minutes = store_.sessions().empty() ? 390 : std::max(1, store_.sessions().front().close - store_.sessions().front().open);
        in.intraday = true;
        in.barsPerSession = std::max(1, minutes / store_.barMinutes());
    }
    for (size_t i = 0; i < secs_.size(); ++i) {
        secs_[i].slot = static_cast<int>(i);
        lang::SecurityInput si;
        si.id = secs_[i].info->id.rawValue;
        si.bars = &secs_[i].adj;
        in.securities.push_back(std::move(si));
    }
    resolveTickers(in);
    in.shared = opts_.sharedColumns;
    // Securities read only for their tickers are not evaluated.
    for (size_t i = in.securities.size(); i < secs_.size(); ++i) secs_[i].slot = -1;
    if (opts_.givenFills) addGivenSecurities();
    // Only stocks and ETFs are borrowed to be sold short: a run of futures, forex pairs and coins
    // alone assumes no borrow cost.
    if (borrowAssumed_)
        borrowAssumed_ = std::any_of(secs_.begin(), secs_.end(), [](const Sec& s) { return !s.settled && !s.coin && !s.readOnly; });
    ctl_.check();
    // Which securities have a bar on each run day (the same in every trial of a study). They depend
    // only on the bars' days, and are found on the run's threads before the columns are evaluated.
    {
        std::vector<size_t> stores(secs_.size());
        for (size_t si = 0; si < secs_.size(); ++si) stores[si] = secs_[si].store;
        std::vector<std::span<const DayNumber>> barDays(secs_.size());
        for (size_t si = 0; si < secs_.size(); ++si) barDays[si] = secs_[si].raw.date;
        // Made once for runs that share them, on as many threads as wait for them.
        const int threads = std::max({1, ctl_.threads, opts_.sharedBars ? ctl_.sharedThreads : 0});
        auto make = [&] {
            DayBuckets b = makeDayBuckets(days_, barDays, static_cast<size_t>(threads));
            b.actionDays = actionDaysOf(secs_);
            return b;
        };
        buckets_ = opts_.sharedBars ? opts_.sharedBars->buckets(days_, stores, make) : std::make_shared<const DayBuckets>(make());
    }
    ctl_.check();
    try {
        evaluate(in, plan_);
        prepareLaterRules(in);
    } catch (const lang::PlanError& e) {
        throw SimError("SCRIPT_ERROR", e.what());
    }
    ctl_.check();
    ctl_.report(core::RunPhase::evaluate, 1, 1);
    // The last bar before the run, for marks, and the lines of bars.
    const bool lines = !buckets_->lineFrom.empty();
    for (size_t si = 0; si < secs_.size(); ++si) {
        SecNow& n = now_[si];
        n.bar = buckets_->lastBefore[si];
        if (lines) {
            n.lineFrom = buckets_->lineFrom[si];
            n.lineBars = buckets_->lineBars[si];
        }
    }
    buildScanBits();
    if (intraday_) useBarSteps();
    pos_.reserve(std::min<size_t>(secs_.size(), 1 << 16));

    // One daily row per run day; the rows recorded go into the room the thread's last run gave back.
    takeRunRows(out_);
    out_.daily.reserve(runDays().size());
    out_.flows.reserve(runDays().size());
    out_.status.type = core::RunStatus::Kind::completed;
}

}  // namespace qm::engine::sim::simulator
