/*
 * Reads a rebalance schedule in two ways and writes it back as a word or a day count. The lenient
 * reader, fromValue, answers nullopt for what it can't use and truncates fractions; the strict
 * one, fromJson, fails instead. Both share one word table.
 */
#include "core/messages/RebalancePeriod.h"

#include <cmath>
#include <limits>

namespace qm::core {

namespace {

std::optional<RebalancePeriod> fromWord(const std::string& word) {
    if (word == "week") return RebalancePeriod::week();
    if (word == "month") return RebalancePeriod::month();
    if (word == "quarter") return RebalancePeriod::quarter();
    return std::nullopt;
}

}  // namespace

// A JSON number truncated toward zero, when it fits a signed 64-bit integer.
std::optional<int64_t> truncatedInteger(const Json& j) {
    // Must come before the integer test, which is also true for unsigned numbers:
    // 9223372036854775808 would otherwise wrap negative instead of giving nullopt.
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        double d = std::trunc(j.get<double>());
        // The bounds are -2^63 and 2^63. The upper one is excluded because 2^63 itself doesn't
        // fit, and casting an out-of-range double is undefined.
        if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

std::optional<RebalancePeriod> RebalancePeriod::fromValue(const std::optional<JSONValue>& value) {
    if (!value) return std::nullopt;
    const Json& j = value->json();
    if (j.is_string()) return fromWord(j.get<std::string>());
    if (j.is_object()) {
        auto it = j.find("days");
        if (it == j.end()) return std::nullopt;
        // {"days": 5.7} gives days(5); a "days" that is no number falls through to nullopt.
        if (auto n = truncatedInteger(*it)) return days(*n);
    }
    return std::nullopt;
}

RebalancePeriod RebalancePeriod::fromJson(const JsonIn& in) {
    if (in.json().is_string()) {
        std::string word = in.string();
        if (auto p = fromWord(word)) return *p;
        in.corrupted("no schedule `" + word + "`");
    }
    return days(in.object().required<int64_t>("days"));
}

Json RebalancePeriod::toJson() const {
    switch (kind) {
        case Kind::week: return "week";
        case Kind::month: return "month";
        case Kind::quarter: return "quarter";
        case Kind::days: return Json{{"days", count}};
    }
    return "month";
}

}  // namespace qm::core
