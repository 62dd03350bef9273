/*
 * Turns scan cells into display text, and picks titles, widths and alignment for scan columns. A
 * cell's own kind is looked at first: numbers go to number, which chooses a form by column name
 * and then by unit, while the rest are worded in cell. For plain number columns, digits is worked
 * out once over the whole table and passed to cell for each row, so that the column's decimals
 * agree.
 */
#include "kit/Results/ScanFormat.h"

#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <cmath>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"

namespace qm::kit {

namespace {

constexpr const char* kScanNoValue = "\u2014";

// Both ICU steps share one status, so a failure in either ends in Qt's own formatting with four
// significant digits.
std::string scanIcu(double value, const QLocale& locale, const icu::number::UnlocalizedNumberFormatter& form) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(locale.name().toStdString().c_str());
    icu::UnicodeString text = form.locale(where).formatDouble(value, status).toString(status);
    if (U_FAILURE(status)) return QLocale(locale).toString(value, 'g', 4).toStdString();
    std::string out;
    text.toUTF8String(out);
    return out;
}

// With four digits in an English locale, 1234.56 gives "1,235", and 0.5 stays "0.5" because the
// least is one digit.
std::string scanSignificant(double value, int maxDigits, const QLocale& locale) {
    return scanIcu(value, locale,
                   icu::number::NumberFormatter::with().precision(icu::number::Precision::minMaxSignificantDigits(1, maxDigits)));
}

// Whether the value has a whole-number form (finite and inside int64 once truncated).
bool scanWhole(double value) { return std::isfinite(value) && value >= -9.2233720368547758e18 && value < 9.2233720368547758e18; }

}  // namespace

std::string ScanFormat::moment(const core::Moment& m, const QLocale& locale) {
    // A moment reads as everywhere else: the day, then ", " and the time when it has one.
    if (core::Day::fromIso(m.day.iso())) return DateText::formatted(m, locale);
    // Reached when the day's ISO text doesn't read back as a day, so DateText is never given one
    // it can't place; the raw text is shown instead.
    std::string date = m.day.iso();
    if (auto time = m.time()) date += ", " + *time;
    return date;
}

std::string ScanFormat::title(const core::ScanResult::Column& c) {
    static const std::pair<const char*, const char*> titles[] = {
        {"date", "Date"},         {"id", "ID"},       {"ticker", "Ticker"}, {"name", "Name"},   {"kind", "Kind"},
        {"currency", "Currency"}, {"side", "Side"},   {"position", "#"},    {"score", "Score"}, {"passes", "Passes"},
        {"open", "Open"},         {"high", "High"},   {"low", "Low"},       {"close", "Close"}, {"volume", "Volume"},
    };
    for (const auto& [name, title] : titles)
        if (c.name == name) return title;
    // A name not listed, such as a script's own value, is its own title.
    return c.name;
}

// Names are tested before source and unit, so a script's value called "volume" gets the volume
// width even when it is a condition.
ScanFormat::Width ScanFormat::width(const core::ScanResult::Column& c) {
    if (c.name == "name") return {120, 180};
    if (c.name == "date") return {96, 110};
    if (c.name == "ticker") return {60, 68};
    if (c.name == "position") return {30, 36};
    if (c.name == "kind" || c.name == "side" || c.name == "currency") return {52, 56};
    if (c.name == "volume") return {88, 96};
    if (c.source == core::ScanColumnSource::condition) return {48, 60};
    if (c.unit == std::optional<std::string>("Bool")) return {48, 60};
    return {72, 84};
}

std::optional<int> ScanFormat::stepsAside(const core::ScanResult::Column& c) {
    // The day's open, high and low go together: a low beside the close without its open and high
    // reads as a fault.
    static const std::pair<const char*, int> order[] = {{"open", 0},     {"high", 0},   {"low", 0},      {"kind", 1},
                                                        {"currency", 2}, {"side", 3},   {"volume", 4},   {"close", 5},
                                                        {"position", 6}, {"name", 7}};
    // Only the columns the engine adds itself; a script's own value may share one of these names.
    if (c.source == core::ScanColumnSource::binding || c.source == core::ScanColumnSource::condition) return std::nullopt;
    for (const auto& [name, rank] : order)
        if (c.name == name) return rank;
    return std::nullopt;
}

bool ScanFormat::isNumeric(const core::ScanResult::Column& c) {
    switch (c.source) {
        case core::ScanColumnSource::security: return c.name == "id";
        case core::ScanColumnSource::rank: return c.name == "position" || c.name == "score";
        case core::ScanColumnSource::bar: return true;
        case core::ScanColumnSource::binding: return c.unit != std::optional<std::string>("Bool");
        case core::ScanColumnSource::condition: return false;
    }
    // Reached only by a source value outside the enum; the switch has no default, so a compiler
    // can warn when a new source isn't handled.
    return false;
}

std::string ScanFormat::price(double value, const QLocale& locale) {
    if (!std::isfinite(value)) return kScanNoValue;
    // Small prices keep up to four decimals: 0.12346 reads "0.1235" and 0.5 reads "0.50", while
    // 12.3456 reads "12.35".
    const auto precision = std::fabs(value) < 1 ? icu::number::Precision::minMaxFraction(2, 4)
                                                : icu::number::Precision::fixedFraction(2);
    return scanIcu(value, locale, icu::number::NumberFormatter::with().precision(precision));
}

// The exclusions mirror the branches that number takes before it looks at `digits`. A name or unit
// given its own form there has to be excluded here too, or digits would be computed for a column
// that ignores them.
bool ScanFormat::isPlainNumber(const core::ScanResult::Column& c) {
    if (!isNumeric(c)) return false;
    if (c.name == "id" || c.name == "position" || c.name == "volume") return false;
    if (c.name == "open" || c.name == "high" || c.name == "low" || c.name == "close") return false;
    const std::string unit = c.unit.value_or("");
    return unit != "Price" && unit != "Percent" && unit != "Volume" && unit != "Count" && unit != "Dollars";
}

std::optional<int> ScanFormat::digits(const ScanTable& table, size_t column) {
    if (column >= table.columns.size() || !isPlainNumber(table.columns[column])) return std::nullopt;
    std::vector<double> values;
    values.reserve(table.size());
    // Unknown cells and fields kept as text have no number and must not sway the digits.
    for (size_t row = 0; row < table.size(); ++row)
        if (table.kind(row, column) == ScanTable::Cell::Kind::number) values.push_back(table.value(row, column));
    return Format::columnDigits(values);
}

std::string ScanFormat::number(double value, const core::ScanResult::Column& c, const QLocale& locale,
                               std::optional<int> digits) {
    if (c.name == "id" || c.name == "position" || c.name == "volume") {
        // The range is checked before the conversion, since casting a double outside int64 is
        // undefined. The upper bound is exclusive because the nearest double is 2^63, one more
        // than int64 holds. Fractions are cut, not rounded: 12.9 reads "12".
        if (!scanWhole(value)) return kScanNoValue;
        return QLocale(locale).toString(qlonglong(std::trunc(value))).toStdString();
    }
    if (!std::isfinite(value)) return kScanNoValue;
    if (c.name == "open" || c.name == "high" || c.name == "low" || c.name == "close") return price(value, locale);
    const std::string unit = c.unit.value_or("");
    if (unit == "Price") return price(value, locale);
    // Percents read with one decimal in every row, as everywhere else.
    if (unit == "Percent") return Format::ratio(value, 1, locale) + "%";
    // Rounds where the named whole-number columns cut, so 2.7 reads "3" here; ICU formats the
    // double itself, so no int64 range check is needed.
    if (unit == "Volume" || unit == "Count")
        return scanIcu(value, locale, icu::number::NumberFormatter::with().precision(icu::number::Precision::integer()));
    // Shortened to at most three significant digits: 1234567 reads "1.23M" in an English locale.
    // No currency sign is added.
    if (unit == "Dollars")
        return scanIcu(value, locale,
                       icu::number::NumberFormatter::with()
                           .notation(icu::number::Notation::compactShort())
                           .precision(icu::number::Precision::minMaxSignificantDigits(1, 3)));
    // Only plain number columns get this far, so `digits` has no effect on the others.
    if (digits) return Format::ratio(value, *digits, locale);
    return scanSignificant(value, 4, locale);
}

// The cell's kind decides, not the column's, so a field of a number column that was kept as text
// is shown as it stands.
std::string ScanFormat::cell(const ScanTable::Cell& cell, const core::ScanResult::Column& c, const QLocale& locale,
                             std::optional<int> digits) {
    switch (cell.kind()) {
        case ScanTable::Cell::Kind::number: return number(*cell.number(), c, locale, digits);
        case ScanTable::Cell::Kind::truth: return *cell.truth() ? "True" : "False";
        case ScanTable::Cell::Kind::unknown: return "Unknown";
        case ScanTable::Cell::Kind::text: break;
    }
    const std::string text = *cell.text();
    if (c.name == "date") {
        if (auto m = core::Moment::fromIso(text)) return moment(*m, locale);
        // A date that doesn't parse is shown as the engine wrote it.
        return text;
    }
    if (c.name == "side") {
        if (text == "LONG") return "Long";
        if (text == "SHORT") return "Short";
        return text;
    }
    if (c.name == "kind") {
        // Lowers everything, then raises a letter that starts the text or follows a character that
        // is neither letter nor digit: "COMMON_STOCK" becomes "Common_Stock". A letter after a
        // digit stays lower, so "3M" becomes "3m".
        QString words = QString::fromStdString(text).toLower();
        bool start = true;
        for (auto& ch : words) {
            if (start && ch.isLetter()) ch = ch.toUpper();
            start = !ch.isLetterOrNumber();
        }
        return words.toStdString();
    }
    return text;
}

}  // namespace qm::kit
