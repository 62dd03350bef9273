/*
 * Converts a library entry to and from its JSON description. fromJson() reads field by field and
 * stops at the first bad required value, while toJson() writes the same keys back. The two must
 * stay in step: a key changed in only one of them is lost or refused on the next read.
 */
#include "kit/Model/DataEntry.h"

#include "kit/Model/IsoDateTime.h"

namespace qm::kit {

namespace {
// Parses a date-time string or reports it as corrupted at its place in the JSON. It counts on
// corrupted() not returning, because the result is dereferenced right after.
TimePoint dateTime(const core::JsonIn& in) {
    std::string s = in.string();
    auto t = parseIsoDateTime(s);
    if (!t) in.corrupted("`" + s + "` is not an ISO 8601 date-time");
    return *t;
}
}  // namespace

DataEntry DataEntry::fromJson(const core::JsonIn& in) {
    auto obj = in.object();
    // Fetches the raw value for fields that need dateTime() rather than a plain typed read, and
    // reports a null as such before any parsing.
    auto required = [&](const char* key) {
        core::JsonIn v = obj.at(key);
        if (v.isNull()) v.corrupted("null where a value is required");
        return v;
    };
    DataEntry e;
    // Keys in the order they are read, so the first bad one is the one reported.
    e.name = obj.required<std::string>("name");
    e.created = dateTime(required("created"));
    e.source = obj.required<DataSource>("source");
    e.fingerprint = obj.required<std::string>("fingerprint");
    e.securities = obj.required<int64_t>("securities");
    e.bars = obj.required<int64_t>("bars");
    e.actions = obj.required<int64_t>("actions");
    e.dates = obj.required<int64_t>("dates");
    e.warnings = obj.required<int64_t>("warnings");
    e.notes = obj.optional<std::vector<std::string>>("notes");
    // An entry never updated has no such key, and the field stays empty; latestDate() then falls
    // back to the creation time.
    if (auto u = obj.find("updated")) e.updated = dateTime(*u);
    e.exchanges = obj.optional<std::vector<std::string>>("exchanges");
    e.currencies = obj.optional<std::vector<core::Currency>>("currencies");
    // Here and in the next line the key differs from the field's name, and toJson() has to spell
    // it the same way.
    e.forex = obj.optional<int64_t>("n_forex");
    e.rates = obj.optional<int64_t>("n_rates");
    e.partialUpdates = obj.optional<bool>("partial_updates");
    e.barMinutes = obj.optional<int64_t>("bar_minutes");
    e.sessionOpen = obj.optional<std::string>("session_open");
    e.sessionClose = obj.optional<std::string>("session_close");
    e.firstDate = obj.optional<core::Day>("first_date");
    e.lastDate = obj.optional<core::Day>("last_date");
    e.firstTradableDate = obj.optional<core::Day>("first_tradable_date");
    return e;
}

core::Json DataEntry::toJson() const {
    core::Json j = core::Json::object();
    j["name"] = name;
    j["created"] = isoDateTime(created);
    j["source"] = source.toJson();
    j["fingerprint"] = fingerprint;
    j["securities"] = securities;
    j["bars"] = bars;
    j["actions"] = actions;
    j["dates"] = dates;
    j["warnings"] = warnings;
    core::putOptional(j, "notes", notes);
    // Written by hand because the time needs isoDateTime(); like the other optional keys, it is
    // left out when empty, so absent stays absent after a round trip.
    if (updated) j["updated"] = isoDateTime(*updated);
    core::putOptional(j, "exchanges", exchanges);
    core::putOptional(j, "currencies", currencies);
    core::putOptional(j, "n_forex", forex);
    core::putOptional(j, "n_rates", rates);
    core::putOptional(j, "partial_updates", partialUpdates);
    core::putOptional(j, "bar_minutes", barMinutes);
    core::putOptional(j, "session_open", sessionOpen);
    core::putOptional(j, "session_close", sessionClose);
    core::putOptional(j, "first_date", firstDate);
    core::putOptional(j, "last_date", lastDate);
    core::putOptional(j, "first_tradable_date", firstTradableDate);
    return j;
}

}  // namespace qm::kit
