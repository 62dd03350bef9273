/*
 * Puts market data into canonical order and derives each exchange's trading days from the bars.
 * MarketData::finish has to sort before it builds the calendars, because calendarsOf takes each
 * security's first and last date as its span. calendarsOf counts the securities with a bar per
 * exchange and day, and sessionDays turns the counts into a list of days. clipThrough copies
 * finished data up to a day and finishes the copy again. Work spread over threads writes only to
 * its own security or its own tables.
 */
#include "engine/data/MarketData.h"
#include "engine/data/Parallel.h"
#include "engine/data/ThinDates.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <tuple>

namespace qm::engine::data {

void SecurityData::reserve(size_t n) {
    date.reserve(n);
    open.reserve(n);
    high.reserve(n);
    low.reserve(n);
    close.reserve(n);
    volume.reserve(n);
}

// Bars may come in any order, as sortBars puts them right later. `minute` isn't touched: for
// intraday data the caller must push the minute as well, or the columns stop running parallel.
void SecurityData::addBar(DayNumber d, int64_t o, int64_t h, int64_t l, int64_t c, int64_t v) {
    date.push_back(d);
    open.push_back(o);
    high.push_back(h);
    low.push_back(l);
    close.push_back(c);
    volume.push_back(v);
}

namespace {

// Below this many bars, work over the securities is done on the calling thread alone: starting
// threads would cost more.
constexpr size_t kBarsForThreads = 1 << 16;

// The threads for work over securities holding `bars` bars in all.
int threadsFor(size_t bars) { return bars < kBarsForThreads ? 1 : dataThreads(0); }

}  // namespace

// Sorts a list of indexes, then rearranges each column by that one list, which keeps the columns
// parallel. Dates 5, 3, 4 give the order 1, 2, 0, so each column takes its elements 1, 2 and 0 in
// turn.
void sortBars(SecurityData& s) {
    const size_t n = s.date.size();
    const bool intraday = !s.minute.empty();
    auto less = [&](size_t a, size_t b) {
        if (s.date[a] != s.date[b]) return s.date[a] < s.date[b];
        return intraday && s.minute[a] < s.minute[b];
    };
    // Equal neighbours count as sorted, so data already in order returns here without the index
    // list or a copy of any column.
    bool sorted = true;
    for (size_t i = 1; i < n && sorted; ++i)
        if (less(i, i - 1)) sorted = false;
    if (sorted) return;
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), less);
    auto permute = [&](auto& v) {
        if (v.empty()) return;
        auto copy = v;
        for (size_t i = 0; i < n; ++i) v[i] = copy[order[i]];
    };
    permute(s.date);
    permute(s.minute);
    permute(s.open);
    permute(s.high);
    permute(s.low);
    permute(s.close);
    permute(s.volume);
}

void sortFacts(SecurityData& s) {
    std::stable_sort(s.tickers.begin(), s.tickers.end(), [](const TickerSpan& a, const TickerSpan& b) { return a.from < b.from; });
    std::stable_sort(s.actions.begin(), s.actions.end(), [](const Action& a, const Action& b) { return a.date < b.date; });
}

// Copies field by field so that the large bar columns are never duplicated. A new fact in
// SecurityData must be added here too, or it is silently lost.
SecurityData factsOf(const SecurityData& s) {
    SecurityData facts;
    facts.id = s.id;
    facts.name = s.name;
    facts.kind = s.kind;
    facts.exchange = s.exchange;
    facts.currency = s.currency;
    facts.sector = s.sector;
    facts.industry = s.industry;
    facts.tradable = s.tradable;
    facts.pointValue = s.pointValue;
    facts.tick = s.tick;
    facts.tickers = s.tickers;
    facts.delisting = s.delisting;
    facts.actions = s.actions;
    return facts;
}

void MarketData::finish() {
    sortCanonically();
    std::vector<CalendarSecurity> days;
    days.reserve(securities.size());
    // The entries only view `securities` (a string_view and a span), so that vector must stay
    // unchanged until calendarsOf returns.
    for (const auto& s : securities) days.push_back({s.exchange, s.kind, s.date});
    calendars = calendarsOf(days);
}

void MarketData::sortCanonically() {
    std::sort(securities.begin(), securities.end(),
              [](const SecurityData& a, const SecurityData& b) { return a.id < b.id; });
    // Each security's own order, apart from the others'.
    forEachPiece(securities.size(), threadsFor(barCount()), [&](size_t k) {
        SecurityData& s = securities[k];
        sortBars(s);
        sortFacts(s);
    });
    for (auto& [name, points] : series)
        std::stable_sort(points.begin(), points.end(), [](const SeriesPoint& a, const SeriesPoint& b) {
            return std::tie(a.id, a.date) < std::tie(b.id, b.date);
        });
    std::stable_sort(members.begin(), members.end(), [](const Membership& a, const Membership& b) {
        return std::tie(a.index, a.id, a.from) < std::tie(b.index, b.id, b.from);
    });
    std::stable_sort(rates.begin(), rates.end(), [](const RatePoint& a, const RatePoint& b) {
        return std::tie(a.currency, a.date) < std::tie(b.currency, b.date);
    });
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const SessionHours& a, const SessionHours& b) { return a.exchange < b.exchange; });
}

std::map<std::string, std::vector<DayNumber>> calendarsOf(const std::vector<CalendarSecurity>& securities) {
    // Each exchange's days with a bar, marked in a table over its span (the bars are sorted).
    std::map<std::string, std::vector<DayNumber>> calendars;
    // The order of this map also numbers the exchanges: a position in `spans` is the index used in
    // `place`, `spanDays` and each run's tables. std::less<> lets `find` take a string_view
    // directly.
    std::map<std::string, std::pair<DayNumber, DayNumber>, std::less<>> spans;
    for (const auto& s : securities) {
        if (s.date.empty()) continue;
        auto [it, fresh] = spans.try_emplace(std::string(s.exchange), s.date.front(), s.date.back());
        if (!fresh) {
            it->second.first = std::min(it->second.first, s.date.front());
            it->second.second = std::max(it->second.second, s.date.back());
        }
    }
    // Per exchange and day, how many of its securities have a bar; a coin marks its whole span.
    // Counted in runs of securities with even shares of the bars, each run into tables of its
    // own, then added up.
    struct Marks {
        std::vector<int64_t> counts;
        std::vector<char> everyDay;
    };
    std::vector<size_t> spanDays;
    for (const auto& [exchange, span] : spans) spanDays.push_back(static_cast<size_t>(span.second - span.first + 1));
    // Securities without bars keep the index spans.size(), one past the last exchange, and are
    // skipped before it is used.
    std::vector<std::pair<DayNumber, size_t>> place(securities.size(), {0, spans.size()});  // (first day, exchange)
    std::vector<size_t> sizes(securities.size());
    size_t bars = 0;
    for (size_t k = 0; k < securities.size(); ++k) {
        const auto& s = securities[k];
        sizes[k] = s.date.size();
        bars += s.date.size();
        if (s.date.empty()) continue;
        const auto it = spans.find(s.exchange);
        place[k] = {it->second.first, static_cast<size_t>(std::distance(spans.begin(), it))};
    }
    const std::vector<size_t> shareStarts = evenShares(sizes, static_cast<size_t>(threadsFor(bars)));
    const size_t shares = shareStarts.empty() ? 0 : shareStarts.size() - 1;
    std::vector<std::vector<Marks>> marks(shares);
    forEachPiece(shares, static_cast<int>(shares), [&](size_t share) {
        std::vector<Marks>& mine = marks[share];
        mine.resize(spans.size());
        for (size_t k = shareStarts[share]; k < shareStarts[share + 1]; ++k) {
            const auto& s = securities[k];
            if (s.date.empty()) continue;
            const auto [first, exchange] = place[k];
            Marks& m = mine[exchange];
            // Tables are made on first use, so a run pays nothing for exchanges it doesn't meet.
            // The adding up below skips the empty ones.
            if (m.counts.empty()) {  // the first of the run's securities on this exchange
                m.counts.assign(spanDays[exchange], 0);
                m.everyDay.assign(spanDays[exchange], 0);
            }
            if (s.kind == SecurityKind::crypto) {
                // Gaps are filled as well: bars on days 3 and 6 mark 3, 4, 5 and 6. Coins add
                // nothing to `counts`.
                for (DayNumber d = s.date.front(); d <= s.date.back(); ++d) m.everyDay[static_cast<size_t>(d - first)] = 1;
                continue;
            }
            // Intraday bars repeat their date. As the dates are sorted, comparing with the
            // previous one counts a security once a day: 7, 7, 8 adds one to day 7 and one to day
            // 8.
            DayNumber last = INT32_MIN;
            for (DayNumber d : s.date)
                if (d != last) {
                    ++m.counts[static_cast<size_t>(d - first)];
                    last = d;
                }
        }
    });
    size_t e = 0;
    for (const auto& [exchange, span] : spans) {
        std::vector<int64_t> counts(static_cast<size_t>(span.second - span.first + 1), 0);
        std::vector<char> everyDay(counts.size(), 0);
        for (const auto& all : marks) {
            const Marks& mine = all[e];
            if (mine.counts.empty()) continue;
            for (size_t d = 0; d < counts.size(); ++d) {
                counts[d] += mine.counts[d];
                everyDay[d] |= mine.everyDay[d];
            }
        }
        // All securities named on the exchange count here, coins and those without bars included,
        // unlike in the day counts.
        size_t members = 0;
        for (const auto& s : securities) members += s.exchange == exchange;
        calendars[exchange] = sessionDays(span.first, counts, everyDay, members);
        ++e;
    }
    return calendars;
}

// thinDates gets only the days with a bar, packed together, and `at` leads each of its answers
// back to the day's slot. With `first` 100 and counts 5, 0, 5, `at` holds 0 and 2; if neither date
// is thin, the result is days 100 and 102.
std::vector<DayNumber> sessionDays(DayNumber first, const std::vector<int64_t>& counts, const std::vector<char>& everyDay,
                                   size_t securities) {
    std::vector<int64_t> traded;
    std::vector<size_t> at;
    for (size_t k = 0; k < counts.size(); ++k)
        if (counts[k] > 0) {
            traded.push_back(counts[k]);
            at.push_back(k);
        }
    const std::vector<char> thin = thinDates(traded, securities);
    std::vector<char> keep(counts.size(), 0);
    for (size_t i = 0; i < at.size(); ++i) keep[at[i]] = thin[i] ? 0 : 1;
    // Comes after the thin dates are taken out, so a day marked in `everyDay` stays however few
    // securities have a bar on it.
    for (size_t k = 0; k < everyDay.size() && k < keep.size(); ++k) keep[k] |= everyDay[k];
    std::vector<DayNumber> days;
    for (size_t k = 0; k < keep.size(); ++k)
        if (keep[k]) days.push_back(first + static_cast<DayNumber>(k));
    return days;
}

MarketData clipThrough(const MarketData& data, DayNumber day) {
    MarketData out;
    out.barMinutes = data.barMinutes;
    std::set<int64_t> dropped;
    for (const auto& s : data.securities) {
        std::optional<DayNumber> first;
        if (!s.date.empty()) first = s.date.front();
        if (!heldThrough(s, first, day)) {
            dropped.insert(s.id);
            continue;
        }
        SecurityData c = s;
        clipFactsThrough(c, day);
        // Relies on sorted bars. Dates 3, 4, 4, 5 clipped at 4 give 3 bars, and each column is cut
        // to that length to stay parallel.
        const size_t n = static_cast<size_t>(std::upper_bound(c.date.begin(), c.date.end(), day) - c.date.begin());
        c.date.resize(n);
        if (!c.minute.empty()) c.minute.resize(n);
        c.open.resize(n);
        c.high.resize(n);
        c.low.resize(n);
        c.close.resize(n);
        c.volume.resize(n);
        out.securities.push_back(std::move(c));
    }
    for (const auto& [name, points] : data.series) {
        std::vector<SeriesPoint> kept;
        for (const auto& p : points)
            if (p.date <= day && !dropped.count(p.id)) kept.push_back(p);
        if (!kept.empty()) out.series[name] = std::move(kept);
    }
    for (const auto& m : data.members) {
        if (m.from > day || dropped.count(m.id)) continue;
        Membership c = m;
        // An end on `day` itself was already known by then and stays.
        if (c.to && *c.to > day) c.to.reset();
        out.members.push_back(std::move(c));
    }
    for (const auto& r : data.rates)
        if (r.date <= day) out.rates.push_back(r);
    out.sessions = data.sessions;
    // The calendars are made anew from the clipped bars, because which dates are thin depends on
    // the securities and bars that remain.
    out.finish();
    return out;
}

size_t MarketData::barCount() const {
    size_t n = 0;
    for (const auto& s : securities) n += s.barCount();
    return n;
}

size_t MarketData::actionCount() const {
    size_t n = 0;
    for (const auto& s : securities) n += s.actions.size();
    return n;
}

}  // namespace qm::engine::data
