/*
 * Fills the registry by which the server turns a request's method name into a handler and a lane.
 * Each engine area adds its own methods, and a name that none of them adds is answered as an
 * unknown method, except “cancel”, which the server handles before the lookup.
 */
#include "engine/serve/ServeMethods.h"

#include "engine/data/DataMethods.h"
#include "engine/lang/LangMethods.h"
#include "engine/live/LiveMethods.h"
#include "engine/out/OutMethods.h"
#include "engine/out/ReproMethods.h"
#include "engine/serve/ProtocolMethods.h"
#include "engine/sim/SignalsMethods.h"
#include "engine/sim/SimMethods.h"
#include "engine/study/AnalysisMethods.h"
#include "engine/study/ChoicesMethods.h"
#include "engine/study/checks/CheckMethods.h"
#include "engine/study/LookAheadMethods.h"
#include "engine/study/ScanMethods.h"
#include "engine/study/StudyMethods.h"
#include "engine/study/TraceMethods.h"

namespace qm::engine {

// Belongs before Server::run(): the reader looks methods up without holding the server's mutex.
void registerAllMethods(MethodRegistry& registry) {
    registerProtocolMethods(registry);
    // One line per engine area:
    registerDataMethods(registry);
    registerLangMethods(registry);
    registerSimMethods(registry);
    registerSignalsMethods(registry);
    registerStudyMethods(registry);
    registerAnalysisMethods(registry);
    registerChoicesMethods(registry);
    registerScanMethods(registry);
    registerLookAheadMethods(registry);
    registerLiveMethods(registry);
    registerOutMethods(registry);
    registerReproMethods(registry);
    registerCheckMethods(registry);
    registerTraceMethods(registry);
}

}  // namespace qm::engine
