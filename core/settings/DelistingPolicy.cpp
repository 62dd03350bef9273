/*
 * Converts the delisting haircuts to and from JSON as they were set; the defaults in the header
 * are not filled in here.
 */
#include "core/settings/DelistingPolicy.h"

#include "core/values/Values.h"

namespace qm::core {

DelistingPolicy DelistingPolicy::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"nasdaq", "other", "nyse_amex", "stress_total_loss"});
    DelistingPolicy d;
    d.nyseAmex = obj.optional<Ppm>("nyse_amex");
    d.nasdaq = obj.optional<Ppm>("nasdaq");
    d.other = obj.optional<Ppm>("other");
    // Absent and false stay distinct when written back, though `isStressTest` answers false for
    // both.
    d.stressTotalLoss = obj.optional<bool>("stress_total_loss");
    return d;
}

Json DelistingPolicy::toJson() const {
    Json j = Json::object();
    putOptional(j, "nasdaq", nasdaq);
    putOptional(j, "other", other);
    putOptional(j, "nyse_amex", nyseAmex);
    putOptional(j, "stress_total_loss", stressTotalLoss);
    return j;
}

}  // namespace qm::core
