#pragma once
// The reproduce checks of `qlm serve`: the queued jobs "repro" and "repro.all".
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerReproMethods(MethodRegistry& registry);

}  // namespace qm::engine
