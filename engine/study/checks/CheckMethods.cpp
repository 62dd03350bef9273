/*
 * Registers three queued methods that rerun a finished run folder under a robustness check and
 * answer with the record as JSON. Each handler parses its parameters and hands cmCheck a lambda
 * that runs the simulations. cmCheck builds the recipe from the folder and the open store, calls
 * the lambda, and writes the record into the folder before returning it. Cancellation and progress
 * travel between the request context and the simulator through the control made by cmControl.
 */
#include "engine/study/checks/CheckMethods.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "core/messages/params/RandomParams.h"
#include "core/results/CapacityParams.h"
#include "engine/data/OpenStore.h"
#include "engine/data/TextScan.h"
#include "engine/study/checks/Checks.h"

namespace qm::engine {

namespace {

using study::CheckKind;

// Both closures hold the context by reference, so the control must not outlive the request.
sim::SimControl cmControl(RequestContext& context) {
    sim::SimControl c;
    c.cancelled = [&context] { return context.isCancelled(); };
    c.progress = [&context](core::RunPhase phase, int64_t done, int64_t total) {
        // The total is raised to at least 1 and done is held within it: 5 of 0 is passed on as 1
        // of 1.
        context.progress(phase, std::clamp<int64_t>(done, 0, std::max<int64_t>(total, 1)), std::max<int64_t>(total, 1));
    };
    return c;
}

// hardware_concurrency may return 0 when the count is unknown, which becomes 1 here; 16 becomes 8.
int cmThreads() { return std::max(1, static_cast<int>(std::min(8u, std::thread::hardware_concurrency()))); }

// A missing count takes the fallback without a range check; a given one must lie in the range,
// both ends included.
int64_t cmRuns(const std::optional<int64_t>& runs, int64_t fallback) {
    if (!runs) return fallback;
    if (*runs < 1 || *runs > study::kCheckMaxRuns)
        throw ServeError(core::EngineErrorCode::badRequest,
                         "The number of runs must be between 1 and " + data::grouped(study::kCheckMaxRuns) + ".");
    return *runs;
}

// Runs a check and writes its file; sim failures become the protocol's.
template <class F>
core::Json cmCheck(CheckKind kind, const std::string& dir, RequestContext& context, F make) {
    try {
        const study::CheckRecipe recipe = study::prepareCheck(kind, dir, context.state().get<data::OpenStore>());
        context.throwIfCancelled();
        const core::Json record = make(recipe, cmControl(context));
        // A cancel noticed here leaves the folder without the new record.
        context.throwIfCancelled();
        study::writeCheckFile(dir, kind, record);
        return record;
    } catch (const sim::SimCancelled&) {
        throw ServeError::cancelled();
    } catch (const sim::SimError& e) {
        throw ServeError(core::EngineErrorCode(e.code()), e.what());
    } catch (const std::system_error& e) {
        throw ServeError(core::EngineErrorCode::engineError,
                         "The result of the check could not be written into " + dir + ": " + e.what());
    }
}

}  // namespace

void registerCheckMethods(MethodRegistry& registry) {
    registry.registerMethod("run.random", Lane::queued, [](const core::JsonIn& params, RequestContext& context) {
        const auto p = params.as<core::RandomParams>();
        const int64_t runs = cmRuns(p.runs, study::kRandomRuns);
        return cmCheck(CheckKind::random, p.dir, context, [&](const study::CheckRecipe& rc, const sim::SimControl& c) {
            // Without a seed in the request, one is derived from the folder, so asking again draws
            // the same random runs.
            const uint64_t seed = p.seed.value_or(study::defaultCheckSeed(rc.folder, CheckKind::random));
            return study::randomEntries(rc, runs, seed, c, cmThreads()).toJson();
        });
    });
    registry.registerMethod("run.stress", Lane::queued, [](const core::JsonIn& params, RequestContext& context) {
        const auto p = params.as<core::RandomParams>();
        const int64_t runs = cmRuns(p.runs, study::kMissedRuns);
        return cmCheck(CheckKind::stress, p.dir, context, [&](const study::CheckRecipe& rc, const sim::SimControl& c) {
            const uint64_t seed = p.seed.value_or(study::defaultCheckSeed(rc.folder, CheckKind::stress));
            return study::stressTests(rc, runs, seed, c, cmThreads()).toJson();
        });
    });
    registry.registerMethod("run.capacity", Lane::queued, [](const core::JsonIn& params, RequestContext& context) {
        const auto p = params.as<core::CapacityParams>();
        return cmCheck(CheckKind::capacity, p.dir, context, [&](const study::CheckRecipe& rc, const sim::SimControl& c) {
            return study::capacityTest(rc, c, cmThreads()).toJson();
        });
    });
}

}  // namespace qm::engine
