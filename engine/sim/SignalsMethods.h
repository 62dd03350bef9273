#pragma once
// The methods "signals" and "signals.config".
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerSignalsMethods(MethodRegistry& registry);

}  // namespace qm::engine
