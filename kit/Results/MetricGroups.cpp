/*
 * Turns computed run metrics into labelled rows for display, one list per group, each row with a
 * value, a definition and a flag for a missing figure. The only figure worked out here is the win
 * rate of each direction; the others arrive ready in the metrics or the benchmark relation. Plain
 * figures go through catalogueFixed and optional ones through catalogueOptional, which shows a
 * dash and puts the reason first. The definitions are plain text, so when a calculation changes
 * its text must be changed by hand.
 */
#include "kit/Results/MetricGroups.h"

#include <QLocale>
#include <string>

#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"

namespace qm::kit {

namespace {

// A row whose figure is always there.
MetricItem catalogueFixed(std::string label, std::string value, std::string definition) {
    return {std::move(label), std::move(value), std::move(definition), false};
}

// A row whose figure may be absent: missing then, with the reason before the definition.
template <typename T, typename Write>
MetricItem catalogueOptional(std::string label, const std::optional<T>& source, Write write,
                             const std::string& reason, std::string definition) {
    // The reason stands between "Not available: " and a blank line, so each one starts in lower
    // case and brings its own full stop. write isn't called here, so a formatter can take the
    // plain value.
    if (!source) return {std::move(label), Format::dash, "Not available: " + reason + "\n\n" + definition, true};
    return {std::move(label), write(*source), std::move(definition), false};
}

// The percent formatters take fractions: a win rate of 3 in 5 comes in as 0.6. The signed form
// serves the growth figures and alpha, the plain one shares and drawdowns.
std::string catalogueSignedPct(double v) { return Format::signedPercent(v, 1); }
std::string cataloguePct(double v) { return Format::percent(v, 1); }
std::string catalogueRatio2(double v) { return Format::ratio(v, 2); }

// Shared by beta, correlation and alpha, which builds on beta: a change here shows in all three.
const char* const kBothVary =
    "it needs at least two days on which both the strategy\u2019s and the benchmark\u2019s returns vary.";
const char* const kNoClosed = "there are no closed trades.";

}  // namespace

// Uses the default locale, grouping included: 12345 reads "12,345" in US English.
std::string MetricGroups::count(int64_t n) { return QLocale().toString(static_cast<qlonglong>(n)).toStdString(); }

std::string MetricGroups::daysText(int64_t days) { return IcuText::counted(days, "day", "days", QLocale()); }

std::vector<MetricItem> MetricGroups::returnsAndRisk(const core::Metrics& m) {
    // Goes into the Sharpe and Sortino texts, so they name the year length of these metrics: with
    // 252 days they read √252.
    const std::string p = std::to_string(m.daysPerYear());
    // By the formulas in the texts, equity that goes from 100 to 121 in 730.5 days has a CAGR of
    // 1.21^0.5 − 1 = 10 % and a total return of 21 %; with a deepest fall of 20 % its MAR is 0.5.
    // UPI takes the CAGR in percent: 10 over an Ulcer index of 4 is 2.5.
    return {
        catalogueOptional("CAGR", m.cagr, catalogueSignedPct,
                          "equity ended at or below zero, or the run spans less than a day.",
                          "Compound annual growth rate: (end equity \u00f7 start equity) ^ (365.25 \u00f7 calendar "
                          "days) \u2212 1."),
        catalogueOptional("Total return", m.totalReturn, catalogueSignedPct, "the run started with no equity.",
                          "End equity \u00f7 start equity \u2212 1."),
        catalogueFixed("Max drawdown", cataloguePct(m.maxDrawdown), "The deepest fall of equity from its running peak."),
        catalogueOptional("MAR", m.mar, catalogueRatio2, "it needs a CAGR and a drawdown.",
                          "CAGR \u00f7 |max drawdown|: return earned per unit of the worst fall."),
        catalogueOptional("Sharpe", m.sharpe, catalogueRatio2, "it needs at least two daily returns that vary.",
                          "Mean daily return \u00f7 its standard deviation \u00d7 \u221a" + p +
                              ", with a risk-free rate of 0."),
        catalogueOptional("Sortino", m.sortino, catalogueRatio2,
                          "no day lost money, so there is no downside deviation.",
                          "Mean daily return \u00f7 downside deviation (target 0) \u00d7 \u221a" + p + "."),
        catalogueFixed("Ulcer index", catalogueRatio2(m.ulcerIndex),
                       "Root mean square of the percent drawdown over every day: how deep and how long the falls "
                       "were. Lower is calmer."),
        catalogueOptional("UPI", m.upi, catalogueRatio2, "it needs a CAGR and an Ulcer index above 0.",
                          "Ulcer performance index: CAGR in percent \u00f7 Ulcer index."),
    };
}

std::vector<MetricItem> MetricGroups::activity(const core::Metrics& m) {
    // By the definitions, long 80 and short 40 on equity of 100 is a gross exposure of 1.2, and
    // selling 100 and buying 100 within a year on mean equity of 100 is a turnover of 2. Bars held
    // keeps one decimal because it is a mean; the drawdown spans are whole days.
    return {
        catalogueFixed("Exposure", cataloguePct(m.exposure), "Share of days with at least one open position."),
        catalogueOptional("Avg gross exposure", m.avgGrossExposure, cataloguePct, "equity was never above zero.",
                          "Mean of (long + |short| market value) \u00f7 equity, over days with equity above 0."),
        catalogueOptional(
            "Turnover", m.turnover, [](double v) { return Format::ratio(v, 1) + "\u00d7 / yr"; },
            "mean equity was not above zero, or the run spans less than a day.",
            "Traded value per year as a multiple of mean equity. Buys and sells both count, so rotating the whole "
            "account once is 2\u00d7."),
        catalogueFixed("Closed trades", count(m.closedTrades),
                       "Round trips with an exit. Trade statistics count these only."),
        catalogueFixed("Open trades", count(m.openTrades),
                       "Positions still open when the run ended. Their P&L is in equity but not in the trade "
                       "statistics."),
        catalogueOptional("Avg bars held", m.avgBarsHeld, [](double v) { return Format::ratio(v, 1); }, kNoClosed,
                          "Mean number of days a closed trade was held."),
        catalogueFixed("Longest drawdown", daysText(m.longestDrawdownDays),
                       "The longest span in calendar days from a peak until equity got back to it, or until the "
                       "end of the run if it never did."),
        catalogueOptional("Longest recovery", m.longestRecoveryDays, [](int64_t d) { return daysText(d); },
                          "no drawdown has recovered yet.",
                          "The longest span in calendar days from a drawdown\u2019s low until equity regained its "
                          "peak."),
    };
}

std::vector<MetricItem> MetricGroups::tradeQuality(const core::Metrics& m, const core::Currency& currency) {
    // An absent average or profit factor has two possible reasons: with no closed trade at all the
    // text says so, otherwise it says that no trade won or lost. Five closed trades without a loss
    // give "no trade lost money."
    const bool none = m.closedTrades == 0;
    auto cents = [&currency](double v) { return Format::dollars(v, currency, true); };
    // Three wins of 200 and two losses of 200 make a win rate of 0.6, an average win of 200, an
    // expectancy of (600 − 400) ÷ 5 = 40 and a profit factor of 600 ÷ 400 = 1.5.
    return {
        catalogueOptional("Win rate", m.winRate, cataloguePct, kNoClosed,
                          "Closed trades with a profit \u00f7 closed trades."),
        catalogueOptional("Avg win", m.avgWin, cents, none ? kNoClosed : "no trade made money.",
                          "Mean profit of the winning trades."),
        catalogueOptional("Avg loss", m.avgLoss, cents, none ? kNoClosed : "no trade lost money.",
                          "Mean loss of the losing trades."),
        catalogueOptional("Expectancy", m.expectancy, cents, kNoClosed, "Mean P&L per closed trade, after costs."),
        catalogueOptional("Profit factor", m.profitFactor, catalogueRatio2,
                          none ? kNoClosed : "no trade lost money, so there is no loss to divide by.",
                          "Gross profit \u00f7 gross loss of the closed trades."),
    };
}

std::vector<MetricItem> MetricGroups::benchmark(const core::Metrics& m,
                                                const std::optional<core::RunBreakdown::Relation>& relation) {
    std::vector<MetricItem> rows{
        catalogueOptional("Benchmark CAGR", m.benchmarkCagr, catalogueSignedPct, "the benchmark ended at or below zero.",
                          "The benchmark\u2019s compound annual growth rate over the same days, dividends "
                          "reinvested."),
        catalogueOptional("Benchmark max drawdown", m.benchmarkMaxDrawdown, cataloguePct, "the benchmark has no values.",
                          "The benchmark\u2019s deepest fall from its running peak over the same days."),
        catalogueOptional("Beta", m.beta, catalogueRatio2, kBothVary,
                          "Slope of the strategy\u2019s daily returns regressed on the benchmark\u2019s: how much the "
                          "strategy moves with the market."),
        catalogueOptional("Correlation", m.correlation, catalogueRatio2, kBothVary,
                          "Correlation of the strategy\u2019s daily returns with the benchmark\u2019s, \u22121 to 1."),
    };
    // No relation means four rows instead of nine; the five below are left out, not shown as
    // missing.
    if (!relation) return rows;
    const auto& r = *relation;
    // With a mean daily return of 0.08 %, the benchmark's at 0.05 %, a beta of 1.2 and 252 days,
    // alpha is (0.08 − 0.06) × 252 = 5.04 % a year.
    rows.push_back(catalogueOptional(
        "Alpha", r.alpha, catalogueSignedPct, kBothVary,
        "Yearly return beyond what the beta to the benchmark explains: the mean daily return less beta times the "
        "benchmark\u2019s, times the days in a year."));
    // A strategy that beats the benchmark by the same amount every day has a difference that never
    // varies, so by the reasons given this figure is missing, and the information ratio with it.
    rows.push_back(catalogueOptional(
        "Tracking error", r.trackingError, cataloguePct,
        "it needs at least two days on which the difference from the benchmark varies.",
        "How far the daily returns stray from the benchmark\u2019s: the standard deviation of their difference, "
        "annualised."));
    rows.push_back(catalogueOptional(
        "Information ratio", r.informationRatio, catalogueRatio2, "it needs a tracking error above 0.",
        "The mean daily return above the benchmark\u2019s over its standard deviation, annualised: return beyond "
        "the benchmark per unit of tracking error."));
    // A mean of 0.6 % on days when the benchmark averaged 0.5 % gives 1.2.
    rows.push_back(catalogueOptional(
        "Up capture", r.upCapture, catalogueRatio2, "the benchmark never rose on a day both had a return.",
        "On the days the benchmark rose, the strategy\u2019s mean daily return over the benchmark\u2019s. Above 1, "
        "it rose more."));
    // The benchmark's mean is negative here: −0.4 % over −0.5 % gives 0.8, and a strategy that
    // gained on those days gets a negative ratio.
    rows.push_back(catalogueOptional(
        "Down capture", r.downCapture, catalogueRatio2, "the benchmark never fell on a day both had a return.",
        "On the days the benchmark fell, the strategy\u2019s mean daily return over the benchmark\u2019s. Below 1, "
        "it fell less."));
    return rows;
}

std::vector<MetricItem> MetricGroups::directions(const core::Metrics& m, const core::Currency& currency) {
    std::vector<MetricItem> rows;
    // Adds three rows for one direction, or none if it had no trade, so the result has 0, 3 or 6
    // rows. name opens a text and lower stands inside one.
    auto side = [&](const core::Metrics::DirectionStats& s, const std::string& name, const std::string& lower) {
        if (s.closedTrades + s.openTrades < 1) return;
        // 12 closed and 2 open read "12 + 2 open"; with none closed it is "0 + 2 open".
        std::string trades = count(s.closedTrades);
        if (s.openTrades >= 1) trades += " + " + count(s.openTrades) + " open";
        rows.push_back(catalogueFixed(name + " trades", trades, name + " trades closed, and still open at the end."));
        // Stays empty with no closed trade, which avoids 0 ÷ 0 and shows the reason instead.
        std::optional<double> rate;
        if (s.closedTrades >= 1) rate = double(s.wins) / double(s.closedTrades);
        rows.push_back(catalogueOptional(name + " win rate", rate, cataloguePct, "no " + lower + " trade has closed.",
                                         name + " closed trades with a profit \u00f7 " + lower + " closed trades (" +
                                             count(s.wins) + " won, " + count(s.losses) +
                                             " lost)."));
        // Added even for a direction with open trades only.
        rows.push_back(catalogueFixed(name + " P&L", Format::dollars(s.pnl, currency, false),
                                      "Total P&L of " + lower + " closed trades, after costs."));
    };
    side(m.longSide, "Long", "long");
    side(m.shortSide, "Short", "short");
    return rows;
}

}  // namespace qm::kit
