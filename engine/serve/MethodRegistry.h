#pragma once
// The methods `qlm serve` answers, and the interface through which every engine area plugs its
// methods in.
//
// Registering a method
// --------------------
// Each area (data, lang, sim, study, live, out, …) writes one function
//
//     void registerDataMethods(qm::engine::MethodRegistry& registry);
//
// that calls, for each of its methods,
//
//     registry.registerMethod("data.find", Lane::direct,
//         [](const core::JsonIn& params, RequestContext& context) -> core::Json {
//             auto p = params.as<core::FindParams>();   // a JsonError becomes BAD_REQUEST
//             …
//             return result.toJson();                   // the reply's "result"
//         });
//
// and adds one call of it to registerAllMethods() in engine/serve/ServeMethods.cpp.
//
// Lanes: Lane::queued methods run one at a time on the single worker thread, in arrival order
// (later ones wait; nothing is refused as busy). Lane::direct methods run at once on a small pool
// of threads, also while a queued job runs; keep them cheap (checks, completions, look-ups).
// Choose the lane the application's routing table gives the method.
//
// A handler
//  - reads its params by name from `params` (coding path "params"); unknown keys are ignored;
//  - returns the result as JSON (written as the reply's "result");
//  - fails by throwing ServeError(code, message, details) — the message is the sentence the user
//    sees; a JsonError thrown while reading params becomes "BAD_REQUEST" with its one-line
//    description; any other exception becomes "INTERNAL" with its what(). Handlers never end the
//    process on bad input;
//  - in every long loop calls context.throwIfCancelled() (or tests context.isCancelled()): a
//    "cancel" naming the request sets the flag, and the reply must then be the "CANCELLED" failure
//    that throwIfCancelled() throws, leaving no manifest behind;
//  - reports progress with context.progress(RunPhase::simulate, done, total), keeping
//    0 <= done <= total and total >= 1;
//  - shares state with other handlers (the open data store, for instance) through
//    context.state(): immutable snapshots held by shared_ptr, swapped whole by the methods that
//    change them (see EngineState).
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "engine/serve/RequestContext.h"

namespace qm::engine {

enum class Lane { direct, queued };

using MethodHandler = std::function<core::Json(const core::JsonIn& params, RequestContext& context)>;

struct MethodInfo {
    std::string name;
    Lane lane = Lane::direct;
    MethodHandler handler;
};

class MethodRegistry {
public:
    // Registers `name` (dotted lower case, as on the wire). Registering a name twice, or the
    // protocol's own "cancel", throws std::logic_error.
    void registerMethod(std::string name, Lane lane, MethodHandler handler);

    const MethodInfo* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, MethodInfo, std::less<>> methods_;
};

}  // namespace qm::engine
