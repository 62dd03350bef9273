#include "engine/serve/ServeMethods.h"

#include "engine/data/DataMethods.h"
#include "engine/serve/ProtocolMethods.h"

namespace qm::engine {

void registerAllMethods(MethodRegistry& registry) {
    registerProtocolMethods(registry);
    // One line per engine area:
    registerDataMethods(registry);
}

}  // namespace qm::engine
