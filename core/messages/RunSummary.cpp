/*
 * Converts the result of a run to and from JSON, with RunSummary handing its status, manifest and
 * counts to their own types. Required keys fail when missing, while absent optional ones stay
 * empty and are left out on writing.
 */
#include "core/messages/RunSummary.h"

#include "core/values/Values.h"

namespace qm::core {

RunStatus RunStatus::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunStatus s;
    // Kind travels as its EnumText word, so wipedOut is "WIPED_OUT" in JSON.
    s.type = o.required<Kind>("type");
    s.date = o.optional<Day>("date");
    return s;
}

Json RunStatus::toJson() const {
    Json j = Json::object();
    j["type"] = core::toJson(type);
    putOptional(j, "date", date);
    return j;
}

RunCounts RunCounts::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunCounts c;
    // All six counts are required: a missing one fails rather than passing as the default 0.
    c.daily = o.required<int64_t>("daily");
    c.fills = o.required<int64_t>("fills");
    c.trades = o.required<int64_t>("trades");
    c.orders = o.required<int64_t>("orders");
    c.events = o.required<int64_t>("events");
    c.warnings = o.required<int64_t>("warnings");
    return c;
}

Json RunCounts::toJson() const {
    Json j = Json::object();
    j["daily"] = daily;
    j["fills"] = fills;
    j["trades"] = trades;
    j["orders"] = orders;
    j["events"] = events;
    j["warnings"] = warnings;
    return j;
}

RunSummary RunSummary::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunSummary s;
    s.outDir = o.required<std::string>("out_dir");
    s.status = o.required<RunStatus>("status");
    s.manifest = o.required<RunManifest>("manifest");
    // The figures and their error are read independently; neither key's presence is checked
    // against the other, so callers should test each.
    s.summary = o.optional<Metrics>("summary");
    s.summaryError = o.optional<std::string>("summary_error");
    s.counts = o.required<RunCounts>("counts");
    s.files = o.required<std::vector<std::string>>("files");
    return s;
}

Json RunSummary::toJson() const {
    Json j = Json::object();
    j["status"] = status.toJson();
    j["manifest"] = manifest.toJson();
    putOptional(j, "summary", summary);
    j["counts"] = counts.toJson();
    j["files"] = files;
    j["out_dir"] = outDir;
    putOptional(j, "summary_error", summaryError);
    return j;
}

}  // namespace qm::core
