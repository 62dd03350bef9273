/*
 * Builds search params from a request and maps them to and from JSON, with one config layout for
 * signals and another for the rest. For signals the whole configuration is kept beside the parsed
 * run settings, and writing merges the two again.
 */
#include "core/messages/params/SearchParams.h"

namespace qm::core {

SearchParams SearchParams::of(const SearchRequest& r) {
    SearchParams p;
    p.source = r.source;
    p.portfolio = r.portfolio;
    p.space = r.space;
    p.params = r.fixed;
    p.method = r.method;
    p.fitness = r.fitness;
    p.run = r.settings;
    p.threads = r.threads;
    p.tries = r.tries;
    p.outDir = r.outDir.string();
    return p;
}

SearchParams SearchParams::fromJson(const JsonIn& in) {
    auto o = in.object();
    SearchParams p;
    p.source = o.optional<std::string>("source");
    p.portfolio = o.optional<PortfolioRun>("portfolio");
    p.signals = o.optional<std::string>("signals");
    p.space = o.required<std::map<std::string, SearchRange>>("space");
    p.params = o.required<std::map<std::string, double>>("params");
    p.method = o.required<SearchMethod>("method");
    p.fitness = o.required<SearchFitness>("fitness");
    JsonIn config = o.at("config");
    if (p.signals) {
        p.signalsConfig = JSONValue(config.json());
        // For signals a missing or null "run" is accepted and leaves the default settings; the
        // other branch requires it.
        if (config.json().is_object() && config.json().contains("run") && !config.json()["run"].is_null())
            p.run = config.object().required<RunSettings>("run");
    } else {
        p.run = config.object().required<RunSettings>("run");
    }
    p.threads = o.optional<int64_t>("threads");
    p.tries = o.optional<TriesRef>("tries");
    p.outDir = o.required<std::string>("out_dir");
    return p;
}

// Adds to the caller's object instead of making a new one, so j can already hold other keys.
void SearchParams::writeInto(Json& j) const {
    putOptional(j, "source", source);
    putOptional(j, "portfolio", portfolio);
    putOptional(j, "signals", signals);
    j["space"] = core::toJson(space);
    j["params"] = core::toJson(params);
    j["method"] = method.toJson();
    j["fitness"] = fitness.toJson();
    if (signals) {
        // Starts from the kept configuration so its other keys survive, then run replaces "run":
        // {"strategy": S, "run": A} with run now B gives {"strategy": S, "run": B}. An unset or
        // non-object configuration starts as {}.
        Json config = signalsConfig && signalsConfig->json().is_object() ? signalsConfig->json() : Json::object();
        config["run"] = run.toJson();
        j["config"] = std::move(config);
    } else {
        j["config"] = Json{{"run", run.toJson()}};
    }
    putOptional(j, "threads", threads);
    putOptional(j, "tries", tries);
    j["out_dir"] = outDir;
}

Json SearchParams::toJson() const {
    Json j = Json::object();
    writeInto(j);
    return j;
}

}  // namespace qm::core
