#pragma once
// Fast scanning of the text files data arrives in: lines, comma-separated cells (with optional
// double quotes), days, times and exact decimal prices.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/DataTypes.h"

namespace qm::engine::data {

// Walks the lines of a text, counting physical lines from 1 and dropping a trailing CR.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {
        if (text_.size() >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // byte order mark
    }
    // A part of a text that starts a line: the lines after the first `linesBefore` of the whole.
    LineReader(std::string_view part, int64_t linesBefore) : text_(part), line_(linesBefore) {}
    // The next line (without its end), or false at the end of the text.
    bool next(std::string_view& line);
    int64_t lineNumber() const { return line_; }
    size_t position() const { return pos_; }
    size_t size() const { return text_.size(); }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int64_t line_ = 0;
};

// Splits a line at `separator` into `cells` (reused). Cells in double quotes may hold the
// separator and doubled quotes; their quotes are removed (the text is then copied into `scratch`).
// Returns false when a quote is left open.
bool splitCells(std::string_view line, char separator, std::vector<std::string_view>& cells,
                std::vector<std::string>& scratch);

// splitCells for a line without double quotes, in one pass over it; false (cells unspecified)
// when the line holds a quote, which splitCells then reads.
inline bool splitPlainCells(std::string_view line, char separator, std::vector<std::string_view>& cells) {
    cells.clear();
    const char* p = line.data();
    const char* const end = p + line.size();
    const char* start = p;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == separator) {
            cells.emplace_back(start, static_cast<size_t>(p - start));
            start = p + 1;
        } else if (c == '"') {
            return false;
        }
    }
    cells.emplace_back(start, static_cast<size_t>(end - start));
    return true;
}

// The common forms read without the general readers, with their results: "123", "123.45",
// ".5" (at most 12 whole and 6 decimal digits, no sign or spaces) for parseMicros, and up to 18
// digits for parseInteger. False for any other text, which the general reader then takes.
inline bool plainMicros(std::string_view s, int64_t& out) {
    const char* p = s.data();
    const char* const end = p + s.size();
    uint64_t whole = 0;
    const char* const wholeStart = p;
    while (p != end && static_cast<unsigned char>(*p - '0') <= 9) whole = whole * 10 + static_cast<uint64_t>(*p++ - '0');
    const size_t wholeDigits = static_cast<size_t>(p - wholeStart);
    if (wholeDigits > 12) return false;
    uint64_t frac = 0;
    size_t fracDigits = 0;
    if (p != end) {
        if (*p != '.') return false;
        ++p;
        const char* const fracStart = p;
        while (p != end && static_cast<unsigned char>(*p - '0') <= 9) frac = frac * 10 + static_cast<uint64_t>(*p++ - '0');
        fracDigits = static_cast<size_t>(p - fracStart);
        if (p != end || fracDigits > 6) return false;
    }
    if (wholeDigits + fracDigits == 0) return false;
    static constexpr uint64_t kScale[] = {1'000'000, 100'000, 10'000, 1'000, 100, 10, 1};
    out = static_cast<int64_t>(whole * 1'000'000 + frac * kScale[fracDigits]);
    return true;
}
inline bool plainInteger(std::string_view s, int64_t& out) {
    if (s.empty() || s.size() > 18) return false;
    uint64_t v = 0;
    for (const char c : s) {
        if (static_cast<unsigned char>(c - '0') > 9) return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    out = static_cast<int64_t>(v);
    return true;
}
// "YYYY-MM-DD" as four, two and two digits, without checking the day is real.
inline bool plainIsoDigits(std::string_view s, int& year, int& month, int& day) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    const char* p = s.data();
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (static_cast<unsigned char>(p[i] - '0') > 9) return false;
    year = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    month = (p[5] - '0') * 10 + (p[6] - '0');
    day = (p[8] - '0') * 10 + (p[9] - '0');
    return true;
}

// The bytes of `text` equal to `c`. Counted in runs of at most 255 bytes into one byte each, which
// the compiler keeps in wide registers: std::count widens every byte to a 64-bit count.
inline size_t countOf(std::string_view text, char c) {
    size_t n = 0;
    const char* p = text.data();
    for (size_t left = text.size(); left > 0;) {
        const size_t k = left < 255 ? left : 255;
        uint8_t run = 0;
        for (size_t i = 0; i < k; ++i) run = static_cast<uint8_t>(run + (p[i] == c));
        n += run;
        p += k;
        left -= k;
    }
    return n;
}

// Trims spaces and tabs from both ends.
std::string_view trimmed(std::string_view s);
// Whether a line holds nothing but spaces and tabs; most lines are told by their first character.
inline bool blankLine(std::string_view line) {
    return line.empty() || ((line.front() == ' ' || line.front() == '\t') && trimmed(line).empty());
}
std::string lowerAscii(std::string_view s);

// "YYYY-MM-DD" with the month's real length checked.
std::optional<DayNumber> parseIsoDay(std::string_view s);
// Market data dates the import takes: 1900-01-01 to 2100-12-31. A row dated outside (0001-01-01,
// 9999-12-31: a placeholder or a damaged cell) is refused rather than stretching every run over
// thousands of years.
bool plausibleMarketDay(DayNumber day);
inline constexpr std::string_view kPlausibleYears = "the years 1900 to 2100";

// A real calendar day from its three numbers.
std::optional<DayNumber> makeDay(int year, int month, int day);
// "HH:MM" or "H:MM", optionally followed by ":SS" (seconds must be 00); minutes of the day.
std::optional<int> parseTime(std::string_view s);
// "HH:MM" of a minute of the day.
std::string hhmm(int minute);

// Exact decimal text ("12", "-0.5", "1.234567", "1e3") to micros. More than six decimals are
// rounded half to even and reported through `rounded`. Nothing for anything else or overflow.
std::optional<int64_t> parseMicros(std::string_view s, bool* rounded = nullptr);
// A whole number, also written with a decimal part (rounded half to even, reported).
std::optional<int64_t> parseWhole(std::string_view s, bool* rounded = nullptr);
std::optional<int64_t> parseInteger(std::string_view s);
// Why `s` was refused as a price: " is out of range" for a number too large to hold in micros
// ("1e13"), " is not a number" otherwise.
std::string priceProblem(std::string_view s);

// Writing the import folder's text without printf or allocation. Each writes at `out` and returns
// the end of what it wrote.
// Micros as the shortest exact decimal, the text core::fixedPointText(micros, 6) gives: "12.5",
// "-0.000001", "0". At most 21 characters.
char* writeMicros(char* out, int64_t micros);
// A whole number ("-12"). At most 20 characters.
char* writeInteger(char* out, int64_t value);
// "YYYY-MM-DD", as Day::iso() writes the day. At most 16 characters.
char* writeIsoDay(char* out, DayNumber day);
// "HH:MM", as hhmm() writes the minute. At most 16 characters.
char* writeHhmm(char* out, int minute);

// "1,234" grouping for counts in sentences.
std::string grouped(int64_t n);
// A fraction as a percent in sentences and reports, as the windows write one: `digits` fraction
// digits (none from 1,000% on), grouped, a plus on a gain with `sign`; a figure that reads as zero
// has no sign ("45.8%", "1,650%", "+2.5%", "0.0%").
std::string percentText(double fraction, int digits = 1, bool sign = false);
// A plain number with exactly `digits` fraction digits, grouped, rounded as `percentText`; a figure
// that reads as zero has no sign ("1.33", "-0.25", "12,500.00").
std::string fixedText(double value, int digits);
// A chance (0 to 1) as `percentText` with `digits`, never rounded to a certainty it isn't: one that
// would read 100% or 0% takes one fraction digit, and beyond that reads "more than 99.9%" or
// "less than 0.1%".
std::string chanceText(double chance, int digits = 0);
// An amount of money as the windows write one in a United States English locale: the currency's
// symbol before the grouped number ("$387,566", "-€12.50", "CA$8"), or its three-letter code and a
// no-break space when that locale has no symbol for it ("CHF 1,234.00"). `cents` gives 2
// fraction digits (none for JPY and KRW), else none; ties round to even. A plus on a gain with
// `sign`; an amount that reads as zero has no sign.
std::string moneyText(double amount, std::string_view currency, bool cents, bool sign = false);

// makeDay for days that mostly fall in the month of the day before (a file's rows): the month's
// first day and length are worked out once per month.
class MonthDays {
public:
    std::optional<DayNumber> day(int year, int month, int day) {
        if (year != year_ || month != month_) {
            if (year < 1 || year > 9999 || month < 1 || month > 12) return makeDay(year, month, day);
            year_ = year;
            month_ = month;
            first_ = *makeDay(year, month, 1);
            length_ = month == 12 ? 31 : static_cast<int>(*makeDay(year, month + 1, 1) - first_);
        }
        if (day < 1 || day > length_) return std::nullopt;
        return first_ + (day - 1);
    }

private:
    int year_ = -1, month_ = -1, length_ = 0;
    DayNumber first_ = 0;
};

// writeIsoDay for days that mostly fall in the month of the one written before.
class IsoDayWriter {
public:
    char* write(char* out, DayNumber day) {
        if (day < first_ || day >= first_ + length_) {
            const Day d = dayOf(day);
            if (d.year < 0 || d.year > 9999) return writeIsoDay(out, day);
            first_ = day - (d.day - 1);
            length_ = static_cast<DayNumber>(dayNumber(d.month == 12 ? Day{d.year + 1, 1, 1} : Day{d.year, d.month + 1, 1}) - first_);
            // "YYYY-MM-", as writeIsoDay writes it.
            char text[16];
            writeIsoDay(text, day);
            std::memcpy(prefix_, text, 8);
        }
        std::memcpy(out, prefix_, 8);
        const int dd = static_cast<int>(day - first_) + 1;
        out[8] = static_cast<char>('0' + dd / 10);
        out[9] = static_cast<char>('0' + dd % 10);
        return out + 10;
    }

private:
    DayNumber first_ = 0, length_ = 0;
    char prefix_[8] = {};
};

}  // namespace qm::engine::data
