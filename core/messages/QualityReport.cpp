/*
 * Converts a data quality report and its findings to and from JSON. The totals, the truncation
 * flag and the list are carried as received; none is computed from another.
 */
#include "core/messages/QualityReport.h"

#include "core/values/Values.h"

namespace qm::core {

QualityFinding QualityFinding::fromJson(const JsonIn& in) {
    auto o = in.object();
    QualityFinding f;
    f.code = o.required<std::string>("code");
    // The JSON key is "id" although the member is `security`; toJson uses the same key.
    f.security = o.optional<SecurityID>("id");
    f.date = o.optional<Day>("date");
    f.message = o.required<std::string>("message");
    f.ticker = o.optional<std::string>("ticker");
    f.name = o.optional<std::string>("name");
    return f;
}

Json QualityFinding::toJson() const {
    Json j = Json::object();
    j["code"] = code;
    putOptional(j, "date", date);
    j["message"] = message;
    putOptional(j, "id", security);
    putOptional(j, "ticker", ticker);
    putOptional(j, "name", name);
    return j;
}

QualityReport QualityReport::fromJson(const JsonIn& in) {
    auto o = in.object();
    QualityReport r;
    r.total = o.required<int64_t>("total");
    // Counts cover the whole store, so they can exceed what `findings` holds; don't rebuild them
    // from the list.
    r.byCode = o.required<std::map<std::string, int64_t>>("by_code");
    r.truncated = o.required<bool>("truncated");
    r.findings = o.required<std::vector<QualityFinding>>("findings");
    return r;
}

Json QualityReport::toJson() const {
    Json j = Json::object();
    j["total"] = total;
    j["truncated"] = truncated;
    j["findings"] = core::toJson(findings);
    j["by_code"] = core::toJson(byCode);
    return j;
}

}  // namespace qm::core
