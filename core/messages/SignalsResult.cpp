/*
 * Moves the signals reply between its struct and JSON. The outer conversion delegates the counts
 * to the nested pair and the warnings to their own type, while the strategy passes through as raw
 * JSON that is not interpreted here.
 */
#include "core/messages/SignalsResult.h"

namespace qm::core {

SignalsResult::Counts SignalsResult::Counts::fromJson(const JsonIn& in) {
    auto o = in.object();
    Counts c;
    c.entriesLong = o.required<int64_t>("entries_long");
    c.entriesShort = o.required<int64_t>("entries_short");
    c.exitsLong = o.required<int64_t>("exits_long");
    c.exitsShort = o.required<int64_t>("exits_short");
    c.aux = o.required<std::vector<std::string>>("aux");
    return c;
}

Json SignalsResult::Counts::toJson() const {
    Json j = Json::object();
    j["entries_long"] = entriesLong;
    j["entries_short"] = entriesShort;
    j["exits_long"] = exitsLong;
    j["exits_short"] = exitsShort;
    j["aux"] = aux;
    return j;
}

SignalsResult SignalsResult::fromJson(const JsonIn& in) {
    auto o = in.object();
    SignalsResult r;
    r.outDir = o.required<std::string>("out_dir");
    r.counts = o.required<Counts>("counts");
    // Goes through at() and not required(), because a required key refuses null and a null
    // strategy is a valid reply. The JSON is wrapped whole, whatever its shape.
    r.strategy = JSONValue(o.at("strategy").json());
    r.scriptWarnings = o.required<std::vector<Diagnostic>>("script_warnings");
    return r;
}

Json SignalsResult::toJson() const {
    Json j = Json::object();
    j["out_dir"] = outDir;
    j["counts"] = counts.toJson();
    j["strategy"] = strategy.toJson();
    j["script_warnings"] = core::toJson(scriptWarnings);
    return j;
}

}  // namespace qm::core
