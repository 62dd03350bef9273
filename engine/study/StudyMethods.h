#pragma once
// The study area's methods of `qlm serve`: the tries log ("tries.add", "tries.show",
// "tries.copy", "tries.rename", "tries.retire").
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerStudyMethods(MethodRegistry& registry);

}  // namespace qm::engine
