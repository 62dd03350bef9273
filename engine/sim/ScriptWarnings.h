#pragma once
// The script check's warnings as run warnings, so a run folder keeps what the check said of the
// script it ran (a strategy that never exits, a default size, …).
#include <vector>

#include "core/messages/ScriptCheck.h"
#include "core/run/RunWarning.h"

namespace qm::engine::sim {

// One run warning per check warning, in the check's order: its code, and "line N: " before its
// message.
std::vector<core::RunWarning> scriptWarnings(const core::ScriptCheck& check);

}  // namespace qm::engine::sim
