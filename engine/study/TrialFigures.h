#pragma once
// A trial's figures from its run's summary, and its fitness: a preset measure, or a formula over
// the measures by name (the drawdown counted positive, as formulas use it).
#include <map>
#include <optional>
#include <string>

#include "core/messages/SearchFitness.h"
#include "core/run/Metrics.h"
#include "engine/study/TrialEvaluator.h"

namespace qm::engine::study {

// The measures a fitness may name, from a run's summary; `volatility` (annualised, from the run's
// returns) when the caller has it. Measures the run lacks are left out.
std::map<std::string, double> fitnessMeasures(const core::Metrics& metrics, std::optional<double> volatility);

// The trial's row of figures. The fitness is absent when the measure it needs is missing or the
// formula fails on these figures.
TrialResult trialResult(const core::Metrics& metrics, bool wipedOut, const core::SearchFitness& fitness,
                        std::optional<double> volatility = std::nullopt);

}  // namespace qm::engine::study
