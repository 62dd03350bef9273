#pragma once
// What a live account's Tracking tab says of its replay beside the backtest: the headline
// sentence, the two sides' figures, how the daily returns relate, how the executions compared
// with the strategy's orders, and the replay's warnings.
#include <optional>
#include <string>
#include <vector>

#include "core/records/LiveTracking.h"
#include "core/records/MatchRow.h"
#include "core/values/Currency.h"
#include "kit/Design/MetricRow.h"
#include "kit/Design/Tone.h"

namespace qm::kit::TrackingTexts {

struct Item {
    std::string label;
    std::string value;
    Tone tone = Tone::neutral;
    std::optional<std::string> help;
    friend bool operator==(const Item&, const Item&) = default;
};

// "Your account is $1,235 (1.23%) behind the backtest since Mar 3, 2025.", or level with it.
std::string headline(const core::LiveTracking::Headline& headline, const core::Currency& currency);
// Equity, Return, Sharpe, Max drawdown, Closed trades, Open trades: yours as the value, the
// backtest's in the benchmark column.
std::vector<MetricRow> rows(const core::LiveTracking& tracking, const core::Currency& currency);
// What the Figures table measures, under its title: both sides from the cash the account started
// with on its first session through the last tracked day, time-weighted. "From the $100,000 you
// started with on Dec 20, 2024 through Dec 31, 2024, both sides time-weighted: deposits aren’t
// returns."
std::string figuresNote(const core::LiveTracking::Headline& headline, core::Money startCash, const core::Currency& currency);
// What the Your Account tab's figures measure: the replay is a run whose figures start at its
// first close, which the first session's fills and costs already moved off the starting cash; the
// Tracking tab's start at that cash. Without a starting cash, or when the first close shows as the
// same amount, the first sentence alone.
std::string accountNote(core::Money firstClose, const core::Day& firstDay, const core::Day& lastDay,
                        std::optional<core::Money> startCash, const core::Currency& currency);
// Correlation, Beta and Tracking error of the daily returns.
std::vector<Item> relation(const core::LiveTracking::Relation& relation);
// Matched, Price gap, Commission gap, Missed, Not ordered, Sold late, and Sells still due when any.
// Given the replay's match rows, Missed and Not ordered sum the rows of their own status, and
// Smaller than ordered and Larger than ordered follow Not ordered when such fills exist; without
// them, the record's totals stand, which take in the smaller and larger fills too.
std::vector<Item> execution(const core::LiveTracking::Execution& execution, const core::Currency& currency,
                            const std::vector<core::MatchRow>& matches = {});
// What a live account that has no replay yet says in place of its Orders and Your Account tabs.
// An account whose first session comes after the open data's last day has nothing to replay, so
// Update does nothing for it until the data reaches that day: the sentence says so, with both
// days. Otherwise (or when the first session isn't a day) the import or Update brings the replay.
std::string notReplayed(const std::string& firstSession, const std::optional<core::Day>& dataLast);
// "Warnings: …; ….", the words of each code in order; nothing without warnings.
std::optional<std::string> warnings(const std::vector<std::string>& codes);

// The statement check: a month "2024-01" as "Jan 2024" (unchanged when it isn't a month); a day
// text as an abbreviated date ("—" when absent, unchanged when it isn't a day); a category's
// "Model $… · statement $… · gap $…".
std::string monthTitle(const std::string& month);
std::string dayText(const std::optional<std::string>& day);
std::string categorySubtitle(const core::LiveTracking::Statement::Total& total, const core::Currency& currency);

}  // namespace qm::kit::TrackingTexts
