#pragma once
// How a search picks its trials: every combination, a random sample, or a genetic or CMA-ES search
// with a trial budget, the last three seeded.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

struct SearchMethod {
    enum class Kind { grid, random, genetic, cmaes };

    Kind kind = Kind::grid;
    int64_t samples = 0;  // random only
    int64_t trials = 0;   // genetic and cmaes only
    uint64_t seed = 0;    // all but grid

    static SearchMethod grid() { return {}; }
    static SearchMethod random(int64_t samples, uint64_t seed) { return {Kind::random, samples, 0, seed}; }
    static SearchMethod genetic(int64_t trials, uint64_t seed) { return {Kind::genetic, 0, trials, seed}; }
    static SearchMethod cmaes(int64_t trials, uint64_t seed) { return {Kind::cmaes, 0, trials, seed}; }

    // The trial budget of genetic and CMA-ES searches; nothing for grid and random.
    std::optional<int64_t> budget() const;

    // "grid", or an object with one key "random" {"samples", "seed"}, "genetic" or "cmaes"
    // {"trials", "seed"}. Another string fails with "unknown search method `s`"; an object holding
    // none of the three keys fails as a missing "cmaes"; the first of random, genetic, cmaes wins.
    static SearchMethod fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const SearchMethod&, const SearchMethod&) = default;
};

template <>
struct EnumText<SearchMethod::Kind> {
    static constexpr std::array<std::pair<SearchMethod::Kind, std::string_view>, 4> values{{
        {SearchMethod::Kind::grid, "grid"},
        {SearchMethod::Kind::random, "random"},
        {SearchMethod::Kind::genetic, "genetic"},
        {SearchMethod::Kind::cmaes, "cmaes"},
    }};
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::SearchMethod> {
    size_t operator()(const qm::core::SearchMethod& m) const noexcept {
        size_t h = static_cast<size_t>(m.kind);
        h = h * 1000003u ^ std::hash<int64_t>()(m.samples);
        h = h * 1000003u ^ std::hash<int64_t>()(m.trials);
        return h * 1000003u ^ std::hash<uint64_t>()(m.seed);
    }
};
