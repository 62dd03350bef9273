/*
 * Reads and writes the lockbox the engine applied. Only the reveal day may be missing; a missing
 * value in another field fails the read instead of leaving a default.
 */
#include "core/messages/LockboxStamp.h"

#include "core/values/Values.h"

namespace qm::core {

LockboxStamp LockboxStamp::fromJson(const JsonIn& in) {
    auto o = in.object();
    LockboxStamp s;
    s.state = o.required<LockboxState>("state");
    s.start = o.required<Day>("start");
    s.embargoDays = o.required<int64_t>("embargo_days");
    // Required for a revealed stamp too, although cutoff() uses it only while sealed.
    s.dataThrough = o.required<Day>("data_through");
    s.revealedAt = o.optional<Day>("revealed_at");
    return s;
}

Json LockboxStamp::toJson() const {
    Json j = Json::object();
    j["state"] = core::toJson(state);
    j["start"] = start.iso();
    j["embargo_days"] = embargoDays;
    j["data_through"] = dataThrough.iso();
    putOptional(j, "revealed_at", revealedAt);
    return j;
}

}  // namespace qm::core
