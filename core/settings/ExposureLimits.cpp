/*
 * Converts the exposure limits to and from JSON, keeping an absent limit apart from one of 0.
 */
#include "core/settings/ExposureLimits.h"

#include "core/values/Values.h"

namespace qm::core {

ExposureLimits ExposureLimits::fromJson(const JsonIn& in) {
    // No limit is checked against another, so a "net" above "gross" is read as it stands.
    auto obj = in.strictObject({"long", "short", "gross", "net"});
    ExposureLimits e;
    e.longLimit = obj.optional<Ppm>("long");
    e.shortLimit = obj.optional<Ppm>("short");
    e.gross = obj.optional<Ppm>("gross");
    e.net = obj.optional<Ppm>("net");
    return e;
}

Json ExposureLimits::toJson() const {
    Json j = Json::object();
    putOptional(j, "long", longLimit);
    putOptional(j, "short", shortLimit);
    putOptional(j, "gross", gross);
    putOptional(j, "net", net);
    return j;
}

}  // namespace qm::core
