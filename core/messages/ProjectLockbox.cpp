/*
 * Reads and writes the project's lockbox as one flat object.
 */
#include "core/messages/ProjectLockbox.h"

#include "core/values/Values.h"

namespace qm::core {

ProjectLockbox ProjectLockbox::fromJson(const JsonIn& in) {
    auto o = in.strictObject({"start", "embargo_days", "log_head"});
    ProjectLockbox p;
    p.setting.start = o.required<Day>("start");
    p.setting.embargoDays = o.required<int64_t>("embargo_days");
    p.logHead = o.required<std::string>("log_head");
    return p;
}

Json ProjectLockbox::toJson() const {
    // The setting's own keys form the base object; a key added there must also join fromJson's
    // strict list.
    Json j = setting.toJson();
    j["log_head"] = logHead;
    return j;
}

}  // namespace qm::core
