#pragma once
// The params of the "run" job.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/messages/PortfolioRun.h"
#include "core/messages/RunRequest.h"
#include "core/settings/RunSettings.h"
#include "core/values/JSONValue.h"

namespace qm::core {

struct RunParams {
    // What to run: "source" with "params", or "portfolio" alone, or "signals" alone.
    struct Strategy {
        std::optional<std::string> source;
        std::optional<std::map<std::string, double>> params;
        std::optional<PortfolioRun> portfolio;
        std::optional<std::string> signals;  // the signals folder's path

        static Strategy fromJson(const JsonIn& in);
        // "source", "params", "portfolio", "signals"; unset ones left out
        Json toJson() const;
        friend bool operator==(const Strategy&, const Strategy&) = default;
    };
    // The run's configuration: run settings, written as {"run": settings}, or a full engine
    // configuration written unchanged in place of the whole value.
    struct Config {
        std::optional<RunSettings> run;  // set for the run form
        JSONValue full;                  // the full form, when `run` is unset

        static Config ofRun(RunSettings settings) { return Config{std::move(settings), {}}; }
        static Config ofFull(JSONValue config) { return Config{std::nullopt, std::move(config)}; }
        Json toJson() const;
        friend bool operator==(const Config&, const Config&) = default;
    };

    Strategy strategy;
    Config config;
    std::optional<int64_t> threads;
    std::string outDir;  // "out_dir"
    std::optional<bool> lineStats;  // "line_stats": true or unset, never false

    // The one rule from a request to the wire: signals first, then a portfolio, else the script;
    // the folders as plain paths.
    static RunParams of(const RunRequest& request);

    // The config is read in the form the strategy calls for: the full form for a signals run,
    // {"run": settings} otherwise.
    static RunParams fromJson(const JsonIn& in);
    // "strategy", "config", "threads"?, "out_dir", "line_stats"?
    Json toJson() const;

    friend bool operator==(const RunParams&, const RunParams&) = default;
};

}  // namespace qm::core
