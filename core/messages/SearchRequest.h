#pragma once
// A parameter search the application asks for: a script or a portfolio, the space to search, the
// fixed values, the method, the fitness and the run settings of every trial.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/messages/PortfolioRun.h"
#include "core/messages/SearchFitness.h"
#include "core/messages/SearchMethod.h"
#include "core/messages/SearchRange.h"
#include "core/results/TriesRef.h"
#include "core/settings/RunSettings.h"

namespace qm::core {

struct SearchRequest {
    std::optional<std::string> source;         // a script search
    std::optional<PortfolioRun> portfolio;     // a portfolio search
    std::map<std::string, SearchRange> space;  // the parameters varied
    std::map<std::string, double> fixed;       // the parameters held at one value
    SearchMethod method;
    SearchFitness fitness = SearchFitness::preset(SearchFitness::Preset::sharpe);
    RunSettings settings;
    std::filesystem::path outDir;
    std::optional<int64_t> threads;
    std::optional<TriesRef> tries;

    static SearchRequest ofScript(std::string source, std::map<std::string, SearchRange> space,
                                  std::map<std::string, double> fixed, SearchMethod method, SearchFitness fitness,
                                  RunSettings settings, std::filesystem::path outDir, std::optional<int64_t> threads,
                                  std::optional<TriesRef> tries) {
        return SearchRequest{std::move(source), std::nullopt, std::move(space), std::move(fixed), method,
                             std::move(fitness), std::move(settings), std::move(outDir), threads, std::move(tries)};
    }
    static SearchRequest ofPortfolio(PortfolioRun portfolio, std::map<std::string, SearchRange> space,
                                     std::map<std::string, double> fixed, SearchMethod method, SearchFitness fitness,
                                     RunSettings settings, std::filesystem::path outDir, std::optional<int64_t> threads,
                                     std::optional<TriesRef> tries) {
        return SearchRequest{std::nullopt, std::move(portfolio), std::move(space), std::move(fixed), method,
                             std::move(fitness), std::move(settings), std::move(outDir), threads, std::move(tries)};
    }

    friend bool operator==(const SearchRequest&, const SearchRequest&) = default;
};

}  // namespace qm::core
