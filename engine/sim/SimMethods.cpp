/*
 * Connects the queued "run" method to the simulation: parameters are parsed, the open store is
 * fetched from the server's state, and the job's summary goes back as JSON. Cancellation and
 * simulation errors are translated into the server's own error type.
 */
#include "engine/sim/SimMethods.h"

#include "core/messages/params/RunParams.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/RunJob.h"

namespace qm::engine {

namespace {

// The callbacks hold `context` by reference, so the control must not outlive the request.
sim::SimControl simControlOf(RequestContext& context) {
    sim::SimControl c;
    c.cancelled = [&context] { return context.isCancelled(); };
    // Keeps done within the total and the total at least 1: 5 of 3 is sent as 3 of 3, and 0 of 0
    // as 0 of 1.
    c.progress = [&context](core::RunPhase phase, int64_t done, int64_t total) {
        context.progress(phase, std::clamp<int64_t>(done, 0, std::max<int64_t>(total, 1)), std::max<int64_t>(total, 1));
    };
    return c;
}

}  // namespace

void registerSimMethods(MethodRegistry& registry) {
    registry.registerMethod("run", Lane::queued, [](const core::JsonIn& params, RequestContext& context) -> core::Json {
        auto p = params.as<core::RunParams>();
        auto open = context.state().get<data::OpenStore>();
        try {
            return sim::runJob(p, open, simControlOf(context)).toJson();
        } catch (const sim::SimCancelled&) {
            throw ServeError::cancelled();
        } catch (const sim::SimDetailedError& e) {
            throw ServeError(core::EngineErrorCode(e.code()), e.what(), e.details());
        } catch (const sim::SimError& e) {
            throw ServeError(core::EngineErrorCode(e.code()), e.what());
        }
    });
}

}  // namespace qm::engine
