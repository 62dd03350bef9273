#include "engine/serve/ServeMethods.h"

#include "engine/data/DataMethods.h"
#include "engine/lang/LangMethods.h"
#include "engine/serve/ProtocolMethods.h"
#include "engine/sim/SimMethods.h"
#include "engine/study/StudyMethods.h"

namespace qm::engine {

void registerAllMethods(MethodRegistry& registry) {
    registerProtocolMethods(registry);
    // One line per engine area:
    registerDataMethods(registry);
    registerLangMethods(registry);
    registerSimMethods(registry);
    registerStudyMethods(registry);
}

}  // namespace qm::engine
