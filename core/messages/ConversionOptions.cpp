/*
 * Reads and writes the conversion choices so that what toJson leaves out is what fromJson fills in
 * with the same default. A default changed on one side must be changed on the other too, or saved
 * options read back differently.
 */
#include "core/messages/ConversionOptions.h"

#include "core/values/Values.h"

namespace qm::core {

ConversionOptions ConversionOptions::fromJson(const JsonIn& in) {
    auto o = in.object();
    ConversionOptions c;
    c.etfs = o.required<std::vector<std::string>>("etfs");
    c.neverTraded = o.required<std::vector<std::string>>("never_traded");
    c.crypto = o.value<std::vector<std::string>>("crypto", {});
    c.dollarVolume = o.value<bool>("dollar_volume", false);
    c.dateOrder = o.required<DateOrder>("date_order");
    c.forex = o.value<std::vector<std::string>>("forex", {});
    c.exchange = o.optional<std::string>("exchange");
    c.currency = o.optional<Currency>("currency");
    c.futures = o.value<bool>("futures", false);
    c.with = o.optional<std::string>("with");
    c.session = o.optional<std::string>("session");
    return c;
}

Json ConversionOptions::toJson() const {
    Json j = Json::object();
    j["etfs"] = etfs;
    j["never_traded"] = neverTraded;
    if (!crypto.empty()) j["crypto"] = crypto;
    if (dollarVolume) j["dollar_volume"] = true;
    j["date_order"] = core::toJson(dateOrder);
    if (!forex.empty()) j["forex"] = forex;
    // Tests for presence, not content: a text that is set but empty is written as "" and reads
    // back as set, unlike an empty crypto or forex list.
    putOptional(j, "exchange", exchange);
    putOptional(j, "currency", currency);
    if (futures) j["futures"] = true;
    putOptional(j, "with", with);
    putOptional(j, "session", session);
    return j;
}

}  // namespace qm::core
