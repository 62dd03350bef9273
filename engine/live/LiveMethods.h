#pragma once
// The live account methods of `qlm serve`: "live.new", "live.import", "live.remove",
// "live.restore" and "live.show".
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerLiveMethods(MethodRegistry& registry);

}  // namespace qm::engine
