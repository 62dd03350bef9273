/*
 * Turns forex bars into conversion rates kept as integer fractions, and amounts into other
 * currencies through them. FxRates collects its pairs once, when built; each query then searches
 * the dates of a matching pair, and joins two such answers through USD when no single pair serves.
 * The `known` flag travels with each rate, since an unknown one still carries the harmless-looking
 * fraction 1/1. BenchmarkFx asks the same table for close rates but works in floating point.
 */
#include "engine/sim/Currency.h"

#include <algorithm>
#include <limits>

namespace qm::engine::sim {

namespace {
// The denominator of a direct price: a price of 1,250,000 over this is 1.25.
constexpr int64_t kFxMicros = 1'000'000;
}

// The product is taken in 128 bits because amount × num can pass 64 bits before the division. An
// unknown rate gives 0, so a caller that must tell it from a true zero checks `known` first.
int64_t FxRate::apply(int64_t amount) const {
    if (!known || den == 0) return 0;
    if (num == den) return amount;
    return static_cast<int64_t>(static_cast<__int128>(amount) * num / den);
}

// A ticker that doesn't yield two different currencies isn't final: the search goes on to the one
// before it.
std::optional<std::pair<std::string, std::string>> pairCurrencies(const data::SecurityInfo& s) {
    // The latest ticker names the pair; the store keeps spans sorted by their start.
    for (auto it = s.tickers.rbegin(); it != s.tickers.rend(); ++it) {
        std::string letters;
        for (char c : it->ticker) {
            // Letters are raised to capitals and everything else is dropped, so "eur/usd" and
            // "EUR.USD" both become EURUSD.
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c >= 'A' && c <= 'Z') letters.push_back(c);
        }
        if (letters.size() == 6 && letters.substr(0, 3) != letters.substr(3, 3))
            return std::make_pair(letters.substr(0, 3), letters.substr(3, 3));
    }
    return std::nullopt;
}

FxRates::FxRates(const data::OpenStore& open) {
    const data::Store& store = *open.store();
    for (size_t i = 0; i < store.size(); ++i) {
        const auto& s = store.security(i);
        if (s.kind != data::SecurityKind::forex) continue;
        auto names = pairCurrencies(s);
        if (!names) continue;
        data::BarColumns bars = open.visibleBars(i);
        if (bars.empty()) continue;
        // The store's order is kept, and it decides which pair is tried first when two join the
        // same currencies.
        pairs_.push_back({names->first, names->second, bars});
    }
}

bool FxRates::names(const std::string& currency) const {
    return std::any_of(pairs_.begin(), pairs_.end(), [&](const Pair& p) { return p.base == currency || p.quote == currency; });
}

// The first matching pair with a positive price on or before the day wins; one without leaves the
// search to the next.
FxRate FxRates::single(const std::string& from, const std::string& to, data::DayNumber day, bool atOpen) const {
    for (const auto& p : pairs_) {
        const bool direct = p.base == from && p.quote == to;
        const bool inverted = p.base == to && p.quote == from;
        if (!direct && !inverted) continue;
        // The last bar on or before the day (intraday: the day's first bar for the open, its last
        // for the close).
        const auto& dates = p.bars.date;
        int64_t price = 0;
        if (atOpen) {
            // With bars dated 10, 10 and 12, the open of day 10 is the first bar's open, day 11
            // takes the second bar's close, and day 9 has no price.
            auto first = std::lower_bound(dates.begin(), dates.end(), day);
            if (first != dates.end() && *first == day) price = p.bars.open[static_cast<size_t>(first - dates.begin())];
            else if (first != dates.begin()) price = p.bars.close[static_cast<size_t>(first - dates.begin() - 1)];
        } else {
            auto after = std::upper_bound(dates.begin(), dates.end(), day);
            if (after != dates.begin()) price = p.bars.close[static_cast<size_t>(after - dates.begin() - 1)];
        }
        // This also keeps a zero price from becoming the denominator of an inverted rate.
        if (price <= 0) continue;
        return direct ? FxRate{price, kFxMicros, true} : FxRate{kFxMicros, price, true};
    }
    return FxRate{1, 1, false};
}

FxRate FxRates::rate(const std::string& from, const std::string& to, data::DayNumber day, bool atOpen) const {
    if (from == to) return FxRate{};
    FxRate r = single(from, to, day, atOpen);
    // With USD on either side, the direct lookup was already the only leg there is, so a route
    // through USD could add nothing.
    if (r.known || from == "USD" || to == "USD") return r;
    const FxRate a = single(from, "USD", day, atOpen);
    const FxRate b = single("USD", to, day, atOpen);
    if (!a.known || !b.known) return FxRate{1, 1, false};
    // Both legs are micros fractions; reduce so the product stays within 64 bits.
    __int128 num = static_cast<__int128>(a.num) * b.num, den = static_cast<__int128>(a.den) * b.den;
    // Dropping a shared factor of ten is exact: 2×10^19 over 10^12 becomes 2×10^18 over 10^11,
    // which fits.
    while ((num > INT64_MAX || den > INT64_MAX) && num % 10 == 0 && den % 10 == 0) {
        num /= 10;
        den /= 10;
    }
    // Halving both sides comes last because it can lose low bits, changing the rate slightly.
    while (num > INT64_MAX || den > INT64_MAX) {
        num /= 2;
        den /= 2;
    }
    // A denominator halved down to 0 makes the rate unknown instead of a division by zero.
    return FxRate{static_cast<int64_t>(num), static_cast<int64_t>(den), den > 0};
}

double BenchmarkFx::value(double amount, data::DayNumber day) const {
    if (from_ == to_) return amount;
    const FxRate r = rates_.rate(from_, to_, day, false);
    if (!r.known || r.den == 0) return std::numeric_limits<double>::quiet_NaN();
    return amount * static_cast<double>(r.num) / static_cast<double>(r.den);
}

}  // namespace qm::engine::sim
