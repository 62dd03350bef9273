#pragma once
// How often a portfolio's sleeves rebalance: weekly, monthly, quarterly or every number of trading
// days.
#include <cstdint>
#include <optional>

#include "core/json/Json.h"
#include "core/values/JSONValue.h"

namespace qm::core {

// A JSON number truncated toward zero, when it fits a signed 64-bit integer.
std::optional<int64_t> truncatedInteger(const Json& j);

struct RebalancePeriod {
    enum class Kind { week, month, quarter, days };

    Kind kind = Kind::month;
    int64_t count = 0;  // days only

    static RebalancePeriod week() { return {Kind::week, 0}; }
    static RebalancePeriod month() { return {Kind::month, 0}; }
    static RebalancePeriod quarter() { return {Kind::quarter, 0}; }
    static RebalancePeriod days(int64_t n) { return {Kind::days, n}; }

    // Lenient: a known word, or an object whose "days" is a number (truncated); nothing otherwise.
    static std::optional<RebalancePeriod> fromValue(const std::optional<JSONValue>& value);

    // "week", "month" or "quarter" (another text fails with "no schedule `t`"), else an object with
    // the integer "days" (other members ignored).
    static RebalancePeriod fromJson(const JsonIn& in);
    // The word, or {"days": n}.
    Json toJson() const;

    friend bool operator==(const RebalancePeriod&, const RebalancePeriod&) = default;
};

}  // namespace qm::core
