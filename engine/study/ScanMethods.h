#pragma once
// The method "scan.run".
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerScanMethods(MethodRegistry& registry);

}  // namespace qm::engine
