#pragma once
// Texts made from numbers read out of a run folder's files, where a value may be anything the file
// holds: the mean block of the bootstrap replays, a parts-per-million share as a percent, and the
// weights of a portfolio's weight segments.
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/MonteCarlo.h"
#include "core/results/TradeOrder.h"
#include "core/values/Ppm.h"

namespace qm::kit::ReplayTexts {

// The mean block cut to whole days ("4 days"), "—" when it is not a number a day count can hold.
std::string meanBlock(double days);
// "N replays of this run’s daily returns in other orders, in blocks of about B days".
std::string monteCarloSubtitle(const core::MonteCarlo& mc);
// "In 90% of the replays, CAGR was between q05 and q95, and the worst fall between q95 and q05."
std::string monteCarloSummary(const core::MonteCarlo& mc);

// "The N closed trades one after another, each as a share of the equity it started from, in M other
// orders: sequence risk, drawdown only".
std::string tradeOrderSubtitle(const core::TradeOrder& order);
// The closing note: whether the fall as traded was deeper than 95% of the orders.
std::string tradeOrderNote(const core::TradeOrder& order);
// A losing streak's length: "–" when absent or not a number, whole numbers without decimals,
// anything else with one.
std::string streak(std::optional<double> trades);

// A share in ppm as a percent with the fewest decimals (0 to 4) that show it: 30%, 2.5%, 0.125%.
std::string percent(core::Ppm share);
// Each number of a "weights" array taken as whole ppm (truncated toward zero) and written as a
// percent; members that are not numbers, or whose value no ppm count can hold, are skipped.
std::vector<std::string> weightTexts(const core::Json& weights);

}  // namespace qm::kit::ReplayTexts
