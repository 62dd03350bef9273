#pragma once
// What a search or walk-forward studies: a script, analysed once, or a signals folder with the
// strategy description that goes with it, read once. Either is simulated in memory for each
// trial's setting, any number of trials at once. A trial keeps only what the study needs of its
// run: its figures, its fitness and its daily returns.
//
// A signals folder's rows were worked out with fixed param values, so a study of one varies only
// the params that set one of the description's settings ("bound": stops, targets, time limits,
// position counts); a trial's values go into the description by the substitution of
// "signals.config".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/messages/ParamInfo.h"
#include "core/messages/PortfolioRun.h"
#include "core/messages/SearchFitness.h"
#include "core/run/EquityPoint.h"
#include "core/run/Metrics.h"
#include "core/settings/RunSettings.h"
#include "core/values/Day.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Checker.h"
#include "engine/sim/PortfolioSim.h"
#include "engine/sim/SignalColumns.h"
#include "engine/sim/SignalsFolder.h"
#include "engine/sim/Simulation.h"
#include "engine/study/TrialEvaluator.h"

namespace qm::engine::study {

// What one trial's run leaves for the study.
struct TrialRun {
    TrialResult result;
    std::optional<core::Metrics> metrics;
    std::vector<double> returns;         // one per day after the first: the flow-neutral daily return
    std::vector<double> benchmark;       // the benchmark's returns over the same days; empty without one
    std::optional<double> periodSharpe;  // of `returns`
};

// A signals folder and its full configuration ({"strategy"?, "run"?}); without a "strategy" the
// folder's own "config.json" gives it.
struct StudySignals {
    std::filesystem::path folder;
    core::Json config;
};

class StudySubject {
public:
    // Analyses the script; throws sim::SimError (SCRIPT_ERROR with the diagnostics, or
    // BAD_REQUEST for a scan) when it can't be run.
    StudySubject(std::string source, std::shared_ptr<const data::OpenStore> open);
    // Reads the signals folder and checks its strategy description against the open data; throws
    // sim::SimError (SIGNALS_ERROR, BAD_REQUEST) when it can't be run.
    StudySubject(StudySignals signals, std::shared_ptr<const data::OpenStore> open);
    // Analyses every strategy's script; its params go by their flat names ("<i>.<param>") and its
    // weights can be searched as "<i>.weight" in percent.
    StudySubject(core::PortfolioRun portfolio, std::shared_ptr<const data::OpenStore> open);

    bool isSignals() const { return signals_.has_value(); }
    bool isPortfolio() const { return portfolio_.has_value(); }
    const core::PortfolioRun& portfolio() const { return *portfolio_; }
    // The strategies' own weights (ppm) in strategy order; empty for a script or signals folder.
    std::vector<int64_t> weights() const;
    // The portfolio a setting runs: each strategy's params and weight from the flat values.
    core::PortfolioRun portfolioOf(const std::map<std::string, double>& params) const;
    // The script's text; empty for a signals folder.
    const std::string& source() const { return source_; }
    // What the manifest's "script_hash" holds: the script's SHA-256, or the signals' digest.
    std::string scriptHash() const;
    // A signals folder's digest: the SHA-256 over its signal files, in their fixed order.
    const std::string& signalsDigest() const { return signalsDigest_; }
    const std::filesystem::path& signalsFolder() const { return signals_->folder; }
    // The full configuration a trial of the signals folder reruns with: {"strategy", "run"}.
    core::Json signalsConfig(const core::RunSettings& settings) const;

    const std::vector<core::ParamInfo>& declared() const { return declared_; }
    // The settings of the strategy description that a single param sets, by their path in the
    // description ("exits.stop.pct"), each with its param.
    std::map<std::string, std::string> boundSettings() const;
    // The strategy description as given with a signals folder; null for a script.
    core::Json signalsStrategy() const { return signals_ ? signals_->strategy : core::Json(nullptr); }
    // Why the study can't vary or fix `name` at `value`, or nothing: a signals folder's rows hold
    // the values they were worked out with.
    std::optional<std::string> paramProblem(const std::string& name, std::optional<double> fixedValue) const;
    const data::OpenStore& store() const { return *open_; }

    // The values a trial runs with: the declared defaults overlaid with `params` (whole params
    // rounded half away from zero). Names the script does not declare are refused.
    std::map<std::string, double> values(const std::map<std::string, double>& params) const;

    // Simulates one setting over `settings`; safe to call from several threads at once. Throws
    // sim::SimCancelled when `cancelled` says so.
    // `evaluateFrom` is where the evaluation starts in the securities (sim::SimControl): trials
    // started side by side start apart. `studyThreads`, the threads the trials run on, may make
    // what all the trials share, which the others wait for.
    TrialRun run(const std::map<std::string, double>& params, const core::RunSettings& settings,
                 const core::SearchFitness& fitness, const std::function<bool()>& cancelled, double evaluateFrom = 0,
                 int studyThreads = 1) const;

    // Makes what the trials of a script read alike and keep for each other (the columns that
    // depend on no param, the adjusted bars, the day buckets, the score rows and the kept flags)
    // as the run of `params` over `settings` would, its evaluation shared by up to `threads`
    // threads of the process's pool, without simulating the run: trials started side by side
    // afterwards find it all made instead of waiting for the one making each part. Nothing for a
    // signals folder, a portfolio or a subject that shares no columns. A failure is left for the
    // trials to meet and report; the results don't depend on whether this ran.
    void prepareTrials(const std::map<std::string, double>& params, const core::RunSettings& settings, int threads,
                       const std::function<bool()>& cancelled) const;

    // The whole simulation of one setting, for a run that is written out.
    sim::SimResult simulate(const std::map<std::string, double>& params, const core::RunSettings& settings,
                            const sim::SimControl& control) const;
    // One run over `settings` whose rules change by day: each setting applies from its day on
    // (the first from the run's start), on one account whose positions carry across the changes.
    sim::SimResult simulateByDay(const std::vector<std::pair<core::Day, std::map<std::string, double>>>& settingsByDay,
                                 const core::RunSettings& settings, const sim::SimControl& control) const;
    // A portfolio's run whose settings change by day, with what its run folder keeps.
    struct PortfolioByDay {
        // The portfolio as the run starts: the first setting's params and weights, with one
        // weight segment per setting (the first from the run's start) when the weights are
        // reset by setting.
        core::PortfolioRun run;
        std::unique_ptr<sim::CompiledPortfolio> compiled;  // `run`, compiled
        // Per strategy, per setting: the param values it trades.
        std::vector<std::vector<std::map<std::string, double>>> values;
        sim::PortfolioSimResult sim;
    };
    // The portfolio's run over `settings` with each setting from its day on (the first from the
    // run's start): each strategy switches to its params of a setting on that setting's day,
    // keeping its positions. With `reweigh` (the weights are searched), or when the settings'
    // weights differ, each setting's weights become a weight segment from its day: the sleeves
    // rebalance towards them, or a shared account re-sizes, as a run with those segments does.
    PortfolioByDay simulatePortfolioByDay(const std::vector<std::pair<core::Day, std::map<std::string, double>>>& settingsByDay,
                                          const core::RunSettings& settings, const sim::SimControl& control,
                                          bool reweigh = false) const;
    // The trial's figures from a simulation's result.
    static TrialRun measure(const sim::SimResult& r, const core::SearchFitness& fitness);

    // Whether trials share the columns that depend on no param (on by default); the results
    // are the same either way.
    void shareColumns(bool on) { shareColumns_ = on; }

private:
    sim::SimOptions options() const;
    // The signals strategy of a setting: the description with the values put in.
    sim::SignalsStrategy signalsStrategyOf(const std::map<std::string, double>& values) const;

    std::string source_;
    std::shared_ptr<const data::OpenStore> open_;
    lang::Analysis analysis_;
    std::vector<core::ParamInfo> declared_;
    std::shared_ptr<lang::SharedColumns> shared_;  // filled by the trials, read by all
    std::shared_ptr<sim::SharedBars> sharedBars_;   // the same
    bool shareColumns_ = true;

    struct Signals {
        std::filesystem::path folder;
        sim::SignalsFolder rows;
        core::Json strategy;              // the description as given
        std::map<std::string, double> defaults;
        std::set<std::string> whole;      // params taken rounded half away from zero
        std::set<std::string> bound;      // params that set a setting
    };
    std::optional<Signals> signals_;
    std::optional<core::PortfolioRun> portfolio_;
    std::vector<lang::Analysis> legs_;  // one per strategy of the portfolio
    std::string signalsDigest_;
};

}  // namespace qm::engine::study
