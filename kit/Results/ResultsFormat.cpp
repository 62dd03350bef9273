/*
 * Formats amounts, axis labels, dates, spans and security names for the results views. The three
 * label makers work out the precision once from the tick spacing and return a function that
 * captures it, so the labels of one axis share the same step. benchmarkName builds on ticker,
 * which falls back from the day's ticker to the last listed one and then to the id.
 */
#include "kit/Results/ResultsFormat.h"

#include <QDate>
#include <cmath>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"
#include "kit/Results/ChartScale.h"

namespace qm::kit {

namespace {

std::string resultsNumber(double v, int minFraction, int maxFraction, const QLocale& locale) {
    IcuText::NumberSpec spec;
    spec.minFraction = minFraction;
    spec.maxFraction = maxFraction;
    return IcuText::number(v, spec, locale);
}

}  // namespace

std::string ResultsFormat::compactDollars(double amount, const core::Currency& currency, std::optional<double> step,
                                          const QLocale& locale) {
    // Infinity and NaN leave here, before a size is used to choose the suffix.
    if (!std::isfinite(amount)) return Format::dash;
    const std::string sign = amount < 0 ? "\u2212" : "";
    // The size is formatted without its sign, so the minus can stand before the currency symbol
    // instead of between symbol and digits.
    const double m = std::fabs(amount);
    double divisor = 1;
    std::string suffix;
    if (m >= 1'000'000) {
        divisor = 1'000'000;
        suffix = "M";
    } else if (m >= 1'000) {
        divisor = 1'000;
        suffix = "K";
    }
    const double x = m / divisor;
    std::string number;
    // The step is divided like the amount: ticks 500 apart at 1,500 are 0.5 apart in thousands,
    // and the decimals are chosen for 0.5. Without a step, 1,250,000 becomes 1.25 with "M" and
    // 12,500 becomes 12.5 with "K".
    if (step && *step > 0)
        number = resultsNumber(x, 0, ChartScale::decimals(*step / divisor), locale);
    else if (divisor == 1)
        number = resultsNumber(x, 0, 0, locale);
    else  // one to three significant digits
        number = resultsNumber(x, 0, x < 10 ? 2 : x < 100 ? 1 : 0, locale);
    return sign + Format::symbol(currency, locale) + number + suffix;
}

ResultsFormat::Labels ResultsFormat::dollarLabels(const std::vector<double>& ticks, const core::Currency& currency,
                                                  const QLocale& locale) {
    auto step = ChartScale::step(ticks);
    // Everything is captured by value, so the returned function may outlive the ticks and the
    // other arguments.
    return [step, currency, locale](double v) { return compactDollars(v, currency, step, locale); };
}

ResultsFormat::Labels ResultsFormat::percentLabels(const std::vector<double>& ticks, const QLocale& locale) {
    auto step = ChartScale::step(ticks);
    // Ticks are fractions but labels are percents, so the step is scaled first: 0.005 needs the
    // decimals of 0.5.
    const int d = step ? ChartScale::decimals(*step * 100) : 0;
    return [d, locale](double v) { return Format::percentUpTo(v, d, locale); };
}

ResultsFormat::Labels ResultsFormat::ratioLabels(const std::vector<double>& ticks, const QLocale& locale) {
    auto step = ChartScale::step(ticks);
    // Ratios keep at least one decimal even when the ticks are whole numbers apart.
    const int d = std::max(1, step ? ChartScale::decimals(*step) : 1);
    return [d, locale](double v) { return std::isfinite(v) ? Format::ratio(v, d, locale) : std::string(Format::dash); };
}

std::string ResultsFormat::month(const YearMonth& month, const QLocale& locale) {
    // The 1 only completes the date; the pattern shows year and month.
    return IcuText::date(month.year, month.month, 1, "yMMM", locale);
}

std::string ResultsFormat::length(const core::Metrics& metrics, const QLocale& locale) {
    // From one year on the length is given in years with one decimal, below that in trading days.
    if (metrics.years >= 1) return Format::ratio(metrics.years, 1, locale) + " years";
    if (metrics.days == 1) return "1 trading day";
    return locale.toString(static_cast<qlonglong>(metrics.days)).toStdString() + " trading days";
}

std::string ResultsFormat::calendarSpan(const core::Day& from, const core::Day& to, const QLocale& locale) {
    // Whole months reached: a month counts once its day of the month is reached again (Jan 31 to
    // Feb 28 is under a month).
    int64_t months = int64_t(to.year - from.year) * 12 + (to.month - from.month);
    // From 15 Jan 2020 to 14 Mar 2021 the calendar months differ by 14; day 14 comes before 15, so
    // 13 remain and the text is "1 year, 1 month".
    if (to.day < from.day) --months;
    if (months >= 1) {
        std::string out;
        if (months >= 12) out = IcuText::counted(months / 12, "year", "years", locale);
        // Skipped for whole years, so 24 months read "2 years" with no month part.
        if (months % 12 != 0) {
            if (!out.empty()) out += ", ";
            out += IcuText::counted(months % 12, "month", "months", locale);
        }
        return out;
    }
    const qint64 days = QDate(from.year, from.month, from.day).daysTo(QDate(to.year, to.month, to.day));
    // Reached for spans under a month, and for a `to` before `from`, whose negative count is
    // raised to 0.
    return IcuText::counted(std::max<qint64>(days, 0), "day", "days", locale);
}

std::string ResultsFormat::ticker(core::SecurityID id, const std::optional<core::Day>& day, const core::RunFolder& run) {
    if (const auto* info = run.security(id)) {
        if (day)
            if (auto t = info->ticker(*day)) return *t;
        // Used when no day is given or the security has no ticker on that day.
        if (!info->tickers.empty()) return info->tickers.back().ticker;
    }
    return "#" + std::to_string(id.rawValue);
}

std::optional<std::string> ResultsFormat::benchmarkName(const core::RunFolder& run) {
    if (!run.config.run.benchmark) return std::nullopt;
    std::optional<core::Day> last;
    // The benchmark is named as of the run's last day; a run without daily rows passes no day and
    // gets the last listed ticker.
    if (!run.daily.empty()) last = run.daily.back().day;
    return ticker(*run.config.run.benchmark, last, run);
}

}  // namespace qm::kit
