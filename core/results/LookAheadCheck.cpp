/*
 * Reads and writes the outcome of a look-ahead check, from the whole check through its cuts down
 * to the row a cut may name, and picks out the cuts that did not pass. The overall `ok` is taken
 * as sent, not worked out from the cuts.
 */
#include "core/results/LookAheadCheck.h"

#include "core/values/Values.h"

namespace qm::core {

LookAheadCheck::Cut::Row LookAheadCheck::Cut::Row::fromJson(const JsonIn& in) {
    auto o = in.object();
    // A braced list is evaluated left to right, so "date" is read before "id"; the values fill Row
    // by position and must follow its field order.
    return {o.required<Moment>("date"), o.required<SecurityID>("id")};
}

Json LookAheadCheck::Cut::Row::toJson() const {
    Json j = Json::object();
    j["date"] = core::toJson(date);
    j["id"] = core::toJson(id);
    return j;
}

LookAheadCheck::Cut LookAheadCheck::Cut::fromJson(const JsonIn& in) {
    auto o = in.object();
    Cut c;
    c.date = o.required<Moment>("date");
    c.ok = o.required<bool>("ok");
    c.copy = o.optional<Copy>("copy");
    c.file = o.optional<std::string>("file");
    c.row = o.optional<Row>("row");
    c.message = o.optional<std::string>("message");
    return c;
}

Json LookAheadCheck::Cut::toJson() const {
    Json j = Json::object();
    j["date"] = core::toJson(date);
    j["ok"] = ok;
    putOptional(j, "copy", copy);
    putOptional(j, "file", file);
    putOptional(j, "row", row);
    putOptional(j, "message", message);
    return j;
}

// Returns copies, which stay valid without this object. Cuts that are ok, not ok, ok, not ok give
// the second and fourth; the result is empty when all passed.
std::vector<LookAheadCheck::Cut> LookAheadCheck::failed() const {
    std::vector<Cut> out;
    for (const auto& c : cuts)
        if (!c.ok) out.push_back(c);
    return out;
}

LookAheadCheck LookAheadCheck::fromJson(const JsonIn& in) {
    auto o = in.object();
    LookAheadCheck l;
    l.ok = o.required<bool>("ok");
    l.message = o.required<std::string>("message");
    l.rows = o.required<int64_t>("rows");
    l.cuts = o.required<std::vector<Cut>>("cuts");
    return l;
}

Json LookAheadCheck::toJson() const {
    Json j = Json::object();
    j["ok"] = ok;
    j["message"] = message;
    j["rows"] = rows;
    j["cuts"] = core::toJson(cuts);
    return j;
}

}  // namespace qm::core
