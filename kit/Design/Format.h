#pragma once
// The texts of numbers, percents, money and prices that every view shows, in the user's locale:
// its decimal and grouping marks, minus sign, percent style and currency pattern. A missing or
// non-finite figure reads as one em dash. Safe to call from any thread.
#include <QLocale>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/Currency.h"
#include "core/values/Money.h"
#include "core/values/Decimal.h"

namespace qm::kit {

struct Format {
    // "—" (U+2014), the text of a figure that is missing or not finite.
    static constexpr const char* dash = "\u2014";

    // value × 100 in the locale's percent style with `digits` fraction digits; 0 digits when
    // |value| ≥ 10.
    static std::string percent(std::optional<double> value, int digits, const QLocale& locale = QLocale());
    // As `percent`, with a plus sign on positive values; zero carries no sign.
    static std::string signedPercent(std::optional<double> value, int digits, const QLocale& locale = QLocale());
    // A chance (0 to 1) as `percent` with `digits`, never rounded to a certainty it isn't: one
    // that would read 100% or 0% reads with one fraction digit, and beyond that as "more than
    // 99.9%" or "less than 0.1%".
    static std::string chance(std::optional<double> value, int digits, const QLocale& locale = QLocale());
    // value × 100 as a percent with 0 to `maxDigits` fraction digits (no trailing zeros).
    static std::string percentUpTo(double value, int maxDigits, const QLocale& locale = QLocale());
    // The plain number with exactly `digits` fraction digits.
    static std::string ratio(std::optional<double> value, int digits, const QLocale& locale = QLocale());
    // The fraction digits one column of plain numbers (scores, a script's own values) shows in
    // every row: four significant digits at the column's typical size, the median magnitude of
    // its non-zero values (0.7717, 4.361, 52.17, 8,190), from 0 to 4 digits; 0 when every value
    // is whole, 2 when the column holds no non-zero finite value.
    static int columnDigits(const std::vector<double>& values);
    // The plain number with exactly `digits` fraction digits and its sign always shown (+1.5,
    // -0.25); zero without a sign. Not for money: a difference of points or of ratios.
    static std::string signedRatio(std::optional<double> value, int digits, const QLocale& locale = QLocale());
    // A count: the whole number in the locale's digits and grouping (1,204; 1.204 in German).
    static std::string count(int64_t n, const QLocale& locale = QLocale());
    // A number of shares, coins or contracts (`Quantity::decimal`) with every fraction digit it
    // has, no trailing zeros, in the locale's grouping and decimal mark (1,234.5; 1.234,5 in German).
    static std::string quantity(const core::Decimal& amount, const QLocale& locale = QLocale());
    // The plain number with 1 to `maxDigits` significant digits: -8.19, 0.7717, 52.17, 1,235.
    static std::string significant(std::optional<double> value, int maxDigits, const QLocale& locale = QLocale());
    // The plain number with 0 to 6 fraction digits.
    static std::string paramValue(double value, const QLocale& locale = QLocale());
    // An exact count of millionths as the plain decimal number it stands for, 0 to 6 fraction
    // digits (467100007 reads 467.100007, 46710000 reads 46.71).
    static std::string micros(int64_t millionths, const QLocale& locale = QLocale());
    // A sentence from elsewhere (the engine's) with each count written in the locale's grouping:
    // a run of digits that stands alone, not part of a decimal, a date, a time or a name ("85589
    // candidates on 2515 closes" reads "85,589 candidates on 2,515 closes"), or a count already
    // grouped with commas ("6,044" reads "6.044" in German). For sentences whose
    // standalone numbers are all counts: a bare year would be grouped too.
    static std::string groupedCounts(std::string_view sentence, const QLocale& locale = QLocale());
    // A sentence from elsewhere (the engine's) with each amount written as a number and a
    // three-letter currency code ("287,039.86 USD", "-1,200 EUR") turned into the locale's money
    // text with as many fraction digits as written ("$287,039.86", "-€1,200").
    static std::string currencyAmounts(std::string_view sentence, const QLocale& locale = QLocale());
    // `paramValue`, followed by "%" for a portfolio study's weight axis ("0.weight").
    static std::string searched(std::string_view axis, double value, const QLocale& locale = QLocale());
    // Currency text of the exact amount: 2 fraction digits when `cents` and the currency has
    // minor units, else 0.
    static std::string money(std::optional<core::Money> amount, const core::Currency& currency, bool cents,
                             const QLocale& locale = QLocale());
    // Currency text with a plus sign on positive amounts, 2 fraction digits (0 for JPY and KRW).
    static std::string signedMoney(core::Money amount, const core::Currency& currency,
                                   const QLocale& locale = QLocale());
    // Currency text with 2 to 4 fraction digits (0 to 4 for JPY and KRW).
    static std::string price(std::optional<core::Money> price, const core::Currency& currency,
                             const QLocale& locale = QLocale());
    // As `money`, for an amount already in currency units.
    static std::string dollars(std::optional<double> amount, const core::Currency& currency, bool cents,
                               const QLocale& locale = QLocale());
    // Currency text with a plus sign on positive amounts and no fraction digits.
    static std::string signedDollars(std::optional<double> amount, const core::Currency& currency,
                                     const QLocale& locale = QLocale());
    // The currency's symbol in the locale (the code when it has none), followed by a space when it
    // is made only of letters ("CHF ").
    static std::string symbol(const core::Currency& currency, const QLocale& locale = QLocale());
};

}  // namespace qm::kit
