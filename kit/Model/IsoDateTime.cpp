/*
 * Converts between ISO 8601 texts and time points. Parsing checks the fixed-position date and time
 * first, then walks an index over the optional fraction and the zone, and accepts the text only if
 * that index ends exactly at its end. Writing goes the other way, in UTC, by splitting seconds
 * since the epoch into a day and a rest.
 */
#include "kit/Model/IsoDateTime.h"

#include <cstdio>

#include "core/values/Day.h"

namespace qm::kit {

namespace {
// Accepts exactly `count` ASCII digits, with no sign or space, and gives nothing if the text ends
// too soon.
std::optional<int> digits(std::string_view s, size_t at, size_t count) {
    if (at + count > s.size()) return std::nullopt;
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}
}  // namespace

std::optional<TimePoint> parseIsoDateTime(std::string_view s) {
    // The shortest form, with "Z", has 20 characters; this also makes the fixed indexes up to 19
    // below valid.
    if (s.size() < 20) return std::nullopt;
    auto day = core::Day::fromIso(s.substr(0, 10));
    if (!day || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':') return std::nullopt;
    auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    size_t i = 19;
    if (s[i] == '.') {
        ++i;
        size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return std::nullopt;
    }
    int64_t offsetSeconds = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        auto oh = digits(s, i + 1, 2), om = digits(s, i + 4, 2);
        if (!oh || !om || i + 3 >= s.size() || s[i + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
        // The offset is subtracted below: 12:00:00+02:00 has 7200 here and becomes 10:00:00 UTC.
        offsetSeconds = (s[i] == '-' ? -1 : 1) * (int64_t(*oh) * 3600 + *om * 60);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    int64_t secs = day->daysSinceEpoch() * 86400 + int64_t(*hour) * 3600 + *minute * 60 + *second - offsetSeconds;
    return TimePoint(std::chrono::seconds(secs));
}

std::string isoDateTime(TimePoint t) {
    int64_t secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
    // Rounds down before 1970 as well, where plain division would round towards zero: -1 gives day
    // -1 and a rest of 86399, so 23:59:59.
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rest = secs - days * 86400;
    core::Day d = core::Day::fromDaysSinceEpoch(days);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02dZ", d.iso().c_str(), int(rest / 3600), int(rest / 60 % 60),
                  int(rest % 60));
    return buf;
}

}  // namespace qm::kit
