/*
 * Converts run settings between a strict JSON object and a struct of optionals. Reading refuses
 * unknown keys through the shared key list, and writing leaves out what is absent. A new field has
 * to be added to the struct, the key list and both functions together, or it is refused, lost or
 * ignored on one of the ways.
 */
#include "core/settings/RunSettings.h"

#include "core/values/Values.h"

namespace qm::core {

RunSettings RunSettings::fromJson(const JsonIn& in) {
    auto obj = in.strictObjectOf(keys);
    RunSettings s;
    s.start = obj.optional<Day>("start");
    s.end = obj.optional<Day>("end");
    s.initialCash = obj.optional<Money>("initial_cash");
    s.account = obj.optional<Account>("account");
    s.exposure = obj.optional<ExposureLimits>("exposure");
    s.volumeCap = obj.optional<Ppm>("volume_cap");
    s.tick = obj.optional<TickRule>("tick");
    s.commission = obj.optional<Commission>("commission");
    s.slippage = obj.optional<Ppm>("slippage");
    s.cashRate = obj.optional<Ppm>("cash_rate");
    s.marginRate = obj.optional<Ppm>("margin_rate");
    s.shortRebate = obj.optional<Ppm>("short_rebate");
    s.borrow = obj.optional<Borrow>("borrow");
    s.delisting = obj.optional<DelistingPolicy>("delisting");
    s.benchmark = obj.optional<SecurityID>("benchmark");
    s.transfers = obj.optional<std::vector<Transfer>>("transfers");
    s.quantity = obj.optional<QuantitySteps>("quantity");
    s.currency = obj.optional<Currency>("currency");
    return s;
}

Json RunSettings::toJson() const {
    // The calls follow the key list, not the struct: initial cash is the third field there but the
    // fourteenth key here. The header's hash is taken over this text, so settings that differ only
    // in a field left out here would share a hash while still comparing unequal.
    Json j = Json::object();
    putOptional(j, "start", start);
    putOptional(j, "end", end);
    putOptional(j, "account", account);
    putOptional(j, "exposure", exposure);
    putOptional(j, "tick", tick);
    putOptional(j, "commission", commission);
    putOptional(j, "slippage", slippage);
    putOptional(j, "borrow", borrow);
    putOptional(j, "delisting", delisting);
    putOptional(j, "benchmark", benchmark);
    putOptional(j, "transfers", transfers);
    putOptional(j, "quantity", quantity);
    putOptional(j, "currency", currency);
    putOptional(j, "initial_cash", initialCash);
    putOptional(j, "volume_cap", volumeCap);
    putOptional(j, "cash_rate", cashRate);
    putOptional(j, "margin_rate", marginRate);
    putOptional(j, "short_rebate", shortRebate);
    return j;
}

}  // namespace qm::core
