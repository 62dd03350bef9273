/*
 * Turns the open store into the columns a script's plan reads. StoreInputs::build makes each
 * security's adjusted prices, bar stamps, carried series and per-bar membership on several
 * threads, each result going into the slot of its store index, then packs the securities that have
 * bars into one list in store order. A position in that list is no longer a store index, so each
 * security keeps its own. plan() hands out pointers into the result and a ticker lookup that reads
 * this object and the store, so both must outlive the plan inputs.
 */
#include "engine/sim/SignalsInputs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

#include "engine/data/DataTypes.h"
#include "engine/sim/Calendars.h"
#include "engine/sim/WorkThreads.h"

namespace qm::engine::sim {

namespace {

using data::DayNumber;

std::string signalsUpper(std::string_view s) { return data::upperAscii(s); }

bool signalsNameIn(const std::string& value, const std::vector<lang::NameRef>& names) {
    std::string v = signalsUpper(value);
    for (const auto& n : names)
        if (signalsUpper(n.text) == v) return true;
    return false;
}

bool signalsClassWord(std::string_view w) {
    return w == "all" || w == "stocks" || w == "etfs" || w == "crypto" || w == "futures" || w == "forex";
}

// "all" covers stocks and ETFs only; crypto, futures and forex match only by their own word. A
// word outside the list matches nothing.
bool signalsKindMatches(std::string_view w, data::SecurityKind k) {
    using K = data::SecurityKind;
    if (w == "all") return k == K::stock || k == K::etf;
    if (w == "stocks") return k == K::stock;
    if (w == "etfs") return k == K::etf;
    if (w == "crypto") return k == K::crypto;
    if (w == "futures") return k == K::future;
    if (w == "forex") return k == K::forex;
    return false;
}

// Index memberships of one security, by index name (upper case).
struct SignalsSpans {
    std::vector<std::pair<std::string, data::Membership>> spans;
    bool in(const std::vector<lang::NameRef>& names, DayNumber d) const {
        for (const auto& [index, m] : spans) {
            // Both ends of a span count as inside: a membership from day 10 to day 20 holds on day
            // 20 and not on 21. A span without an end is still running.
            if (d < m.from || (m.to && d > *m.to)) continue;
            for (const auto& n : names)
                if (signalsUpper(n.text) == index) return true;
        }
        return false;
    }
};

// Whether one selector or refinement holds for a security on a day.
bool signalsMatches(const lang::Selector& sel, const data::SecurityInfo& info, const SignalsSpans& spans, DayNumber d) {
    const std::string& w = sel.word;
    if (signalsClassWord(w)) return info.tradable && signalsKindMatches(w, info.kind);
    if (w == "members") return spans.in(sel.names, d);
    if (w == "symbols") {
        const std::string* t = info.tickerOn(d);
        return t && signalsNameIn(*t, sel.names);
    }
    if (w == "sector") return signalsNameIn(info.sector, sel.names);
    if (w == "industry") return signalsNameIn(info.industry, sel.names);
    if (w == "exchange") return signalsNameIn(info.exchange, sel.names);
    throw SignalsError("SCRIPT_ERROR", "The universe selector `" + w + "` can’t be evaluated.");
}

}  // namespace

StoreInputs StoreInputs::build(const data::OpenStore& open, const lang::Analysis& analysis) {
    StoreInputs in;
    in.open_ = &open;
    const data::Store& store = *open.store();
    in.intraday_ = store.barMinutes() > 0;
    if (in.intraday_) {
        // Only the first session's length counts, and the division rounds down: 390 minutes of
        // 60-minute bars give 6. The result is kept at 1 or more.
        int minutes = 390;
        if (!store.sessions().empty()) minutes = std::max(1, store.sessions().front().close - store.sessions().front().open);
        in.barsPerSession_ = std::max(1, minutes / store.barMinutes());
    }

    const lang::Stmt* universe = nullptr;
    // The loop has no early stop, so the last universe statement wins. With none, every bar's
    // member flag stays 0.
    for (const auto& st : analysis.script.stmts)
        if (st.kind == lang::SK::Universe) universe = &st;

    std::map<int64_t, SignalsSpans> spansById;
    // Index names are upper-cased here, which SignalsSpans::in relies on. The map is complete
    // before the threads start and they only look things up in it, so it needs no lock.
    for (const auto& m : store.members()) spansById[m.id].spans.push_back({signalsUpper(m.index), m});
    const SignalsSpans noSpans;

    const std::shared_ptr<const PlanCalendars> calendars = planCalendars(open);

    // One security's inputs; false when it has no visible bar. Securities are independent of one
    // another, so they are made on several threads and then taken in store order.
    auto one = [&](size_t i, Security& sec) {
        data::BarColumns traded = open.visibleBars(i);
        if (traded.empty()) return false;
        const data::SecurityInfo& info = store.security(i);
        sec.id = info.id.rawValue;
        sec.index = i;
        sec.traded = traded;
        auto b = std::make_shared<lang::BarColumns>();
        size_t n = traded.size();
        b->coin = info.kind == data::SecurityKind::crypto;
        if (auto c = calendars->find(info.exchange); c != calendars->end()) b->calendar = c->second;

        // Factors: the product of split and roll factors of the actions after each bar's day (a
        // roll's from its own day on, whose bar is still the old contract's).
        std::vector<std::pair<DayNumber, double>> events;
        // A 4-for-1 split gives 4, so an earlier close of 100 becomes 25. A roll from 50 to 100
        // gives 0.5, which lifts an earlier 50 to 100. The checks for positive figures also keep
        // zero out of the divisions.
        for (const auto& a : info.actions) {
            if (a.kind == data::ActionKind::split && a.num > 0 && a.den > 0)
                events.push_back({a.date, double(a.num) / double(a.den)});
            else if (a.kind == data::ActionKind::roll && a.price > 0 && a.from > 0)
                events.push_back({a.date + 1, double(a.from) / double(a.price)});
        }
        std::sort(events.begin(), events.end());
        std::vector<double> factor(n, 1.0);
        bool anyFactor = false;
        {
            double f = 1.0;
            // Bars and sorted events are walked backwards together, so each event is multiplied in
            // once and then holds for all earlier bars. The strict comparison leaves a split out
            // of its own day's bar; the day added to a roll brings its own day's bar in.
            size_t e = events.size();
            for (size_t k = n; k-- > 0;) {
                while (e > 0 && events[e - 1].first > traded.date[k]) f *= events[--e].second;
                factor[k] = f;
                anyFactor = anyFactor || f != 1.0;
            }
        }
        b->day.resize(n);
        b->stamp.resize(n);
        b->open.resize(n);
        b->high.resize(n);
        b->low.resize(n);
        b->close.resize(n);
        b->volume.resize(n);
        if (in.intraday_) b->time.resize(n);
        for (size_t k = 0; k < n; ++k) {
            DayNumber d = traded.date[k];
            b->day[k] = d;
            // Stamps count minutes and mark the bar's end: on day 10, a 5-minute bar starting at
            // minute 570 gets 14400 + 570 + 5 = 14975. A daily bar ends at 16:00 (960), or at
            // midnight for crypto.
            if (in.intraday_) {
                int minute = traded.minute.empty() ? 0 : traded.minute[k];
                b->time[k] = minute;
                b->stamp[k] = int64_t(d) * 1440 + minute + store.barMinutes();
            } else {
                b->stamp[k] = int64_t(d) * 1440 + (b->coin ? 1440 : 960);
            }
            // Volume is scaled against price, so their product stays as traded, up to rounding: 10
            // shares at 100 become 40 at 25 before a 4-for-1 split.
            double f = factor[k];
            b->open[k] = double(traded.open[k]) / 1e6 / f;
            b->high[k] = double(traded.high[k]) / 1e6 / f;
            b->low[k] = double(traded.low[k]) / 1e6 / f;
            b->close[k] = double(traded.close[k]) / 1e6 / f;
            b->volume[k] = double(traded.volume[k]) * f;
        }
        if (anyFactor) b->factor = std::move(factor);

        // The data's extra series, each value carried from its day until the next one.
        for (const auto& name : store.seriesNames()) {
            data::SeriesColumns sc = store.series(name, i);
            std::vector<double> col(n, std::numeric_limits<double>::quiet_NaN());
            // The cursor only moves forward, which needs the series dates in ascending order. With
            // values dated 3 and 7, bars on days 2, 5 and 7 get NaN, the first value and the
            // second.
            size_t p = 0;
            for (size_t k = 0; k < n; ++k) {
                while (p < sc.date.size() && sc.date[p] <= b->day[k]) ++p;
                if (p > 0) col[k] = double(sc.value[p - 1]) / 1e6;
            }
            b->series[name] = std::move(col);
        }

        // Membership per bar.
        const SignalsSpans& spans = spansById.count(sec.id) ? spansById.at(sec.id) : noSpans;
        sec.member.assign(n, 0);
        if (universe) {
            for (size_t k = 0; k < n; ++k) {
                DayNumber d = b->day[k];
                // A bar is a member when at least one selector matches, every refinement holds and
                // no exclusion does. This is tested per bar because index spans and tickers depend
                // on the day.
                bool m = false;
                for (const auto& sel : universe->selectors)
                    if (signalsMatches(sel, info, spans, d)) { m = true; break; }
                for (size_t r = 0; m && r < universe->refinements.size(); ++r)
                    m = signalsMatches(universe->refinements[r], info, spans, d);
                for (size_t x = 0; m && x < universe->exclusions.size(); ++x)
                    if (signalsMatches(universe->exclusions[x], info, spans, d)) m = false;
                sec.member[k] = m ? 1 : 0;
            }
        }
        sec.bars = std::move(b);
        return true;
    };

    const size_t n = store.size();
    std::vector<Security> made(n);
    // Bytes rather than vector<bool>, whose packed bits would make threads writing neighbouring
    // entries race.
    std::vector<uint8_t> present(n, 0);
    std::vector<std::exception_ptr> failures(n);
    std::atomic<size_t> next{0};
    constexpr size_t kChunk = 16;
    auto work = [&] {
        while (true) {
            const size_t from = next.fetch_add(kChunk);
            if (from >= n) break;
            for (size_t i = from; i < std::min(n, from + kChunk); ++i) {
                try {
                    present[i] = one(i, made[i]) ? 1 : 0;
                } catch (...) {
                    // An exception leaving a std::thread's function would end the process, so it
                    // is kept under its security's index and the loop goes on.
                    failures[i] = std::current_exception();
                }
            }
        }
    };
    // No more threads than chunks: 40 securities make 3 chunks, so at most 3 threads.
    // hardware_concurrency may return 0, which the clamp raises to 1.
    const size_t threads = std::min<size_t>((n + kChunk - 1) / kChunk,
                                            std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8));
    // The failure of the first security that failed, as one pass in store order would meet it.
    runOnThreads(threads, work, failures);

    for (size_t i = 0; i < n; ++i) {
        if (!present[i]) continue;
        for (const auto& t : store.security(i).tickers) {
            in.tickerKeys_.push_back(signalsUpper(t.ticker));
            // The size before the push_back below is the index this security is about to get, so
            // its keys must be added first.
            in.tickerOwner_.push_back(in.securities_.size());
        }
        in.securities_.push_back(std::move(made[i]));
    }
    return in;
}

lang::PlanInputs StoreInputs::plan() const {
    lang::PlanInputs p;
    for (const auto& s : securities_) p.securities.push_back({s.id, s.bars.get(), s.member});
    p.intraday = intraday_;
    p.barsPerSession = barsPerSession_;
    p.holders = [this](std::string_view ticker) {
        // Every security that carried the ticker, with the days it did (tickers are reused over time).
        std::string key = signalsUpper(ticker);
        std::vector<lang::TickerHolder> out;
        const data::Store& store = *open_->store();
        for (size_t k = 0; k < tickerKeys_.size(); ++k) {
            if (tickerKeys_[k] != key) continue;
            const Security& s = securities_[tickerOwner_[k]];
            // A security that carried the ticker in two periods has two matching keys, but the
            // loop below adds both periods at the first, so the second is skipped.
            bool seen = false;
            for (const auto& h : out) seen = seen || h.bars == s.bars.get();
            if (seen) continue;
            for (const auto& t : store.security(s.index).tickers)
                if (signalsUpper(t.ticker) == key) out.push_back({s.bars.get(), t.from, t.to ? *t.to : std::numeric_limits<DayNumber>::max()});
        }
        std::sort(out.begin(), out.end(), [](const lang::TickerHolder& a, const lang::TickerHolder& b) { return a.from < b.from; });
        return out;
    };
    return p;
}

}  // namespace qm::engine::sim
