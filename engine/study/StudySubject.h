#pragma once
// The script a search or walk-forward studies: analysed once, then simulated in memory for each
// trial's setting, any number of trials at once. A trial keeps only what the study needs of its
// run: its figures, its fitness and its daily returns.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/ParamInfo.h"
#include "core/messages/SearchFitness.h"
#include "core/run/EquityPoint.h"
#include "core/run/Metrics.h"
#include "core/settings/RunSettings.h"
#include "core/values/Day.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Checker.h"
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

class StudySubject {
public:
    // Analyses the script; throws sim::SimError (SCRIPT_ERROR with the diagnostics, or
    // BAD_REQUEST for a scan) when it can't be run.
    StudySubject(std::string source, std::shared_ptr<const data::OpenStore> open);

    const std::string& source() const { return source_; }
    const std::vector<core::ParamInfo>& declared() const { return declared_; }
    const data::OpenStore& store() const { return *open_; }

    // The values a trial runs with: the declared defaults overlaid with `params` (whole params
    // rounded half away from zero). Names the script does not declare are refused.
    std::map<std::string, double> values(const std::map<std::string, double>& params) const;

    // Simulates one setting over `settings`; safe to call from several threads at once. Throws
    // sim::SimCancelled when `cancelled` says so.
    TrialRun run(const std::map<std::string, double>& params, const core::RunSettings& settings,
                 const core::SearchFitness& fitness, const std::function<bool()>& cancelled) const;

    // The whole simulation of one setting, for a run that is written out.
    sim::SimResult simulate(const std::map<std::string, double>& params, const core::RunSettings& settings,
                            const sim::SimControl& control) const;
    // One run over `settings` whose rules change by day: each setting applies from its day on
    // (the first from the run's start), on one account whose positions carry across the changes.
    sim::SimResult simulateByDay(const std::vector<std::pair<core::Day, std::map<std::string, double>>>& settingsByDay,
                                 const core::RunSettings& settings, const sim::SimControl& control) const;
    // The trial's figures from a simulation's result.
    static TrialRun measure(const sim::SimResult& r, const core::SearchFitness& fitness);

    // Whether trials share the columns that depend on no param (on by default); the results
    // are the same either way.
    void shareColumns(bool on) { shareColumns_ = on; }

private:
    sim::SimOptions options() const;

    std::string source_;
    std::shared_ptr<const data::OpenStore> open_;
    lang::Analysis analysis_;
    std::vector<core::ParamInfo> declared_;
    std::shared_ptr<lang::SharedColumns> shared_;  // filled by the trials, read by all
    std::shared_ptr<sim::SharedBars> sharedBars_;   // the same
    bool shareColumns_ = true;
};

}  // namespace qm::engine::study
