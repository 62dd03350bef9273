#pragma once
// The simulation's methods of `qlm serve`: the queued job "run".
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerSimMethods(MethodRegistry& registry);

}  // namespace qm::engine
