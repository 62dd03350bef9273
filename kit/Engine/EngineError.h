#pragma once
// The error through which every failed engine request reaches its caller (cancellation aside,
// which ends the request's future in the cancelled state). what() is the user's sentence.
#include <optional>
#include <stdexcept>
#include <string>

#include "core/protocol/EngineErrorCode.h"
#include "core/protocol/EngineFailure.h"
#include "core/protocol/Hello.h"
#include "kit/Engine/EngineCrash.h"

namespace qm::kit {

class EngineError : public std::runtime_error {
public:
    enum class Kind {
        failure,       // the engine answered with a failure
        crashed,       // the engine process ended while the request waited
        unavailable,   // the engine kept stopping, so it was not launched again
        launchFailed,  // the engine process could not be started (or did not greet in time)
        incompatible,  // the engine's hello failed the version check
        badResponse,   // a success whose result did not decode
        stopped,       // the client was shut down while the request waited
        application,   // the application itself failed before it could ask the engine
    };

    static EngineError failure(core::EngineFailure failure);
    static EngineError crashed(EngineCrash crash);
    static EngineError unavailable(EngineCrash lastCrash);
    static EngineError launchFailed(std::string reason);
    static EngineError incompatible(core::Hello hello);
    static EngineError badResponse(std::string method, std::string detail);
    static EngineError stopped();
    // What the application failed to do on its own (making a job's folder): the sentence as given.
    static EngineError application(std::string sentence);
    // The engine process ended or could not be used: crashed, unavailable, not launched,
    // incompatible or shut down.
    bool engineEnded() const;

    Kind kind() const { return kind_; }
    // The user's sentence (the same as what()).
    std::string errorDescription() const { return what(); }
    // The crash's log tail for `crashed` and `unavailable` when not empty; absent otherwise.
    std::optional<std::string> failureReason() const;
    // The failure's code for `failure`; absent otherwise.
    std::optional<core::EngineErrorCode> code() const;

    const std::optional<core::EngineFailure>& engineFailure() const { return failure_; }
    const std::optional<EngineCrash>& crash() const { return crash_; }
    const std::optional<core::Hello>& hello() const { return hello_; }

private:
    EngineError(Kind kind, std::string sentence) : std::runtime_error(std::move(sentence)), kind_(kind) {}

    Kind kind_;
    std::optional<core::EngineFailure> failure_;
    std::optional<EngineCrash> crash_;
    std::optional<core::Hello> hello_;
};

}  // namespace qm::kit
