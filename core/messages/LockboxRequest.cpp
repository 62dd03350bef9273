/*
 * Converts a lockbox request to and from JSON and tells whether the engine's stamp answers it. The
 * comparison is field by field because the two are separate types, and the stamp carries one day
 * more.
 */
#include "core/messages/LockboxRequest.h"

#include "core/values/Values.h"

namespace qm::core {

bool LockboxRequest::same(const std::optional<LockboxRequest>& request, const std::optional<LockboxStamp>& stamp) {
    // Without a request, a stamp that is present counts as a mismatch.
    if (!request) return !stamp;
    if (!stamp) return false;
    return request->state == stamp->state && request->start == stamp->start &&
           request->embargoDays == stamp->embargoDays && request->revealedAt == stamp->revealedAt;
}

LockboxRequest LockboxRequest::fromJson(const JsonIn& in) {
    auto o = in.object();
    LockboxRequest r;
    r.start = o.required<Day>("start");
    r.state = o.required<LockboxState>("state");
    r.embargoDays = o.required<int64_t>("embargo_days");
    r.revealedAt = o.optional<Day>("revealed_at");
    return r;
}

Json LockboxRequest::toJson() const {
    Json j = Json::object();
    j["start"] = start.iso();
    // Qualified because the member toJson hides the namespace function inside this class.
    j["state"] = core::toJson(state);
    j["embargo_days"] = embargoDays;
    putOptional(j, "revealed_at", revealedAt);
    return j;
}

}  // namespace qm::core
