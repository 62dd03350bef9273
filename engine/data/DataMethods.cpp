/*
 * Connects the protocol's data requests to the functions that do the work. A handler parses its
 * parameters, checks them and the open store where it needs to, then runs the work inside guarded,
 * so that data and file system failures leave as ServeError. The handlers share one thing, the
 * OpenStore in the engine state: data.open puts it there, and quality, bars, resolve, find and
 * diagnostics fail with noData until an open has succeeded. Import, synth, convert and update go
 * by their parameters and don't look at that store.
 */
#include "engine/data/DataMethods.h"

#include "core/io/Files.h"

#include "core/messages/params/BarsParams.h"
#include "core/messages/params/ConvertParams.h"
#include "core/assist/FindParams.h"
#include "core/messages/params/ImportParams.h"
#include "core/messages/params/OpenParams.h"
#include "core/messages/params/QualityParams.h"
#include "core/messages/params/ResolveParams.h"
#include "core/messages/params/SynthParams.h"
#include "core/messages/params/UpdateParams.h"
#include "engine/data/Convert.h"
#include "engine/data/DataService.h"
#include "engine/data/Queries.h"

namespace qm::engine {

using core::Json;
using core::JsonIn;
using data::DataError;
using data::OpenStore;

namespace {

// Runs a data operation, turning its DataError into the protocol's failure.
template <class F>
Json guarded(F&& f) {
    // Exceptions other than the two kinds caught here, a ServeError among them, pass through
    // unchanged.
    try {
        return f();
    } catch (const DataError& e) {
        // Must come before the code is mapped below: a cancelled request is its own kind of
        // failure, and the error's message and details are dropped.
        if (e.code() == "CANCELLED") throw ServeError::cancelled();
        std::optional<Json> details;
        // A DataError without details holds a JSON null; the optional then stays empty instead of
        // carrying that null into the reply.
        if (!e.details().is_null()) details = e.details();
        throw ServeError(core::EngineErrorCode(e.code()), e.what(), details);
    } catch (const std::filesystem::filesystem_error& e) {
        throw ServeError(core::EngineErrorCode::storeError, core::fileSystemSentence(e));
    }
}

// Both callbacks hold a reference to the context, so the control must not outlive the request it
// was made for.
data::ReadControl controlOf(RequestContext& context) {
    data::ReadControl c;
    c.cancelled = [&context] { return context.isCancelled(); };
    c.progress = [&context](double f) {
        // The work reports a fraction, the context takes whole counts: 0.5 becomes 500 of 1000,
        // and 1.2 is clamped to 1000 of 1000.
        context.progress(core::RunPhase::write, static_cast<int64_t>(std::clamp(f, 0.0, 1.0) * 1000), 1000);
    };
    return c;
}

void refuseNegativeLimit(const std::optional<int64_t>& limit, const char* method) {
    // An absent limit and a limit of 0 both pass; -1 and below are refused.
    if (limit && *limit < 0)
        throw ServeError(core::EngineErrorCode::badRequest, std::string("The limit of “") + method + "” can’t be negative (" +
                                                                std::to_string(*limit) + ").");
}

// The caller shares ownership, so its store stays alive until it is done, even when another
// data.open replaces the one in the state meanwhile.
std::shared_ptr<const OpenStore> openStoreOf(RequestContext& context) {
    auto open = context.state().get<OpenStore>();
    if (!open) throw ServeError(core::EngineErrorCode::noData, "No data is open: open a data store first.");
    return open;
}

}  // namespace

void registerDataMethods(MethodRegistry& registry) {
    registry.registerMethod("data.import", Lane::queued, [](const JsonIn& params, RequestContext& context) {
        auto p = params.as<core::ImportParams>();
        return guarded([&] { return data::importData(p.src, p.store, p.strict, controlOf(context)).toJson(); });
    });

    registry.registerMethod("data.synth", Lane::queued, [](const JsonIn& params, RequestContext& context) {
        auto p = params.as<core::SynthParams>();
        return guarded([&] { return data::synthData(p.store, p.preset, controlOf(context)).toJson(); });
    });

    registry.registerMethod("data.convert", Lane::queued, [](const JsonIn& params, RequestContext& context) {
        auto p = params.as<core::ConvertParams>();
        return guarded([&] { return data::convertData(p, controlOf(context)).toJson(); });
    });

    registry.registerMethod("data.update", Lane::queued, [](const JsonIn& params, RequestContext& context) {
        auto p = params.as<core::UpdateParams>();
        // updateData gives JSON already, so there is no toJson here.
        return guarded([&] { return data::updateData(p.src, p.store, p.out, p.partial, controlOf(context)); });
    });

    registry.registerMethod("data.open", Lane::queued, [](const JsonIn& params, RequestContext& context) {
        auto p = params.as<core::OpenParams>();
        return guarded([&] {
            // Opening counts its own steps, so done and total go on as they are, without the scale
            // of 1000 that controlOf uses.
            auto open = OpenStore::open(p.store, p.lockbox, [&context](int64_t done, int64_t total) {
                context.progress(core::RunPhase::write, done, total);
            });
            // Reached only when the open succeeded: a failed one throws first and leaves the
            // earlier store in the state.
            context.state().set<OpenStore>(open);
            return open->info().toJson();
        });
    });

    registry.registerMethod("data.quality", Lane::queued, [](const JsonIn& params, RequestContext& context) {
        auto p = params.as<core::QualityParams>();
        // Comes before the store is looked up, so a negative limit is a badRequest even when no
        // data is open.
        refuseNegativeLimit(p.limit, "data.quality");
        auto open = openStoreOf(context);
        return guarded([&] { return data::qualityOf(*open, p.limit).toJson(); });
    });

    registry.registerMethod("data.bars", Lane::direct, [](const JsonIn& params, RequestContext& context) {
        auto p = params.as<core::BarsParams>();
        auto open = openStoreOf(context);
        return guarded([&] { return data::barsOf(*open, p.id, p.from, p.to).toJson(); });
    });

    registry.registerMethod("data.resolve", Lane::queued, [](const JsonIn& params, RequestContext& context) {
        auto p = params.as<core::ResolveParams>();
        auto open = openStoreOf(context);
        return guarded([&] { return data::resolveTickers(*open, p.tickers, p.date).toJson(); });
    });

    registry.registerMethod("data.find", Lane::direct, [](const JsonIn& params, RequestContext& context) {
        auto p = params.as<core::FindParams>();
        refuseNegativeLimit(p.limit, "data.find");
        auto open = openStoreOf(context);
        return guarded([&] { return data::findSecurities(*open, p.query, p.limit).toJson(); });
    });

    registry.registerMethod("data.diagnostics", Lane::queued, [](const JsonIn&, RequestContext& context) {
        auto open = openStoreOf(context);
        return guarded([&] { return data::diagnosticsOf(*open); });
    });
}

}  // namespace qm::engine
