#pragma once
// "search.json" of a walk-forward study folder: the search method and fitness of each fold's
// in-sample search, the scheme and window lengths, the axes, the fixed values and every fold with
// its windows and winner.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/SearchFitness.h"
#include "core/messages/SearchMethod.h"
#include "core/messages/WalkForwardScheme.h"
#include "core/study/SearchSpec.h"
#include "core/study/StudyPortfolio.h"
#include "core/values/Day.h"

// A member is named "signals", which Qt defines as a keyword in the application's code.
#pragma push_macro("signals")
#undef signals

namespace qm::core {

struct WalkForwardSpec {
    struct Fold {
        Day inSampleStart;     // "is_start"
        Day inSampleEnd;       // "is_end"
        Day outOfSampleStart;  // "oos_start"
        Day outOfSampleEnd;    // "oos_end"
        int64_t winner = 0;
        std::map<std::string, double> params;

        static Fold fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Fold&, const Fold&) = default;
    };

    SearchMethod method;
    SearchFitness fitness = SearchFitness::preset(SearchFitness::Preset::sharpe);
    WalkForwardScheme scheme = WalkForwardScheme::rolling;
    int64_t inSampleDays = 0;     // "is_days"
    int64_t outOfSampleDays = 0;  // "oos_days"
    std::vector<SearchSpec::Axis> space;
    std::map<std::string, double> fixed;
    int64_t configurations = 0;  // "n_configs"
    std::vector<Fold> folds;
    std::optional<StudyPortfolio> portfolio;
    std::optional<SearchSpec::Signals> signals;

    // Keys not named here are ignored.
    static WalkForwardSpec fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const WalkForwardSpec&, const WalkForwardSpec&) = default;
};

}  // namespace qm::core

#pragma pop_macro("signals")
