/*
 * Turns the list of securities into hash maps keyed by raw id, leaving unstated values to the
 * look-ups' defaults.
 */
#include "core/run/RunLookups.h"

namespace qm::core {

RunLookups RunLookups::of(const std::vector<SecurityInfo>& symbols, Currency runCurrency) {
    RunLookups l;
    l.runCurrency = std::move(runCurrency);
    l.currencies.reserve(symbols.size());
    for (const auto& s : symbols) {
        if (s.decimals) l.decimals.emplace(s.id.rawValue, *s.decimals);
        // Micros to currency units: 50,000,000 becomes 50.0.
        if (s.pointValue) l.pointValues.emplace(s.id.rawValue, static_cast<double>(s.pointValue->micros) / 1'000'000.0);
        l.currencies.emplace(s.id.rawValue, s.priceCurrency());
    }
    return l;
}

}  // namespace qm::core
