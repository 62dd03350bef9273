#pragma once
// Rules that change during one run: a walk-forward's joined out-of-sample run trades each fold's
// days by that fold's winning setting on one continuous account. The run starts with its own plan;
// from each entry's day on, the day loop follows the entry's plan instead. Positions held across a
// change stay open and are managed from then on by the new rules (exits, time limits, and stop and
// target levels re-derived from the new settings).
#include <optional>
#include <string>
#include <vector>

#include "core/values/Day.h"
#include "engine/lang/Plan.h"

namespace qm::engine::sim {

struct PlanFrom {
    core::Day from;                     // the first day the plan's rules apply
    const lang::Plan* plan = nullptr;   // compiled from the same analysed script as the run's plan
};

// Why the day loop can't switch from `first` to `later` in turn, or nothing: every plan must come
// from the same script (the same outputs, roles and statements) and the days must increase.
std::optional<std::string> plansByDayProblem(const lang::Plan& first, const std::vector<PlanFrom>& later);

}  // namespace qm::engine::sim
