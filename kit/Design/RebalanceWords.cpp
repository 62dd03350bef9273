/*
 * Words a rebalance period in three forms. Calendar periods have fixed words, while a period in
 * days has its count written into the text, so each method treats that kind apart.
 */
#include "kit/Design/RebalanceWords.h"

namespace qm::kit {

using Kind = core::RebalancePeriod::Kind;

namespace {
// A period in days has no unit word here; `when` and `often` return before asking for one.
const char* rebalanceUnit(Kind k) {
    switch (k) {
    case Kind::week: return "week";
    case Kind::month: return "month";
    case Kind::quarter: return "quarter";
    case Kind::days: break;
    }
    return "";
}
}  // namespace

std::string RebalanceWords::title(const core::RebalancePeriod& p) {
    switch (p.kind) {
    case Kind::week: return "Weekly";
    case Kind::month: return "Monthly";
    case Kind::quarter: return "Quarterly";
    case Kind::days: break;
    }
    return "Every " + std::to_string(p.count) + " days";
}

std::string RebalanceWords::when(const core::RebalancePeriod& p) {
    if (p.kind == Kind::days) return "every " + std::to_string(p.count) + " trading days";
    return std::string("on the first trading day of each ") + rebalanceUnit(p.kind);
}

std::string RebalanceWords::often(const core::RebalancePeriod& p) {
    if (p.kind == Kind::days) return "every " + std::to_string(p.count) + " trading days";
    // The adverb is the unit plus "ly": "quarter" becomes "quarterly".
    return std::string(rebalanceUnit(p.kind)) + "ly";
}

}  // namespace qm::kit
