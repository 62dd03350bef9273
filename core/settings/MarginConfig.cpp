/*
 * Reads and writes the margin configuration as set, and works out the futures and forex margins in
 * force. Defaults enter only in that last step, so they do not end up in the written JSON.
 */
#include "core/settings/MarginConfig.h"

#include "core/values/Values.h"

namespace qm::core {

namespace {
// Fills in number by number, not as a whole: a margin with only `maint` set keeps the default
// `initial`.
SettledRates inForce(const std::optional<SettledMargin>& margin, const SettledRates& defaults) {
    SettledRates r = defaults;
    if (margin) {
        if (margin->initial) r.initial = margin->initial;
        if (margin->maint) r.maint = margin->maint;
    }
    return r;
}
}  // namespace

SettledRates MarginConfig::futuresInForce() const { return inForce(futures, SettledMargin::futuresDefaults); }
SettledRates MarginConfig::forexInForce() const { return inForce(forex, SettledMargin::forexDefaults); }

MarginConfig MarginConfig::fromJson(const JsonIn& in, std::span<const std::string_view> alsoAllowing) {
    // The keys in `alsoAllowing` are let through but not read here; their owner reads them.
    auto obj = in.strictObjectOf(keys, alsoAllowing);
    MarginConfig m;
    m.initialLong = obj.optional<Ppm>("initial_long");
    m.initialShort = obj.optional<Ppm>("initial_short");
    m.maintLong = obj.optional<Ppm>("maint_long");
    m.maintShortTiers = obj.optional<std::vector<ShortTier>>("maint_short_tiers");
    m.overrides = obj.optional<std::map<std::string, MaintOverride>>("overrides");
    m.futures = obj.optional<SettledMargin>("futures");
    m.forex = obj.optional<SettledMargin>("forex");
    return m;
}

// Adds to an object that may already hold keys, which lets an account put its "type" first. The
// order follows `keys`, and a new field needs an entry there as well as here and in `fromJson`.
void MarginConfig::writeInto(Json& j) const {
    putOptional(j, "overrides", overrides);
    putOptional(j, "futures", futures);
    putOptional(j, "forex", forex);
    putOptional(j, "initial_long", initialLong);
    putOptional(j, "initial_short", initialShort);
    putOptional(j, "maint_long", maintLong);
    putOptional(j, "maint_short_tiers", maintShortTiers);
}

Json MarginConfig::toJson() const {
    Json j = Json::object();
    writeInto(j);
    return j;
}

}  // namespace qm::core
