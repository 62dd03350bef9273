#pragma once
// What a run's time charts show, in words, for a screen reader: the drawdown chart's deepest fall
// and where it ended, and each exposure line's average and highest share of equity.
#include <optional>
#include <string>

#include "kit/Results/Series.h"

namespace qm::kit {

struct ChartWords {
    // "Deepest −12.3% on Mar 20, 2020; −2.1% on Dec 31, 2024, the last day." followed, when the
    // curve has a benchmark, by "SYNSPY: deepest −33.7% on Mar 23, 2020." Empty without samples.
    static std::string drawdown(const EquityCurve& curve, const std::optional<std::string>& benchmarkName);
    // One sentence per line drawn, in the chart's order: "Long: 45.2% on average, largest 98.0% on
    // Jun 3, 2019." (the largest in size: a short line's lowest). Empty without samples.
    static std::string exposure(const ExposureSeries& exposure);
};

}  // namespace qm::kit
