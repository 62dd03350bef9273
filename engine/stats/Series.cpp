/*
 * Turns daily equity and cash flows into returns, and measures return or value series.
 * timeWeighted treats the account as fund units, so a deposit or withdrawal changes the number of
 * units and not their price. periodSharpe builds on varies, sampleDeviation and mean; the two
 * drawdown functions are single passes that stand alone. No state is kept between calls.
 */
#include "engine/stats/Series.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qm::engine::stats {

TimeWeighted timeWeighted(std::span<const core::DailyRow> daily, std::span<const core::Money> flows) {
    if (!flows.empty() && flows.size() != daily.size())
        throw std::invalid_argument("flows must be empty or give one amount per daily row");
    TimeWeighted out;
    out.index.reserve(daily.size());
    if (daily.empty()) return out;

    // `units` is the number of fund units outstanding; 0 while the account holds nothing.
    double units = 0;
    double price = 1;
    const double first = static_cast<double>(daily[0].equity.micros);
    if (first > 0) units = first;
    out.index.push_back(price);

    // Row 0 has no previous equity to give a return, and its flow is not read: the first equity
    // already sets the units.
    for (size_t i = 1; i < daily.size(); ++i) {
        const double equity = static_cast<double>(daily[i].equity.micros);
        const double flow = flows.empty() ? 0.0 : static_cast<double>(flows[i].micros);
        const double previous = static_cast<double>(daily[i - 1].equity.micros);
        if (units > 0 && previous > 0) {
            const double beforeFlow = equity - flow;
            out.returns.push_back(beforeFlow / previous - 1);
            out.returnRows.push_back(i);
            price = beforeFlow / units;
            if (price > 0 && equity > 0) {
                // Units traded at the price before the flow keep units × price equal to equity:
                // 100, then 160 after a deposit of 50, gives price 1.1 and 100 + 50 / 1.1 ≈ 145.45
                // units, worth 160.
                if (flow != 0) units += flow / price;
                // Rounding in a near-total withdrawal can leave 0 or less; the negated test also
                // catches NaN.
                if (!(units > 0)) units = 0;
            } else {
                units = 0;
            }
        } else if (equity > 0 && price > 0) {
            // Money arrives in an empty account: units are issued at the standing price.
            units = equity / price;
        }
        out.index.push_back(price);
    }
    return out;
}

double mean(std::span<const double> values) {
    if (values.empty()) return 0;
    double sum = 0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

double sampleDeviation(std::span<const double> values) {
    if (values.size() < 2) return 0;
    const double m = mean(values);
    double sum = 0;
    for (double v : values) sum += (v - m) * (v - m);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

bool varies(std::span<const double> values) {
    if (values.size() < 2) return false;
    const double sd = sampleDeviation(values);
    double scale = 0;
    for (double v : values) scale = std::max(scale, std::fabs(v));
    // Returns computed from different amounts that stand in the same ratio differ in their last
    // bits; that is not variation.
    return sd > 1e-12 * scale && std::isfinite(sd);
}

std::optional<double> periodSharpe(std::span<const double> returns) {
    if (!varies(returns)) return std::nullopt;
    // varies has ruled out a zero deviation, so this never divides by 0.
    const double s = mean(returns) / sampleDeviation(returns);
    if (!std::isfinite(s)) return std::nullopt;
    return s;
}

double maxDrawdown(std::span<const double> values, double start) {
    double peak = start;
    double worst = 0;
    for (double v : values) {
        if (v > peak) peak = v;
        if (peak > 0) worst = std::min(worst, v / peak - 1);
    }
    return worst;
}

// The peak starts at 1 and never sinks, so the division needs no guard and a loss on the first
// return counts. replayLanes does the same operations in the same order to match these bits, so
// change both together.
double compoundedMaxDrawdown(std::span<const double> returns) {
    double value = 1;
    double peak = 1;
    double worst = 0;
    for (double r : returns) {
        value *= 1 + r;
        if (value > peak) peak = value;
        worst = std::min(worst, value / peak - 1);
    }
    return worst;
}

}  // namespace qm::engine::stats
