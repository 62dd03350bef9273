/*
 * Answers the greeting and two debugging methods, one that sleeps and one that ends the engine.
 * debugSleep exercises progress and cancelling through its RequestContext, while debugCrash drives
 * the different ways into the panic handlers. The crash method has a registration function of its
 * own, so a registry holds it only when the caller asks for it.
 */
#include "engine/serve/ProtocolMethods.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "core/messages/params/SleepParams.h"
#include "engine/serve/Panic.h"
#include "engine/serve/Version.h"

namespace qm::engine {

using core::EngineErrorCode;
using core::Json;

core::Hello engineHello() {
    core::Hello hello{engineVersion(), core::VersionRange{kProtocolMin, kProtocolMax},
                      core::VersionRange{kLanguageMin, kLanguageMax}, kStoreFormat, {}};
    // Copies the fixed list of names into the greeting.
    for (const char* method : kConcurrentMethods) hello.concurrent.emplace_back(method);
    return hello;
}

namespace {

// Sleeps `ms` milliseconds in up to 100 even steps, reporting each step and stopping early
// when cancelled.
Json debugSleep(const core::JsonIn& params, RequestContext& context) {
    const int64_t ms = params.as<core::SleepParams>().ms;
    if (ms < 0) throw ServeError(EngineErrorCode::badRequest, "“ms” must not be negative; it was " + std::to_string(ms) + ".");
    if (ms > 24LL * 3600 * 1000) throw ServeError(EngineErrorCode::badRequest, "“ms” must be at most a day (86400000).");

    using Clock = std::chrono::steady_clock;
    // About one step per 10 ms, within 1 to 100: 5 ms gives 1 step, 250 ms gives 25, and 10
    // seconds gives 100 steps of 100 ms. The lower bound keeps the division below from dividing by
    // zero and the progress total at 1 or more.
    const int64_t steps = std::clamp<int64_t>(ms / 10, 1, 100);
    const auto start = Clock::now();
    for (int64_t step = 1; step <= steps; ++step) {
        // Counted from the start, so late wake-ups don't add up. Multiplying first makes the last
        // step land exactly on ms: for 255 ms in 25 steps, step 1 is due at 10 and step 25 at 255.
        const auto due = start + std::chrono::milliseconds(ms * step / steps);
        // Sleep in short slices so a cancel is seen within about 10 ms.
        while (Clock::now() < due) {
            context.throwIfCancelled();
            std::this_thread::sleep_until(std::min(due, Clock::now() + std::chrono::milliseconds(10)));
        }
        // Needed besides the check in the loop, which doesn't run at all when the step is already
        // due, as with 0 ms.
        context.throwIfCancelled();
        context.progress(core::RunPhase::simulate, step, steps);
    }
    Json result = Json::object();
    result["slept_ms"] = ms;
    return result;
}

#pragma GCC diagnostic push
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wexceptions"
#else
#pragma GCC diagnostic ignored "-Wterminate"
#endif
// An exception leaving a noexcept function ends the process through std::terminate.
[[noreturn]] void throwInsideNoexcept(const std::string& what) noexcept(true) {
    throw std::runtime_error(what);
}
#pragma GCC diagnostic pop

Json debugCrash(const core::JsonIn& params, RequestContext&) {
    auto p = params.object();
    std::string how = p.required<std::string>("how");
    if (how == "exception") throwInsideNoexcept("debug.crash asked for an uncaught exception");
    // With the panic handlers installed, abort and segv both arrive in onFatalSignal and are
    // reported there.
    if (how == "abort") std::abort();
    if (how == "segv") std::raise(SIGSEGV);
    if (how == "panic") QM_PANIC("debug.crash asked for a panic");
    // Ends at once with no panic line, and without running destructors or exit handlers. The
    // status is 1 unless the params give one.
    if (how == "exit") std::_Exit(static_cast<int>(p.value<int64_t>("status", 1)));
    throw ServeError(EngineErrorCode::badRequest,
                     "“how” must be one of exception, abort, segv, panic or exit; it was “" + how + "”.");
}

}  // namespace

void registerProtocolMethods(MethodRegistry& registry) {
    registry.registerMethod("hello", Lane::direct,
                            [](const core::JsonIn&, RequestContext&) { return engineHello().toJson(); });
    // Queued, so a long sleep holds the worker and makes later queued requests wait.
    registry.registerMethod("debug.sleep", Lane::queued, debugSleep);
}

void registerCrashMethod(MethodRegistry& registry) { registry.registerMethod("debug.crash", Lane::direct, debugCrash); }

}  // namespace qm::engine
