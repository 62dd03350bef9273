#pragma once
// The twelve headline figures of a run: each value as the metric catalogue writes it, its change
// against the compared run and the benchmark's value where the benchmark has one.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/run/Metrics.h"
#include "kit/Design/MetricRow.h"
#include "kit/Results/Series.h"

namespace qm::kit {

struct SummaryFigures {
    enum class Kind { percent, ratio, count };

    struct Figure {
        std::string label;
        Kind kind = Kind::ratio;
        std::optional<bool> higherIsBetter;
        std::function<std::optional<double>(const core::Metrics&)> value;
    };

    // The fixed table of the twelve figures, in order.
    static const std::vector<Figure>& figures();

    // One row per figure; with `benchmark` the first three rows carry the benchmark's value.
    static std::vector<MetricRow> rows(const core::Metrics& metrics, const EquityCurve& curve,
                                       const std::optional<core::Metrics>& compared, bool benchmark);
    // CAGR, Sharpe and Max drawdown, without benchmark values.
    static std::vector<MetricRow> headline(const core::Metrics& metrics, const std::optional<core::Metrics>& compared);

    // A difference in percentage points: "+2.3 pts", "+150 pts", "+12k pts".
    static std::string points(double x);
    // The change of a figure from `b` to `a`, with its tone; nothing when either is absent or not finite.
    static std::optional<std::pair<std::string, Tone>> difference(std::optional<double> a, std::optional<double> b,
                                                                  const Figure& figure);
};

}  // namespace qm::kit
