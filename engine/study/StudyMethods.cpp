/*
 * Registers the study requests with the server: the search and walk-forward jobs on the queued
 * lane, the tries log's requests on the direct one. Each handler reads its typed params, does the
 * work and returns JSON. The helpers ahead of it turn the exceptions of the work into ServeError
 * with a code for the client. For the log this happens in two stages, opening and use, so the same
 * kind of error gets a different code in each.
 */
#include "engine/study/StudyMethods.h"

#include <memory>

#include "core/messages/params/TriesAddParams.h"
#include "core/messages/params/TriesMoveParams.h"
#include "core/messages/params/TriesRetireParams.h"
#include "core/messages/params/TriesShowParams.h"
#include "engine/data/OpenStore.h"
#include "engine/study/SearchJob.h"
#include "engine/study/TriesLog.h"
#include "core/messages/params/SearchParams.h"
#include "core/messages/params/WalkForwardParams.h"
#include "engine/sim/RunJob.h"

namespace qm::engine {

namespace {

study::TriesLog studyOpenLog(const std::string& path) {
    try {
        return study::TriesLog(path);
    } catch (const study::TriesFolderMissing& e) {
        throw ServeError(core::EngineErrorCode::notFound, e.what());
    } catch (const study::TriesError& e) {
        throw ServeError(core::EngineErrorCode::badRequest, e.what());
    }
}

// Runs work on a log that is already open, where a TriesError is reported as engineError. Other
// exceptions pass through unchanged.
template <class F>
core::Json studyOnLog(F&& f) {
    try {
        return f();
    } catch (const study::TriesError& e) {
        throw ServeError(core::EngineErrorCode::engineError, e.what());
    }
}

// Tries count for the open data when they ran on it or on an older version it extends.
study::FingerprintFilter studyOpenDataFilter(const RequestContext& context) {
    auto open = context.state().get<data::OpenStore>();
    // With no data open the filter is an empty function. Calling one throws
    // std::bad_function_call, so whoever receives it has to test it first.
    if (!open) return {};
    return [open](const std::string& fingerprint) {
        return fingerprint == open->info().fingerprint || open->info().extendsFingerprint(fingerprint).has_value();
    };
}

// Both callbacks hold the context by reference, so the control must not outlive the request it was
// made for.
sim::SimControl studyControlOf(RequestContext& context) {
    sim::SimControl c;
    c.cancelled = [&context] { return context.isCancelled(); };
    c.progress = [&context](core::RunPhase phase, int64_t done, int64_t total) {
        // Keeps the report within 0 to total, with a total of at least 1: 5 of 0 is sent as 1 of
        // 1, and -1 of 10 as 0 of 10.
        context.progress(phase, std::clamp<int64_t>(done, 0, std::max<int64_t>(total, 1)), std::max<int64_t>(total, 1));
    };
    return c;
}

template <class F>
core::Json studyJob(F&& f) {
    try {
        return f();
    } catch (const sim::SimCancelled&) {
        throw ServeError::cancelled();
    } catch (const sim::SimDetailedError& e) {
        throw ServeError(core::EngineErrorCode(e.code()), e.what(), e.details());
    } catch (const sim::SimError& e) {
        throw ServeError(core::EngineErrorCode(e.code()), e.what());
    }
}

}  // namespace

void registerStudyMethods(MethodRegistry& registry) {
    registry.registerMethod("search", Lane::queued, [](const core::JsonIn& params, RequestContext& context) {
        auto p = params.as<core::SearchParams>();
        auto open = context.state().get<data::OpenStore>();
        // The lambda can capture by reference because studyJob runs it before returning. Building
        // the JSON inside it puts those errors under the same translation.
        return studyJob([&] { return study::searchJob(p, open, studyControlOf(context)).toJson(); });
    });
    registry.registerMethod("walkforward", Lane::queued, [](const core::JsonIn& params, RequestContext& context) {
        auto p = params.as<core::WalkForwardParams>();
        auto open = context.state().get<data::OpenStore>();
        return studyJob([&] { return study::walkForwardJob(p, open, studyControlOf(context)).toJson(); });
    });
    registry.registerMethod("tries.add", Lane::direct, [](const core::JsonIn& params, RequestContext&) {
        auto p = params.as<core::TriesAddParams>();
        auto log = studyOpenLog(p.log);
        return studyOnLog([&] { return log.add(p.script, p.data, p.folders, p.preview, p.head).toJson(); });
    });
    registry.registerMethod("tries.show", Lane::direct, [](const core::JsonIn& params, RequestContext& context) {
        auto p = params.as<core::TriesShowParams>();
        // Opened outside studyOnLog, so a bad path keeps the codes studyOpenLog gives it.
        auto log = studyOpenLog(p.log);
        return studyOnLog([&] { return log.show(p.script, p.data, p.head, studyOpenDataFilter(context)).toJson(); });
    });
    registry.registerMethod("tries.copy", Lane::direct, [](const core::JsonIn& params, RequestContext&) {
        auto p = params.as<core::TriesMoveParams>();
        auto log = studyOpenLog(p.log);
        return studyOnLog([&] { return log.copy(p.from, p.to, p.head).toJson(); });
    });
    registry.registerMethod("tries.rename", Lane::direct, [](const core::JsonIn& params, RequestContext&) {
        auto p = params.as<core::TriesMoveParams>();
        auto log = studyOpenLog(p.log);
        return studyOnLog([&] { return log.rename(p.from, p.to, p.head).toJson(); });
    });
    registry.registerMethod("tries.retire", Lane::direct, [](const core::JsonIn& params, RequestContext&) {
        auto p = params.as<core::TriesRetireParams>();
        auto log = studyOpenLog(p.log);
        return studyOnLog([&] { return log.retire(p.script, p.head).toJson(); });
    });
}

}  // namespace qm::engine
