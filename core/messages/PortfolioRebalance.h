#pragma once
// How a portfolio's sleeves are brought back to their weights.
#include <cstdint>
#include <optional>

#include "core/json/Json.h"
#include "core/messages/RebalancePeriod.h"
#include "core/values/JSONValue.h"

namespace qm::core {

struct PortfolioRebalance {
    RebalancePeriod every;
    int64_t band = 0;   // parts per million; a sleeve this close to its target takes no part
    bool sell = false;  // sell positions to rebalance, not only move cash

    // Lenient, for a setting kept untyped: nothing unless an object whose "every" reads leniently;
    // "band" a number truncated (else 0), "sell" a boolean (else false).
    static std::optional<PortfolioRebalance> fromValue(const std::optional<JSONValue>& value);

    // Strict: only "every" (required), "band" (integer, 0 when absent), "sell" (false when absent).
    static PortfolioRebalance fromJson(const JsonIn& in);
    // "every", "band" (always), "sell" (only when true)
    Json toJson() const;

    friend bool operator==(const PortfolioRebalance&, const PortfolioRebalance&) = default;
};

}  // namespace qm::core
