#include "engine/serve/ServeMethods.h"

#include "engine/data/DataMethods.h"
#include "engine/lang/LangMethods.h"
#include "engine/live/LiveMethods.h"
#include "engine/out/OutMethods.h"
#include "engine/serve/ProtocolMethods.h"
#include "engine/sim/SimMethods.h"

namespace qm::engine {

void registerAllMethods(MethodRegistry& registry) {
    registerProtocolMethods(registry);
    // One line per engine area:
    registerDataMethods(registry);
    registerLangMethods(registry);
    registerSimMethods(registry);
    registerLiveMethods(registry);
    registerOutMethods(registry);
}

}  // namespace qm::engine
