#pragma once
// The job "signals.lookahead".
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerLookAheadMethods(MethodRegistry& registry);

}  // namespace qm::engine
