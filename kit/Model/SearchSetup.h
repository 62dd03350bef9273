#pragma once
// A script's saved search method in the project file.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/json/Json.h"
#include "kit/Model/SearchTerms.h"

namespace qm::kit {

struct SearchSetup {
    // The order of the method menu.
    enum class Kind { grid, random, genetic, cmaes };
    static constexpr std::array<Kind, 4> allKinds = {Kind::grid, Kind::random, Kind::genetic, Kind::cmaes};

    static constexpr int64_t defaultSamples = 200;
    static constexpr int64_t defaultTrials = 500;
    static constexpr uint64_t defaultSeed = 1;

    Kind kind = Kind::grid;
    int64_t samples = defaultSamples;  // random
    int64_t trials = defaultTrials;    // genetic, cmaes
    uint64_t seed = defaultSeed;
    SearchFitness fitness = SearchFitness::preset(SearchFitness::Preset::sharpe);

    // The setup as the engine's search method.
    SearchMethod method() const;

    // Strict. The kind is "method" when present; otherwise random when the earlier key "random"
    // is true, grid when it is false or absent. "random" is never written back.
    static SearchSetup fromJson(const core::JsonIn& in);
    core::Json toJson() const;

    friend bool operator==(const SearchSetup&, const SearchSetup&) = default;
};

}  // namespace qm::kit

template <>
struct qm::core::EnumText<qm::kit::SearchSetup::Kind> {
    static constexpr std::array<std::pair<qm::kit::SearchSetup::Kind, std::string_view>, 4> values{{
        {qm::kit::SearchSetup::Kind::grid, "grid"},
        {qm::kit::SearchSetup::Kind::random, "random"},
        {qm::kit::SearchSetup::Kind::genetic, "genetic"},
        {qm::kit::SearchSetup::Kind::cmaes, "cmaes"},
    }};
};
