#pragma once
// Fast scanning of the text files data arrives in: lines, comma-separated cells (with optional
// double quotes), days, times and exact decimal prices.
#include <cstdint>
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

// Trims spaces and tabs from both ends.
std::string_view trimmed(std::string_view s);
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

}  // namespace qm::engine::data
