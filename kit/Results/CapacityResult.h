#pragma once
// A capacity test told in words and rows: the subtitle with the cash multiples and the volume cap,
// the sentence on fills larger than their whole bar, the cap every run kept to, the rows as a
// table, and the chart's geometry (columns, the CAGR band and the cut bars). Pure functions of the
// engine's record; every multiple, cap and figure comes from it.
#include <QLocale>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/results/CapacityTest.h"
#include "core/values/Currency.h"
#include "core/values/Money.h"
#include "kit/Results/ChartScale.h"

namespace qm::kit::CapacityResult {

struct Row {
    std::optional<int64_t> scale;  // none on the saved run's own row
    std::string cash;
    core::RandomEntries::Figures figures;
    std::optional<double> cut;
    std::optional<double> median;
    std::optional<double> p90;
    friend bool operator==(const Row&, const Row&) = default;
};

// A fraction as a percent with one or two significant digits: 0.003 → "0.3%"; "—" when missing.
std::string share(std::optional<double> fraction, const QLocale& locale = QLocale());
// "1× to 100× the cash, each order capped at 1% of its bar’s volume, this run’s own cap"
std::string subtitle(const core::CapacityTest& test, const QLocale& locale = QLocale());
std::string overVolumeSentence(const core::CapacityTest& test, const QLocale& locale = QLocale());
std::string capSentence(const core::CapacityTest& test, const QLocale& locale = QLocale());
// The saved run without a cap first when the test imposed one, then one row per scale.
std::vector<Row> rows(const core::CapacityTest& test, const core::Currency& currency,
                      const QLocale& locale = QLocale());
// Whole currency units of the amount; "—" when missing.
std::string cashText(std::optional<core::Money> amount, const core::Currency& currency,
                     const QLocale& locale = QLocale());
// The locale's short compact currency form of the amount ("$100K", "$1M").
std::string compactCash(const core::Money& amount, const core::Currency& currency, const QLocale& locale = QLocale());
// The hover sentence of one scaled run.
std::string help(const core::CapacityTest::Scale& scale, const core::Currency& currency,
                 const QLocale& locale = QLocale());
// The test as tab-separated lines under a header, no line feed after the last.
std::string copyText(const core::CapacityTest& test, const core::Currency& currency,
                     const QLocale& locale = QLocale());

// Where the chart puts things, in points of a plot area 188 tall.
struct Geometry {
    static constexpr double height = 188;
    static constexpr double floor = 166;   // the bars stand here
    static constexpr double cashY = 178;   // the cash labels' centre
    ClosedRange domain;                    // of the CAGRs shown
    std::optional<double> baseline;        // the saved run's CAGR without a cap
    double topCut = 0.01;                  // the cut drawn 40 tall
    double slot = 0;                       // a column's width

    static Geometry of(const core::CapacityTest& test, double width);
    double x(size_t column) const { return (double(column) + 0.5) * slot; }
    double y(double cagr) const;
    // The bar of a cut: its height above the floor (2 at least for any cut above 0).
    double barHeight(std::optional<double> cut) const;
    double barWidth() const { return std::min(slot * 0.5, 34.0); }
};

}  // namespace qm::kit::CapacityResult
