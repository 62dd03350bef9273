#pragma once
// "search.json" of a search study folder: how the settings were chosen, by which fitness, over which
// axes, with which fixed values and declared parameters, and for portfolio, signals and adaptive
// searches what else the engine recorded. The axis records are shared with walk-forward studies.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/SearchFitness.h"
#include "core/messages/SearchMethod.h"
#include "core/study/StudyPortfolio.h"

// A member is named "signals", which Qt defines as a keyword in the application's code.
#pragma push_macro("signals")
#undef signals

namespace qm::core {

struct SearchSpec {
    struct Axis {
        std::string name;
        double lo = 0;
        double hi = 0;
        double step = 0;
        std::vector<double> values;

        static Axis fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Axis&, const Axis&) = default;
    };

    struct Declared {
        std::string name;
        double defaultValue = 0;  // "default"
        double lo = 0;
        double hi = 0;
        double step = 0;

        static Declared fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Declared&, const Declared&) = default;
    };

    struct Signals {
        std::string dir;  // absolute, or relative to the study folder
        std::string digest;

        static Signals fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Signals&, const Signals&) = default;
    };

    struct Generation {
        int64_t generation = 0;
        int64_t trials = 0;
        std::optional<int64_t> bestTrial;   // "best_trial"
        std::optional<double> bestFitness;  // "best_fitness"

        static Generation fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Generation&, const Generation&) = default;
    };

    enum class Stopped { budget, stalled, exhausted };

    SearchMethod method;
    SearchFitness fitness = SearchFitness::preset(SearchFitness::Preset::sharpe);
    std::vector<Axis> space;
    std::map<std::string, double> fixed;
    std::vector<Declared> declared;
    int64_t priorTrials = 0;  // "prior_trials"
    int64_t trials = 0;       // "n_trials"
    std::optional<StudyPortfolio> portfolio;
    std::optional<Signals> signals;
    std::optional<int64_t> leftOut;  // "left_out"
    std::optional<std::vector<Generation>> generations;
    std::optional<int64_t> firstGeneration;  // "first_generation"
    std::optional<Stopped> stopped;

    // Keys not named here are ignored.
    static SearchSpec fromJson(const JsonIn& in);
    // The same keys; optional values only when present.
    Json toJson() const;
    friend bool operator==(const SearchSpec&, const SearchSpec&) = default;
};

template <>
struct EnumText<SearchSpec::Stopped> {
    static constexpr std::array<std::pair<SearchSpec::Stopped, std::string_view>, 3> values{{
        {SearchSpec::Stopped::budget, "budget"},
        {SearchSpec::Stopped::stalled, "stalled"},
        {SearchSpec::Stopped::exhausted, "exhausted"},
    }};
};

}  // namespace qm::core

#pragma pop_macro("signals")
