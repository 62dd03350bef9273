#pragma once
// Fitness of a finished search over one or two chosen axes, with every other axis held at the best
// trial's values: the stability tab's heat map (two axes) or fitness line (one axis). A pure
// function of the study folder, made again on every draw.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/study/SearchFolder.h"

namespace qm::kit {

struct StabilityGrid {
    struct Cell {
        size_t row = 0;
        size_t column = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    std::string x;
    std::optional<std::string> y;
    std::vector<double> xValues;
    std::vector<double> yValues;  // the single value 0 for a one-axis grid
    // One row per y value, one entry per x value: the fitness there, or empty.
    std::vector<std::vector<std::optional<double>>> cells;
    std::optional<Cell> best;
    // The values at which the other axes are held (those the best trial has).
    std::map<std::string, double> held;

    // None without a best trial or when an axis named is not searched.
    static std::optional<StabilityGrid> make(const core::SearchFolder& folder, const std::string& x,
                                             const std::optional<std::string>& y = std::nullopt);

    // The lowest to the highest filled cell; none when no cell is filled.
    std::optional<std::pair<double, double>> range() const;

    friend bool operator==(const StabilityGrid&, const StabilityGrid&) = default;
};

}  // namespace qm::kit
