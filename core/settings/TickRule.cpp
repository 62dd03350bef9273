/*
 * Converts the two price ticks to and from JSON independently, so one may be given without the
 * other, and an absent tick stays distinct from zero.
 */
#include "core/settings/TickRule.h"

#include "core/values/Values.h"

namespace qm::core {

TickRule TickRule::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"standard", "sub_dollar"});
    TickRule t;
    t.standard = obj.optional<Money>("standard");
    t.subDollar = obj.optional<Money>("sub_dollar");
    return t;
}

Json TickRule::toJson() const {
    Json j = Json::object();
    putOptional(j, "standard", standard);
    putOptional(j, "sub_dollar", subDollar);
    return j;
}

}  // namespace qm::core
