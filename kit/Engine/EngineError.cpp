/*
 * Builds the error for each way a request can fail. The factories fix the kind and the user's
 * sentence through the private constructor, and those for a failure, a crash, an unavailable
 * engine and an incompatible one also keep the record the sentence came from. The query methods
 * then go by the kind, together with that record, to decide what a caller gets.
 */
#include "kit/Engine/EngineError.h"

namespace qm::kit {

EngineError EngineError::failure(core::EngineFailure failure) {
    // The message is copied out before the next line moves the record away; the other factories
    // that keep a record need the same order.
    EngineError e(Kind::failure, failure.message);
    e.failure_ = std::move(failure);
    return e;
}

EngineError EngineError::crashed(EngineCrash crash) {
    EngineError e(Kind::crashed, crash.summary());
    e.crash_ = std::move(crash);
    return e;
}

EngineError EngineError::unavailable(EngineCrash lastCrash) {
    EngineError e(Kind::unavailable, "The engine keeps stopping, so it was not restarted. " + lastCrash.summary());
    e.crash_ = std::move(lastCrash);
    return e;
}

EngineError EngineError::launchFailed(std::string reason) {
    return EngineError(Kind::launchFailed, "The engine could not be launched: " + reason);
}

EngineError EngineError::incompatible(core::Hello hello) {
    EngineError e(Kind::incompatible, "Engine " + hello.engine + " speaks protocol " +
                                          hello.protocolVersions.description() + " and language " +
                                          hello.languageVersions.description() + "; this app needs 1.");
    e.hello_ = std::move(hello);
    return e;
}

EngineError EngineError::badResponse(std::string method, std::string detail) {
    return EngineError(Kind::badResponse, "Unexpected answer to " + method + ": " + detail);
}

EngineError EngineError::stopped() { return EngineError(Kind::stopped, "The engine was shut down."); }

EngineError EngineError::application(std::string sentence) { return EngineError(Kind::application, std::move(sentence)); }

bool EngineError::engineEnded() const {
    // The other three kinds don't mean the engine is gone: two follow an answer from it, and
    // `application` arises before it is asked.
    return kind_ == Kind::crashed || kind_ == Kind::unavailable || kind_ == Kind::launchFailed ||
           kind_ == Kind::incompatible || kind_ == Kind::stopped;
}

std::optional<std::string> EngineError::failureReason() const {
    if ((kind_ == Kind::crashed || kind_ == Kind::unavailable) && crash_ && !crash_->logTail.empty())
        return crash_->logTail;
    return std::nullopt;
}

std::optional<core::EngineErrorCode> EngineError::code() const {
    if (kind_ == Kind::failure && failure_) return failure_->code;
    return std::nullopt;
}

}  // namespace qm::kit
