#pragma once
// The language's protocol methods: "script.check", "fitness.check", "script.complete", "script.info"
// and "reference", all direct (answered at once, also while a job runs).
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerLangMethods(MethodRegistry& registry);

}  // namespace qm::engine
