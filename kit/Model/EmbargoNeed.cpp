#include "kit/Model/EmbargoNeed.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <initializer_list>
#include <limits>

namespace qm::kit {

namespace {

// By Unicode code points after canonical composition.
bool embargoSortsBefore(const std::string& a, const std::string& b) {
    const auto ua = QString::fromStdString(a).normalized(QString::NormalizationForm_C).toUcs4();
    const auto ub = QString::fromStdString(b).normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

// The sum of counts of days or bars, none below zero, held at the largest int64_t.
int64_t embargoSum(std::initializer_list<int64_t> counts) {
    int64_t total = 0;
    for (int64_t c : counts)
        if (__builtin_add_overflow(total, std::max<int64_t>(c, 0), &total)) return std::numeric_limits<int64_t>::max();
    return total;
}

}  // namespace

int64_t EmbargoNeed::days() const {
    // A script may name a look-back far beyond any data (sma(close, 9223372036854775000) checks
    // clean): the sum stops at the largest count rather than wrapping round to a negative one.
    if (!sessionBars || *sessionBars <= 0) return embargoSum({lookback, holding});
    const int64_t s = *sessionBars;
    const int64_t bars = embargoSum({lookbackBars, rebalancePeriod ? 0 : holding});
    const int64_t sessions = bars / s + (bars % s != 0 ? 1 : 0);
    return embargoSum({sessions, lookbackDays, rebalancePeriod ? holding : 0, 1});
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
