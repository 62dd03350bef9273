#pragma once
// The error a method handler throws to answer its request with a failure.
#include <optional>
#include <stdexcept>
#include <string>

#include "core/json/Json.h"
#include "core/protocol/EngineErrorCode.h"
#include "core/protocol/EngineFailure.h"

namespace qm::engine {

class ServeError : public std::runtime_error {
public:
    // `message` is the sentence the user is shown.
    ServeError(core::EngineErrorCode code, std::string message, std::optional<core::Json> details = std::nullopt)
        : std::runtime_error(std::move(message)), code_(std::move(code)), details_(std::move(details)) {}

    // The failure of a request stopped by "cancel".
    static ServeError cancelled() { return ServeError(core::EngineErrorCode::cancelled, "The request was cancelled."); }

    const core::EngineErrorCode& code() const { return code_; }
    const std::optional<core::Json>& details() const { return details_; }

    core::EngineFailure failure() const {
        core::EngineFailure f{code_, what(), std::nullopt};
        if (details_) f.details = core::JSONValue(*details_);
        return f;
    }

private:
    core::EngineErrorCode code_;
    std::optional<core::Json> details_;
};

}  // namespace qm::engine
