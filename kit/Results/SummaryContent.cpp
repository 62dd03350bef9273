/*
 * Builds the wording and lists that surround a run's figures, with no stored state: each function
 * works from its arguments alone. The chart title and the legend's benchmark amount are both held
 * against the same starting equity, written in whole units, so benchmarkStart and growthTitle must
 * keep the same format arguments to agree. The amount benchmarkStart returns is in the form that
 * equityKeys appends to the benchmark's name.
 */
#include "kit/Results/SummaryContent.h"

#include <algorithm>
#include <cmath>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/MetricRow.h"
#include "kit/Results/MetricGroups.h"

namespace qm::kit {

// The benchmark group is present in all three cases, either with items or with a sentence saying
// why there are none; only the long and short group can be left out.
std::vector<MetricListContent> SummaryContent::metricGroups(const core::RunFolder& run, const core::Metrics& m,
                                                            const EquityCurve& curve,
                                                            const std::optional<core::RunBreakdown>& breakdown,
                                                            const std::optional<std::string>& benchmarkName) {
    const auto currency = run.currency();
    std::vector<MetricListContent> groups;
    groups.push_back({"Activity", std::nullopt, MetricGroups::activity(m), std::nullopt});
    groups.push_back({"Trade quality", std::nullopt, MetricGroups::tradeQuality(m, currency), std::nullopt});
    if (!run.config.run.benchmark) {
        groups.push_back({"vs Benchmark", std::nullopt, {},
                          "This run has no benchmark. Choose one in the inspector to compare the strategy with the "
                          "market."});
    } else if (curve.hasBenchmark()) {
        // Without a breakdown the group is still listed, with the relation passed as empty.
        std::optional<core::RunBreakdown::Relation> relation;
        if (breakdown) relation = breakdown->benchmark;
        groups.push_back({"vs Benchmark", benchmarkName, MetricGroups::benchmark(m, relation), std::nullopt});
    } else {
        std::string empty = "The benchmark had no data for this run, so there is nothing to compare.";
        // Only the first matching warning is quoted, in parentheses after the sentence; the break
        // keeps repeats out.
        for (const auto& w : run.warnings)
            if (w.code == core::RunWarning::benchmarkUnavailable) {
                empty += " (" + DateText::isoDays(w.message) + ")";
                break;
            }
        groups.push_back({"vs Benchmark", benchmarkName, {}, empty});
    }
    auto sides = MetricGroups::directions(m, currency);
    if (!sides.empty()) groups.push_back({"Long / Short", std::nullopt, std::move(sides), std::nullopt});
    return groups;
}

std::vector<SummaryContent::LegendKey> SummaryContent::equityKeys(const std::optional<std::string>& comparedTitle,
                                                                  bool hasBenchmark,
                                                                  const std::optional<std::string>& benchmarkName,
                                                                  const std::optional<std::string>& benchmarkStart) {
    std::vector<LegendKey> keys{{"Strategy", LegendKey::Color::accent, false}};
    if (comparedTitle) keys.push_back({*comparedTitle, LegendKey::Color::secondary, true});
    if (hasBenchmark) {
        std::string name = benchmarkName.value_or("Benchmark");
        if (benchmarkStart) name += " from " + *benchmarkStart;
        keys.push_back({std::move(name), LegendKey::Color::benchmark, false});
    }
    return keys;
}

std::optional<std::string> SummaryContent::benchmarkStart(const EquityCurve& curve, const core::Metrics& metrics,
                                                          const core::Currency& currency) {
    if (curve.benchmarkSamples.empty()) return std::nullopt;
    const double units = curve.benchmarkSamples.front().equity;
    // llround has no defined result for infinity or NaN, so such a start counts as no start.
    if (!std::isfinite(units)) return std::nullopt;
    const core::Money first{std::llround(units * double(core::Money::kScale))};
    const std::string start = Format::money(first, currency, false);
    // The texts are compared, not the amounts: 100,000.20 and 100,000.40 both read as 100,000, and
    // the legend then stays without a start.
    if (start == Format::money(metrics.startEquity, currency, false)) return std::nullopt;
    return start;
}

std::string SummaryContent::growthTitle(const core::Metrics& metrics, const core::Currency& currency,
                                        std::optional<core::Money> startingCash) {
    const std::string start = Format::money(metrics.startEquity, currency, false);
    // Compared as text too, so a difference the title can't show doesn't add the suffix; without
    // starting cash the plain title is used.
    if (startingCash && Format::money(*startingCash, currency, false) != start)
        return "Growth of " + start + " from the first close";
    return "Growth of " + start;
}

std::optional<std::string> SummaryContent::exposureNote(const std::vector<ExposureLine>& lines) {
    // An empty list gets no note either, and the check keeps lines[0] within range.
    if (lines.size() != 1) return std::nullopt;
    if (lines[0] == ExposureLine::short_)
        return "Short positions only: gross exposure is the short side, and net is its negative.";
    return "Long positions only: gross and net exposure equal the long side.";
}

double SummaryContent::figuresWidth(bool change, bool benchmark) {
    return std::max(MetricRow::tableWidth(change, benchmark), 320.0);
}

}  // namespace qm::kit
