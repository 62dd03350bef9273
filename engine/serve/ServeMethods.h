#pragma once
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

// Every method `qlm serve` answers. Each engine area adds one line here calling its own
// register…Methods(registry) (see MethodRegistry.h).
void registerAllMethods(MethodRegistry& registry);

}  // namespace qm::engine
