#pragma once
// The robustness checks of a finished run folder: "run.random", "run.stress" and "run.capacity".
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerCheckMethods(MethodRegistry& registry);

}  // namespace qm::engine
