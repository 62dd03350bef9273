#pragma once
// Market data as it is built before it becomes a store: by an import, a generator or an update.
// Plain, mutable vectors; `StoreWriter` turns a finished MarketData into a store folder, and
// `Store` reads one back (Store::toMarketData gives this form again, for updates).
//
// Prices are int64 micros exactly as imported; volumes are whole units. Adjustments are never
// applied here: splits and dividends stay actions.
#include <cstdint>
#include <map>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/DataTypes.h"

namespace qm::engine::data {

// A ticker a security carried from `from` through `to` (both inclusive; no `to`: still carries it).
struct TickerSpan {
    std::string ticker;
    DayNumber from = 0;
    std::optional<DayNumber> to;
    friend bool operator==(const TickerSpan&, const TickerSpan&) = default;
};

// One corporate action. Money amounts in micros of the security's currency.
struct Action {
    DayNumber date = 0;
    ActionKind kind = ActionKind::split;
    int64_t num = 0;     // split num:den
    int64_t den = 0;
    int64_t amount = 0;  // dividend
    std::optional<int64_t> cash;  // merger
    std::string contract;         // roll: the contract rolled into
    int64_t price = 0;            // roll: the new contract's price on the roll day
    int64_t from = 0;             // roll: the old contract's price on the roll day
    friend bool operator==(const Action&, const Action&) = default;
};

struct Delisting {
    DayNumber date = 0;
    std::string reason;
    friend bool operator==(const Delisting&, const Delisting&) = default;
};

// One security with its bars. The bar columns run parallel and are sorted by (date, minute).
struct SecurityData {
    int64_t id = 0;
    std::string name;
    SecurityKind kind = SecurityKind::stock;
    std::string exchange;
    std::string currency = "USD";
    std::string sector;
    std::string industry;
    bool tradable = true;
    int64_t pointValue = 1'000'000;  // micros: the money one point of price moves, per unit
    int64_t tick = 0;                // micros; 0 = none
    std::vector<TickerSpan> tickers;  // sorted by `from`
    std::optional<Delisting> delisting;
    std::vector<Action> actions;  // sorted by date

    std::vector<DayNumber> date;
    std::vector<int16_t> minute;  // minute of the day; empty for daily data
    std::vector<int64_t> open, high, low, close, volume;

    size_t barCount() const { return date.size(); }
    void reserve(size_t n);
    void addBar(DayNumber d, int64_t o, int64_t h, int64_t l, int64_t c, int64_t v);
};

// Sorts a security's bars by (date, minute), stably, when they are not in order already.
void sortBars(SecurityData& s);
// Sorts a security's ticker spans by their start and its actions by date, stably.
void sortFacts(SecurityData& s);
// A security's facts: all of it but its bars.
SecurityData factsOf(const SecurityData& s);

// One value of an extra named series ("borrow_rate", "htb") for a security on a day, in micros.
struct SeriesPoint {
    int64_t id = 0;
    DayNumber date = 0;
    int64_t value = 0;
    friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
};

// A security's membership of an index from `from` through `to` (inclusive; none: still a member).
struct Membership {
    std::string index;
    int64_t id = 0;
    DayNumber from = 0;
    std::optional<DayNumber> to;
    friend bool operator==(const Membership&, const Membership&) = default;
};

// A currency's annual interest rate from a day on, in ppm (10,000 = 1 %).
struct RatePoint {
    std::string currency;
    DayNumber date = 0;
    int64_t ppm = 0;
    friend bool operator==(const RatePoint&, const RatePoint&) = default;
};

// An exchange's regular session, minutes of the day in its local time.
struct SessionHours {
    std::string exchange;
    int open = 0;
    int close = 0;
    friend bool operator==(const SessionHours&, const SessionHours&) = default;
};

struct MarketData {
    std::vector<SecurityData> securities;          // sorted by id after finish()
    std::map<std::string, std::vector<SeriesPoint>> series;  // by name; points sorted by (id, date)
    std::vector<Membership> members;               // sorted by (index, id, from)
    std::vector<RatePoint> rates;                  // sorted by (currency, date)
    std::vector<SessionHours> sessions;            // sorted by exchange
    int barMinutes = 0;                            // 0: daily data
    // Each exchange's trading days (sorted), made by finish() from the bars: the days on which
    // its securities have bars, less the dates on which only a handful of them do (thinDates);
    // an exchange of coins trades every day of its span.
    std::map<std::string, std::vector<DayNumber>> calendars;

    // Sorts everything into the canonical order and builds the calendars. Idempotent.
    void finish();
    // Sorts everything into the canonical order, as finish() does, without the calendars: for data
    // that is only written out as an import folder.
    void sortCanonically();

    size_t barCount() const;
    size_t actionCount() const;
};

// One security as the calendars see it: its exchange, its kind and its bar days (sorted; a day
// may repeat for intraday bars).
struct CalendarSecurity {
    std::string_view exchange;
    SecurityKind kind = SecurityKind::stock;
    std::span<const DayNumber> date;
};

// Each exchange's trading days made from its securities' bars, as finish() makes `calendars`.
std::map<std::string, std::vector<DayNumber>> calendarsOf(const std::vector<CalendarSecurity>& securities);

// An exchange's trading days from the number of its securities with a bar on each day from
// `first` on (`counts`), days every one of which trades (`everyDay`, coins; may be shorter) and its
// number of securities: the days with a bar, less thin dates.
std::vector<DayNumber> sessionDays(DayNumber first, const std::vector<int64_t>& counts, const std::vector<char>& everyDay,
                                   size_t securities);

// What the data held through `day`, as an update that only added later days received it: bars,
// actions, series values, rates and memberships up to that day; ticker spans and memberships that
// end later left open; a later delisting left out; securities with nothing by then left out, with
// their series values and memberships. `data` must be finished; so is the result.
MarketData clipThrough(const MarketData& data, DayNumber day);

// The facts of one security (SecurityData, or a store's SecurityInfo) as they stood through `day`.
template <class S>
void clipFactsThrough(S& s, DayNumber day) {
    std::erase_if(s.tickers, [day](const TickerSpan& t) { return t.from > day; });
    for (auto& t : s.tickers)
        if (t.to && *t.to > day) t.to.reset();
    if (s.delisting && s.delisting->date > day) s.delisting.reset();
    std::erase_if(s.actions, [day](const Action& a) { return a.date > day; });
}

// Whether a security whose first bar is `firstBar` (none: no bars) was in the data through `day`:
// it had a bar, a ticker or an action by then, or it has none of them at all.
template <class S>
bool heldThrough(const S& s, std::optional<DayNumber> firstBar, DayNumber day) {
    if (firstBar && *firstBar <= day) return true;
    for (const auto& t : s.tickers)
        if (t.from <= day) return true;
    for (const auto& a : s.actions)
        if (a.date <= day) return true;
    return !firstBar && s.tickers.empty() && s.actions.empty();
}

// The exchange coins trade on when the data names none.
inline constexpr std::string_view kCryptoExchange = "CRYPTO";
// The exchange forex pairs trade on.
inline constexpr std::string_view kForexExchange = "FX";

}  // namespace qm::engine::data
