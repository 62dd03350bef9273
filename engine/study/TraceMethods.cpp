/*
 * Answers a trace request: the output path is checked before the run is loaded, the run and the
 * open data go to traceRun, and writeTrace puts the result on disk. The reply describes the
 * written file and doesn't carry the trace.
 */
#include "engine/study/TraceMethods.h"

#include "core/results/TraceParams.h"
#include "engine/data/OpenStore.h"
#include "engine/serve/RequestPath.h"
#include "engine/serve/ServeError.h"
#include "engine/study/RunLoad.h"
#include "engine/study/Trace.h"

namespace qm::engine {

void registerTraceMethods(MethodRegistry& registry) {
    registry.registerMethod("run.trace", Lane::direct, [](const core::JsonIn& params, RequestContext& context) {
        auto p = params.as<core::TraceParams>();
        const auto out = checkedRequestPath(p.out, "out");
        const core::RunFolder run = study::loadRunFolder(p.dir);
        const auto open = context.state().get<data::OpenStore>();
        if (!open) throw ServeError(core::EngineErrorCode::noData, "Open the project’s data to trace a security of this run.");
        const auto trace = study::traceRun(run, *open, p.id.rawValue, p.strategy, [&context] { return context.isCancelled(); });
        // Comes before the write, so a request cancelled by now leaves no file.
        context.throwIfCancelled();
        return study::writeTrace(trace, out).toJson();
    });
}

}  // namespace qm::engine
