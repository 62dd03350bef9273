/*
 * Carries the run's simulation rules to and from JSON. The volume cap alone may be missing on
 * reading, and it then stays absent instead of becoming a cap of zero.
 */
#include "core/run/Assumptions.h"

#include "core/values/Values.h"

namespace qm::core {

Assumptions Assumptions::fromJson(const JsonIn& in) {
    auto o = in.object();
    Assumptions a;
    a.fill = o.required<FillTiming>("fill");
    a.sameBar = o.required<SameBar>("same_bar");
    a.delisting = o.required<DelistingPolicy>("delisting");
    a.volumeCap = o.optional<Ppm>("volume_cap");
    a.borrowAssumed = o.required<bool>("borrow_assumed");
    a.notes = o.required<std::vector<std::string>>("notes");
    return a;
}

Json Assumptions::toJson() const {
    // Reading finds keys by name, so this order need not match the one in fromJson.
    Json j = Json::object();
    j["fill"] = core::toJson(fill);
    j["delisting"] = delisting.toJson();
    j["notes"] = core::toJson(notes);
    j["same_bar"] = core::toJson(sameBar);
    putOptional(j, "volume_cap", volumeCap);
    j["borrow_assumed"] = borrowAssumed;
    return j;
}

}  // namespace qm::core
