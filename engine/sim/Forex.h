#pragma once
// Forex carry: a held pair earns its base currency's interest rate and pays its quote's, from the
// data's rates.csv, counted act/360 on the pair's value in the quote currency.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/MarketData.h"

namespace qm::engine::sim {

class RateBook {
public:
    explicit RateBook(const std::vector<data::RatePoint>& rates) : rates_(rates) {}
    // The currency's annual rate in ppm in force on `day` (its latest on or before it), or
    // nothing when the data has none for it yet.
    std::optional<int64_t> on(const std::string& currency, data::DayNumber day) const;

private:
    const std::vector<data::RatePoint>& rates_;  // sorted by (currency, date)
};

// The carry of `days` calendar days on a position worth `value` (signed: long positive), at the
// base rate less the quote rate, act/360, truncated toward zero.
int64_t carryOf(int64_t value, int64_t basePpm, int64_t quotePpm, int64_t days);

}  // namespace qm::engine::sim
