/*
 * Reads and writes the failure record, requiring a code and a message and carrying the details as
 * untyped JSON.
 */
#include "core/protocol/EngineFailure.h"

namespace qm::core {

EngineFailure EngineFailure::fromJson(const JsonIn& in) {
    auto o = in.object();
    EngineFailure f;
    f.code = o.required<EngineErrorCode>("code");
    f.message = o.required<std::string>("message");
    if (auto d = o.find("details")) f.details = JSONValue(d->json());
    return f;
}

Json EngineFailure::toJson() const {
    Json j = Json::object();
    j["code"] = code.rawValue;
    j["message"] = message;
    // Absent details leave the key out instead of writing null.
    if (details) j["details"] = details->json();
    return j;
}

}  // namespace qm::core
