#pragma once
// The fitness formula language: a search's ranking measure written over a trial's metrics.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/messages/FitnessCheck.h"

namespace qm::engine::lang {

// The reply to "fitness.check".
core::FitnessCheck checkFitness(std::string_view formula);

// A formula's value on a trial's metrics (by name: "cagr", "sharpe", …). Absent when the formula is
// refused, a metric it reads is absent, a division by zero happens or the result isn't finite.
std::optional<double> evaluateFitness(std::string_view formula, const std::map<std::string, double>& metrics);

}  // namespace qm::engine::lang
