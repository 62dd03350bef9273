#pragma once
// Money in the run's currency: the day's conversion rates between currencies, read from the
// forex pairs of the data.
//
// A pair's price is how many units of its quote currency one unit of its base buys. A currency
// converts through a pair that names both (directly, or inverted), or through USD when no pair
// joins the two. The open's rate is the pair's open on a day it trades; the close's rate its close;
// on a day it doesn't trade, both are its last close before. Before a pair's first bar there is no
// rate.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/OpenStore.h"
#include "engine/data/Store.h"

namespace qm::engine::sim {

// A conversion rate as an exact fraction: an amount in one currency × num ÷ den is the amount in
// the other. `known` false: no rate yet.
struct FxRate {
    int64_t num = 1;
    int64_t den = 1;
    bool known = true;

    bool identity() const { return known && num == den; }
    // `amount` converted, truncated toward zero.
    int64_t apply(int64_t amount) const;
    // The rate as a fraction of a unit (for sizing); 0 when unknown.
    double asDouble() const { return known && den != 0 ? static_cast<double>(num) / static_cast<double>(den) : 0; }
};

// The base and quote currencies of a forex pair, from its ticker's letters ("EURUSD",
// "EUR/USD", "EUR.USD"); nothing for a ticker that doesn't name two currencies.
std::optional<std::pair<std::string, std::string>> pairCurrencies(const data::SecurityInfo& s);

class FxRates {
public:
    // Reads the visible bars of every forex pair of the open data.
    explicit FxRates(const data::OpenStore& open);

    // The rate that turns amounts in `from` into amounts in `to` on `day`, at the open or at the
    // close. Unknown when no pair (or pair through USD) has a price on or before that moment.
    FxRate rate(const std::string& from, const std::string& to, data::DayNumber day, bool atOpen) const;

    // Whether any pair names the currency.
    bool names(const std::string& currency) const;

private:
    struct Pair {
        std::string base, quote;
        data::BarColumns bars;
    };
    // The price of `base` in `quote` from one pair (direct or inverted).
    FxRate single(const std::string& from, const std::string& to, data::DayNumber day, bool atOpen) const;

    std::vector<Pair> pairs_;
};

// Values of a benchmark priced in `from`, in the run currency `to`, at a day's close rate.
class BenchmarkFx {
public:
    BenchmarkFx(const FxRates& rates, std::string from, std::string to)
        : rates_(rates), from_(std::move(from)), to_(std::move(to)) {}
    // `amount` in the run currency: unchanged in the same currency, NaN while no rate is known.
    double value(double amount, data::DayNumber day) const;

private:
    const FxRates& rates_;
    std::string from_, to_;
};

}  // namespace qm::engine::sim
