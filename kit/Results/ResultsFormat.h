#pragma once
// Texts of result charts and headings: compact money and percent axis labels, months, run lengths,
// tickers and the benchmark's name, in the user's locale.
#include <QLocale>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/run/Metrics.h"
#include "core/run/RunFolder.h"
#include "core/values/Currency.h"
#include "kit/Results/Periods.h"

namespace qm::kit {

struct ResultsFormat {
    using Labels = std::function<std::string(double)>;

    // "−$2.5M", "$12.3K", "$999": sign, symbol, number, then "K" or "M".
    static std::string compactDollars(double amount, const core::Currency& currency, std::optional<double> step,
                                      const QLocale& locale = QLocale());
    static Labels dollarLabels(const std::vector<double>& ticks, const core::Currency& currency,
                               const QLocale& locale = QLocale());
    static Labels percentLabels(const std::vector<double>& ticks, const QLocale& locale = QLocale());
    static Labels ratioLabels(const std::vector<double>& ticks, const QLocale& locale = QLocale());
    // "Jan 2024".
    static std::string month(const YearMonth& month, const QLocale& locale = QLocale());
    // "4.2 years", "1 trading day", "37 trading days".
    static std::string length(const core::Metrics& metrics, const QLocale& locale = QLocale());
    // The calendar time from one day to a later one, at most two units: "1 year, 3 months",
    // "2 years", "5 months" once it reaches a month, else "12 days" ("1 day").
    static std::string calendarSpan(const core::Day& from, const core::Day& to, const QLocale& locale = QLocale());
    // The ticker on `day`, else the last one listed, else "#" and the id.
    static std::string ticker(core::SecurityID id, const std::optional<core::Day>& day, const core::RunFolder& run);
    // The benchmark's ticker on the run's last day; nothing when the run has no benchmark.
    static std::optional<std::string> benchmarkName(const core::RunFolder& run);
};

}  // namespace qm::kit
