/*
 * Turns a request into its wire line and back. Parsing checks id, v, method and params in that
 * order and stops at the first member it cannot take, throwing a RequestLineError. The order
 * matters: once the id is read, every later error carries it, so the refusal can be matched to its
 * request.
 */
#include "core/protocol/RequestLine.h"

#include "core/json/JsonError.h"

namespace qm::core {

std::string RequestLine::encoded() const {
    Json j = Json::object();
    j["v"] = v;
    j["id"] = id;
    j["method"] = method;
    // A null params is written as an empty object, which is also how parse reads null.
    j["params"] = params.is_null() ? Json::object() : params;
    std::string line = dumpCompact(j, /*escapeSlashes=*/true);
    line += '\n';
    return line;
}

RequestLine RequestLine::parse(std::string_view line) {
    Json j;
    try {
        j = parseJson(line);
    } catch (const JsonError& e) {
        // A syntax error gets its own sentence; other parse errors are worded by describe. Neither
        // carries an id, since nothing was read.
        if (e.kind() == JsonError::Kind::syntax)
            throw RequestLineError(EngineErrorCode::badRequest, "The request is not JSON: " + e.message() + ".",
                                   std::nullopt);
        throw RequestLineError(EngineErrorCode::badRequest, "The request can’t be read: " + describe(e) + ".",
                               std::nullopt);
    }
    if (!j.is_object())
        throw RequestLineError(EngineErrorCode::badRequest, "A request must be a JSON object.", std::nullopt);

    RequestLine r;
    auto idIt = j.find("id");
    if (idIt == j.end() || idIt->is_null())
        throw RequestLineError(EngineErrorCode::badRequest, "The request has no \"id\".", std::nullopt);
    if (!idIt->is_string())
        throw RequestLineError(EngineErrorCode::badRequest, "The request’s \"id\" must be a string.", std::nullopt);
    r.id = idIt->get<std::string>();

    auto vIt = j.find("v");
    if (vIt == j.end() || vIt->is_null())
        throw RequestLineError(EngineErrorCode::badRequest, "The request has no protocol version \"v\".", r.id);
    // The type is tested first, so get runs only on an integer. A text "1" or a 1.0 is refused
    // here just like a 2, and the message quotes the value as it was sent.
    if (!vIt->is_number_integer() || vIt->get<int64_t>() != protocolVersion)
        throw RequestLineError(EngineErrorCode::unsupportedVersion,
                               "Protocol version " + vIt->dump() + " is not supported; this engine speaks version 1.",
                               r.id);

    auto mIt = j.find("method");
    if (mIt == j.end() || mIt->is_null())
        throw RequestLineError(EngineErrorCode::badRequest, "The request has no \"method\".", r.id);
    if (!mIt->is_string())
        throw RequestLineError(EngineErrorCode::badRequest, "The request’s \"method\" must be a string.", r.id);
    r.method = mIt->get<std::string>();

    auto pIt = j.find("params");
    if (pIt == j.end() || pIt->is_null()) {
        r.params = Json::object();
    } else if (!pIt->is_object()) {
        throw RequestLineError(EngineErrorCode::badRequest,
                               "The \"params\" of \"" + r.method + "\" must be a JSON object.", r.id);
    } else {
        // Moved rather than copied, since params may be large; this is the last use of the parsed
        // document.
        r.params = std::move(*pIt);
    }
    return r;
}

}  // namespace qm::core
