/*
 * Builds the conversion params from user options or for the vendor tables, and converts them to
 * and from JSON. Both builders start from the struct's defaults and set only what applies, so a
 * new option must be added to of(), fromJson and toJson alike.
 */
#include "core/messages/params/ConvertParams.h"

#include "core/values/Values.h"

namespace qm::core {

ConvertParams ConvertParams::of(std::string src, std::string out, const ConversionOptions& options) {
    ConvertParams p;
    p.src = std::move(src);
    p.out = std::move(out);
    // The futures flag has no field of its own and survives only as this kind: true gives
    // "futures", false gives "ohlcv".
    p.kind = options.futures ? "futures" : "ohlcv";
    p.etfs = options.etfs;
    p.neverTraded = options.neverTraded;
    p.crypto = options.crypto;
    p.dollarVolume = options.dollarVolume;
    // The option is called dateOrder, but the field and its key are named for a date format.
    p.dateFormat = options.dateOrder;
    p.forex = options.forex;
    p.exchange = options.exchange;
    p.currency = options.currency;
    p.with = options.with;
    p.session = options.session;
    return p;
}

// Leaves the lists empty, the optionals unset and the date order automatic, so no user option
// reaches a vendor conversion.
ConvertParams ConvertParams::sharadar(std::string src, std::string out) {
    ConvertParams p;
    p.src = std::move(src);
    p.out = std::move(out);
    p.kind = "sharadar";
    return p;
}

ConvertParams ConvertParams::fromJson(const JsonIn& in) {
    auto o = in.object();
    ConvertParams p;
    p.src = o.required<std::string>("src");
    p.out = o.required<std::string>("out");
    p.kind = o.required<std::string>("kind");
    // The lists are required, so a sender with nothing to name must still send an empty one;
    // toJson does so.
    p.etfs = o.required<std::vector<std::string>>("etfs");
    p.neverTraded = o.required<std::vector<std::string>>("never_traded");
    p.crypto = o.required<std::vector<std::string>>("crypto");
    p.dollarVolume = o.required<bool>("dollar_volume");
    p.dateFormat = o.required<DateOrder>("date_format");
    p.forex = o.required<std::vector<std::string>>("forex");
    p.exchange = o.optional<std::string>("exchange");
    p.currency = o.optional<Currency>("currency");
    p.with = o.optional<std::string>("with");
    p.session = o.optional<std::string>("session");
    return p;
}

Json ConvertParams::toJson() const {
    Json j = Json::object();
    j["src"] = src;
    j["out"] = out;
    j["kind"] = kind;
    j["etfs"] = etfs;
    j["crypto"] = crypto;
    putOptional(j, "with", with);
    putOptional(j, "session", session);
    j["forex"] = forex;
    putOptional(j, "exchange", exchange);
    putOptional(j, "currency", currency);
    j["never_traded"] = neverTraded;
    j["dollar_volume"] = dollarVolume;
    j["date_format"] = core::toJson(dateFormat);
    return j;
}

}  // namespace qm::core
