/*
 * Turns numbers, money and counts into display text in a given locale. The number methods choose a
 * style and the fewest and most decimals, pack them in a NumberSpec and leave the writing to
 * IcuText: doubles go through number, while exact amounts go as decimal text through decimal, with
 * no double in between here. A missing optional value shows as the dash. groupedCounts and
 * currencyAmounts instead scan a finished sentence and rewrite only the figures they recognise,
 * copying the rest unchanged.
 */
#include "kit/Design/Format.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "kit/Design/IcuText.h"

namespace qm::kit {

using IcuText::NumberSpec;
using IcuText::NumberStyle;

namespace {

// Infinities and NaN count as missing, so callers show the dash for them too.
bool formatShows(std::optional<double> v) { return v && std::isfinite(*v); }

// Values are fractions, so the limit of 10 means 1000%: with one digit asked for, 0.1234 shows
// 12.3%, while 12.34 shows no decimals.
int formatPercentDigits(double v, int digits) { return std::fabs(v) >= 10 ? 0 : std::max(0, digits); }

NumberSpec formatCurrency(const core::Currency& c, int minFraction, int maxFraction, bool signAlways = false) {
    return NumberSpec{NumberStyle::currency, minFraction, maxFraction, signAlways, c.rawValue()};
}

NumberSpec formatSpec(NumberStyle style, int minFraction, int maxFraction, bool signAlways = false) {
    return NumberSpec{style, minFraction, maxFraction, signAlways, {}};
}

// A currency without cents gets whole units even where the caller asks for cents.
int formatCents(const core::Currency& c) { return c.hasCents() ? 2 : 0; }

}  // namespace

std::string Format::percent(std::optional<double> value, int digits, const QLocale& locale) {
    if (!formatShows(value)) return dash;
    const int d = formatPercentDigits(*value, digits);
    return IcuText::number(*value, formatSpec(NumberStyle::percent, d, d), locale);
}

std::string Format::signedPercent(std::optional<double> value, int digits, const QLocale& locale) {
    if (!formatShows(value)) return dash;
    const int d = formatPercentDigits(*value, digits);
    return IcuText::number(*value, formatSpec(NumberStyle::percent, d, d, true), locale);
}

std::string Format::percentUpTo(double value, int maxDigits, const QLocale& locale) {
    if (!std::isfinite(value)) return dash;
    // Zero as the fewest decimals drops trailing zeros: with at most 2, 0.125 reads 12.5% and 0.5
    // reads 50%.
    return IcuText::number(value, formatSpec(NumberStyle::percent, 0, std::max(0, maxDigits)), locale);
}

std::string Format::ratio(std::optional<double> value, int digits, const QLocale& locale) {
    if (!formatShows(value)) return dash;
    const int d = std::max(0, digits);
    return IcuText::number(*value, formatSpec(NumberStyle::plain, d, d), locale);
}

int Format::columnDigits(const std::vector<double>& values) {
    std::vector<double> sizes;
    sizes.reserve(values.size());
    bool whole = true;
    for (double v : values) {
        // Zeros say nothing about the decimals a column needs, and log10 of 0 would be minus
        // infinity.
        if (!std::isfinite(v) || v == 0) continue;
        sizes.push_back(std::fabs(v));
        whole = whole && v == std::trunc(v);
    }
    // Nothing to judge by: the column is empty or holds only zeros and non-finite values.
    if (sizes.empty()) return 2;
    if (whole) return 0;
    // For an even count this is the upper of the two middle sizes. nth_element puts that one in
    // place without a full sort, and a single huge outlier hardly sways a median.
    const auto middle = sizes.begin() + std::ptrdiff_t(sizes.size() / 2);
    std::nth_element(sizes.begin(), middle, sizes.end());
    const int magnitude = int(std::floor(std::log10(*middle)));
    // Aims at four significant figures for the median: 12.5 has magnitude 1 and gets 2 decimals;
    // 0.02 has magnitude -2, asks for 5 and is held to 4; 12345.6 asks for -1 and gets 0.
    return std::clamp(3 - magnitude, 0, 4);
}

std::string Format::signedRatio(std::optional<double> value, int digits, const QLocale& locale) {
    if (!formatShows(value)) return dash;
    const int d = std::max(0, digits);
    return IcuText::number(*value, formatSpec(NumberStyle::plain, d, d, true), locale);
}

std::string Format::chance(std::optional<double> value, int digits, const QLocale& locale) {
    if (!value || !std::isfinite(*value)) return dash;
    const double v = *value;
    digits = std::max(0, digits);
    // With digits 0 this tries no decimals and then one; with more it makes a single try. 0.996
    // would read 100% at first, so it comes out as 99.6%.
    for (int d = digits; d <= std::max(digits, 1); ++d) {
        const std::string text = percent(v, d, locale);
        // Compares the written texts, so the test follows whatever rounding the formatter applied.
        // An exact 0 or 1 passes and is shown as it is.
        if (v < 1 && text == percent(1.0, d, locale)) continue;
        if (v > 0 && text == percent(0.0, d, locale)) continue;
        return text;
    }
    const int d = std::max(digits, 1);
    const double step = std::pow(10.0, -d - 2);  // one unit of the last digit shown, as a fraction
    // 0.9996 still rounds to 100.0% with one decimal; d = 1 makes the step 0.001, so the text is
    // "more than 99.9%". In the same way 0.0002 gives "less than 0.1%".
    return v >= 0.5 ? "more than " + percent(1.0 - step, d, locale) : "less than " + percent(step, d, locale);
}

std::string Format::count(int64_t n, const QLocale& locale) {
    // Passed as text because a double cannot hold every 64-bit integer; beyond 2^53 the last
    // digits could change.
    return IcuText::decimal(std::to_string(n), formatSpec(NumberStyle::plain, 0, 0), locale);
}

std::string Format::quantity(const core::Decimal& amount, const QLocale& locale) {
    const std::string plain = amount.text();
    const size_t point = plain.find('.');
    // Allows as many decimals as the amount's own text has, up to 99, so 0.00012345 keeps all 8
    // instead of being rounded.
    const int digits = point == std::string::npos ? 0 : int(std::min<size_t>(plain.size() - point - 1, 99));
    return IcuText::decimal(plain, formatSpec(NumberStyle::plain, 0, digits), locale);
}

std::string Format::significant(std::optional<double> value, int maxDigits, const QLocale& locale) {
    if (!formatShows(value)) return dash;
    NumberSpec spec = formatSpec(NumberStyle::plain, 0, 0);
    spec.significant = std::max(1, maxDigits);
    return IcuText::number(*value, spec, locale);
}

std::string Format::paramValue(double value, const QLocale& locale) {
    return IcuText::number(value, formatSpec(NumberStyle::plain, 0, 6), locale);
}

std::string Format::micros(int64_t millionths, const QLocale& locale) {
    // Six decimals are enough for a millionth, and using Money's text avoids a floating-point
    // division here.
    return IcuText::decimal(core::Money{millionths}.description(), formatSpec(NumberStyle::plain, 0, 6), locale);
}

std::string Format::groupedCounts(std::string_view text, const QLocale& locale) {
    auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    // A neighbour that makes the digits part of something else: a letter or digit, an underscore,
    // the marks of decimals, dates, times and ids, or any byte of a non-ASCII character.
    auto joined = [&](size_t i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        return std::isalnum(c) || c == '_' || c == '-' || c == '/' || c == ':' || c == '#' || c == '$' || c >= 0x80;
    };
    auto mark = [&](size_t i) { return text[i] == '.' || text[i] == ','; };
    std::string out;
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        if (!digit(i)) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (digit(end)) ++end;
        // A count the engine already grouped with commas ("6,044"): one to three digits, then
        // groups of exactly three.
        std::string plain(text.substr(i, end - i));
        // Only one to three digits can open a grouped number. The look-ahead refuses a group of
        // four, so "1,234,5678" stops after "1,234" and the comma tests below leave all of it as
        // written.
        if (end - i <= 3)
            while (end < text.size() && text[end] == ',' && digit(end + 1) && digit(end + 2) && digit(end + 3) &&
                   !digit(end + 4)) {
                plain.append(text.substr(end + 1, 3));
                end += 4;
            }
        // A dot or comma joins only with a digit on its far side: the 1415 of "3.1415" is left
        // alone, but "1234." at the end of a sentence is still grouped.
        const bool before = i > 0 && (joined(i - 1) || (mark(i - 1) && i > 1 && digit(i - 2)));
        const bool after = end < text.size() && (joined(end) || (mark(end) && digit(end + 1)));
        // Numbers under four digits need no grouping, and 18 digits always fit a 64-bit integer,
        // so stoll cannot overflow.
        if (plain.size() >= 4 && plain.size() <= 18 && !before && !after)
            out += locale.toString(qlonglong(std::stoll(plain))).toStdString();
        else
            out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string Format::currencyAmounts(std::string_view text, const QLocale& locale) {
    auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    auto upper = [&](size_t i) { return i < text.size() && text[i] >= 'A' && text[i] <= 'Z'; };
    std::string out;
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        const bool starts = digit(i) || (text[i] == '-' && digit(i + 1));
        // In "5-10 USD" the hyphen follows a digit, so it is copied as it stands and not read as a
        // minus; 10 then starts a number of its own.
        const bool alone = i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '.' ||
                                       text[i - 1] == ',' || text[i - 1] == '_');
        if (!starts || !alone) {
            out += text[i++];
            continue;
        }
        // The number: digits with commas between groups, then an optional point and digits.
        size_t end = text[i] == '-' ? i + 1 : i;
        std::string plain = text[i] == '-' ? "-" : "";
        // A comma counts as grouping wherever digits stand on both sides; the length of the groups
        // is not checked.
        while (digit(end) || (end < text.size() && text[end] == ',' && digit(end + 1) && digit(end - 1))) {
            if (text[end] != ',') plain += text[end];
            ++end;
        }
        int fraction = 0;
        if (end < text.size() && text[end] == '.' && digit(end + 1)) {
            plain += '.';
            ++end;
            while (digit(end)) {
                plain += text[end++];
                ++fraction;
            }
        }
        // Takes one space and exactly three capitals: "10 USD" qualifies, "10 USDT" does not.
        const bool coded = end + 4 <= text.size() && text[end] == ' ' && upper(end + 1) && upper(end + 2) && upper(end + 3) &&
                           !(end + 4 < text.size() && std::isalnum(static_cast<unsigned char>(text[end + 4])));
        // Copies the number alone and goes on from its end, so whatever follows is scanned in the
        // usual way.
        if (!coded || plain.size() > 24) {
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        const auto currency = core::Currency::fromRaw(std::string(text.substr(end + 1, 3)));
        if (!currency) {
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // Keeps the decimals as written: "-1,250.50 USD" arrives as "-1250.50" with fraction 2.
        // The step below skips the space and code, since the currency style marks the currency
        // itself.
        out += IcuText::decimal(plain, formatCurrency(*currency, fraction, fraction), locale);
        i = end + 4;
    }
    return out;
}

std::string Format::searched(std::string_view axis, double value, const QLocale& locale) {
    const std::string text = paramValue(value, locale);
    const size_t dot = axis.find('.');
    if (dot == std::string_view::npos || dot == 0) return text;
    for (size_t i = 0; i < dot; ++i)
        if (axis[i] < '0' || axis[i] > '9') return text;
    // "0.weight" with 25 reads 25%: the sign is appended without scaling, so the value must
    // already be in percent. Digits alone must stand before the first dot.
    return axis.substr(dot + 1) == "weight" ? text + "%" : text;
}

std::string Format::money(std::optional<core::Money> amount, const core::Currency& currency, bool cents,
                          const QLocale& locale) {
    if (!amount) return dash;
    const int d = cents ? formatCents(currency) : 0;
    return IcuText::decimal(amount->description(), formatCurrency(currency, d, d), locale);
}

std::string Format::signedMoney(core::Money amount, const core::Currency& currency, const QLocale& locale) {
    const int d = formatCents(currency);
    return IcuText::decimal(amount.description(), formatCurrency(currency, d, d, true), locale);
}

std::string Format::price(std::optional<core::Money> price, const core::Currency& currency, const QLocale& locale) {
    if (!price) return dash;
    // Shows at least the currency's usual decimals and at most four: with cents, 12.5 reads 12.50
    // and 12.3456 stays in full.
    return IcuText::decimal(price->description(), formatCurrency(currency, formatCents(currency), 4), locale);
}

std::string Format::dollars(std::optional<double> amount, const core::Currency& currency, bool cents,
                            const QLocale& locale) {
    if (!formatShows(amount)) return dash;
    const int d = cents ? formatCents(currency) : 0;
    return IcuText::number(*amount, formatCurrency(currency, d, d), locale);
}

std::string Format::signedDollars(std::optional<double> amount, const core::Currency& currency,
                                  const QLocale& locale) {
    if (!formatShows(amount)) return dash;
    return IcuText::number(*amount, formatCurrency(currency, 0, 0, true), locale);
}

std::string Format::symbol(const core::Currency& currency, const QLocale& locale) {
    std::string s = IcuText::currencySymbol(currency.rawValue(), locale);
    // A symbol made of letters, such as CHF, would run into the figure after it without a space;
    // "$" needs none.
    return IcuText::allLetters(s) ? s + " " : s;
}

}  // namespace qm::kit
