#include "kit/Design/Format.h"

#include <cmath>

#include "kit/Design/IcuText.h"

namespace qm::kit {

using IcuText::NumberSpec;
using IcuText::NumberStyle;

namespace {

bool formatShows(std::optional<double> v) { return v && std::isfinite(*v); }

int formatPercentDigits(double v, int digits) { return std::fabs(v) >= 10 ? 0 : std::max(0, digits); }

NumberSpec formatCurrency(const core::Currency& c, int minFraction, int maxFraction, bool signAlways = false) {
    return NumberSpec{NumberStyle::currency, minFraction, maxFraction, signAlways, c.rawValue()};
}

NumberSpec formatSpec(NumberStyle style, int minFraction, int maxFraction, bool signAlways = false) {
    return NumberSpec{style, minFraction, maxFraction, signAlways, {}};
}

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
    return IcuText::number(value, formatSpec(NumberStyle::percent, 0, std::max(0, maxDigits)), locale);
}

std::string Format::ratio(std::optional<double> value, int digits, const QLocale& locale) {
    if (!formatShows(value)) return dash;
    const int d = std::max(0, digits);
    return IcuText::number(*value, formatSpec(NumberStyle::plain, d, d), locale);
}

std::string Format::paramValue(double value, const QLocale& locale) {
    return IcuText::number(value, formatSpec(NumberStyle::plain, 0, 6), locale);
}

std::string Format::searched(std::string_view axis, double value, const QLocale& locale) {
    const std::string text = paramValue(value, locale);
    const size_t dot = axis.find('.');
    if (dot == std::string_view::npos || dot == 0) return text;
    for (size_t i = 0; i < dot; ++i)
        if (axis[i] < '0' || axis[i] > '9') return text;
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
    return IcuText::allLetters(s) ? s + " " : s;
}

}  // namespace qm::kit
