/*
 * Writes the sentences and figures for the Monte Carlo replays, the trade order test and portfolio
 * weights. Numbers that may not fit an integer go through wholeNumber first, and an absent result
 * becomes a dash or, for weights, is skipped. percent does the ppm formatting for weightTexts, so
 * a weight and a single share read alike.
 */
#include "kit/Results/ReplayTexts.h"

#include <QLocale>
#include <cmath>
#include <cstdio>

#include "kit/Design/Format.h"
#include "kit/Results/WholeNumber.h"

namespace qm::kit::ReplayTexts {

std::string meanBlock(double days) {
    const auto whole = wholeNumber(days);
    if (!whole) return Format::dash;
    return std::to_string(*whole) + " days";
}

std::string monteCarloSubtitle(const core::MonteCarlo& mc) {
    const auto whole = wholeNumber(mc.meanBlock);
    return QLocale().toString(static_cast<qlonglong>(mc.paths)).toStdString() +
           " replays of this run\u2019s daily returns in other orders, in blocks of about " +
           (whole ? std::to_string(*whole) : std::string(Format::dash)) + " days";
}

std::string monteCarloSummary(const core::MonteCarlo& mc) {
    auto f = [](double v) { return Format::signedPercent(v, 1); };
    // Drawdowns are negative, so q95 is the mildest fall and q05 the deepest; naming q95 first
    // makes the sentence run from mild to deep.
    return "In 90% of the replays, CAGR was between " + f(mc.cagr.q05) + " and " + f(mc.cagr.q95) +
           ", and the worst fall between " + f(mc.maxDrawdown.q95) + " and " + f(mc.maxDrawdown.q05) + ".";
}

std::string tradeOrderSubtitle(const core::TradeOrder& order) {
    const QLocale locale;
    return "The " + locale.toString(static_cast<qlonglong>(order.trades)).toStdString() +
           " closed trades one after another, each as a share of the equity it started from, in " +
           locale.toString(static_cast<qlonglong>(order.paths)).toStdString() +
           " other orders: sequence risk, drawdown only";
}

std::string tradeOrderNote(const core::TradeOrder& order) {
    const std::string head = "Every order ends at the same equity, so only the drawdowns differ. ";
    // Less than means deeper here: a fall of -0.30 as traded against a q05 of -0.25 takes this
    // branch, while an equal fall does not.
    if (order.asTraded.maxDrawdown < order.maxDrawdown.q05)
        return head + "As traded, the fall was deeper than in 95% of the orders: losing trades came together, as they "
                      "do in a market fall, and shuffling breaks them apart. The Monte Carlo above keeps streaks of "
                      "days together and is the better guide to drawdowns.";
    return head + "Shuffling treats the trades as independent, so it can\u2019t show losses that come together in a "
                  "market fall; the Monte Carlo above keeps streaks of days together.";
}

std::string streak(std::optional<double> trades) {
    if (!trades || !std::isfinite(*trades)) return "\u2013";
    // A length of 7 needs no decimals, while a quantile between two counts, such as 7.5, gets one.
    return Format::ratio(*trades, *trades == std::round(*trades) ? 0 : 1);
}

std::string percent(core::Ppm share) {
    const double p = static_cast<double>(share.value) / 1'000'000.0;
    const double x = p * 100;
    // One ppm is 0.0001 percent, so four decimals can show every share and serve when no shorter
    // form fits.
    int digits = 4;
    // Tries 0 to 3 decimals and stops at the first that loses nothing. For 25,000 ppm x is 2.5: at
    // d = 0 it differs from 3, at d = 1 it scales to 25, so one decimal is used.
    for (int d = 0; d <= 3; ++d) {
        const double scaled = x * std::pow(10.0, d);
        const double rounded = scaled < 0 ? -std::round(-scaled) : std::round(scaled);
        // The tolerance absorbs binary rounding noise; an exact comparison could ask for more
        // decimals than the share has.
        if (std::fabs(scaled - rounded) < 1e-9) {
            digits = d;
            break;
        }
    }
    return Format::percent(p, digits);
}

// Skipped members leave no gap, so a text's position can differ from its weight's position in the
// array.
std::vector<std::string> weightTexts(const core::Json& weights) {
    std::vector<std::string> out;
    if (!weights.is_array()) return out;
    for (const auto& w : weights) {
        if (!w.is_number()) continue;
        std::optional<int64_t> ppm;
        if (w.is_number_unsigned()) {
            const auto u = w.get<uint64_t>();
            // A value above INT64_MAX can't be held by the signed count, so it is left out rather
            // than cast.
            if (u <= static_cast<uint64_t>(INT64_MAX)) ppm = static_cast<int64_t>(u);
        } else if (w.is_number_integer()) {
            ppm = w.get<int64_t>();
        } else {
            ppm = wholeNumber(w.get<double>());
        }
        if (!ppm) continue;
        out.push_back(percent(core::Ppm{*ppm}));
    }
    return out;
}

}  // namespace qm::kit::ReplayTexts
