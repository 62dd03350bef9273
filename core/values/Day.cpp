/*
 * Converts a calendar date between its fields, ISO text and a count of days, and derives the
 * weekday from that count. Text keeps the fields as they are, while the day count normalises them:
 * 2024-02-31 is read and written unchanged, and only a trip through the count turns it into
 * 2024-03-02.
 */
#include "core/values/Day.h"

#include <cstdio>

namespace qm::core {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The caller must have checked that the range lies inside the text and holds digits only.
int digits(std::string_view s, size_t from, size_t n) {
    int v = 0;
    for (size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}
}  // namespace

std::optional<Day> Day::fromIso(std::string_view s) {
    // The length is tested first because the fixed positions below index without a bounds check.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(s[i])) return std::nullopt;
    Day d{digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2)};
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
    return d;
}

std::string Day::iso() const {
    if (year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99) {
        // The common case, digit by digit: what the format below writes for these fields.
        std::string s(10, '-');
        s[0] = static_cast<char>('0' + year / 1000);
        s[1] = static_cast<char>('0' + year / 100 % 10);
        s[2] = static_cast<char>('0' + year / 10 % 10);
        s[3] = static_cast<char>('0' + year % 10);
        s[5] = static_cast<char>('0' + month / 10);
        s[6] = static_cast<char>('0' + month % 10);
        s[8] = static_cast<char>('0' + day / 10);
        s[9] = static_cast<char>('0' + day % 10);
        return s;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

int64_t Day::daysSinceEpoch() const {
    // Normalise the month first, then count days from the civil date (H. Hinnant's algorithm).
    int64_t y = year;
    int64_t m = month - 1;
    // Division truncates toward zero, so months below 1 need their own branch: month 0 gives m =
    // -1 and a step of -(12 / 12), December of the year before.
    y += m >= 0 ? m / 12 : -((11 - m) / 12);
    m = ((m % 12) + 12) % 12 + 1;
    // Years are counted from March, which puts a leap day at the end of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (m + 9) % 12;
    // Days from 1 March to the start of month mp: 0 for March, 155 / 5 = 31 for April, 308 / 5 =
    // 61 for May.
    const int64_t doy = (153 * mp + 2) / 5 + 1 - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (day - 1);
}

Day Day::fromDaysSinceEpoch(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // mp 10 and 11 are January and February, so the next line moves them into the following
    // calendar year.
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    return Day{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

int Day::weekday() const {
    int64_t z = daysSinceEpoch();  // 1970-01-01 was a Thursday (4)
    // The remainder is negative for days before 1970, hence the added 7. Day 0 gives 3 and so
    // returns 4; day -1 gives 2 and returns 3, a Wednesday.
    int64_t w = ((z % 7) + 7 + 3) % 7;  // 0 = Monday
    return static_cast<int>(w) + 1;
}

}  // namespace qm::core
