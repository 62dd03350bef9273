/*
 * Converts a search's result to and from JSON, so one side can write the object and the other read
 * it back. The outer pair hands the nested best trial and luck figures to their own converters, so
 * key names must match in both directions.
 */
#include "core/messages/SearchSummary.h"

namespace qm::core {

SearchSummary::Best SearchSummary::Best::fromJson(const JsonIn& in) {
    auto o = in.object();
    Best b;
    b.trial = o.required<int64_t>("trial");
    b.params = o.required<std::map<std::string, double>>("params");
    b.fitness = o.optional<double>("fitness");
    b.metrics = o.optional<Metrics>("metrics");
    return b;
}

Json SearchSummary::Best::toJson() const {
    Json j = Json::object();
    j["trial"] = trial;
    j["params"] = core::toJson(params);
    putOptional(j, "fitness", fitness);
    putOptional(j, "metrics", metrics);
    return j;
}

SearchSummary SearchSummary::fromJson(const JsonIn& in) {
    auto o = in.object();
    SearchSummary s;
    s.outDir = o.required<std::string>("out_dir");
    s.trials = o.required<int64_t>("n_trials");
    // Absent when the study names no best trial; the reader then leaves the field empty instead of
    // building a default trial 0.
    s.best = o.optional<Best>("best");
    s.luck = o.required<Luck>("luck");
    s.files = o.required<std::vector<std::string>>("files");
    return s;
}

Json SearchSummary::toJson() const {
    Json j = Json::object();
    j["out_dir"] = outDir;
    j["n_trials"] = trials;
    putOptional(j, "best", best);
    j["luck"] = luck.toJson();
    j["files"] = files;
    return j;
}

}  // namespace qm::core
