/*
 * Converts an update's report to and from JSON, from the outer report down through the store
 * comparison to its two sides, its additions and its history changes. Each level reads its own
 * object and passes nested objects to their own fromJson, so a failure deep inside fails the whole
 * read. Absent optionals are left out on writing and come back empty on reading, which keeps a
 * round trip equal.
 */
#include "core/messages/UpdateReport.h"

namespace qm::core {

StoreDiff::Side StoreDiff::Side::fromJson(const JsonIn& in) {
    auto o = in.object();
    Side s;
    s.fingerprint = o.required<std::string>("fingerprint");
    // Both dates are optional, so a side without them is still valid, while the fingerprint and
    // the count must be there.
    s.firstDate = o.optional<Day>("first_date");
    s.lastDate = o.optional<Day>("last_date");
    s.securities = o.required<int64_t>("n_securities");
    return s;
}

Json StoreDiff::Side::toJson() const {
    Json j = Json::object();
    j["fingerprint"] = fingerprint;
    putOptional(j, "first_date", firstDate);
    putOptional(j, "last_date", lastDate);
    j["n_securities"] = securities;
    return j;
}

StoreDiff::Additions StoreDiff::Additions::fromJson(const JsonIn& in) {
    auto o = in.object();
    Additions a;
    a.days = o.required<int64_t>("days");
    a.firstDay = o.optional<Day>("first_day");
    a.lastDay = o.optional<Day>("last_day");
    a.bars = o.required<int64_t>("bars");
    a.listings = o.required<int64_t>("listings");
    a.splits = o.required<int64_t>("splits");
    a.dividends = o.required<int64_t>("dividends");
    a.otherActions = o.required<int64_t>("other_actions");
    a.delistings = o.required<int64_t>("delistings");
    a.seriesValues = o.required<int64_t>("series_values");
    return a;
}

// Counts are written even when zero because fromJson requires them: an addition with days 0 and no
// dates gives "days": 0 and the other counts, but neither "first_day" nor "last_day".
Json StoreDiff::Additions::toJson() const {
    Json j = Json::object();
    j["days"] = days;
    putOptional(j, "first_day", firstDay);
    putOptional(j, "last_day", lastDay);
    j["bars"] = bars;
    j["listings"] = listings;
    j["splits"] = splits;
    j["dividends"] = dividends;
    j["other_actions"] = otherActions;
    j["delistings"] = delistings;
    j["series_values"] = seriesValues;
    return j;
}

StoreDiff::Change StoreDiff::Change::fromJson(const JsonIn& in) {
    auto o = in.object();
    Change c;
    c.code = o.required<std::string>("code");
    // A change need not name a security: id and ticker are independent optionals, so callers must
    // check each before use.
    c.id = o.optional<SecurityID>("id");
    c.ticker = o.optional<std::string>("ticker");
    c.from = o.required<Day>("from");
    c.count = o.required<int64_t>("count");
    c.ratio = o.optional<double>("ratio");
    c.message = o.required<std::string>("message");
    return c;
}

Json StoreDiff::Change::toJson() const {
    Json j = Json::object();
    j["code"] = code;
    putOptional(j, "id", id);
    putOptional(j, "ticker", ticker);
    j["from"] = from.iso();
    j["count"] = count;
    putOptional(j, "ratio", ratio);
    j["message"] = message;
    return j;
}

StoreDiff StoreDiff::fromJson(const JsonIn& in) {
    auto o = in.object();
    StoreDiff d;
    d.old = o.required<Side>("old");
    // The key "new" is a C++ keyword and cannot name a member, hence fresh.
    d.fresh = o.required<Side>("new");
    d.through = o.optional<Day>("through");
    d.added = o.required<Additions>("added");
    d.history = o.required<std::vector<Change>>("history");
    // historyUnchanged() looks at this value alone. If the key is absent it answers true, even
    // when the history list has entries.
    d.historyChangedFrom = o.optional<Day>("history_changed_from");
    d.oldHoldsLaterDates = o.required<bool>("old_holds_later_dates");
    return d;
}

Json StoreDiff::toJson() const {
    Json j = Json::object();
    j["old"] = old.toJson();
    j["new"] = fresh.toJson();
    putOptional(j, "through", through);
    j["added"] = added.toJson();
    j["history"] = core::toJson(history);
    putOptional(j, "history_changed_from", historyChangedFrom);
    j["old_holds_later_dates"] = oldHoldsLaterDates;
    return j;
}

UpdateReport::Partial UpdateReport::Partial::fromJson(const JsonIn& in) {
    Partial p;
    // The count is required, so an empty "partial" object fails instead of reading as zero
    // repeated rows.
    p.repeated = in.object().required<int64_t>("repeated");
    return p;
}

Json UpdateReport::Partial::toJson() const {
    Json j = Json::object();
    j["repeated"] = repeated;
    return j;
}

UpdateReport UpdateReport::fromJson(const JsonIn& in) {
    auto o = in.object();
    UpdateReport r;
    r.report = o.required<ImportReport>("report");
    // Read independently of the two fingerprints inside "diff"; isUnchanged() compares only those
    // two, not this one.
    r.fingerprint = o.required<std::string>("fingerprint");
    r.diff = o.required<StoreDiff>("diff");
    r.lineage = o.required<std::vector<LineageEntry>>("lineage");
    // Presence itself carries meaning: a partial update that repeated 0 rows still has the object,
    // and a full update has none.
    r.partial = o.optional<Partial>("partial");
    return r;
}

Json UpdateReport::toJson() const {
    Json j = Json::object();
    j["report"] = report.toJson();
    j["fingerprint"] = fingerprint;
    j["diff"] = diff.toJson();
    j["lineage"] = core::toJson(lineage);
    putOptional(j, "partial", partial);
    return j;
}

}  // namespace qm::core
