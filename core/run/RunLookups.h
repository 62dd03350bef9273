#pragma once
// What the row readers of a run's CSV files need from "symbols.json" and the run settings: each
// security's quantity decimals, point value and price currency, and the run's own currency.
// Built once per read; each look-up is a hash-table probe.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/run/SecurityInfo.h"
#include "core/values/Values.h"

namespace qm::core {

struct RunLookups {
    std::unordered_map<int64_t, int> decimals;        // only securities that state decimals
    std::unordered_map<int64_t, double> pointValues;  // currency units; only those that state one
    std::unordered_map<int64_t, Currency> currencies;  // every listed security (USD when unstated)
    Currency runCurrency = Currency::usd();

    // From symbols sorted by id; a repeated id keeps the values of its first entry.
    static RunLookups of(const std::vector<SecurityInfo>& symbols, Currency runCurrency);

    int decimalsOf(SecurityID id) const {
        auto it = decimals.find(id.rawValue);
        return it == decimals.end() ? 0 : it->second;
    }
    double pointValueOf(SecurityID id) const {
        auto it = pointValues.find(id.rawValue);
        return it == pointValues.end() ? 1.0 : it->second;
    }
    Currency currencyOf(SecurityID id) const {
        auto it = currencies.find(id.rawValue);
        return it == currencies.end() ? Currency::usd() : it->second;
    }
};

}  // namespace qm::core
