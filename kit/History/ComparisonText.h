#pragma once
// What the comparison under the runs table writes: growth values on its axis, legend and readout,
// the cells of its metrics table, the linear range of its growth chart, and the lines of the
// callout shown when the compared runs are not like-for-like.
#include <QLocale>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "core/values/Currency.h"
#include "kit/History/HistoryModel.h"
#include "kit/History/RunComparison.h"

namespace qm::kit::ComparisonText {

// The callout's title and its sentence above the lines.
inline constexpr const char* calloutTitle = "Not like-for-like";
inline constexpr const char* calloutText =
    "These runs differ in more than the strategy, so their numbers can\u2019t be compared one to one.";
// The metrics table's caption, shown while two or more runs are compared.
inline constexpr const char* bestCaption = "Teal marks the best value of each row where higher or lower is better.";
// The Scale control's tooltips.
inline constexpr const char* scaleHelp = "Vertical scale";
inline constexpr const char* noLogScale = "A log scale needs equity above zero throughout";

// A growth value (what $1 invested at the start is worth): money with cents in `currency`, or a
// plain number with two fraction digits without one; "—" when missing or not finite.
std::string growth(std::optional<double> value, const std::optional<core::Currency>& currency,
                   const QLocale& locale = QLocale());

// The account currency all the runs share; none when they use more than one, or for no runs.
std::optional<core::Currency> commonCurrency(const std::vector<ComparedRun>& runs);

// The growth chart's linear range: every growth value and the start (1.0), widened by 5 % of the
// span at each end, and by at least 0.01.
GrowthCurve::Domain linearDomain(const std::vector<std::vector<GrowthPoint>>& curves);
// The ticks of that range: as near five as the axis's labels allow, each on a whole cent, so that
// no two labels of the axis read alike (a flat curve's range is two cents wide).
std::vector<double> linearTicks(const GrowthCurve::Domain& domain);

// A run setting's key in words: "start" → "start date", "borrow" → "borrow cost", …; any other key
// with its underscores as spaces.
std::string settingName(const std::string& key);

// A metric cell by the metric's unit; dollar amounts in the run's own currency. Missing values,
// and values that are not finite (or, for whole counts and days, beyond a 64-bit integer), read "—".
std::string cell(std::optional<double> value, ComparedMetrics::Unit unit, const core::Currency& currency,
                 const QLocale& locale = QLocale());

// A metric row's cells, one per run, each with whether it carries the best mark. Where a best value
// would read the same as a value that is not best ("1.20" beside "1.20"), the row shows more
// fraction digits, up to two more, until they read apart; values that still read alike are alike
// as far as a person can see, so each of them is marked when one is, and none is when every value
// of the row reads alike. Runs without a currency of their own use the first run's.
struct MetricCell {
    std::string text;
    bool best = false;
    friend bool operator==(const MetricCell&, const MetricCell&) = default;
};
std::vector<MetricCell> cells(const RunComparison::MetricRow& row, const std::vector<core::Currency>& currencies,
                              const QLocale& locale = QLocale());

// Whether a metric opens a group of rows in the table (a rule goes above it, unless it is the
// first row shown).
bool opensGroup(ComparedMetric metric);

// One line of the callout: a bold lead-in, then the detail, whose `mono` piece (fingerprints,
// versions) is set in a monospaced face.
struct IssueLine {
    std::string lead;
    std::string before;
    std::string mono;
    std::string after;
    // The line's tooltip: the whole fingerprints of a data line; empty for the others.
    std::string help = {};
    std::string text() const { return lead + before + mono + after; }
    friend bool operator==(const IssueLine&, const IssueLine&) = default;
};
// Data issues name each run's data by its library entry (`dataNames`, by fingerprint), versions of
// one entry by their last days (`lastDays`); `help` then holds the whole fingerprints.
IssueLine line(const RunComparison::Issue& issue, const std::map<std::string, std::string>& dataNames = {},
               const std::map<std::string, core::Day>& lastDays = {}, const QLocale& locale = QLocale());

// What each fingerprint's data goes by: its library entry's name, else "not in the library"; where
// two would read alike, each of them is told apart by the last day its data holds ("My Stocks (to
// May 16, 2022)"), or by its fingerprint's first 8 characters where no last day tells them apart.
std::vector<std::string> dataLabels(const std::vector<std::string>& prints,
                                    const std::map<std::string, std::string>& dataNames,
                                    const std::map<std::string, core::Day>& lastDays = {}, const QLocale& locale = QLocale());

}  // namespace qm::kit::ComparisonText
