#pragma once
// The value axes of a run's equity and drawdown charts: their ranges, ticks and every tick's label.
// Charts stacked with them size their value labels by `labels()` so their plots line up.
#include <string>
#include <vector>

#include "core/values/Currency.h"
#include "kit/Results/ChartScale.h"
#include "kit/Results/Series.h"

namespace qm::kit {

struct EquityAxes {
    ClosedRange equityDomain;
    std::vector<double> equityTicks;
    ClosedRange drawdownDomain;
    std::vector<double> drawdownTicks;
    core::Currency currency = core::Currency::usd();

    // `alongside`: other values the equity axis must cover (a compared run's equity), unpadded.
    EquityAxes(const EquityCurve& curve, bool logScale, const std::vector<double>& alongside,
               const core::Currency& currency);

    std::vector<std::string> equityLabels() const;
    std::vector<std::string> drawdownLabels() const;
    // Every equity tick's label, then every drawdown tick's.
    std::vector<std::string> labels() const;
};

}  // namespace qm::kit
