#pragma once
// What a run's Summary tab says around its figures: the metric groups it lists, the equity
// chart's title and legend, the note under a one-line exposure chart and the width of its
// headline table.
#include <optional>
#include <string>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"
#include "kit/Results/ExposureLine.h"
#include "kit/Results/MetricItem.h"
#include "kit/Results/Series.h"

namespace qm::kit {

struct SummaryContent {
    struct LegendKey {
        enum class Color { accent, secondary, benchmark };
        std::string name;
        Color color = Color::accent;
        bool dashed = false;
        friend bool operator==(const LegendKey&, const LegendKey&) = default;
    };

    // "Activity", "Trade quality", "vs Benchmark" and, when either side traded, "Long / Short".
    static std::vector<MetricListContent> metricGroups(const core::RunFolder& run, const core::Metrics& metrics,
                                                       const EquityCurve& curve,
                                                       const std::optional<core::RunBreakdown>& breakdown,
                                                       const std::optional<std::string>& benchmarkName);
    // "Strategy", then the compared run's title (dashed), then the benchmark. A benchmark that
    // starts from another amount than the strategy's line says so: "SYNSPY from $100,000".
    static std::vector<LegendKey> equityKeys(const std::optional<std::string>& comparedTitle, bool hasBenchmark,
                                             const std::optional<std::string>& benchmarkName,
                                             const std::optional<std::string>& benchmarkStart = std::nullopt);
    // The amount the benchmark's line starts from, in whole currency units, when it isn't the
    // amount the title gives for the strategy's (the benchmark is bought with the starting cash,
    // while the strategy's line starts at its first close); nothing when they read alike or
    // there is no benchmark.
    static std::optional<std::string> benchmarkStart(const EquityCurve& curve, const core::Metrics& metrics,
                                                     const core::Currency& currency);
    // "Growth of $100,000": the starting equity in whole currency units. The figures start at the
    // first day's close; when its equity isn't the starting cash (a first day's costs, a replayed
    // account), the title says where it starts: "Growth of $99,830 from the first close".
    static std::string growthTitle(const core::Metrics& metrics, const core::Currency& currency,
                                   std::optional<core::Money> startingCash = std::nullopt);
    // The sentence under an exposure chart of one line; nothing for four lines.
    static std::optional<std::string> exposureNote(const std::vector<ExposureLine>& lines);
    // The figures column: the table's width, at least 320.
    static double figuresWidth(bool change, bool benchmark);
    // The headline table's height for `rows` rows: 24 per row, 28 for the header, 4 for the frame.
    static double tableHeight(size_t rows) { return 24.0 * double(rows) + 32; }
};

}  // namespace qm::kit
