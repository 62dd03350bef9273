/*
 * Converts one price tier to and from JSON, with all three keys required.
 */
#include "core/settings/ShortTier.h"

#include "core/values/Values.h"

namespace qm::core {

ShortTier ShortTier::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"pct", "min_price", "per_share"});
    ShortTier t;
    t.minPrice = obj.required<Money>("min_price");
    t.pct = obj.required<Ppm>("pct");
    t.perShare = obj.required<Money>("per_share");
    return t;
}

Json ShortTier::toJson() const {
    Json j = Json::object();
    // The qualifier is needed: inside this member the plain name finds the member function, which
    // takes no argument.
    j["pct"] = core::toJson(pct);
    j["min_price"] = core::toJson(minPrice);
    j["per_share"] = core::toJson(perShare);
    return j;
}

}  // namespace qm::core
