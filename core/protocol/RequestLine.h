#pragma once
// The request line: {"v":1,"id":"<decimal>","method":"…","params":{…}} and one line feed.
// The application encodes it; the engine parses it.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/protocol/EngineErrorCode.h"

namespace qm::core {

// A request line the engine cannot take. what() is the sentence sent back; `id` is the request's
// id when it could be read, so that the refusal reaches the request.
class RequestLineError : public std::runtime_error {
public:
    RequestLineError(EngineErrorCode code, std::string message, std::optional<std::string> id)
        : std::runtime_error(std::move(message)), code_(std::move(code)), id_(std::move(id)) {}
    const EngineErrorCode& code() const { return code_; }
    const std::optional<std::string>& id() const { return id_; }

private:
    EngineErrorCode code_;
    std::optional<std::string> id_;
};

struct RequestLine {
    static constexpr int64_t protocolVersion = 1;

    int64_t v = protocolVersion;
    std::string id;
    std::string method;
    Json params = Json::object();  // always an object

    // The bytes written to the engine: compact JSON, keys in the order v, id, method, params,
    // "/" escaped as "\/", and one line feed. Throws JsonEncodeError for a value that is not a
    // finite number (nothing is written then).
    std::string encoded() const;

    // Reads one line (without its line feed). Throws RequestLineError: "BAD_REQUEST" for a line
    // that is not a request object, "UNSUPPORTED_VERSION" for a "v" other than 1. A missing or
    // null "params" reads as {}. Keys are read by name; other keys are ignored.
    static RequestLine parse(std::string_view line);
};

}  // namespace qm::core
