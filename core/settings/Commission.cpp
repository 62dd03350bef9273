/*
 * Converts a commission to and from JSON, each part on its own, without combining them or filling
 * in defaults.
 */
#include "core/settings/Commission.h"

#include "core/values/Values.h"

namespace qm::core {

Commission Commission::fromJson(const JsonIn& in) {
    // All four keys may be missing; an empty object gives a commission with no part set.
    auto obj = in.strictObject({"pct", "min", "per_share", "per_trade"});
    Commission c;
    c.perShare = obj.optional<Money>("per_share");
    c.perTrade = obj.optional<Money>("per_trade");
    c.pct = obj.optional<Ppm>("pct");
    c.min = obj.optional<Money>("min");
    return c;
}

Json Commission::toJson() const {
    Json j = Json::object();
    putOptional(j, "pct", pct);
    putOptional(j, "min", min);
    putOptional(j, "per_share", perShare);
    putOptional(j, "per_trade", perTrade);
    return j;
}

}  // namespace qm::core
