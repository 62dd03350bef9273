#include "kit/Model/EmbargoNeed.h"

#include <QList>
#include <QString>
#include <algorithm>

namespace qm::kit {

namespace {

// By Unicode code points after canonical composition.
bool embargoSortsBefore(const std::string& a, const std::string& b) {
    const auto ua = QString::fromStdString(a).normalized(QString::NormalizationForm_C).toUcs4();
    const auto ub = QString::fromStdString(b).normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

}  // namespace

int64_t EmbargoNeed::days() const {
    if (!sessionBars || *sessionBars <= 0) return lookback + holding;
    const int64_t s = *sessionBars;
    const int64_t bars = lookbackBars + (rebalancePeriod ? 0 : holding);
    const int64_t sessions = (bars + s - 1) / s;
    return sessions + lookbackDays + (rebalancePeriod ? holding : 0) + 1;
}

std::optional<EmbargoNeed> EmbargoNeed::of(const std::vector<std::pair<std::string, core::ScriptCheck>>& checks,
                                           std::optional<int64_t> sessionBars) {
    std::optional<EmbargoNeed> best;
    for (const auto& [name, check] : checks) {
        if (!check.lookback) continue;
        EmbargoNeed n;
        n.script = name;
        n.lookback = *check.lookback;
        if (check.maxBars) {
            n.holding = *check.maxBars;
        } else if (check.rebalance) {
            n.holding = std::max(check.rebalance->days, assumedHolding);
            n.rebalancePeriod = check.rebalance->days > assumedHolding;
            n.holdingAssumed = true;
        } else {
            n.holding = assumedHolding;
            n.holdingAssumed = true;
        }
        n.sessionBars = sessionBars;
        n.lookbackBars = check.lookbackBars.value_or(*check.lookback);
        n.lookbackDays = check.lookbackDays.value_or(0);
        if (!best || n.days() > best->days() || (n.days() == best->days() && embargoSortsBefore(n.script, best->script)))
            best = n;
    }
    return best;
}

}  // namespace qm::kit
