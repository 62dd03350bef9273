#pragma once
// What the trade distribution and excursion views draw, worked out from the engine's trade shape
// and the listed trades: the return bins with their open tails, the holding-time bins, the exit
// rows, and the trade nearest a click.
#include <QLocale>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "kit/Results/ChartScale.h"

namespace qm::kit {

// One drawn bin of the return histogram, fractions; a bin ending at or below zero is a loss.
struct ReturnSpan {
    double from = 0;
    double to = 0;
    int64_t count = 0;
    bool loss() const { return to <= 0; }
    friend bool operator==(const ReturnSpan&, const ReturnSpan&) = default;
};

// One drawn bin of the holding-time histogram.
struct HoldingBar {
    std::string label;
    int64_t count = 0;
    friend bool operator==(const HoldingBar&, const HoldingBar&) = default;
};

// One exit reason's line: "Stop loss" and "12 · 58% won · +1.3% avg".
struct ExitLine {
    std::string label;
    std::string value;
    friend bool operator==(const ExitLine&, const ExitLine&) = default;
};

struct TradeShapeBins {
    static constexpr const char* exitHelp = "Trades that ended this way, the share that made money, and their average return";

    // The engine's bins, with the trades below the first edge and above the last drawn as one more
    // bin of the first bin's width (0.01 with a single edge) on each side; nothing without edges.
    static std::vector<ReturnSpan> returns(const core::RunBreakdown::Histogram& h);
    // One bar per count, labelled "1" … "5", "6–10", "11–20", "21–50", "51–100", "101–250", "251+",
    // and a later bin by its index.
    static std::vector<HoldingBar> holding(const core::RunBreakdown::Histogram& h);
    static std::string holdingLabel(size_t index);
    // What each drawn return bin holds, in the order of `returns`: "Below −10%", "−2% to 0%",
    // "10% and above" (percents with the fraction digits the bin width needs, at most 2).
    static std::vector<std::string> returnTitles(const core::RunBreakdown::Histogram& h, const QLocale& locale = QLocale());
    // "1 bar held", "6–10 bars held".
    static std::string holdingTitle(const HoldingBar& bar);
    // "12 trades", "1 trade".
    static std::string tradeCount(int64_t count, const QLocale& locale = QLocale());
    // The exit groups in the engine's order; an unknown reason code is shown as sent.
    static std::vector<ExitLine> exits(const std::vector<core::RunBreakdown::ExitGroup>& groups,
                                       const QLocale& locale = QLocale());
    // The index of the position nearest `click` (the first of equally near ones); positions that
    // are not finite are infinitely far. A single position is nearest without measuring.
    static std::optional<size_t> nearest(const std::vector<std::pair<double, double>>& positions,
                                         std::pair<double, double> click);
    // About `count` axis marks over a range of fractions, on whole percents where one can be had,
    // so that labels without fraction digits say the mark's value.
    static std::vector<double> percentTicks(ClosedRange range, int count);
};

}  // namespace qm::kit
