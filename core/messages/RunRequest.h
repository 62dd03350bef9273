/*
 * Describes one engine run and builds it in one of three shapes. Each factory fills its own input
 * and leaves the others at their defaults, so the optionals tell the shapes apart: `portfolio`
 * set, `signals` set, or neither for a single script. The members are public, and that convention
 * is kept by the factories alone.
 */
#pragma once
// A plain run the application asks the engine for: one script, a portfolio, or a signals folder
// with the configuration it was made under.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/messages/PortfolioRun.h"
#include "core/settings/RunSettings.h"
#include "core/values/JSONValue.h"

namespace qm::core {

struct RunRequest {
    struct Signals {
        std::filesystem::path folder;
        JSONValue config;  // the complete engine configuration to run the signals under
        friend bool operator==(const Signals&, const Signals&) = default;
    };

    // `source` and `params` belong to the script shape; a portfolio carries its own per strategy.
    std::string source;
    std::map<std::string, double> params;
    std::optional<PortfolioRun> portfolio;
    std::optional<Signals> signals;
    RunSettings settings;
    std::filesystem::path outDir;
    // nullopt means the caller named no thread count, which differs from a count of 0.
    std::optional<int64_t> threads;
    bool lineStats = false;  // statistics per script line

    static RunRequest script(std::string source, std::map<std::string, double> params, RunSettings settings,
                             std::filesystem::path outDir, std::optional<int64_t> threads = std::nullopt) {
        RunRequest r;
        r.source = std::move(source);
        r.params = std::move(params);
        r.settings = std::move(settings);
        r.outDir = std::move(outDir);
        r.threads = threads;
        return r;
    }
    static RunRequest ofPortfolio(PortfolioRun portfolio, RunSettings settings, std::filesystem::path outDir,
                                  std::optional<int64_t> threads = std::nullopt) {
        RunRequest r;
        r.portfolio = std::move(portfolio);
        r.settings = std::move(settings);
        r.outDir = std::move(outDir);
        r.threads = threads;
        return r;
    }
    // Takes no RunSettings: `settings` stays at its defaults because `config` already holds the
    // complete configuration.
    static RunRequest ofSignals(std::filesystem::path folder, JSONValue config, std::filesystem::path outDir,
                                std::optional<int64_t> threads = std::nullopt) {
        RunRequest r;
        r.signals = Signals{std::move(folder), std::move(config)};
        r.outDir = std::move(outDir);
        r.threads = threads;
        return r;
    }

    // Memberwise, so two requests that differ only in `outDir` or `threads` are unequal.
    friend bool operator==(const RunRequest&, const RunRequest&) = default;
};

}  // namespace qm::core
