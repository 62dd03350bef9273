#include "engine/serve/ServeMethods.h"

#include "engine/serve/ProtocolMethods.h"

namespace qm::engine {

void registerAllMethods(MethodRegistry& registry) {
    registerProtocolMethods(registry);
    // One line per engine area, e.g. registerDataMethods(registry);
}

}  // namespace qm::engine
