/*
 * Reads and writes the chosen lockbox as an object of two keys. The strict read lists the keys
 * toJson writes, so both must change together.
 */
#include "core/messages/LockboxSetting.h"

#include "core/values/Values.h"

namespace qm::core {

LockboxSetting LockboxSetting::fromJson(const JsonIn& in) {
    auto o = in.strictObject({"start", "embargo_days"});
    LockboxSetting s;
    s.start = o.required<Day>("start");
    s.embargoDays = o.required<int64_t>("embargo_days");
    return s;
}

Json LockboxSetting::toJson() const {
    Json j = Json::object();
    j["start"] = start.iso();
    j["embargo_days"] = embargoDays;
    return j;
}

}  // namespace qm::core
