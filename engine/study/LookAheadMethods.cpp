/*
 * Registers the queued job that runs a look-ahead study on the open data. The handler decodes the
 * parameters, takes the store from the context's state and runs the study, then turns the failures
 * it catches into ServeError for the caller.
 */
#include "engine/study/LookAheadMethods.h"

#include <filesystem>

#include "core/results/LookAheadParams.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/SignalsInputs.h"
#include "engine/study/LookAhead.h"

namespace qm::engine {

void registerLookAheadMethods(MethodRegistry& registry) {
    registry.registerMethod("signals.lookahead", Lane::queued, [](const core::JsonIn& params, RequestContext& context) {
        auto p = params.as<core::LookAheadParams>();
        auto open = context.state().get<data::OpenStore>();
        if (!open) throw ServeError(core::EngineErrorCode::noData, "No data is open: open a data store first.");
        study::LookAheadControl control;
        // Both callbacks hold `context` by reference, so `control` must not be used after this
        // handler has returned.
        control.cancelled = [&] { return context.isCancelled(); };
        control.progress = [&](int64_t done, int64_t total) { context.progress(core::RunPhase::runs, done, total); };
        try {
            return study::runLookAhead(*open, p, control).toJson();
        } catch (const sim::SignalsError& e) {
            // Cancellation takes ServeError's own form; any other code is passed on unchanged.
            if (e.code() == "CANCELLED") throw ServeError::cancelled();
            throw ServeError(core::EngineErrorCode(e.code()), e.what());
        } catch (const std::filesystem::filesystem_error& e) {
            throw ServeError(core::EngineErrorCode::engineError, std::string("The data copy can’t be written: ") + e.what());
        }
    });
}

}  // namespace qm::engine
