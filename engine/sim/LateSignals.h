#pragma once
// Acting on signals late: which of a script's outputs a late run reads on an earlier bar. The
// script's decisions (filters, entries, exits, adds, scale-outs and the ranking score) come late;
// the levels that guard a position (stops, targets, trails, entry prices, risk distances) and the
// time exits stay on time.
#include <cstdint>

#include "engine/lang/Plan.h"

namespace qm::engine::sim {

inline bool isLateSignal(lang::Role role) {
    switch (role) {
    case lang::Role::Filter:
    case lang::Role::EnterLong:
    case lang::Role::EnterShort:
    case lang::Role::Exit:
    case lang::Role::ExitLong:
    case lang::Role::ExitShort:
    case lang::Role::Rank:
    case lang::Role::AddCondition:
    case lang::Role::ScaleOutCondition: return true;
    default: return false;
    }
}

// The bars by which an output is read late: `delay` for a signal, 0 for everything else.
inline int64_t lateBarsOf(lang::Role role, int64_t delay) { return delay > 0 && isLateSignal(role) ? delay : 0; }

}  // namespace qm::engine::sim
