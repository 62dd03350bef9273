#pragma once
// "symbols.json" of a run folder: every security the run touched, with its tickers over time,
// quantity decimals, contract data and currencies. The rows of the run's CSV files name
// securities by id only; everything else about a security comes from here.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

enum class SecurityKind { stock, etf, index, crypto, future, forex };
enum class DelistReason { acquisition, performance, stockMerger, spinoff, other, unknown };

template <>
struct EnumText<SecurityKind> {
    static constexpr std::array<std::pair<SecurityKind, std::string_view>, 6> values{{
        {SecurityKind::stock, "STOCK"},
        {SecurityKind::etf, "ETF"},
        {SecurityKind::index, "INDEX"},
        {SecurityKind::crypto, "CRYPTO"},
        {SecurityKind::future, "FUTURE"},
        {SecurityKind::forex, "FOREX"},
    }};
};

template <>
struct EnumText<DelistReason> {
    static constexpr std::array<std::pair<DelistReason, std::string_view>, 6> values{{
        {DelistReason::acquisition, "ACQUISITION"},
        {DelistReason::performance, "PERFORMANCE"},
        {DelistReason::stockMerger, "STOCK_MERGER"},
        {DelistReason::spinoff, "SPINOFF"},
        {DelistReason::other, "OTHER"},
        {DelistReason::unknown, "UNKNOWN"},
    }};
};

// An exchange code; any text is a code. Seven codes are known by name and follow the US calendar;
// any other code is its own name and its own calendar.
struct Exchange {
    std::string rawValue;

    static Exchange nyse() { return {"NYSE"}; }
    static Exchange nyseAmerican() { return {"NYSE_AMERICAN"}; }
    static Exchange nasdaq() { return {"NASDAQ"}; }
    static Exchange nyseArca() { return {"NYSE_ARCA"}; }
    static Exchange cboe() { return {"CBOE"}; }
    static Exchange otc() { return {"OTC"}; }
    static Exchange other() { return {"OTHER"}; }

    std::string name() const;
    std::string calendar() const;

    static Exchange fromJson(const JsonIn& in) { return {in.string()}; }
    Json toJson() const { return rawValue; }
    friend bool operator==(const Exchange&, const Exchange&) = default;
};

struct SecurityInfo {
    // One ticker over a span of days; `to` is the first day it no longer applies.
    struct TickerSpan {
        std::string ticker;
        Day from;
        std::optional<Day> to;

        bool contains(const Day& d) const { return !(d < from) && (!to || d < *to); }
        static TickerSpan fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const TickerSpan&, const TickerSpan&) = default;
    };
    struct Delisting {
        Day date;
        DelistReason reason = DelistReason::unknown;
        static Delisting fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Delisting&, const Delisting&) = default;
    };

    SecurityID id;
    std::string name;
    SecurityKind kind = SecurityKind::stock;
    Exchange exchange;
    std::optional<std::string> sector;
    std::optional<std::string> industry;
    std::optional<Delisting> delisting;
    std::vector<TickerSpan> tickers;
    std::optional<int> decimals;
    std::optional<Money> pointValue;
    std::optional<Money> tick;
    std::optional<std::string> contract;
    std::optional<Currency> currency;
    std::optional<Currency> base;
    std::optional<Currency> quote;

    // The ticker on `day`: the last listed span that holds it.
    std::optional<std::string> ticker(const Day& day) const;
    Currency priceCurrency() const { return currency.value_or(Currency::usd()); }
    // The point value in currency units; exactly 1 without one.
    double multiplier() const { return pointValue ? static_cast<double>(pointValue->micros) / 1'000'000.0 : 1.0; }

    static SecurityInfo fromJson(const JsonIn& in);
    // Keys "id", "name", "kind", "exchange", "sector", "industry", "delisting", "tickers",
    // "decimals", "tick", "contract", "currency", "base", "quote", "point_value".
    Json toJson() const;
    friend bool operator==(const SecurityInfo&, const SecurityInfo&) = default;
};

}  // namespace qm::core
