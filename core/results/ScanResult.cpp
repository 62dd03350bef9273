/*
 * Reads the answer to a scan from JSON and writes it back under the same keys. Column handles its
 * own object, and the result's reader and writer go through it for the list of columns. The counts
 * are taken as given and not compared with one another or with the columns.
 */
#include "core/results/ScanResult.h"

#include "core/values/Values.h"

namespace qm::core {

ScanResult::Column ScanResult::Column::fromJson(const JsonIn& in) {
    auto o = in.object();
    Column c;
    c.name = o.required<std::string>("name");
    c.source = o.required<Source>("source");
    c.unit = o.optional<std::string>("unit");
    return c;
}

Json ScanResult::Column::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["source"] = core::toJson(source);
    putOptional(j, "unit", unit);
    return j;
}

ScanResult ScanResult::fromJson(const JsonIn& in) {
    auto o = in.object();
    ScanResult r;
    r.script = o.required<std::string>("script");
    r.kind = o.required<ScriptKind>("kind");
    r.from = o.required<Moment>("from");
    r.to = o.required<Moment>("to");
    // Optional because the data may have no bar before the first day scanned or after the last
    // one.
    r.before = o.optional<Moment>("before");
    r.after = o.optional<Moment>("after");
    r.days = o.required<int64_t>("days");
    r.members = o.required<int64_t>("members");
    r.rows = o.required<int64_t>("rows");
    r.columns = o.required<std::vector<Column>>("columns");
    r.out = o.required<std::string>("out");
    return r;
}

Json ScanResult::toJson() const {
    Json j = Json::object();
    j["script"] = script;
    j["kind"] = core::toJson(kind);
    j["from"] = core::toJson(from);
    j["to"] = core::toJson(to);
    putOptional(j, "before", before);
    putOptional(j, "after", after);
    j["days"] = days;
    j["members"] = members;
    j["rows"] = rows;
    j["columns"] = core::toJson(columns);
    j["out"] = out;
    return j;
}

}  // namespace qm::core
