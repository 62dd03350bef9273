/*
 * Computes the figures and wording of a portfolio's per-strategy section straight from the run's
 * data, keeping no state between calls. The portfolio's mode and rebalance setting choose the
 * wording, and the bars share one scale: the largest absolute P&L is found first and then passed
 * in for each bar. Two different numberings meet here, a strategy's own index and its position in
 * the portfolio's list.
 */
#include "kit/Results/StrategyFigures.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

#include "kit/Design/RebalanceWords.h"

namespace qm::kit {

std::string StrategyFigures::subtitle(const core::RunPortfolio& portfolio) {
    // Shared cash is tested first, so a rebalance setting does not affect the wording in that
    // mode.
    if (portfolio.mode == core::PortfolioMode::shared)
        return "Shared cash: what each strategy\u2019s trades made of the one account";
    if (!portfolio.rebalance) return "Fixed sleeves: each strategy on its own share of the cash";
    return "Sleeves rebalanced " + RebalanceWords::often(portfolio.rebalance->every) +
           ": cash moves between them towards their weights";
}

std::optional<std::vector<core::Money>> StrategyFigures::moved(const core::RunPortfolio& portfolio,
                                                               const std::vector<core::EventRow>& events) {
    if (!portfolio.rebalance) return std::nullopt;
    std::vector<core::Money> out(portfolio.strategies.size());
    for (const auto& e : events) {
        if (e.kind != core::EventKind::transfer || !e.strategy) continue;
        // The negative test must precede the cast, which would turn -1 into a huge unsigned
        // number. Transfers naming a strategy outside the list are ignored.
        if (*e.strategy < 0 || size_t(*e.strategy) >= out.size()) continue;
        out[size_t(*e.strategy)].micros += e.amount.micros;
    }
    return out;
}

int64_t StrategyFigures::biggest(const core::RunPortfolio& portfolio) {
    int64_t most = 0;
    for (const auto& s : portfolio.strategies) most = std::max<int64_t>(most, std::llabs(s.pnl.micros));
    return most;
}

double StrategyFigures::barFraction(int64_t pnl, int64_t biggest) {
    // Guards the division when there are no strategies or none made or lost anything.
    if (biggest < 1) return 0;
    return std::min(1.0, double(std::llabs(pnl)) / double(biggest));
}

Tone StrategyFigures::tone(const std::string& text, Tone otherwise) {
    if (text.rfind("+", 0) == 0) return Tone::gain;
    // Negative figures may start with the ASCII hyphen or with the true minus sign U+2212, so both
    // are checked.
    if (text.rfind("-", 0) == 0 || text.rfind("\u2212", 0) == 0) return Tone::loss;
    return otherwise;
}

std::vector<StrategyFigures::Point> StrategyFigures::samples(const core::RunPortfolio& portfolio,
                                                             const std::vector<core::DailyRow>& daily) {
    const size_t n = daily.size();
    // Integer division: 1500 rows give a step of 2 and 750 samples, while 1199 rows still give 1
    // and keep every row. The last row is not sampled unless the step lands on it.
    const size_t step = n < 600 ? 1 : n / 600;
    std::vector<Point> out;
    for (size_t s = 0; s < portfolio.strategies.size(); ++s) {
        const int64_t index = portfolio.strategies[s].index;
        if (index < 0) continue;
        // Stops at the shorter of the two lists, since both are read at `d`.
        for (size_t d = 0; d < n && d < portfolio.values.size(); d += step) {
            const auto& row = portfolio.values[d];
            if (size_t(index) >= row.size()) continue;
            // As `d` stays below `n`, strategies with different indexes cannot share an id: with
            // 1000 rows, index 2 and row 30 give 2030. The third field is the list position, not
            // that index.
            out.push_back({index * int64_t(n) + int64_t(d), daily[d].day, s, double(row[size_t(index)].micros) / 1e6});
        }
    }
    return out;
}

bool StrategyFigures::showsValueChart(const core::RunPortfolio& portfolio, size_t dailyRows) {
    // Values are matched to days by position, so unequal lengths would put them on the wrong
    // dates.
    return !portfolio.values.empty() && portfolio.values.size() == dailyRows;
}

bool StrategyFigures::showsCorrelation(const core::RunPortfolio& portfolio) {
    return portfolio.correlation.has_value() && portfolio.strategies.size() > 1;
}

std::string StrategyFigures::valueChartTitle(const core::RunPortfolio& portfolio) {
    return portfolio.mode == core::PortfolioMode::shared ? "What each strategy made" : "Each sleeve\u2019s equity";
}

std::string StrategyFigures::valueChartLabel(const core::RunPortfolio& portfolio) {
    return valueChartTitle(portfolio) + " over time";
}

std::optional<double> StrategyFigures::correlation(const core::RunPortfolio::Correlation& correlation, size_t r,
                                                   size_t c) {
    if (r == c || r >= correlation.matrix.size() || c >= correlation.matrix[r].size()) return std::nullopt;
    return correlation.matrix[r][c];
}

std::string StrategyFigures::cellHelp(const std::string& row, const std::string& column, std::optional<double> value) {
    const std::string shown =
        value ? QLocale().toString(*value, 'f', 2).toStdString() : std::string("undefined");
    return row + " and " + column + ": " + shown;
}

std::string StrategyFigures::caption(const core::RunPortfolio::Correlation& correlation) {
    // Any basis other than this exact text gets the sleeve wording.
    const std::string basis = correlation.basis == "pnl_over_equity"
                                  ? "each strategy\u2019s daily P&L over the account\u2019s equity"
                                  : "each sleeve\u2019s daily returns";
    return "Correlation of " + basis + ", over " + QLocale().toString(qlonglong(correlation.returns)).toStdString() +
           " days. Near 0 the strategies diversify each other; near 1 they rise and fall together.";
}

}  // namespace qm::kit
