#pragma once
// The output methods of `qlm serve`: "support.bundle" and "run.orders".
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerOutMethods(MethodRegistry& registry);

}  // namespace qm::engine
