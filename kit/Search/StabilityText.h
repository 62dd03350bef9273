#pragma once
// The words and choices of the stability tab: the section's subtitle naming the held axes, the
// heat map's title and cell tooltips, the symmetric colour scale, and how the axis pickers move.
#include <QLocale>
#include <optional>
#include <string>
#include <vector>

#include "core/study/SearchFolder.h"
#include "kit/Search/StabilityGrid.h"

namespace qm::kit {

struct StabilityText {
    // The axes drawn when the tab opens: the first across, the second down (none with fewer than two).
    static std::pair<std::string, std::optional<std::string>> initialAxes(const core::SearchFolder& folder);
    // The down choice after the across choice became `x`: unchanged unless it is now the same axis,
    // then the first other axis in search order, or none.
    static std::optional<std::string> downAfterAcross(const core::SearchFolder& folder, const std::string& x,
                                                      const std::optional<std::string>& y);

    static std::string subtitle(const std::optional<StabilityGrid>& grid, const core::SearchFolder& folder,
                                const QLocale& locale = QLocale());
    // "Sharpe across fast and slow".
    static std::string title(const StabilityGrid& grid, const core::SearchFolder& folder);
    // "fast 10, slow 50: Sharpe 1.23 (the best)"; "not run" for a blank cell.
    static std::string cellHelp(const StabilityGrid& grid, const core::SearchFolder& folder, size_t row, size_t column,
                                const QLocale& locale = QLocale());
    // The same from the axes' display names and the study's fitness.
    static std::string cellHelp(const StabilityGrid& grid, const std::string& xLabel, const std::string& yLabel,
                                const core::SearchFitness& fitness, size_t row, size_t column, const QLocale& locale = QLocale());
    // The magnitude that maps to the full hue: the larger |end| of the filled range, at least 1e-12;
    // 1 when no cell is filled.
    static double colourScale(const StabilityGrid& grid);

    // The fitness line of a one-row grid: a point (across value, fitness) per column with a finite
    // fitness, in column order (blank columns left out, so the line joins their neighbours), and
    // which of them is the best setting's.
    struct FitnessLine {
        std::vector<std::pair<double, double>> points;
        std::optional<size_t> best;
        friend bool operator==(const FitnessLine&, const FitnessLine&) = default;
    };
    static FitnessLine fitnessLine(const StabilityGrid& grid);
};

}  // namespace qm::kit
