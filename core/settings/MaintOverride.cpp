/*
 * Converts one security's maintenance margins to and from JSON; either side may be set without the
 * other, and an absent one stays absent.
 */
#include "core/settings/MaintOverride.h"

#include "core/values/Values.h"

namespace qm::core {

MaintOverride MaintOverride::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"long", "short"});
    MaintOverride m;
    m.longMargin = obj.optional<Ppm>("long");
    m.shortMargin = obj.optional<Ppm>("short");
    return m;
}

Json MaintOverride::toJson() const {
    Json j = Json::object();
    putOptional(j, "long", longMargin);
    putOptional(j, "short", shortMargin);
    return j;
}

}  // namespace qm::core
