#pragma once
// "live.update": the account's replay beside the backtest.
//
// The update reruns the account's pinned script, params and settings over the open data from the
// account's first session, with the account's cash and the deposits and withdrawals of its
// statement, as "backtest/"; it books the account's own fills into "replay/" through the same
// simulated account under the same settings (given fills: cash or margin, interest, borrow,
// dividends, splits with cash in lieu, delistings with their haircut), with the statement's
// transfers, fees and withholding as the broker booked them. "replay/" is a complete run folder
// that also holds the match rows ("matches.csv"), a copy of "live.json" and the numbered inputs;
// and the update writes "tracking.json", whose statement sets the broker's dividends, interest
// and fees beside those the replay booked.
//
// Each folder is written into a temporary sibling ("manifest.json" last) and renamed into place,
// so a failed or cancelled update leaves the previous replay, backtest and tracking intact.
//
// Matching, per day, security and side (sells and shorts are the sell side, buys and covers the
// buy side), the account's fills against the backtest's fills of that day:
//   both                MATCHED (same quantity), PARTIAL (the account's is smaller) or OVER;
//   the model's only    a buy: MISSED. A sell while the account holds the security: the sell is
//                       due; the account's first later sell of it with no model sell that day is
//                       LATE (dated on the account's day, `late` = sessions after the due day);
//                       a sell never made by the data's last day is CARRIED (`late` = sessions
//                       it has waited). A sell when the account holds none of it: MISSED;
//   the account's only  EXTRA.
// On each row: matched = the smaller quantity; price_gap = what the account's price cost beside
// the model's on the matched quantity (positive is worse: paid more, or sold for less);
// commission_gap = commission − model_commission; missed_value = the model's value of its
// unmatched quantity; extra_value = the account's value of its unmatched quantity. `order` is
// the backtest's order number behind the model's fills (the lowest), 0 without one.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/messages/RunSummary.h"
#include "core/records/LiveTracking.h"
#include "core/records/MatchRow.h"
#include "core/run/DailyRow.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::live {

// Fills of one side (model or account) summed per day, security and side.
struct SideTrades {
    core::Day day;
    int64_t security = 0;
    bool buy = true;
    int64_t steps = 0;  // quantity steps, > 0
    int decimals = 0;
    core::Money value;       // Σ qty × price, > 0
    core::Money commission;  // Σ commission
    int64_t order = 0;       // the model's order number; 0 for the account's
};

// The match rows, sorted by day, security, then the buy side before the sell side. `sessions`
// are the trading days from the first session through the data's last day, ascending; every
// day of `model` and `account` must be one of them.
std::vector<core::MatchRow> matchTrades(const std::vector<SideTrades>& model, const std::vector<SideTrades>& account,
                                        const std::vector<core::Day>& sessions);

// The key of a status in "by_status": its lower-case word ("matched", "partial", …).
std::string trackingStatusKey(core::MatchRow::Status s);

// The execution figures of the match rows.
core::LiveTracking::Execution executionOf(const std::vector<core::MatchRow>& rows);

// One side's figures from its daily rows and the cash transfers booked on each (deposits +,
// withdrawals −), starting from `startEquity` the session before the first row. Returns are
// time-weighted: a day's return leaves out that day's transfer.
struct FigureInput {
    std::vector<core::DailyRow> daily;
    std::vector<core::Money> flows;  // one per daily row
    core::Money startEquity;
    core::Day startDay;  // the day the start equity belongs to
    int64_t closedTrades = 0;
    int64_t openTrades = 0;
};
std::vector<double> timeWeightedReturns(const FigureInput& in);
core::LiveTracking::Figures figuresOf(const FigureInput& in);
// Correlation, beta and annualised tracking error of two aligned return series (equal length).
core::LiveTracking::Relation relationOf(const std::vector<double>& yours, const std::vector<double>& backtest);

// Runs "live.update" on the account folder `dir` over the open store. Throws ServeError for
// refusals and failures, sim::SimCancelled when cancelled. The summary is the replay's; none when
// the account has no replay yet and the open data ends before its first session, which writes
// nothing.
std::optional<core::RunSummary> updateAccount(const std::filesystem::path& dir, const std::shared_ptr<const data::OpenStore>& open,
                               const sim::SimControl& control = {});

}  // namespace qm::engine::live
