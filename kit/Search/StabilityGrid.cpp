/*
 * Cuts a search's trials down to one or two axes. The best trial fixes the values of the remaining
 * axes; one pass over the trials then puts the fitness of those that share them into the cell of
 * their own x and y. Values are matched by exact equality, so a trial must carry the very numbers
 * listed on the axes to be placed.
 */
#include "kit/Search/StabilityGrid.h"

#include <algorithm>

namespace qm::kit {

namespace {

const core::SearchSpec::Axis* gridAxisNamed(const core::SearchFolder& folder, const std::string& name) {
    for (const auto& a : folder.spec.space)
        if (a.name == name) return &a;
    return nullptr;
}

std::optional<size_t> gridPositionOf(const std::vector<double>& values, double v) {
    auto it = std::find(values.begin(), values.end(), v);
    if (it == values.end()) return std::nullopt;
    return size_t(it - values.begin());
}

std::optional<double> gridValueOf(const core::TrialRow& row, const std::string& axis) {
    auto it = row.params.find(axis);
    if (it == row.params.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<StabilityGrid> StabilityGrid::make(const core::SearchFolder& folder, const std::string& x,
                                                 const std::optional<std::string>& y) {
    const core::TrialRow* best = folder.best();
    if (!best) return std::nullopt;
    const auto* xAxis = gridAxisNamed(folder, x);
    if (!xAxis) return std::nullopt;
    const core::SearchSpec::Axis* yAxis = nullptr;
    if (y) {
        yAxis = gridAxisNamed(folder, *y);
        if (!yAxis) return std::nullopt;
    }

    StabilityGrid grid;
    grid.x = x;
    grid.y = y;
    // The other axes and the best trial's value on each (none where it has none).
    std::vector<std::pair<const std::string*, std::optional<double>>> others;
    for (const auto& a : folder.spec.space) {
        if (a.name == x || (y && a.name == *y)) continue;
        const auto v = gridValueOf(*best, a.name);
        // An axis the best trial has no value on is still recorded here, though not in held, so
        // that trials are matched on lacking it too.
        others.emplace_back(&a.name, v);
        if (v) grid.held[a.name] = *v;
    }
    grid.xValues = xAxis->values;
    // The placeholder gives a one-axis grid a single row, so cells has the same shape in both
    // cases and the row index stays 0.
    grid.yValues = yAxis ? yAxis->values : std::vector<double>{0.0};
    grid.cells.assign(grid.yValues.size(), std::vector<std::optional<double>>(grid.xValues.size()));

    for (const auto& row : folder.trials) {
        bool matches = true;
        for (const auto& [name, held] : others) {
            const auto v = gridValueOf(row, *name);
            // With slow held at 50, a trial at 60 is left out, and so is one with no slow value at
            // all.
            if (v.has_value() != held.has_value() || (v && *v != *held)) {
                matches = false;
                break;
            }
        }
        if (!matches) continue;
        const auto xv = gridValueOf(row, x);
        if (!xv) continue;
        const auto column = gridPositionOf(grid.xValues, *xv);
        if (!column) continue;
        size_t r = 0;
        if (yAxis) {
            const auto yv = gridValueOf(row, *y);
            if (!yv) continue;
            const auto p = gridPositionOf(grid.yValues, *yv);
            if (!p) continue;
            r = *p;
        }
        // Cells no trial reaches stay empty; if two trials fall on one cell, the later one in the
        // list stands.
        grid.cells[r][*column] = row.fitness;
    }

    if (const auto bx = gridValueOf(*best, x)) {
        const auto column = gridPositionOf(grid.xValues, *bx);
        std::optional<size_t> r = size_t(0);
        if (yAxis) {
            const auto by = gridValueOf(*best, *y);
            r = by ? gridPositionOf(grid.yValues, *by) : std::nullopt;
        }
        // The best is marked only when it has a place on every drawn axis; otherwise the grid is
        // still returned, without a mark.
        if (column && r) grid.best = Cell{*r, *column};
    }
    return grid;
}

std::optional<std::pair<double, double>> StabilityGrid::range() const {
    std::optional<std::pair<double, double>> out;
    for (const auto& row : cells)
        for (const auto& c : row) {
            if (!c) continue;
            // The first filled cell sets both ends: cells of 0.4, empty and -0.2 go from (0.4,
            // 0.4) to (-0.2, 0.4).
            if (!out)
                out = std::pair{*c, *c};
            else
                out = std::pair{std::min(out->first, *c), std::max(out->second, *c)};
        }
    return out;
}

}  // namespace qm::kit
