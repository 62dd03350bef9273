/*
 * Turns the text of data files into lines, cells, day numbers, minutes and integer micros, and
 * writes such values back as text. The line reader and cell splitter hand out views where they
 * can, so the text they read must outlive its lines and unquoted cells. The parsers answer nullopt
 * for text they refuse. The percent, plain number and money formatters share one decimal rounding
 * routine, while the file writers put characters at a pointer and return the new end, with no
 * terminating null.
 */
#include "engine/data/TextScan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/values/Decimal.h"

namespace qm::engine::data {

// Looks for the next newline from the current position. A last line without one is still returned,
// and a text ending in a newline gives no extra empty line: "a\nb" and "a\nb\n" both have two. At
// the end, `line` and the line count stay as they were.
bool LineReader::next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* base = text_.data() + pos_;
    const void* nl = std::memchr(base, '\n', text_.size() - pos_);
    size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text_.data()) : text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = nl ? end + 1 : text_.size();
    ++line_;
    return true;
}

bool splitCells(std::string_view line, char separator, std::vector<std::string_view>& cells,
                std::vector<std::string>& scratch) {
    cells.clear();
    // Without quotes the cells are views straight into `line`. There is one cell more than there
    // are separators: "a,,b" gives three with an empty middle one, and an empty line gives one
    // empty cell.
    if (line.find('"') == std::string_view::npos) {
        size_t start = 0;
        while (true) {
            size_t at = line.find(separator, start);
            if (at == std::string_view::npos) {
                cells.push_back(line.substr(start));
                return true;
            }
            cells.push_back(line.substr(start, at - start));
            start = at + 1;
        }
    }
    scratch.clear();
    scratch.reserve(line.size());  // keeps the views into scratch valid
    size_t i = 0;
    while (true) {
        // A quote opens a quoted cell only as the cell's first character; later in an unquoted
        // cell it is ordinary text.
        if (i < line.size() && line[i] == '"') {
            std::string cell;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    // A doubled quote adds one quote character and keeps the cell open, so "a""b"
                    // reads as a"b.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        cell.push_back('"');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                cell.push_back(line[i++]);
            }
            if (!closed) return false;
            while (i < line.size() && line[i] != separator) cell.push_back(line[i++]);
            // By now the cell also holds any text between its closing quote and the next
            // separator. The string moves into scratch before the view is taken, as a view of the
            // local `cell` would dangle.
            scratch.push_back(std::move(cell));
            cells.push_back(scratch.back());
        } else {
            size_t at = line.find(separator, i);
            size_t end = at == std::string_view::npos ? line.size() : at;
            cells.push_back(line.substr(i, end - i));
            i = end;
        }
        if (i >= line.size()) return true;
        ++i;  // the separator
        // A separator at the very end of the line is followed by one more, empty cell, as on the
        // path without quotes.
        if (i == line.size()) {
            cells.push_back(std::string_view());
            return true;
        }
    }
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<DayNumber> makeDay(int year, int month, int day) {
    static const int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes the length table.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
    int length = kLength[month - 1];
    // Century years are leap years only when 400 divides them: 29 February is accepted for 2000
    // and refused for 1900.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) length = 29;
    if (day > length) return std::nullopt;
    return dayNumber(Day{year, month, day});
}

// Checks the shape and digits only and leaves the calendar to makeDay: "2024-2-29" fails on its
// length, "2023-02-29" on its day.
std::optional<DayNumber> parseIsoDay(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    int v[8];
    int k = 0;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        char c = s[i];
        if (c < '0' || c > '9') return std::nullopt;
        v[k++] = c - '0';
    }
    return makeDay(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

std::optional<int> parseTime(std::string_view s) {
    s = trimmed(s);
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2) return std::nullopt;
    // Reads one or two digits; -1 marks anything else and fails the range check below.
    auto num = [](std::string_view d) -> int {
        if (d.empty() || d.size() > 2) return -1;
        int v = 0;
        for (char c : d) {
            if (c < '0' || c > '9') return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    int h = num(s.substr(0, colon));
    std::string_view rest = s.substr(colon + 1);
    int m = num(rest.substr(0, 2));
    // Minutes need both digits, so "9:5" is refused while "9:30" gives 570.
    if (rest.size() < 2) return std::nullopt;
    if (rest.size() > 2) {
        if (rest.size() != 5 || rest[2] != ':' || rest.substr(3) != "00") return std::nullopt;
    }
    if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
    return h * 60 + m;
}

// Collects the whole part and the first six decimals as integers, so the plain forms never pass
// through binary floating point. "12.5" gives whole 12 and frac 5, which is scaled to 500,000 and
// makes 12,500,000.
std::optional<int64_t> parseMicros(std::string_view s, bool* rounded) {
    if (s.empty()) return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        i = 1;
    }
    // At most 18 whole digits, so both parts fit 64 bits until they are put together.
    uint64_t whole = 0;
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
        if (++digits > 18) return std::nullopt;
        ++i;
    }
    uint64_t frac = 0;
    int fracDigits = 0;
    int extra = 0;  // digits past the sixth: rounding
    bool sticky = false;
    int roundDigit = -1;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (fracDigits < 6) {
                frac = frac * 10 + static_cast<uint64_t>(s[i] - '0');
                ++fracDigits;
            } else {
                // The seventh decimal is kept for rounding, and later ones only record whether any
                // is nonzero, so a long tail can't overflow `frac`.
                if (extra == 0)
                    roundDigit = s[i] - '0';
                else if (s[i] != '0')
                    sticky = true;
                ++extra;
            }
            ++digits;
            ++i;
        }
    }
    if (i != s.size()) {
        // Exponents and other forms go through the general decimal reader.
        auto d = core::Decimal::parse(s);
        if (!d) return std::nullopt;
        auto v = d->scaledInteger(6);
        if (!v) return std::nullopt;
        // The result is turned back into decimal text and compared with the input's value; a
        // difference means digits were lost.
        if (rounded && core::Decimal(*v, -6).text() != d->text()) *rounded = true;
        return v;
    }
    // Refuses a lone sign or point; "5." and ".5" both have a digit and pass.
    if (digits == 0) return std::nullopt;
    for (int k = fracDigits; k < 6; ++k) frac *= 10;
    __int128 v = static_cast<__int128>(whole) * 1'000'000 + frac;
    if (extra > 0) {
        // Exactly half goes to the even micro: "0.0000005" gives 0 and "0.0000015" gives 2. With a
        // nonzero digit after the 5 it is more than half and rounds up.
        bool up = roundDigit > 5 || (roundDigit == 5 && (sticky || (v & 1)));
        if (roundDigit != 0 || sticky) {
            if (rounded) *rounded = true;
        }
        if (up) ++v;
    }
    // The sign comes after the rounding, so negative values mirror positive ones. The 128-bit
    // value is checked against the 64-bit range before it is narrowed.
    if (negative) v = -v;
    if (v > INT64_MAX || v < INT64_MIN) return std::nullopt;
    return static_cast<int64_t>(v);
}

bool plausibleMarketDay(DayNumber day) {
    // Both bounds are included, and they are worked out once, on the first call.
    static const DayNumber first = *makeDay(1900, 1, 1), last = *makeDay(2100, 12, 31);
    return day >= first && day <= last;
}

std::string priceProblem(std::string_view s) {
    const std::string text(trimmed(s));
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // strtod also takes "inf", "nan" and hexadecimal, so the characters are checked too. "1e999"
    // passes both tests and becomes infinite, which counts as out of range.
    const bool numeric = !text.empty() && end == text.c_str() + text.size() &&
                         text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    if (numeric && (!std::isfinite(d) || std::abs(d) >= 9.2e12))
        return " is out of range: prices go up to 9,223,372,036,854";
    return " is not a number";
}

std::optional<int64_t> parseInteger(std::string_view s) {
    if (s.empty()) return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        i = 1;
        if (s.size() == 1) return std::nullopt;
    }
    __int128 v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // Stopping past 2^63 keeps the 128-bit value from overflowing on long input. 2^63 itself
        // must get through, since with a minus it is the smallest 64-bit integer; without one the
        // last check refuses it.
        if (v > (__int128(1) << 63)) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > INT64_MAX || v < INT64_MIN) return std::nullopt;
    return static_cast<int64_t>(v);
}

std::optional<int64_t> parseWhole(std::string_view s, bool* rounded) {
    // Plain integers go first because they may use the whole 64-bit range, while micros end near
    // 9.2 × 10^12.
    if (auto v = parseInteger(s)) return v;
    auto m = parseMicros(s);
    if (!m) return std::nullopt;
    // Ties go to the even number: "2.5" gives 2 and "3.5" gives 4.
    __int128 q = core::divideRoundHalfEven(*m, 1'000'000);
    if (rounded && q * 1'000'000 != *m) *rounded = true;
    return static_cast<int64_t>(q);
}

std::string grouped(int64_t n) {
    // Negating as unsigned gives the right magnitude even for the smallest 64-bit integer, which
    // has no positive counterpart.
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string digits = std::to_string(magnitude);
    std::string out;
    int k = 0;
    // Builds the text backwards from the last digit, so commas fall after every third digit from
    // the right; the sign goes in last and the result is reversed.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (k && k % 3 == 0) out.push_back(',');
        out.push_back(*it);
        ++k;
    }
    if (n < 0) out.push_back('-');
    return {out.rbegin(), out.rend()};
}

namespace {

// |v| × 10^shift with `digits` fraction digits, rounded as the windows' number formatter rounds:
// on the shortest decimal that reads back as `v` (0.9995 is 0.9995, not the binary number just
// below it), ties to even.
std::string decimalHalfEven(double v, int shift, int digits) {
    char buf[64];
    // Gives the shortest text that reads back as `v`. 0.9995 becomes "9.995e-01", so d is "9995"
    // and, with a shift of 2, point is 2: the value 99.95.
    const auto done = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string text(buf, done.ptr);
    const size_t e = text.find('e');
    std::string d;  // the significant digits, the first before the point
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.') d += text[i];
    // The value is 0.d × 10^point.
    long point = std::strtol(text.c_str() + e + 1, nullptr, 10) + 1 + shift;
    // Zero has no leading significant digit, so it gets a fixed form.
    if (d.find_first_not_of('0') == std::string::npos) {
        d = "0";
        point = 1;
    }
    const long keep = point + digits;  // digits of d kept
    // The value is below a tenth of the last digit shown, so it rounds to zero.
    if (keep < 0) {
        d = "0";
        point = 1;
    } else if (keep < static_cast<long>(d.size())) {
        const char next = d[static_cast<size_t>(keep)];
        const bool rest = d.find_first_not_of('0', static_cast<size_t>(keep) + 1) != std::string::npos;
        // With no digit kept, the digit before the cut counts as an even 0, so 0.5 with no
        // fraction digits gives "0".
        const bool odd = keep > 0 && (d[static_cast<size_t>(keep) - 1] - '0') % 2 == 1;
        d.resize(static_cast<size_t>(keep));
        if (next > '5' || (next == '5' && (rest || odd))) {
            // Carries through trailing nines. When all kept digits are nines, a 1 goes in front
            // and the point moves right: 99.95 with one digit keeps "999", becomes "1000" with
            // point 3, and reads "100.0".
            long i = keep - 1;
            for (; i >= 0 && d[static_cast<size_t>(i)] == '9'; --i) d[static_cast<size_t>(i)] = '0';
            if (i >= 0) ++d[static_cast<size_t>(i)];
            else {
                d.insert(d.begin(), '1');
                ++point;
            }
        }
    }
    // Lay the digits out around the point.
    if (point <= 0) {
        // Values below 1 need zeros before their digits: 0.05 has d "5" and point -1, and becomes
        // "005" with point 1.
        d.insert(0, static_cast<size_t>(-point) + 1, '0');
        point = 1;
    }
    if (static_cast<long>(d.size()) < point + digits) d.append(static_cast<size_t>(point + digits) - d.size(), '0');
    std::string whole = d.substr(0, static_cast<size_t>(point));
    // Drops leading zeros but keeps the last character, so the whole part is never empty.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    return digits > 0 ? whole + "." + d.substr(static_cast<size_t>(point), static_cast<size_t>(digits)) : whole;
}

}  // namespace

namespace {

// The digits of `text` ("12345.67") with commas between groups of three before the point.
std::string groupedDigits(const std::string& text) {
    // Without a point the whole text is grouped. The distance to the point places the commas:
    // "12345.67" gets one before the 3.
    const size_t point = std::min(text.find('.'), text.size());
    std::string whole;
    for (size_t i = 0; i < point; ++i) {
        if (i > 0 && (point - i) % 3 == 0) whole += ',';
        whole += text[i];
    }
    return whole + text.substr(point);
}

}  // namespace

std::string percentText(double fraction, int digits, bool sign) {
    if (!std::isfinite(fraction)) return "\u2014";
    // The shift multiplies by 100 on the decimal digits, so no binary product disturbs a tie.
    const std::string text = decimalHalfEven(fraction, 2, std::fabs(fraction) >= 10 ? 0 : std::clamp(digits, 0, 6));
    // Tested on the rounded text, so a small loss that shows as "0.0" gets no minus.
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    const char* mark = zero ? "" : fraction < 0 ? "-" : sign ? "+" : "";
    return mark + groupedDigits(text) + "%";
}

std::string fixedText(double value, int digits) {
    if (!std::isfinite(value)) return "\u2014";
    const std::string text = decimalHalfEven(value, 0, std::clamp(digits, 0, 12));
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    return (value < 0 && !zero ? "-" : "") + groupedDigits(text);
}

std::string chanceText(double chance, int digits) {
    digits = std::max(0, digits);
    const int most = std::max(digits, 1);
    // Tries the wanted digits and, when that is none, one digit as well. 0.996 would read "100%"
    // and so gives "99.6%"; a chance of exactly 0 or 1 is returned at once.
    for (int d = digits; d <= most; ++d) {
        const std::string text = percentText(chance, d);
        if (chance < 1 && text == percentText(1.0, d)) continue;
        if (chance > 0 && text == percentText(0.0, d)) continue;
        return text;
    }
    // Reached when each try looked certain: 0.9996 has a step of 0.001 and gives "more than
    // 99.9%".
    const double step = std::pow(10.0, -most - 2);  // one unit of the last digit shown, as a fraction
    return chance >= 0.5 ? "more than " + percentText(1.0 - step, most) : "less than " + percentText(step, most);
}

std::string moneyText(double amount, std::string_view currency, bool cents, bool sign) {
    if (!std::isfinite(amount)) return "\u2014";
    // The symbols a United States English locale writes before an amount; any other currency is
    // written by its code.
    static constexpr std::pair<std::string_view, std::string_view> symbols[] = {
        {"USD", "$"},     {"EUR", "\u20ac"}, {"GBP", "\u00a3"}, {"JPY", "\u00a5"}, {"CAD", "CA$"},
        {"AUD", "A$"},    {"NZD", "NZ$"},    {"HKD", "HK$"},    {"CNY", "CN\u00a5"}, {"INR", "\u20b9"},
        {"KRW", "\u20a9"}, {"BRL", "R$"},     {"MXN", "MX$"},    {"TWD", "NT$"},    {"ILS", "\u20aa"},
        {"PHP", "\u20b1"}, {"VND", "\u20ab"},
    };
    // Starts with the code and a no-break space, which a match in the table replaces.
    std::string symbol = std::string(currency) + "\u00a0";
    for (const auto& [code, mark] : symbols)
        if (code == currency) symbol = std::string(mark);
    const bool minor = cents && currency != "JPY" && currency != "KRW";
    const std::string text = decimalHalfEven(amount, 0, minor ? 2 : 0);
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    // The sign stands before the symbol, and an amount that rounds to zero has none.
    const char* mark = zero ? "" : amount < 0 ? "-" : sign ? "+" : "";
    return mark + symbol + groupedDigits(text);
}

std::string hhmm(int minute) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60, minute % 60);
    return buf;
}

}  // namespace qm::engine::data

namespace qm::engine::data {

namespace {

// The two digits of n, from 00 to 99, start at index 2 * n, so one division by 100 yields two
// characters.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Twenty characters hold the largest unsigned 64-bit number, so the conversion can't run out of
// room.
char* writeUnsigned(char* out, uint64_t v) {
    return std::to_chars(out, out + 20, v).ptr;
}

}  // namespace

char* writeInteger(char* out, int64_t value) {
    if (value < 0) {
        *out++ = '-';
        return writeUnsigned(out, 0 - static_cast<uint64_t>(value));
    }
    return writeUnsigned(out, static_cast<uint64_t>(value));
}

// Splits the magnitude into whole units and six decimals: 12,500,000 gives whole 12 and frac
// 500,000, written as ".500000" and cut to "12.5".
char* writeMicros(char* out, int64_t micros) {
    uint64_t u = static_cast<uint64_t>(micros);
    if (micros < 0) {
        *out++ = '-';
        u = 0 - u;
    }
    // Most prices have a whole part of at most four digits: written in digit pairs.
    const uint64_t whole = u / 1'000'000;
    if (whole < 10) {
        *out++ = static_cast<char>('0' + whole);
    } else if (whole < 100) {
        std::memcpy(out, kDigitPairs + 2 * whole, 2);
        out += 2;
    } else if (whole < 10'000) {
        if (whole < 1'000) {
            *out++ = static_cast<char>('0' + whole / 100);
        } else {
            std::memcpy(out, kDigitPairs + 2 * (whole / 100), 2);
            out += 2;
        }
        std::memcpy(out, kDigitPairs + 2 * (whole % 100), 2);
        out += 2;
    } else {
        out = writeUnsigned(out, whole);
    }
    uint32_t frac = static_cast<uint32_t>(u % 1'000'000);
    // Without this return a whole amount would end in a bare point.
    if (frac == 0) return out;
    // The point and all six digits, then the trailing zeros dropped (a digit that isn't one
    // stops it before the point): no longer than the longest text of the same whole part.
    out[0] = '.';
    std::memcpy(out + 1, kDigitPairs + 2 * (frac / 10'000), 2);
    std::memcpy(out + 3, kDigitPairs + 2 * (frac / 100 % 100), 2);
    std::memcpy(out + 5, kDigitPairs + 2 * (frac % 100), 2);
    char* end = out + 7;
    while (end[-1] == '0') --end;
    return end;
}

char* writeIsoDay(char* out, DayNumber day) {
    const Day d = dayOf(day);
    // A year outside four digits would index past the pair table, so it takes the slower text, cut
    // to the promised 16 characters.
    if (d.year < 0 || d.year > 9999) {
        const std::string s = d.iso();
        std::memcpy(out, s.data(), std::min<size_t>(s.size(), 16));
        return out + std::min<size_t>(s.size(), 16);
    }
    std::memcpy(out, kDigitPairs + 2 * (d.year / 100), 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (d.year % 100), 2);
    out[4] = '-';
    std::memcpy(out + 5, kDigitPairs + 2 * d.month, 2);
    out[7] = '-';
    std::memcpy(out + 8, kDigitPairs + 2 * d.day, 2);
    return out + 10;
}

char* writeHhmm(char* out, int minute) {
    // Hours from 100 on and negative minutes have no entry in the pair table.
    if (minute < 0 || minute >= 100 * 60) {
        const std::string s = hhmm(minute);
        std::memcpy(out, s.data(), std::min<size_t>(s.size(), 16));
        return out + std::min<size_t>(s.size(), 16);
    }
    std::memcpy(out, kDigitPairs + 2 * (minute / 60), 2);
    out[2] = ':';
    std::memcpy(out + 3, kDigitPairs + 2 * (minute % 60), 2);
    return out + 5;
}

}  // namespace qm::engine::data
