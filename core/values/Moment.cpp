/*
 * Reads and writes a bar's time, with the date part left to Day and its rules. The length of the
 * text picks the form: 10 characters give a day without a minute, which is not the same as 00:00,
 * stored as minute 0.
 */
#include "core/values/Moment.h"

#include <cstdio>

namespace qm::core {

std::optional<Moment> Moment::fromIso(std::string_view s) {
    if (s.size() != 10 && s.size() != 16) return std::nullopt;
    auto day = Day::fromIso(s.substr(0, 10));
    if (!day) return std::nullopt;
    if (s.size() == 10) return Moment{*day, std::nullopt};
    auto digit = [&](size_t i) { return s[i] >= '0' && s[i] <= '9'; };
    if (s[10] != ' ' || s[13] != ':' || !digit(11) || !digit(12) || !digit(14) || !digit(15))
        return std::nullopt;
    int hour = (s[11] - '0') * 10 + (s[12] - '0');
    int minute = (s[14] - '0') * 10 + (s[15] - '0');
    if (hour > 23 || minute > 59) return std::nullopt;
    // 14:35 is stored as 14 * 60 + 35 = 875, and time() splits it again by 60.
    return Moment{*day, hour * 60 + minute};
}

std::optional<std::string> Moment::time() const {
    if (!minute) return std::nullopt;
    // Up to 99:59 the hour has two digits; other values take the general format below.
    if (*minute >= 0 && *minute < 100 * 60) {
        const int h = *minute / 60, m = *minute % 60;
        return std::string{static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
                           static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10)};
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", *minute / 60, *minute % 60);
    return std::string(buf);
}

std::string Moment::iso() const {
    auto t = time();
    return t ? day.iso() + " " + *t : day.iso();
}

}  // namespace qm::core
