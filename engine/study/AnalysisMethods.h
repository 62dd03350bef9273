#pragma once
// The requests that study or write out a finished run folder: "run.analyze", "run.compare",
// "run.report" and "run.export".
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerAnalysisMethods(MethodRegistry& registry);

}  // namespace qm::engine
