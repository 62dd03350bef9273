#pragma once
// The requests that simulate a finished run again to tell what it chose and held:
// "run.choices" (the day choices, or the funnel with "summary": true) and "run.holdings".
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerChoicesMethods(MethodRegistry& registry);

}  // namespace qm::engine
