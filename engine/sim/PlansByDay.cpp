/*
 * Goes through the later plans in turn and returns the first reason one of them can't take over.
 */
#include "engine/sim/PlansByDay.h"

namespace qm::engine::sim {

std::optional<std::string> plansByDayProblem(const lang::Plan& first, const std::vector<PlanFrom>& later) {
    const auto& outs = first.outputs();
    for (size_t i = 0; i < later.size(); ++i) {
        const PlanFrom& p = later[i];
        if (!p.plan) return "the rules from " + p.from.iso() + " have no plan";
        // Strict, so two entries from the same day are refused too.
        if (i > 0 && !(later[i - 1].from < p.from))
            return "the rules from " + p.from.iso() + " do not follow those from " + later[i - 1].from.iso();
        const auto& other = p.plan->outputs();
        // Unequal sizes end the check here, before the loop could index past the shorter list.
        // Node and program need only agree on being negative or not: 4 and 9 match, 4 and -1
        // don't.
        bool same = other.size() == outs.size();
        for (size_t o = 0; same && o < outs.size(); ++o)
            same = other[o].role == outs[o].role && other[o].stmt == outs[o].stmt && (other[o].node < 0) == (outs[o].node < 0) &&
                   (other[o].program < 0) == (outs[o].program < 0);
        if (!same) return "the rules from " + p.from.iso() + " come from another script";
    }
    return std::nullopt;
}

}  // namespace qm::engine::sim
