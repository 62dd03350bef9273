/*
 * Converts the margins of daily settled instruments to and from JSON; a rate missing from the
 * object stays absent, and the defaults in the header are not filled in here.
 */
#include "core/settings/SettledMargin.h"

#include "core/values/Values.h"

namespace qm::core {

SettledMargin SettledMargin::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"initial", "maint", "overrides"});
    SettledMargin m;
    m.initial = obj.optional<Ppm>("initial");
    m.maint = obj.optional<Ppm>("maint");
    // A present but empty map compares unequal to an absent one.
    m.overrides = obj.optional<std::map<std::string, SettledRates>>("overrides");
    return m;
}

Json SettledMargin::toJson() const {
    Json j = Json::object();
    putOptional(j, "initial", initial);
    putOptional(j, "maint", maint);
    putOptional(j, "overrides", overrides);
    return j;
}

}  // namespace qm::core
