/*
 * Registers two request methods that share one error wrapper. "signals" needs an open store and
 * hands it, with the request's params, a cancel check and a progress callback, to
 * sim::writeSignals on the queued lane. "signals.config" needs no store: on the direct lane it
 * checks the given param names against the strategy and returns the config that
 * sim::configWithParams makes from them.
 */
#include "engine/sim/SignalsMethods.h"

#include "core/io/Files.h"

#include <filesystem>

#include "core/csv/RunFileError.h"
#include "core/messages/params/SignalsConfigParams.h"
#include "core/messages/params/SignalsParams.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/Signals.h"

namespace qm::engine {

namespace {

namespace fs = std::filesystem;

// Runs a handler's body and rethrows its failures as ServeError. A SignalsError coded CANCELLED is
// singled out first, so that it becomes the cancelled error and not an ordinary failure. Other
// exception types pass through unchanged, as do failures raised before the wrapper is entered,
// such as the missing store.
template <class F>
core::Json signalsGuarded(F&& f) {
    try {
        return f();
    } catch (const sim::SignalsError& e) {
        if (e.code() == "CANCELLED") throw ServeError::cancelled();
        std::optional<core::Json> details;
        if (!e.details().is_null()) details = e.details();
        throw ServeError(core::EngineErrorCode(e.code()), e.what(), details);
    } catch (const core::RunFileError& e) {
        throw ServeError(core::EngineErrorCode::signalsError, e.what());
    } catch (const fs::filesystem_error& e) {
        throw ServeError(core::EngineErrorCode::signalsError, core::fileSystemSentence(e));
    }
}

}  // namespace

void registerSignalsMethods(MethodRegistry& registry) {
    registry.registerMethod("signals", Lane::queued, [](const core::JsonIn& params, RequestContext& context) {
        auto p = params.as<core::SignalsParams>();
        auto open = context.state().get<data::OpenStore>();
        if (!open) throw ServeError(core::EngineErrorCode::noData, "No data is open: open a data store first.");
        return signalsGuarded([&] {
            return sim::writeSignals(*open, p, [&] { return context.isCancelled(); },
                                     [&](core::RunPhase phase) { context.progress(phase, 0, 1); })
                .toJson();
        });
    });

    registry.registerMethod("signals.config", Lane::direct, [](const core::JsonIn& params, RequestContext&) {
        auto p = params.as<core::SignalsConfigParams>();
        return signalsGuarded([&] {
            const core::Json& config = p.config.json();
            // Only the strategy's own params can be given values.
            if (config.is_object() && config.contains("strategy") && config["strategy"].is_object()) {
                const core::Json& strategy = config["strategy"];
                const bool listed = strategy.contains("params") && strategy["params"].is_object();
                // When the strategy lists no params, the first given name is refused; a request
                // that gives none passes.
                for (const auto& [name, value] : p.params)
                    if (!listed || !strategy["params"].contains(name))
                        throw sim::SignalsError("BAD_REQUEST",
                                                "The strategy of the signals has no param " + name + ".");
            }
            return core::Json{{"config", sim::configWithParams(config, p.params)}};
        });
    });
}

}  // namespace qm::engine
