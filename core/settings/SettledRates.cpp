/*
 * Converts one pair of margin rates to and from JSON; either may be absent alone, and the two are
 * not checked against each other.
 */
#include "core/settings/SettledRates.h"

#include "core/values/Values.h"

namespace qm::core {

SettledRates SettledRates::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"initial", "maint"});
    SettledRates r;
    r.initial = obj.optional<Ppm>("initial");
    r.maint = obj.optional<Ppm>("maint");
    return r;
}

Json SettledRates::toJson() const {
    Json j = Json::object();
    putOptional(j, "initial", initial);
    putOptional(j, "maint", maint);
    return j;
}

}  // namespace qm::core
