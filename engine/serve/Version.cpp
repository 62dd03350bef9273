/*
 * Gives out the header's version literal, which callers must not free.
 */
#include "engine/serve/Version.h"

namespace qm::engine {
const char* engineVersion() { return kEngineVersion; }
}  // namespace qm::engine
