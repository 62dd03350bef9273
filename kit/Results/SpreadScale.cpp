/*
 * Places a run's figure on the axis of a simulated distribution and words the result. The domain
 * comes first, ticks are laid over it, and the labels take their precision from the spacing of
 * those ticks. The tone and the spoken summary work from the figures alone.
 */
#include "kit/Results/SpreadScale.h"

#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace qm::kit::SpreadScale {

ClosedRange domain(const core::Distribution& dist, std::optional<double> actual, bool percent) {
    const double minimum = percent ? 0.005 : 0.05;
    double lo = INFINITY, hi = -INFINITY;
    // In order and finite, the quartiles lie between q05 and q95 and change nothing; otherwise
    // every finite value takes part so that the range still holds what is drawn.
    for (double v : {dist.q05, dist.q25, dist.q50, dist.q75, dist.q95}) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (actual && std::isfinite(*actual)) {
        lo = std::min(lo, *actual);
        hi = std::max(hi, *actual);
    }
    // Still infinity and -infinity when no value was finite, so the comparison fails.
    if (!(lo <= hi)) return {0, 1};
    // For percentages from 0.02 to 0.12 the span is 0.10 and the margin 0.008, giving 0.012 to
    // 0.128. When all values are equal the span is 0, and the minimum keeps the range from
    // collapsing.
    double margin = (hi - lo) * 0.08;
    if (!(margin > minimum)) margin = minimum;
    const ClosedRange out{lo - margin, hi + margin};
    if (!std::isfinite(out.lower) || !std::isfinite(out.upper) || !(out.lower < out.upper)) return {0, 1};
    return out;
}

std::vector<double> ticks(ClosedRange d, int count) { return ChartScale::linearTicks(d, count); }

std::vector<std::string> tickLabels(const std::vector<double>& values, bool percent) {
    std::vector<std::string> out;
    out.reserve(values.size());
    const auto step = ChartScale::step(values);
    // The step is a fraction while the labels show percentages, so a step of 0.025 is measured as
    // 2.5. Without a step the labels get no decimals.
    const int digits = percent && step ? ChartScale::decimals(*step * 100) : 0;
    for (double v : values) out.push_back(percent ? kit::Format::percentUpTo(v, digits) : IcuText::number(v, IcuText::NumberSpec{IcuText::NumberStyle::plain, 0, 2, false, {}}, QLocale()));
    return out;
}

Tone tone(std::optional<double> value, bool percent) {
    if (!percent) return Tone::neutral;
    if (!value || !std::isfinite(*value)) return Tone::missing;
    if (*value > 0) return Tone::gain;
    if (*value < 0) return Tone::loss;
    return Tone::neutral;
}

std::string spoken(const core::Distribution& dist, std::optional<double> actual, const std::string& actualLabel,
                   const Format& format) {
    std::string out = "5% " + format(dist.q05) + ", median " + format(dist.q50) + ", 95% " + format(dist.q95);
    if (actual) out += ", " + QString::fromStdString(actualLabel).toLower().toStdString() + " " + format(actual);
    return out;
}

}  // namespace qm::kit::SpreadScale
