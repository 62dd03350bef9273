#pragma once
// The analysis of a finished run folder ("run.analyze"): every figure is drawn from the folder's
// own rows — daily equity, fills, trades, events, the benchmark and the symbols.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/messages/QualityReport.h"
#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"
#include "engine/study/DailyReturns.h"

namespace qm::engine::study {

// What the analysis needs besides the folder.
struct BreakdownOptions {
    // The data's quality findings, when the doubtful trades are asked for and the data is the run's.
    std::optional<core::QualityReport> quality;
    // Why the doubtful trades are missing, when they were asked for but can't be checked.
    std::optional<std::string> doubtfulSkipped;
    std::optional<std::string> triesSkipped;
    // Called between the sections and inside the long loops; throws to stop.
    std::function<void()> checkCancel;
};

// The whole breakdown.
core::RunBreakdown analyzeRun(const core::RunFolder& run, const BreakdownOptions& options = {});

// ---- The sections, each from the folder alone ------------------------------------------------

// Costs paid and income earned. Event amounts are their effect on the account's cash: a fee or a
// dividend paid on a short is negative, a dividend received or interest earned positive.
core::RunBreakdown::Costs costsOf(const core::RunFolder& run);

// Trailing figures over `window` trading days (a year's worth), one point every `step` days,
// ending on the run's last day.
core::RunBreakdown::Rolling rollingOf(const core::RunFolder& run, const DailyReturns& returns, int64_t step = 5);

// Each closed trade's return on its entry value; none where the entry value is zero.
std::optional<double> tradeReturn(const core::TradeRow& trade);

core::RunBreakdown::TradeShape tradeShapeOf(const core::RunFolder& run);

// One row per security of `trades`, by P&L (highest first), then id.
std::vector<core::RunBreakdown::SecurityResult> securityResults(const core::RunFolder& run,
                                                                const std::vector<const core::TradeRow*>& trades);

// The rows summed by trimmed sector (or industry); securities without one are "Unclassified".
std::vector<core::RunBreakdown::GroupResult> groupResults(const std::vector<core::RunBreakdown::SecurityResult>& rows,
                                                          bool bySector, std::optional<double> startEquity);

core::RunBreakdown::NotInTrades notInTradesOf(const core::RunFolder& run);

// The falls of the flow-neutral index, deepest first, at most `limit`.
std::vector<core::RunBreakdown::Fall> fallsOf(const DailyReturns& returns, size_t limit = 10);

// The relation to the run's benchmark; none without a benchmark.
std::optional<core::RunBreakdown::Relation> relationOf(const core::RunFolder& run, const DailyReturns& returns);

// The best trades' share of the closed trades' P&L, or the sentence why it is left out.
std::variant<core::RunBreakdown::Concentration, std::string> concentrationOf(const core::RunFolder& run);

// How many best trades are set apart among `closed` closed trades: one in twenty, at least one.
int64_t bestCount(int64_t closed);

// The trade order shuffle, or the sentence why it is left out.
inline constexpr uint64_t kTradeOrderSeed = 0x51a7e0c0ffee2026ULL;
inline constexpr int64_t kTradeOrderPaths = 1000;
std::variant<core::TradeOrder, std::string> tradeOrderOf(const core::RunFolder& run,
                                                        const std::function<void()>& checkCancel = {},
                                                        uint64_t seed = kTradeOrderSeed,
                                                        int64_t paths = kTradeOrderPaths);

// The trades held through days the quality findings doubt.
core::RunBreakdown::Doubtful doubtfulOf(const core::RunFolder& run, const core::QualityReport& quality);

// "1,234.56 USD"; "1,235 USD" without cents (never cents in a currency without minor units)
std::string amountText(double amount, const core::Currency& currency, bool cents = true);

// The concentration's sentence ("The best 303 trades of 6,044 made 61.2% of the closed trades' P&L
// of …"), its amounts written by `amount` (with cents or in whole units).
using AmountText = std::string (*)(double amount, const core::Currency& currency, bool cents);
std::string concentrationLine(const core::RunBreakdown::Concentration& c, const core::Currency& currency,
                              AmountText amount = amountText);

}  // namespace qm::engine::study
