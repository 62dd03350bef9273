/*
 * Turns a pair of decimal counts into the optional quantity steps of the run settings, and
 * converts those steps to and from JSON. A count left absent stands for its default.
 */
#include "core/settings/QuantitySteps.h"

#include "core/settings/RunSettings.h"
#include "core/values/Quantity.h"

namespace qm::core {

RunSettings QuantitySteps::applied(int shares, int coins, const RunSettings& settings) {
    RunSettings out = settings;
    // With 0 and 8 the member is removed, not left present but empty: the two forms compare
    // unequal.
    if (shares == defaultShareDecimals && coins == defaultCoinDecimals) {
        out.quantity.reset();
        return out;
    }
    QuantitySteps steps;
    // The fresh value drops any steps held before, so 2 and 8 store only the share decimals.
    if (shares != defaultShareDecimals) steps.shareDecimals = shares;
    if (coins != defaultCoinDecimals) steps.coinDecimals = coins;
    out.quantity = steps;
    return out;
}

std::string QuantitySteps::step(int decimals) { return Quantity{1, decimals}.formatted(); }

QuantitySteps QuantitySteps::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"share_decimals", "coin_decimals"});
    QuantitySteps q;
    q.shareDecimals = obj.optional<int>("share_decimals");
    q.coinDecimals = obj.optional<int>("coin_decimals");
    return q;
}

Json QuantitySteps::toJson() const {
    Json j = Json::object();
    putOptional(j, "share_decimals", shareDecimals);
    putOptional(j, "coin_decimals", coinDecimals);
    return j;
}

}  // namespace qm::core
