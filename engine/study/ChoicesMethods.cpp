/*
 * Registers the two replay requests, choices and holdings, with the server. Both handlers decode
 * their params, take the open store from the shared state and pass a control tied to the request.
 */
#include "engine/study/ChoicesMethods.h"

#include <algorithm>
#include <thread>

#include "core/results/ChoicesParams.h"
#include "core/results/HoldingsParams.h"
#include "engine/data/OpenStore.h"
#include "engine/study/Choices.h"

namespace qm::engine {

namespace {

sim::SimControl chmControl(RequestContext& context) {
    sim::SimControl c;
    // Holds the context by reference, so the control must not outlive the request.
    c.cancelled = [&context] { return context.isCancelled(); };
    // These requests may run beside a job: a few threads are enough for one replay.
    c.threads = std::max(1, static_cast<int>(std::min(4u, std::thread::hardware_concurrency())));
    return c;
}

}  // namespace

void registerChoicesMethods(MethodRegistry& registry) {
    registry.registerMethod("run.choices", Lane::direct, [](const core::JsonIn& params, RequestContext& context) {
        const auto p = params.as<core::ChoicesParams>();
        return study::answerChoices(p, context.state().get<data::OpenStore>(), chmControl(context));
    });
    registry.registerMethod("run.holdings", Lane::direct, [](const core::JsonIn& params, RequestContext& context) {
        const auto p = params.as<core::HoldingsParams>();
        return study::answerHoldings(p, context.state().get<data::OpenStore>(), chmControl(context));
    });
}

}  // namespace qm::engine
