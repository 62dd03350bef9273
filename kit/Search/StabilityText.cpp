/*
 * Puts a stability grid into words and numbers for drawing. The axis choices come from the
 * search's own axis order, the texts join the folder's labels with the grid's values, and the
 * colour scale and fitness line are worked out from the cells. A missing grid, a blank cell and a
 * one-axis grid each have their own wording or result.
 */
#include "kit/Search/StabilityText.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "kit/Design/Format.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/SearchStyle.h"

namespace qm::kit {

std::pair<std::string, std::optional<std::string>> StabilityText::initialAxes(const core::SearchFolder& folder) {
    const auto& axes = folder.spec.space;
    if (axes.empty()) return {std::string(), std::nullopt};
    return {axes[0].name, axes.size() >= 2 ? std::optional<std::string>(axes[1].name) : std::nullopt};
}

std::optional<std::string> StabilityText::downAfterAcross(const core::SearchFolder& folder, const std::string& x,
                                                          const std::optional<std::string>& y) {
    // With axes fast, slow and stop, moving across to slow while down is slow sends down to fast;
    // a down choice of stop would stay.
    if (!y || *y != x) return y;
    for (const auto& a : folder.spec.space)
        if (a.name != x) return a.name;
    return std::nullopt;
}

std::string StabilityText::subtitle(const std::optional<StabilityGrid>& grid, const core::SearchFolder& folder,
                                    const QLocale& locale) {
    // Whether the spec has generations decides the wording: with them, the text says that only
    // some settings were tried and the rest are blank.
    const bool tried = folder.spec.generations.has_value();
    std::string out = SearchCopy::fitnessTitle(folder.spec.fitness);
    // Nothing is held when every searched axis is drawn, so the sentence ends without a list.
    if (!grid || grid->held.empty())
        return out + (tried ? " of the settings the search tried; the rest are blank" : " of every setting searched");
    // std::map keeps the held axes in ascending order of their raw names.
    QStringList items;
    for (const auto& [name, value] : grid->held)
        items << QString::fromStdString(folder.label(name) + " " + Format::searched(name, value, locale));
    const std::string list = locale.createSeparatedList(items).toStdString();
    if (tried) return out + " of the settings the search tried, with " + list + " held at the best\u2019s values; the rest are blank";
    return out + " of every setting, with " + list + " held at the best\u2019s values";
}

std::string StabilityText::title(const StabilityGrid& grid, const core::SearchFolder& folder) {
    std::string out = SearchCopy::fitnessTitle(folder.spec.fitness) + " across " + folder.label(grid.x);
    if (grid.y) out += " and " + folder.label(*grid.y);
    return out;
}

std::string StabilityText::cellHelp(const StabilityGrid& grid, const core::SearchFolder& folder, size_t row, size_t column,
                                    const QLocale& locale) {
    // The empty down label is never written, since the other overload reads it only when the grid
    // has a second axis.
    return cellHelp(grid, folder.label(grid.x), grid.y ? folder.label(*grid.y) : std::string(), folder.spec.fitness, row, column,
                    locale);
}

std::string StabilityText::cellHelp(const StabilityGrid& grid, const std::string& xLabel, const std::string& yLabel,
                                    const core::SearchFitness& fitness, size_t row, size_t column, const QLocale& locale) {
    // The at() calls throw on a position outside the grid instead of reading past its end.
    std::string out = xLabel + " " + Format::paramValue(grid.xValues.at(column), locale);
    if (grid.y) out += ", " + yLabel + " " + Format::paramValue(grid.yValues.at(row), locale);
    const auto& cell = grid.cells.at(row).at(column);
    if (!cell)
        out += ": not run";
    else
        out += ": " + SearchCopy::fitnessTitle(fitness) + " " + SearchStyle::fitness(cell, fitness, locale);
    if (grid.best && grid.best->row == row && grid.best->column == column) out += " (the best)";
    return out;
}

double StabilityText::colourScale(const StabilityGrid& grid) {
    const auto r = grid.range();
    if (!r) return 1;
    // A range of -0.2 to 1.4 gives 1.4, so a gain and a loss of equal size get equal strength. The
    // floor keeps the scale above zero when every filled cell is 0.
    return std::max({std::fabs(r->first), std::fabs(r->second), 1e-12});
}

StabilityText::FitnessLine StabilityText::fitnessLine(const StabilityGrid& grid) {
    FitnessLine line;
    if (grid.cells.empty()) return line;
    // Only the first row is read, which is the whole of a one-axis grid.
    const auto& row = grid.cells.front();
    for (size_t c = 0; c < row.size() && c < grid.xValues.size(); ++c) {
        if (!row[c] || !std::isfinite(*row[c]) || !std::isfinite(grid.xValues[c])) continue;
        // Taken before the point is added, so the size is the index it will have. With column 0
        // blank and the best in column 2, best is 1, an index into points and not a column. It
        // stays empty if the best's own column is left out.
        if (grid.best && grid.best->row == 0 && grid.best->column == c) line.best = line.points.size();
        line.points.emplace_back(grid.xValues[c], *row[c]);
    }
    return line;
}

}  // namespace qm::kit
