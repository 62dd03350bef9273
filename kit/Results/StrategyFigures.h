#pragma once
// The figures and words of a portfolio run's "By strategy" section: its subtitle, the cash that
// rebalancing moved into each sleeve, the contribution bars' scale, the tone of a signed cell, the
// samples of each strategy's value over the run, and the correlation grid's cells and caption.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/run/DailyRow.h"
#include "core/run/EventRow.h"
#include "core/run/RunPortfolio.h"
#include "kit/Design/Tone.h"

namespace qm::kit {

struct StrategyFigures {
    static std::string subtitle(const core::RunPortfolio& portfolio);
    // The net cash rebalancing moved into each strategy's sleeve (out of it when negative), by
    // strategy index, from the run's transfer events; none without a rebalance setting.
    static std::optional<std::vector<core::Money>> moved(const core::RunPortfolio& portfolio,
                                                         const std::vector<core::EventRow>& events);
    // The largest absolute P&L of any strategy, in micros; 0 without strategies.
    static int64_t biggest(const core::RunPortfolio& portfolio);
    // How much of its track a strategy's bar fills: |pnl| over the biggest, 0 when that is under 1.
    static double barFraction(int64_t pnl, int64_t biggest);
    // The tone of a formatted signed figure, from its first character: "+" gain, a minus loss,
    // else `otherwise`.
    static Tone tone(const std::string& text, Tone otherwise = Tone::neutral);

    // One plotted value of a strategy: `id` is strategy index × rows + row.
    struct Point {
        int64_t id = 0;
        core::Day day;
        size_t strategy = 0;  // position in the portfolio's strategies
        double value = 0;     // whole currency units
        friend bool operator==(const Point&, const Point&) = default;
    };
    // Every row when the run has under 600, else every (rows / 600)th from the first; a strategy a
    // row has no value for gets no sample there.
    static std::vector<Point> samples(const core::RunPortfolio& portfolio, const std::vector<core::DailyRow>& daily);
    // The value chart shows when the portfolio has one row of values per daily row (and some).
    static bool showsValueChart(const core::RunPortfolio& portfolio, size_t dailyRows);
    // The grid shows with a correlation and more than one strategy.
    static bool showsCorrelation(const core::RunPortfolio& portfolio);
    static std::string valueChartTitle(const core::RunPortfolio& portfolio);
    static std::string valueChartLabel(const core::RunPortfolio& portfolio);

    // The correlation of row `r` with column `c`: none on the diagonal, outside the matrix or null.
    static std::optional<double> correlation(const core::RunPortfolio::Correlation& correlation, size_t r, size_t c);
    // "a and b: 0.42" or "a and b: undefined".
    static std::string cellHelp(const std::string& row, const std::string& column, std::optional<double> value);
    static std::string caption(const core::RunPortfolio::Correlation& correlation);
};

}  // namespace qm::kit
