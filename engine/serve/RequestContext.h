#pragma once
// What a method handler gets besides its params: the request's id and method, its cancel flag,
// a progress sink and the engine's shared state.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/protocol/RunProgress.h"
#include "engine/serve/EngineState.h"
#include "engine/serve/ServeError.h"

namespace qm::engine {

class RequestContext {
public:
    using ProgressSink = std::function<void(const core::RunProgress&)>;

    RequestContext(std::string id, std::string method, std::shared_ptr<std::atomic<bool>> cancelFlag,
                   ProgressSink progressSink, EngineState& state)
        : id_(std::move(id)),
          method_(std::move(method)),
          cancel_(std::move(cancelFlag)),
          progressSink_(std::move(progressSink)),
          state_(&state) {}

    const std::string& id() const { return id_; }
    const std::string& method() const { return method_; }

    // True once a "cancel" named this request, or the engine is shutting down.
    bool isCancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    // Throws the "CANCELLED" failure when the request has been cancelled.
    void throwIfCancelled() const {
        if (isCancelled()) throw ServeError::cancelled();
    }

    // Sends a progress event of this request to the application.
    void progress(core::RunPhase phase, int64_t done, int64_t total) const {
        if (progressSink_) progressSink_(core::RunProgress{phase, done, total});
    }

    EngineState& state() const { return *state_; }
    // The state the handler sees from now on (a request run on data of its own).
    void useState(EngineState& state) { state_ = &state; }

private:
    std::string id_;
    std::string method_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    ProgressSink progressSink_;
    EngineState* state_;
};

}  // namespace qm::engine
