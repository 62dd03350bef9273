#pragma once
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

// "run.trace".
void registerTraceMethods(MethodRegistry& registry);

}  // namespace qm::engine
