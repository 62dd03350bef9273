#pragma once
// The engine's reply to "data.open": what it now has open.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/LineageEntry.h"
#include "core/messages/LockboxStamp.h"
#include "core/messages/Markets.h"
#include "core/values/Currency.h"
#include "core/values/Day.h"

namespace qm::core {

struct OpenInfo {
    std::string store;
    std::string fingerprint;
    int64_t securities = 0;  // "n_securities"
    int64_t dates = 0;       // "n_dates"
    std::optional<Day> firstDate;
    std::optional<Day> lastDate;
    std::optional<Day> firstTradableDate;
    int64_t tradableDates = 0;  // "n_tradable_dates"
    std::optional<Day> firstCoinDate;
    std::optional<int64_t> coinDates;   // "n_coin_dates"
    std::optional<int64_t> mixedDates;  // "n_mixed_dates"
    std::optional<Day> firstFuturesDate;
    std::optional<int64_t> futuresDates;  // "n_futures_dates"
    std::optional<std::vector<std::string>> exchanges;
    std::optional<std::vector<Currency>> currencies;
    std::optional<int64_t> forex;  // "n_forex"
    std::optional<LockboxStamp> lockbox;
    std::optional<std::vector<std::string>> series;
    std::optional<std::vector<LineageEntry>> extends;
    std::optional<int64_t> barMinutes;
    std::optional<std::string> sessionOpen;
    std::optional<std::string> sessionClose;
    std::optional<int64_t> sessionBars;

    // The first day and the number of days of a run on a set of markets.
    struct RunSpan {
        std::optional<Day> first;
        int64_t days = 0;
        friend bool operator==(const RunSpan&, const RunSpan&) = default;
    };

    bool hasCoins() const { return firstCoinDate.has_value(); }
    bool hasFutures() const { return firstFuturesDate.has_value(); }
    bool hasForex() const { return forex && *forex > 0; }
    // USD, then every other currency of the store in its order, each once.
    std::vector<Currency> accountCurrencies() const;
    // The first lineage entry of an older fingerprint.
    std::optional<LineageEntry> extendsFingerprint(const std::string& fingerprint) const;
    RunSpan run(Markets markets) const;

    static OpenInfo fromJson(const JsonIn& in);
    // "store", "fingerprint", "lockbox", "series", "extends", "n_securities", "n_dates", "first_date",
    // "last_date", "first_tradable_date", "n_tradable_dates", "first_coin_date", "n_coin_dates",
    // "n_mixed_dates", "first_futures_date", "n_futures_dates", "exchanges", "currencies", "n_forex",
    // "bar_minutes", "session_open", "session_close", "session_bars"; absent optionals left out.
    Json toJson() const;

    friend bool operator==(const OpenInfo&, const OpenInfo&) = default;
};

}  // namespace qm::core
