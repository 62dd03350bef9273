#pragma once
// The simulation of one strategy script over the open store.
//
// The plan (engine/lang/Plan.h) evaluates every column of the script at once; the day loop then
// walks the run's trading days and does only what depends on the account and its positions:
// orders and fills, stops, targets and trails, time exits, slots, ranking and sizing, the cash or
// Reg T account with its costs, interest, borrow, corporate actions, delistings and transfers.
// Money, prices and quantities are integers (micros and quantity steps); floating point is used
// only for indicator values and sizing ratios.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/RunSummary.h"
#include "core/protocol/RunProgress.h"
#include "core/run/Assumptions.h"
#include "core/run/DailyRow.h"
#include "core/run/EquityPoint.h"
#include "core/run/EventRow.h"
#include "core/run/LineResults.h"
#include "core/run/FillRow.h"
#include "core/run/OrderRow.h"
#include "core/run/RunWarning.h"
#include "core/run/SecurityInfo.h"
#include "core/run/TradeRow.h"
#include "core/settings/RunSettings.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/sim/SimRecorder.h"
#include "engine/sim/GivenFills.h"
#include "engine/sim/PlansByDay.h"

namespace qm::engine::sim {

class SignalColumns;
class SharedBars;

// A run that can't be made: `code` is the protocol's error code, what() the user's sentence.
class SimError : public std::runtime_error {
public:
    SimError(std::string code, const std::string& message) : std::runtime_error(message), code_(std::move(code)) {}
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// Thrown when the control says the run was cancelled.
class SimCancelled : public std::runtime_error {
public:
    SimCancelled() : std::runtime_error("cancelled") {}
};

struct SimControl {
    std::function<bool()> cancelled;
    std::function<void(core::RunPhase, int64_t done, int64_t total)> progress;  // called from one thread
    int threads = 1;  // threads the evaluation may use; outputs never depend on it
    bool lineStats = false;  // gather what each statement did ("lines.json")
    // Whether each close's scan may read its entry bits and rank scores from a table by day (off:
    // from each security's columns, as a run does when that table would be too large); outputs
    // never depend on it.
    bool scanByDay = true;
    // Where in the securities the evaluation starts, as a share of them in [0, 1); it goes on
    // from there and wraps round to the first. Runs that share columns and start side by side
    // (a study's first trials, one on each thread) start at different securities, so that each
    // computes its own part of the shared columns instead of waiting for another's. Outputs never
    // depend on it.
    double evaluateFrom = 0;
    // Threads a run may use for what runs over the same data share and it makes for them all (the
    // day buckets of a study's trials), which the runs beside it wait for meanwhile: a study's own
    // threads. Less than `threads`: `threads`. Outputs never depend on it.
    int sharedThreads = 0;

    bool isCancelled() const { return cancelled && cancelled(); }
    void check() const {
        if (isCancelled()) throw SimCancelled();
    }
    void report(core::RunPhase phase, int64_t done, int64_t total) const {
        if (progress) progress(phase, done, total);
    }
};

// Changes a check makes to a run's own rules when it runs the strategy again. The defaults leave
// the run as the script and its settings make it. Draws depend only on (seed, day, security,
// side), never on the order in which candidates are looked at.
struct SimOptions {
    uint64_t seed = 0;
    // Each entry signal is missed with a chance of 1 in `missOneIn` (0: none is missed).
    int64_t missOneIn = 0;
    // Replaces the script's entry signals: every eligible security-day enters on a side with that
    // side's chance.
    bool randomEntries = false;
    double longRate = 0, shortRate = 0;
    // Fixed sizes (money, shares, a money cap per position) are multiplied by this.
    double sizeScale = 1;
    // Portfolio sleeves that rebalance by selling: at the close of each listed day, every long
    // held is trimmed by `ppm` of its quantity with market orders at the run's fill timing.
    struct Trim {
        data::DayNumber day = 0;
        int64_t ppm = 0;
    };
    std::vector<Trim> trims{};  // by day
    // A run of a signals folder: the universe and every output's column come from the folder
    // (engine/sim/SignalColumns.h) instead of the plan's evaluation.
    const SignalColumns* signals = nullptr;
    // Told the candidates of each close and the positions of each day it asks for; null: nothing.
    SimRecorder* recorder = nullptr;
    // Makes the entries of the last close too, left pending: the orders for the session after it.
    bool entriesAtLastClose = false;
    // With `entriesAtLastClose`: the equity the last close's entries are sized from in place of the
    // run's own (a live account's, whose orders its backtest makes).
    std::optional<int64_t> lastCloseEquity{};
    // With `entriesAtLastClose`: a rebalance at the last close orders every holding's change to its
    // target, however small; its band is left to whoever applies the orders (a live account holds
    // other amounts than its backtest and weighs the change against its own holding).
    bool lastCloseEveryResize = false;
    // The script's signals are acted on this many bars late: each close reads the filters,
    // entries, exits, adds, scale-outs and ranking score of the bar that many bars before.
    // Stops, targets, trailing stops and time exits stay on time.
    int64_t signalDelay = 0;
    // Books these fills instead of the script's orders (see GivenFills.h); not owned.
    const GivenFills* givenFills = nullptr;
    // Later rules: from each entry's day on, the run follows that plan (see PlansByDay.h).
    std::vector<PlanFrom> plansFrom{};
    // Columns shared with other runs of the same script over the same data (a study's trials).
    lang::SharedColumns* sharedColumns = nullptr;
    // Adjusted bars and day buckets shared with other runs of the same script over the same data.
    SharedBars* sharedBars = nullptr;
};

struct SimResult {
    core::RunStatus status;
    // Security-days on which an entry could have been made on each side: a member of the
    // universe, not held, passing the filter, with the side's entry signals known.
    int64_t eligibleLong = 0, eligibleShort = 0;
    std::vector<core::DailyRow> daily;
    std::vector<core::FillRow> fills;
    std::vector<core::TradeRow> trades;
    std::vector<core::OrderRow> orders;
    std::vector<core::EventRow> events;
    std::vector<core::Money> flows;  // one per daily row: transfers booked that day
    double tradedValue = 0;          // Σ |qty × price × point value| of the fills, currency units
    std::vector<core::RunWarning> warnings;
    core::Assumptions assumptions;
    std::vector<core::SecurityInfo> symbols;  // every security the run read or traded, by id
    std::optional<std::vector<core::EquityPoint>> benchmark;
    core::Json strategy;  // the compiled strategy description of "config.json"
    std::optional<core::LineResults> lines;  // when asked for
    int64_t periodsPerYear = 252;  // 365 when the run trades coins
};

// Runs the analysed, compiled script over the open store with the given settings. `settings` are
// checked against their ranges first (SimError "BAD_REQUEST"). Throws SimCancelled when cancelled.
SimResult simulate(const data::OpenStore& store, const lang::Analysis& analysis, const lang::Plan& plan,
                   const core::RunSettings& settings, const SimControl& control = {},
                   const SimOptions& options = {});

// The same run one day at a time, so that several runs can move together and a caller can act
// between days (portfolio sleeves moving cash at a rebalance). Construction checks the settings
// and does everything before the first day (SimError, SimCancelled); stepping every day and then
// finish() gives what simulate() gives. The store, analysis and plan must outlive the stepper;
// settings, control and options are copied.
class SimStepper {
public:
    SimStepper(const data::OpenStore& store, const lang::Analysis& analysis, const lang::Plan& plan,
               const core::RunSettings& settings, const SimControl& control = {}, const SimOptions& options = {});
    ~SimStepper();
    SimStepper(SimStepper&&) noexcept;
    SimStepper& operator=(SimStepper&&) noexcept;

    // The run's trading days, and day k of them.
    const std::vector<data::DayNumber>& days() const;
    data::DayNumber day(int k) const;
    // The index of the next day step() runs (days().size() once every day has run).
    int next() const;
    // Runs the next day; false once the run can't go on (every day run, or wiped out).
    bool step();
    bool done() const;
    bool wipedOut() const;

    // The account as it stands after the last day run (before any: as it starts), micros.
    int64_t equity() const;
    int64_t cash() const;
    int64_t maintenance() const;
    int64_t longValue() const;

    // Cash moved into (+) or out of (−) the account before the next day's open, booked as a
    // transfer of that day. Nothing once the run is done.
    void moveCash(core::Money amount);
    // At the close of the last day run, sells `ppm` of every long held with market orders at the
    // run's fill timing (as SimOptions::trims does). Until doneTrimming(), the run buys nothing:
    // its waiting entries and adds are cancelled and its closes order none (SLEEVE_TRIMS).
    void trimLongs(int64_t ppm);
    // The trims' cash has moved: entries and adds are made again.
    void doneTrimming();

    // The run's results over the days run; once, after at least one day.
    SimResult finish();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Several strategies trading one account (a shared-cash portfolio), one day at a time. Each
// strategy keeps its own positions, orders and rules; the account's cash, margin, interest, margin
// check and daily row are one. Each day's parts run in file order (the opens, then up to the
// closes, then the closes), so that the first strategy's orders fill first and the others get what
// is left. A strategy sizes from its weight's share of the account's equity, and doesn't enter a
// security another strategy holds or has an entry order for (choice outcome CLAIMED). All must
// trade on the same days (SimError "BAD_REQUEST"). The store, analyses and plans must outlive it.
class SharedSimulation {
public:
    struct Member {
        std::string name;  // names the strategy in messages
        const lang::Analysis* analysis = nullptr;
        const lang::Plan* plan = nullptr;
        int64_t weight = 0;  // ppm of the account's equity the strategy sizes from
        SimOptions options{};
    };
    struct Result {
        // Per strategy: its own fills, trades, orders and events (the account's interest and margin
        // calls among the first strategy's), warnings, securities and description; no daily rows.
        std::vector<SimResult> strategies;
        std::vector<core::DailyRow> daily;  // the account's
        std::vector<core::Money> flows;     // one per daily row
        // Per daily row, per strategy: what it has made since the start (its trades' cash and its
        // positions' value); with the account's interest they add up to the change in equity.
        std::vector<std::vector<core::Money>> made;
        core::RunStatus status;
    };

    SharedSimulation(const data::OpenStore& store, const std::vector<Member>& members, const core::RunSettings& settings,
                     const SimControl& control = {});
    ~SharedSimulation();
    SharedSimulation(SharedSimulation&&) noexcept;
    SharedSimulation& operator=(SharedSimulation&&) noexcept;

    const std::vector<data::DayNumber>& days() const;
    int next() const;
    bool step();  // false once the run can't go on
    bool done() const;
    // The weights the strategies size from, from the next close on; nothing is sold for them.
    void setWeights(const std::vector<int64_t>& weights);
    Result finish();  // once, after at least one day

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Refuses settings outside their valid ranges with SimError "BAD_REQUEST" naming the setting.
void validateSettings(const core::RunSettings& settings);

}  // namespace qm::engine::sim
