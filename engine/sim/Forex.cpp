/*
 * Finds the interest rate in force for a currency by binary search, and turns the difference
 * between two such rates into an amount of carry.
 */
#include "engine/sim/Forex.h"

#include <algorithm>

namespace qm::engine::sim {

std::optional<int64_t> RateBook::on(const std::string& currency, data::DayNumber day) const {
    // The last point of the currency dated on or before the day.
    auto after = std::upper_bound(rates_.begin(), rates_.end(), std::make_pair(currency, day),
                                  [](const std::pair<std::string, data::DayNumber>& key, const data::RatePoint& r) {
                                      return key.first != r.currency ? key.first < r.currency : key.second < r.date;
                                  });
    if (after == rates_.begin()) return std::nullopt;
    const auto& r = *(after - 1);
    // The point before may belong to the currency sorted just ahead, when this one has none yet.
    if (r.currency != currency) return std::nullopt;
    return r.ppm;
}

// A value of 1,000,000 at 50,000 less 14,000 ppm over 10 days earns 1,000.
int64_t carryOf(int64_t value, int64_t basePpm, int64_t quotePpm, int64_t days) {
    const __int128 v = static_cast<__int128>(value) * (basePpm - quotePpm) * days;
    return static_cast<int64_t>(v / (static_cast<__int128>(1'000'000) * 360));
}

}  // namespace qm::engine::sim
