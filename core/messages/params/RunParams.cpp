/*
 * Turns a run request into job params, and those params to and from JSON. The strategy decides the
 * form of the config: signals go with a full configuration, a portfolio or script with run
 * settings. The request conversion and the JSON reader both keep this pairing, and the config's
 * writer relies on which form was set.
 */
#include "core/messages/params/RunParams.h"

namespace qm::core {

RunParams::Strategy RunParams::Strategy::fromJson(const JsonIn& in) {
    auto o = in.object();
    Strategy s;
    s.source = o.optional<std::string>("source");
    s.params = o.optional<std::map<std::string, double>>("params");
    s.portfolio = o.optional<PortfolioRun>("portfolio");
    s.signals = o.optional<std::string>("signals");
    return s;
}

Json RunParams::Strategy::toJson() const {
    Json j = Json::object();
    putOptional(j, "source", source);
    putOptional(j, "params", params);
    putOptional(j, "portfolio", portfolio);
    putOptional(j, "signals", signals);
    return j;
}

Json RunParams::Config::toJson() const {
    // When run is set, full is ignored; otherwise full becomes the whole value, with no "run"
    // wrapper added.
    if (run) return Json{{"run", run->toJson()}};
    return full.toJson();
}

RunParams RunParams::of(const RunRequest& request) {
    RunParams p;
    // The order matters: a request with both signals and a portfolio becomes a signals run, and
    // its portfolio is not carried over.
    if (request.signals) {
        p.strategy.signals = request.signals->folder.string();
        p.config = Config::ofFull(request.signals->config);
    } else if (request.portfolio) {
        p.strategy.portfolio = request.portfolio;
        p.config = Config::ofRun(request.settings);
    } else {
        p.strategy.source = request.source;
        p.strategy.params = request.params;
        p.config = Config::ofRun(request.settings);
    }
    p.outDir = request.outDir.string();
    p.threads = request.threads;
    if (request.lineStats) p.lineStats = true;
    return p;
}

RunParams RunParams::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunParams p;
    // Read before the config, because its signals member picks the form the config is parsed in.
    p.strategy = o.required<Strategy>("strategy");
    JsonIn config = o.at("config");
    if (p.strategy.signals) {
        p.config = Config::ofFull(JSONValue(config.json()));
    } else {
        p.config = Config::ofRun(config.object().required<RunSettings>("run"));
    }
    p.threads = o.optional<int64_t>("threads");
    p.outDir = o.required<std::string>("out_dir");
    p.lineStats = o.optional<bool>("line_stats");
    return p;
}

Json RunParams::toJson() const {
    Json j = Json::object();
    j["strategy"] = strategy.toJson();
    j["config"] = config.toJson();
    putOptional(j, "threads", threads);
    j["out_dir"] = outDir;
    putOptional(j, "line_stats", lineStats);
    return j;
}

}  // namespace qm::core
