#pragma once
// The numbers behind a spread card: where a run's own figure stands among the same figure over many
// simulated variants (random entries, bootstrap replays, reshuffled trade orders). The horizontal
// domain, its ticks and labels, the tone of each figure and the spoken summary.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/results/Distribution.h"
#include "kit/Design/Tone.h"
#include "kit/Results/ChartScale.h"

namespace qm::kit::SpreadScale {

using Format = std::function<std::string(std::optional<double>)>;

// The 5th to 95th percentile, widened to take in the run's value, with a margin of 8 % of the span
// (at least 0.005 for percentages, 0.05 otherwise). Percentiles out of order or not finite never
// give an empty or inverted range: the domain spans the finite values, 0…1 when there are none.
ClosedRange domain(const core::Distribution& dist, std::optional<double> actual, bool percent);
// About `count` ticks over the domain (five unless a short axis wants fewer).
std::vector<double> ticks(ClosedRange domain, int count = 5);
// The axis labels: percentages with the decimals the step needs, or plain numbers with 0–2 decimals.
std::vector<std::string> tickLabels(const std::vector<double>& ticks, bool percent);
// A figure's tone: neutral on a plain card; on a percent card gain above 0, loss below, missing
// when absent or not finite.
Tone tone(std::optional<double> value, bool percent);
// "5% a, median b, 95% c" and, with the run's value, ", this run d".
std::string spoken(const core::Distribution& dist, std::optional<double> actual, const std::string& actualLabel,
                   const Format& format);

}  // namespace qm::kit::SpreadScale
