#pragma once
// A bar's time: a day alone (daily data) or a day with the minute of the day (hour × 60 + minute).
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "core/values/Day.h"

namespace qm::core {

struct Moment {
    Day day;
    std::optional<int> minute;

    // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM" (hour <= 23, minute <= 59).
    static std::optional<Moment> fromIso(std::string_view text);
    static std::optional<Moment> fromAscii(const char* bytes, size_t length) {
        return fromIso(std::string_view(bytes, length));
    }

    // "%02d:%02d", nothing without a minute.
    std::optional<std::string> time() const;
    std::string iso() const;
    std::string description() const { return iso(); }

    friend bool operator==(const Moment&, const Moment&) = default;
    // By day; a moment without a minute comes before every moment of that day with one.
    friend std::strong_ordering operator<=>(const Moment& a, const Moment& b) {
        if (auto c = a.day <=> b.day; c != 0) return c;
        if (!a.minute || !b.minute) return bool(a.minute) <=> bool(b.minute);
        return *a.minute <=> *b.minute;
    }
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::Moment> {
    size_t operator()(const qm::core::Moment& m) const noexcept {
        return std::hash<qm::core::Day>()(m.day) * 31 + (m.minute ? *m.minute + 1 : 0);
    }
};
