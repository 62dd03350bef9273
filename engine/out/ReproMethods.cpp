/*
 * Puts two jobs on the queued lane. Each handler reads its typed params, takes the open store from
 * the context's state and runs its job through reproServe, with a control that links the job back
 * to the request.
 */
#include "engine/out/ReproMethods.h"

#include <algorithm>

#include "core/messages/params/ReproAllParams.h"
#include "core/messages/params/ReproParams.h"
#include "engine/data/OpenStore.h"
#include "engine/out/Repro.h"

namespace qm::engine {

namespace {

sim::SimControl reproControlOf(RequestContext& context) {
    sim::SimControl c;
    // The context is captured by reference, so the control must not outlive the request it was
    // made for.
    c.cancelled = [&context] { return context.isCancelled(); };
    c.progress = [&context](core::RunPhase phase, int64_t done, int64_t total) {
        // The total is raised to at least 1 and `done` is kept within it: 5 of 0 is reported as 1
        // of 1.
        const int64_t t = std::max<int64_t>(total, 1);
        context.progress(phase, std::clamp<int64_t>(done, 0, t), t);
    };
    return c;
}

template <class Job>
core::Json reproServe(Job&& job) {
    // Simulation exceptions leave here as ServeError; other exceptions pass through unchanged.
    try {
        return job();
    } catch (const sim::SimCancelled&) {
        throw ServeError::cancelled();
    } catch (const sim::SimError& e) {
        throw ServeError(core::EngineErrorCode(e.code()), e.what());
    }
}

}  // namespace

void registerReproMethods(MethodRegistry& registry) {
    registry.registerMethod("repro", Lane::queued, [](const core::JsonIn& params, RequestContext& context) -> core::Json {
        auto p = params.as<core::ReproParams>();
        auto open = context.state().get<data::OpenStore>();
        return reproServe([&] {
            std::string reason;
            // The job fills `reason` through the pointer, and the key is added to the result only
            // when there is text.
            core::Json result = out::reproJob(p, open, reproControlOf(context), &reason).toJson();
            if (!reason.empty()) result["reason"] = reason;
            return result;
        });
    });
    registry.registerMethod("repro.all", Lane::queued, [](const core::JsonIn& params, RequestContext& context) -> core::Json {
        auto p = params.as<core::ReproAllParams>();
        auto open = context.state().get<data::OpenStore>();
        return reproServe([&] { return out::reproAllJob(p, open, reproControlOf(context)).toJson(); });
    });
}

}  // namespace qm::engine
