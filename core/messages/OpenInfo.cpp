/*
 * Reads and writes the engine's description of the open store and answers questions about it:
 * which currencies an account can use, whether it grew from a given older fingerprint, and when a
 * run on chosen markets starts and how many days it has. The answers are worked out from the
 * fields on each call, so nothing needs refreshing after a change.
 */
#include "core/messages/OpenInfo.h"

#include <algorithm>

#include "core/values/Values.h"

namespace qm::core {

std::vector<Currency> OpenInfo::accountCurrencies() const {
    std::vector<Currency> out{Currency::usd()};
    if (currencies)
        for (const auto& c : *currencies)
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    return out;
}

std::optional<LineageEntry> OpenInfo::extendsFingerprint(const std::string& fp) const {
    if (!extends) return std::nullopt;
    for (const auto& e : *extends)
        if (e.fingerprint == fp) return e;
    return std::nullopt;
}

OpenInfo::RunSpan OpenInfo::run(Markets markets) const {
    RunSpan span;
    // Keeps the earliest day seen so far. A market without a first day is passed over, and if no
    // chosen market has one, the span has no first day.
    auto consider = [&](const std::optional<Day>& d) {
        if (d && (!span.first || *d < *span.first)) span.first = d;
    };
    if (markets.contains(Markets::exchange())) consider(firstTradableDate);
    if (markets.contains(Markets::crypto())) consider(firstCoinDate);
    if (markets.contains(Markets::futures())) consider(firstFuturesDate);
    // Forex has no first day of its own here, so the store's overall first day is used.
    if (markets.contains(Markets::forex())) consider(firstDate);

    // Coins settle the day count before futures and forex are looked at, so those two can move the
    // first day but not the count. Coins alone use the coin count, or 0 when it is absent. Coins
    // with other markets use the mixed count, then the coin count, then the tradable days.
    if (markets.holdsCoins()) {
        if (markets.rawValue == Markets::crypto().rawValue)
            span.days = coinDates.value_or(0);
        else
            span.days = mixedDates ? *mixedDates : coinDates ? *coinDates : tradableDates;
        return span;
    }
    // Without coins the longest calendar wins; the counts are not added, since the markets share
    // days. With 1000 tradable and 1200 futures days, exchange plus futures gives 1200. An empty
    // set gives 0.
    int64_t days = markets.contains(Markets::exchange()) ? tradableDates : 0;
    if (markets.holdsFutures()) days = std::max(days, futuresDates.value_or(0));
    if (markets.holdsForex()) days = std::max(days, tradableDates);
    span.days = days;
    return span;
}

OpenInfo OpenInfo::fromJson(const JsonIn& in) {
    // Keys are looked up by name, so their order in the input does not matter, although toJson
    // writes the lockbox, series and lineage ahead of the counts.
    auto o = in.object();
    OpenInfo i;
    i.store = o.required<std::string>("store");
    i.fingerprint = o.required<std::string>("fingerprint");
    i.securities = o.required<int64_t>("n_securities");
    i.dates = o.required<int64_t>("n_dates");
    i.firstDate = o.optional<Day>("first_date");
    i.lastDate = o.optional<Day>("last_date");
    i.firstTradableDate = o.optional<Day>("first_tradable_date");
    i.tradableDates = o.required<int64_t>("n_tradable_dates");
    i.firstCoinDate = o.optional<Day>("first_coin_date");
    i.coinDates = o.optional<int64_t>("n_coin_dates");
    i.mixedDates = o.optional<int64_t>("n_mixed_dates");
    i.firstFuturesDate = o.optional<Day>("first_futures_date");
    i.futuresDates = o.optional<int64_t>("n_futures_dates");
    i.exchanges = o.optional<std::vector<std::string>>("exchanges");
    i.currencies = o.optional<std::vector<Currency>>("currencies");
    i.forex = o.optional<int64_t>("n_forex");
    i.lockbox = o.optional<LockboxStamp>("lockbox");
    i.series = o.optional<std::vector<std::string>>("series");
    i.extends = o.optional<std::vector<LineageEntry>>("extends");
    i.barMinutes = o.optional<int64_t>("bar_minutes");
    i.sessionOpen = o.optional<std::string>("session_open");
    i.sessionClose = o.optional<std::string>("session_close");
    i.sessionBars = o.optional<int64_t>("session_bars");
    return i;
}

Json OpenInfo::toJson() const {
    Json j = Json::object();
    j["store"] = store;
    j["fingerprint"] = fingerprint;
    putOptional(j, "lockbox", lockbox);
    putOptional(j, "series", series);
    putOptional(j, "extends", extends);
    j["n_securities"] = securities;
    j["n_dates"] = dates;
    putOptional(j, "first_date", firstDate);
    putOptional(j, "last_date", lastDate);
    putOptional(j, "first_tradable_date", firstTradableDate);
    j["n_tradable_dates"] = tradableDates;
    putOptional(j, "first_coin_date", firstCoinDate);
    putOptional(j, "n_coin_dates", coinDates);
    putOptional(j, "n_mixed_dates", mixedDates);
    putOptional(j, "first_futures_date", firstFuturesDate);
    putOptional(j, "n_futures_dates", futuresDates);
    putOptional(j, "exchanges", exchanges);
    putOptional(j, "currencies", currencies);
    putOptional(j, "n_forex", forex);
    putOptional(j, "bar_minutes", barMinutes);
    putOptional(j, "session_open", sessionOpen);
    putOptional(j, "session_close", sessionClose);
    putOptional(j, "session_bars", sessionBars);
    return j;
}

}  // namespace qm::core
