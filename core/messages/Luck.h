#pragma once
// The statistics that judge whether a search's best result could be luck; also a search study's
// "luck.json".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/messages/BacktestOverfitting.h"
#include "core/messages/CorrelationSample.h"
#include "core/messages/DeflatedSharpe.h"
#include "core/messages/SearchFitness.h"
#include "core/results/RealityCheck.h"

namespace qm::core {

struct Luck {
    SearchFitness fitness = SearchFitness::preset(SearchFitness::Preset::sharpe);
    int64_t trials = 0;       // "n_trials"
    int64_t priorTrials = 0;  // "prior_trials"
    std::optional<int64_t> bestTrial;  // "best_trial"
    std::optional<DeflatedSharpe> deflatedSharpe;      // "dsr"
    std::optional<std::string> deflatedSharpeSkipped;  // "dsr_skipped"
    int64_t sharpeTrials = 0;  // "sharpe_trials"
    std::optional<CorrelationSample> correlation;
    std::optional<BacktestOverfitting> overfitting;  // "pbo"
    std::optional<std::string> overfittingSkipped;   // "pbo_skipped"
    std::optional<RealityCheck> realityCheck;        // "reality_check"
    std::optional<std::string> realityCheckSkipped;  // "reality_check_skipped"
    std::optional<int64_t> periodsPerYear;           // "periods_per_year"

    // Return periods in a year: `periodsPerYear` as given (0 included), else 252.
    int64_t daysPerYear() const { return periodsPerYear.value_or(252); }

    // The reason a statistic is missing, read only while the statistic is absent.
    std::optional<std::string> deflatedSharpeReason() const { return deflatedSharpe ? std::nullopt : deflatedSharpeSkipped; }
    std::optional<std::string> overfittingReason() const { return overfitting ? std::nullopt : overfittingSkipped; }
    std::optional<std::string> realityCheckReason() const { return realityCheck ? std::nullopt : realityCheckSkipped; }
    // The reality check is missing because the project has no benchmark: the comparison is left
    // out rather than reported missing.
    bool hasNoBenchmark() const;

    static Luck fromJson(const JsonIn& in);
    // Keys in field order; absent optionals left out.
    Json toJson() const;

    friend bool operator==(const Luck&, const Luck&) = default;
};

// A skip reason as a sentence of its own: first character upper-cased, a full stop added when it
// does not end with one. "no benchmark is set" -> "No benchmark is set."
std::string skipReasonSentence(std::string_view reason);

}  // namespace qm::core
