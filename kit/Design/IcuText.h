#pragma once
// The few ICU services the design system's texts are built on, behind plain types: formatters
// cached per thread, locales named by QLocale, UTF-8 in and out.
#include <QLocale>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::kit::IcuText {

// The ICU locale id of a QLocale ("de_DE"); the C locale counts as "en_US".
std::string localeId(const QLocale& locale);

enum class NumberStyle { plain, percent, currency };

struct NumberSpec {
    NumberStyle style = NumberStyle::plain;
    int minFraction = 0;
    int maxFraction = 0;
    bool signAlways = false;  // a plus sign on positive values, no sign on zero
    std::string currency;     // the code, for currency style
    bool compact = false;     // the locale's short compact form ("$100K"), its own rounding
    int significant = 0;      // when above 0: 1 to this many significant digits, not the fraction digits
};

// A double formatted as `spec` says (half to even at the last digit kept). Percent style
// multiplies by 100.
std::string number(double value, const NumberSpec& spec, const QLocale& locale);
// An exact decimal ("-1234.5678") formatted as `spec` says.
std::string decimal(std::string_view text, const NumberSpec& spec, const QLocale& locale);
// The currency's symbol in the locale, or the code when the locale has none.
std::string currencySymbol(const std::string& code, const QLocale& locale);
// Whether every character of UTF-8 text is a letter (false for empty text).
bool allLetters(std::string_view text);

// A day (proleptic Gregorian year, month, day) in the locale's pattern for a date skeleton such as
// "yMMMd" (the pattern generator picks order, separators and month names).
std::string date(int year, int month, int day, const char* skeleton, const QLocale& locale);
// The locale's pattern that `date` writes for a skeleton, in ICU's pattern letters ("MMM d, y").
std::string datePattern(const char* skeleton, const QLocale& locale);

// Full Unicode case folding of NFC-normalised UTF-8 text ("Straße" and "STRASSE" fold alike).
std::string folded(std::string_view text);

}  // namespace qm::kit::IcuText

namespace qm::kit::IcuText {

// Two days as the locale's date interval for a skeleton such as "yMMMd": the parts both ends share
// are written once ("Jan 5 – 9, 2024").
std::string dateInterval(int fromYear, int fromMonth, int fromDay, int toYear, int toMonth, int toDay,
                         const char* skeleton, const QLocale& locale);

}  // namespace qm::kit::IcuText

namespace qm::kit::IcuText {

// A count with its noun: "1 trading day", "1,204 trading days". The number is written in the
// locale's digits and grouping; the noun's form follows the plural rules of English, the language
// the nouns are written in.
std::string counted(int64_t n, std::string_view one, std::string_view other, const QLocale& locale);

}  // namespace qm::kit::IcuText
