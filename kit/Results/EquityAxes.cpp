/*
 * Works out both charts' ranges and ticks once, in the constructor; the label methods only format
 * the stored ticks. The equity range starts from the curve's padded values and is then widened, so
 * ticks must be computed after the widening to cover the compared values too.
 */
#include "kit/Results/EquityAxes.h"

#include <algorithm>
#include <cmath>

#include "kit/Results/ResultsFormat.h"

namespace qm::kit {

EquityAxes::EquityAxes(const EquityCurve& curve, bool logScale, const std::vector<double>& alongside,
                       const core::Currency& cur)
    : currency(cur) {
    const auto values = curve.plottedValues();
    ClosedRange range = logScale ? ChartScale::logDomain(values, 0.05) : ChartScale::linearDomain(values, 0.05, false);
    for (double v : alongside) {
        // A log axis has no place for zero or negative values, and a value that isn't finite would
        // spoil the range.
        if (!std::isfinite(v) || (logScale && v <= 0)) continue;
        range.lower = std::min(range.lower, v);
        range.upper = std::max(range.upper, v);
    }
    equityDomain = range;
    equityTicks = logScale ? ChartScale::logTicks(range) : ChartScale::linearTicks(range, 4);
    drawdownDomain = curve.drawdownDomain();
    drawdownTicks = ChartScale::linearTicks(drawdownDomain, 3);
}

std::vector<std::string> EquityAxes::equityLabels() const {
    // The formatter is made from the whole set of ticks, then applied to each.
    auto f = ResultsFormat::dollarLabels(equityTicks, currency);
    std::vector<std::string> out;
    for (double t : equityTicks) out.push_back(f(t));
    return out;
}

std::vector<std::string> EquityAxes::drawdownLabels() const {
    auto f = ResultsFormat::percentLabels(drawdownTicks);
    std::vector<std::string> out;
    for (double t : drawdownTicks) out.push_back(f(t));
    return out;
}

std::vector<std::string> EquityAxes::labels() const {
    auto out = equityLabels();
    for (auto& l : drawdownLabels()) out.push_back(std::move(l));
    return out;
}

}  // namespace qm::kit
