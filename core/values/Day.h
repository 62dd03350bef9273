#pragma once
// A calendar date. Nothing checks the fields when a Day is made in code; reading text checks them.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::core {

struct Day {
    int year = 0;
    int month = 0;
    int day = 0;

    // "YYYY-MM-DD" exactly: 10 bytes, "-" at 4 and 7, digits elsewhere, month 1-12, day 1-31.
    // The day is not checked against the month's length.
    static std::optional<Day> fromIso(std::string_view text);
    static std::optional<Day> fromAscii(const char* bytes, size_t length) {
        return fromIso(std::string_view(bytes, length));
    }

    // "%04d-%02d-%02d"
    std::string iso() const;
    std::string description() const { return iso(); }

    // Days since 1970-01-01 in the proleptic Gregorian calendar (fields normalised the way the
    // calendar would: 2024-02-31 counts as 2024-03-02).
    int64_t daysSinceEpoch() const;
    static Day fromDaysSinceEpoch(int64_t days);
    // Monday = 1 … Sunday = 7.
    int weekday() const;

    friend bool operator==(const Day&, const Day&) = default;
    friend auto operator<=>(const Day&, const Day&) = default;
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::Day> {
    size_t operator()(const qm::core::Day& d) const noexcept {
        return std::hash<int64_t>()((int64_t(d.year) << 16) ^ (d.month << 8) ^ d.day);
    }
};
