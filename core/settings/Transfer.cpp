/*
 * Converts one dated cash movement to and from JSON; both keys are required, and this code puts no
 * limit on the amount's sign or size.
 */
#include "core/settings/Transfer.h"

#include "core/values/Values.h"

namespace qm::core {

Transfer Transfer::fromJson(const JsonIn& in) {
    auto obj = in.object();
    Transfer t;
    t.date = obj.required<Day>("date");
    t.amount = obj.required<Money>("amount");
    return t;
}

Json Transfer::toJson() const {
    Json j = Json::object();
    j["date"] = core::toJson(date);
    j["amount"] = core::toJson(amount);
    return j;
}

}  // namespace qm::core
