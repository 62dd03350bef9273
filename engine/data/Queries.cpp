/*
 * Answers three kinds of question about an opened store and shapes the results as core message
 * types. Visibility comes from OpenStore: bars are read through visibleBars() and days are held to
 * open.through(), so a later day in a request is narrowed instead of refused. Day numbers and raw
 * integers become Day and Money on the way out. An unknown security or a bad range leaves as a
 * DataError, while an unknown ticker or a query without matches is an ordinary result.
 */
#include "engine/data/Queries.h"

#include <algorithm>

#include "core/values/Values.h"
#include "engine/data/TextScan.h"

namespace qm::engine::data {

using core::Day;
using core::Money;

namespace {

// Each kind uses its own fields of the action. A merger without cash stays without an amount
// instead of getting an amount of zero. A kind the switch doesn't list comes out as a spin-off,
// which carries nothing but its day.
core::CorporateAction wireAction(const Action& a) {
    Day d = dayOf(a.date);
    switch (a.kind) {
        case ActionKind::split:
            return core::CorporateAction::split(d, a.num, a.den);
        case ActionKind::dividend:
            return core::CorporateAction::dividend(d, Money{a.amount});
        case ActionKind::spinoff:
            return core::CorporateAction::spinoff(d);
        case ActionKind::merger:
            return core::CorporateAction::merger(d, a.cash ? std::optional<Money>(Money{*a.cash}) : std::nullopt);
        case ActionKind::roll:
            return core::CorporateAction::roll(d, a.contract, Money{a.price}, Money{a.from});
    }
    return core::CorporateAction::spinoff(d);
}

}  // namespace

core::Bars barsOf(const OpenStore& open, core::SecurityID id, std::optional<Day> from, std::optional<Day> to) {
    const Store& store = *open.store();
    auto index = store.indexOf(id);
    if (!index)
        throw DataError("NOT_FOUND", "The open data has no security " + std::to_string(id.rawValue) + ".");
    if (from && to && *to < *from)
        throw DataError("BAD_REQUEST", "The range of bars ends (" + to->iso() + ") before it starts (" + from->iso() + ").");
    BarColumns all = open.visibleBars(*index);
    // A missing start becomes the lowest day number, and a missing or late end becomes the last
    // visible day. With through() at 150, an end of 200 becomes 150; a start of 180 then gives an
    // empty range, not an error.
    const DayNumber first = from ? dayNumber(*from) : INT32_MIN;
    const DayNumber last = to ? std::min(dayNumber(*to), open.through()) : open.through();
    BarColumns b = all.between(first, last);
    if (b.size() > kMaxBarsPerReply) {
        if (from || to) {
            if (!(from && to && *from == *to)) {
                core::Json details = core::Json::object();
                details["bars"] = static_cast<int64_t>(b.size());
                details["limit"] = static_cast<int64_t>(kMaxBarsPerReply);
                throw DataError("BAD_REQUEST",
                                "That range holds " + grouped(static_cast<int64_t>(b.size())) + " bars, more than the " +
                                    grouped(static_cast<int64_t>(kMaxBarsPerReply)) + " one answer can hold; ask for a shorter range.",
                                details);
            }
        } else {
            // Keeps the newest bars: of 250,000 bars the slice runs from 150,000 to 250,000.
            b = b.slice(b.size() - kMaxBarsPerReply, b.size());
        }
    }
    core::Bars out;
    out.id = id;
    const size_t n = b.size();
    out.dates.reserve(n);
    out.open.reserve(n);
    out.high.reserve(n);
    out.low.reserve(n);
    out.close.reserve(n);
    out.volume.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.dates.push_back(dayOf(b.date[i]));
        out.open.push_back(Money{b.open[i]});
        out.high.push_back(Money{b.high[i]});
        out.low.push_back(Money{b.low[i]});
        out.close.push_back(Money{b.close[i]});
        out.volume.push_back(b.volume[i]);
    }
    // Without a minute column the times stay unset, which differs from an empty list.
    if (!b.minute.empty()) {
        std::vector<std::string> times;
        times.reserve(n);
        for (size_t i = 0; i < n; ++i) times.push_back(hhmm(b.minute[i]));
        out.times = std::move(times);
    }
    // Where the caller gave no day, the actions follow the dates of the returned bars, so a reply
    // cut to its newest bars carries no older actions. A given day counts itself: with a start of
    // 100 and a first bar on 102, an action on 101 is included; without the start it is not.
    const DayNumber actFirst = n ? b.date.front() : first;
    const DayNumber actLast = n ? b.date.back() : last;
    for (const auto& a : store.security(*index).actions)
        if (a.date >= (from ? dayNumber(*from) : actFirst) && a.date <= (to ? last : actLast) && a.date <= open.through())
            out.actions.push_back(wireAction(a));
    return out;
}

core::TickerResolution resolveTickers(const OpenStore& open, const std::vector<std::string>& tickers,
                                      std::optional<Day> date) {
    const Store& store = *open.store();
    core::TickerResolution out;
    DayNumber day;
    if (date) {
        day = std::min(dayNumber(*date), open.through());
    } else {
        auto days = open.store()->allDates();
        // Finds the last trading day not after through(): with days 10, 11 and 14 and through() at
        // 12, end points at 14 and the day is 11. If no trading day is that early, through()
        // itself is used.
        auto end = std::upper_bound(days.begin(), days.end(), open.through());
        day = end == days.begin() ? open.through() : *(end - 1);
    }
    out.date = dayOf(day);
    for (const auto& asked : tickers) {
        core::TickerResolution::Match m;
        m.ticker = asked;
        // Only the asked text is raised to upper case, so a stored ticker has to be in upper case
        // to match. A ticker nobody carries still gets its entry, without an id, which keeps the
        // results in step with the request.
        const std::string want = upperAscii(asked);
        // Several securities may carry a ticker in a day only through bad data; the first wins.
        for (size_t i = 0; i < store.size() && !m.id; ++i) {
            const auto& s = store.security(i);
            const std::string* t = s.tickerOn(day);
            if (t && *t == want) {
                m.id = s.id;
                m.name = s.name;
            }
        }
        out.results.push_back(std::move(m));
    }
    return out;
}

FoundSecurities findSecurities(const OpenStore& open, const std::string& query, std::optional<int64_t> limit) {
    const Store& store = *open.store();
    // A negative limit counts as 0: nothing is listed, but more still tells whether there were
    // matches.
    const int64_t cap = std::max<int64_t>(0, limit.value_or(kDefaultFindLimit));
    const std::string q = upperAscii(trimmed(query));
    struct Hit {
        int rank;
        // Points at text held by the store, or at the shared empty string of tickerAsOf(), so a
        // hit must not outlive the store.
        const std::string* ticker;
        size_t index;
        BarColumns bars;
    };
    std::vector<Hit> hits;
    for (size_t i = 0; i < store.size(); ++i) {
        BarColumns b = open.visibleBars(i);
        if (b.empty()) continue;
        const auto& s = store.security(i);
        const std::string& ticker = s.tickerAsOf(open.through());
        int rank = -1;
        if (q.empty()) {
            rank = 0;
        } else {
            // A former ticker counts as an exact match, but one that starts after the last visible
            // day does not. The prefix test below looks only at the ticker as of that day.
            for (const auto& t : s.tickers)
                if (t.ticker == q && t.from <= open.through()) rank = 0;
            if (rank < 0 && ticker.rfind(q, 0) == 0) rank = 1;
            if (rank < 0) {
                // Folds only the name's character: q is already in upper case, and std::search
                // passes the name's character first.
                auto same = [](char a, char b) {
                    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
                    return a == b;
                };
                const std::string& name = s.name;
                auto at = std::search(name.begin(), name.end(), q.begin(), q.end(), same);
                if (at != name.end()) rank = at == name.begin() ? 2 : 3;
            }
        }
        if (rank >= 0) hits.push_back({rank, &ticker, i, b});
    }
    // The id settles the last ties because std::sort doesn't keep equal elements in their order.
    std::sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (*a.ticker != *b.ticker) return *a.ticker < *b.ticker;
        return store.security(a.index).id < store.security(b.index).id;
    });
    FoundSecurities out;
    // Taken before the list is cut: 60 hits under a cap of 50 give 50 results and more = true.
    out.more = static_cast<int64_t>(hits.size()) > cap;
    for (size_t k = 0; k < hits.size() && static_cast<int64_t>(k) < cap; ++k) {
        const auto& h = hits[k];
        const auto& s = store.security(h.index);
        out.results.push_back({s.id, *h.ticker, s.name, std::string(kindWord(s.kind)), dayOf(h.bars.date.front()),
                               dayOf(h.bars.date.back())});
    }
    return out;
}


}  // namespace qm::engine::data
