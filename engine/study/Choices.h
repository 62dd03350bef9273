#pragma once
// What a finished run chose at its closes, and what it held at a day's close. The run folder keeps
// neither, so both come from simulating the run again on the open data with a recorder attached
// (engine/sim/SimRecorder.h); the replay must reproduce the run's daily rows and what it held at
// its end, else it is refused. A walk-forward's joined run, which changes its settings from window
// to window, is refused outright.
//
//     Replay r = prepareReplay(dir, open, signals);
//     core::DayChoices c = dayChoices(r, params, control);
//     core::ChoicesFunnel f = choicesFunnel(r, control);
//     core::Holdings h = holdingsAt(r, "2024-03-05", control);
//
// Failures are ServeError with the protocol's code and a sentence naming the folder or the value.
#include <memory>
#include <optional>
#include <string>

#include "core/results/ChoicesFunnel.h"
#include "core/results/ChoicesParams.h"
#include "core/results/DayChoices.h"
#include "core/results/Holdings.h"
#include "core/results/HoldingsParams.h"
#include "core/run/RunFolder.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Plan.h"
#include "engine/sim/SignalColumns.h"
#include "engine/sim/Simulation.h"
#include "engine/study/PortfolioReplay.h"

namespace qm::engine::study {

// A finished run made ready to be simulated again.
struct Replay {
    core::RunFolder folder;
    std::shared_ptr<const data::OpenStore> open;  // the data as the run saw it
    std::shared_ptr<const lang::Analysis> analysis;
    std::shared_ptr<const lang::Plan> plan;
    // A run made from a signals folder: the folder's columns stand in for the script's.
    std::shared_ptr<const sim::SignalsStrategy> signals;
    // A portfolio run: its strategies as the folder keeps them (`analysis` and `plan` are then
    // empty), and their names in the portfolio's order.
    std::shared_ptr<const PortfolioRecipe> portfolio;
    std::vector<std::string> names;

    // How many strategies the run has (1 for a run of one script or signals folder).
    size_t strategyCount() const { return portfolio ? portfolio->size() : 1; }
};


// The signals folder a run was made from and the configuration it was run with.
struct SignalsGiven {
    std::string folder;
    core::Json config;  // {"strategy": <description>, "run": <settings>}
};

// Reads the run folder and compiles its script against the open data. Refuses a missing folder
// ("NOT_FOUND"), a folder without a finished run, a run made from a signals folder, a run made on
// other data ("BAD_REQUEST"), no open data ("NO_DATA") and a script that no longer compiles
// ("SCRIPT_ERROR"). A run made from a signals folder is replayed from `signals`, the folder and
// configuration the request carried; without them it is refused.
Replay prepareReplay(const std::string& dir, const std::shared_ptr<const data::OpenStore>& open,
                     const std::optional<SignalsGiven>& signals);
// The same for a run folder already read.
Replay prepareReplay(core::RunFolder folder, const std::shared_ptr<const data::OpenStore>& open,
                     const std::optional<SignalsGiven>& signals);

// Simulates the run again with `options` (a recorder, the last close's entries, …) and the run's
// own settings; the signals folder's columns are put in for a run made from one. SimError becomes
// ServeError with its code, cancellation ServeError "CANCELLED".
sim::SimResult simulateReplay(const Replay& replay, sim::SimOptions options, const sim::SimControl& control);
// The same with options for each strategy (`options.size()` == strategyCount()), with `settings`
// in place of the run's own when given.
ReplayRun simulateReplayEach(const Replay& replay, const std::vector<sim::SimOptions>& options, const sim::SimControl& control,
                             const core::RunSettings* settings = nullptr);

// Why a rerun of the run can't stand for it, or nothing when it agrees with the folder: the same
// equity on every day of the folder the rerun reaches, every day the open data lets through
// reached, and, when it reaches the folder's last day, the same open positions at its end
// (security, side and quantity, by strategy). `doing` ends the sentence: what can't be told.
std::optional<std::string> rerunDisagreement(const core::RunFolder& folder, const sim::SimResult& rerun,
                                             data::DayNumber through, const std::string& doing);

// The signals pair of a request: both given or neither ("BAD_REQUEST" otherwise).
std::optional<SignalsGiven> signalsGiven(const std::optional<std::string>& folder, const std::optional<core::JSONValue>& config);

// The choices of the closes the params pick (a day, a security, a ticker, or the run's last close).
core::DayChoices dayChoices(const Replay& replay, const core::ChoicesParams& params, const sim::SimControl& control);

// How candidates became orders over every close whose orders could still fill inside the run.
core::ChoicesFunnel choicesFunnel(const Replay& replay, const sim::SimControl& control);

// The positions and the account at the close of `date` ("YYYY-MM-DD", one of the run's days).
core::Holdings holdingsAt(const Replay& replay, const std::string& date, const sim::SimControl& control);

// The whole "run.choices" request, either form; checks the params first.
core::Json answerChoices(const core::ChoicesParams& params, const std::shared_ptr<const data::OpenStore>& open,
                         const sim::SimControl& control);
// The whole "run.holdings" request.
core::Json answerHoldings(const core::HoldingsParams& params, const std::shared_ptr<const data::OpenStore>& open,
                          const sim::SimControl& control);

}  // namespace qm::engine::study
