// A finished search's trials: run one again, take its values into the project, or prepare a
// walk-forward of the same search.
// Some members of the run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#pragma pop_macro("signals")

#include <cmath>

#include "kit/Model/FolderMark.h"
#include "kit/Model/ProjectModel.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// A study counts as a portfolio's when its folder holds portfolio.json. The error_code form
// doesn't throw, so a folder that can't be examined counts as a script's study.
bool isPortfolioStudy(const SearchEntry& study) {
    std::error_code ec;
    return fs::exists(study.url / "portfolio.json", ec);
}

}  // namespace

// SearchEntry keeps the owner's name in one field for both kinds of study, so the kind is checked
// first; otherwise a script that shares a portfolio's name would be returned for that portfolio's
// study. None also means that no listed script has the name now.
std::optional<ScriptFile> ProjectModel::script(const SearchEntry& study) const {
    if (isPortfolioStudy(study)) return std::nullopt;
    for (const auto& s : scripts_)
        if (s.name() == study.script) return s;
    return std::nullopt;
}

// The mirror of script(): for a given study at most one of the two returns a value.
std::optional<PortfolioFile> ProjectModel::portfolio(const SearchEntry& study) const {
    if (!isPortfolioStudy(study)) return std::nullopt;
    for (const auto& p : portfolios_)
        if (p.name() == study.script) return p;
    return std::nullopt;
}

// None when the script or portfolio the study was made from is no longer listed, which callers
// have to expect.
std::optional<SearchSubject> ProjectModel::studySubject(const SearchEntry& study) const {
    if (isPortfolioStudy(study)) {
        auto p = portfolio(study);
        return p ? std::optional(SearchSubject::portfolio(*p)) : std::nullopt;
    }
    auto s = script(study);
    return s ? std::optional(SearchSubject::script(*s)) : std::nullopt;
}

// Picks one of three ways to run the trial from what the study holds: a signals folder with its
// configuration, a portfolio, or a single script. Each takes the trial's values from the study.
// Without open data nothing starts.
void ProjectModel::runTrial(const core::TrialRow& trial, const core::SearchFolder& study, const SearchEntry& entry) {
    if (!openData_) return;
    const auto values = study.params(trial);
    // Both parts are needed. A study with a signals folder but no configuration goes on to the
    // portfolio and script cases.
    if (auto signalsFolder = study.signalsFolder(); signalsFolder && study.signalsConfig) {
        startSignalsRun(*signalsFolder, *study.signalsConfig, values);
        return;
    }
    if (const auto& studied = study.portfolio()) {
        // The texts that run come from the study, but the portfolio must still be in the project,
        // because the run is started in its name.
        auto p = portfolio(entry);
        if (!p) return;
        // The study's own script texts, each with its share of the trial's values and its weight.
        const auto tables = studied->split(values);
        const auto weights = studied->weights(values);
        core::PortfolioRun run;
        run.mode = studied->mode;
        run.rebalance = studied->rebalance;
        // The index ties the four lists together: script i gets table i, weight i and name i. A
        // shorter list leaves that field of the strategy at its default instead of being read past
        // its end.
        for (size_t i = 0; i < study.scripts.size(); ++i) {
            core::PortfolioRun::Strategy strategy;
            strategy.source = study.scripts[i];
            if (i < tables.size()) strategy.params = tables[i];
            if (i < weights.size()) strategy.weight = weights[i];
            if (i < studied->strategies.size()) strategy.name = studied->strategies[i].name;
            run.strategies.push_back(std::move(strategy));
        }
        // The study's own settings go along, not the project's present ones, so the run uses the
        // settings the trial was searched with.
        portfolioActions_->startPortfolioRun(*p, std::move(run), study.settings);
        return;
    }
    auto s = script(entry);
    if (!s) return;
    startRun(*s, study.script(), values, study.settings);
}

// Works in two waits: the engine first resolves the configuration with the trial's values, then
// runs the result in a new folder. The active run is set only in the second step, so the window
// still counts as free during the first.
void ProjectModel::startSignalsRun(const fs::path& signalsFolder, const core::JSONValue& config,
                                   const std::map<std::string, double>& params) {
    if (activeRun_) return;
    setRunFailure(std::nullopt);
    runPanel_.setFailedScript(std::nullopt);
    whenDone(engine_.signalsConfig(config, params), [this, signalsFolder](QFuture<core::JSONValue> reply) {
        core::JSONValue resolved;
        try {
            // Waiting on the finished future rethrows the engine's exception here, where it can be
            // shown. A future that ended without a result, as a cancelled one does, is left
            // quietly, since result() needs one to exist.
            reply.waitForFinished();
            if (reply.resultCount() == 0) return;
            resolved = reply.result();
        } catch (const EngineError& e) {
            setRunFailure(e);
            return;
        } catch (...) {
            // An exception that isn't an EngineError ends the attempt with no failure set.
            setRunFailure(std::nullopt);
            return;
        }
        // Another job may have started while the configuration was resolved: one job per window,
        // so this run then starts nothing.
        if (activeRun_) return;
        fs::path folder;
        try {
            // Making the folder can fail on its own; the exception is turned into an EngineError
            // so that it shows in the same place as the engine's failures.
            folder = project().newRunFolderForSignals(signalsFolder, std::chrono::system_clock::now());
        } catch (const std::exception& e) {
            setRunFailure(EngineError::application(e.what()));
            return;
        }
        auto handle = engine_.run(core::RunRequest::ofSignals(signalsFolder, resolved, folder), jobData());
        ActiveRun active;
        active.folder = folder;
        active.started = std::chrono::system_clock::now();
        active.kind = JobKind::run;
        active.cancel = [handle]() mutable { handle.cancel(); };
        active.data = jobDataName();
        setActiveRun(active);
        // An empty summary leaves the run list and the selection as they were.
        whenDone(follow(handle, folder, std::nullopt), [this, folder](QFuture<std::optional<core::RunSummary>> done) {
            if (!done.result()) return;
            // The list is reloaded before the run is selected because afterSelection looks the id
            // up among the listed runs.
            reloadRuns();
            setSelection(SidebarItem::run(folder.filename().string()));
            setRunTab(RunTab::overview);
        });
    });
}

// Copies the trial's values over the saved ones, in the portfolio's spec or in the script's
// settings. Parameters the trial doesn't name keep what they had, and a study whose owner is gone
// changes nothing.
void ProjectModel::useParams(const core::TrialRow& trial, const SearchEntry& entry) {
    if (auto p = portfolio(entry)) {
        core::PortfolioSpec spec = p->read();
        // One map per strategy, so the index taken from a parameter's name leads straight to its
        // changes.
        std::vector<std::map<std::string, double>> changes(spec.strategies.size());
        for (const auto& [name, value] : trial.params) {
            auto split = core::StudyPortfolio::split(name);
            // Keeps the index inside both spec.strategies and changes: with two strategies only 0
            // and 1 pass. Names that don't split, or that point to a strategy the portfolio no
            // longer has, are skipped and the rest still apply.
            if (!split || split->strategy < 0 || size_t(split->strategy) >= spec.strategies.size()) continue;
            if (split->param == SearchPlan::weight) {
                // A weight parts per million can't hold keeps the strategy's own.
                if (auto ppm = core::StudyPortfolio::partsPerMillion(value)) spec.strategies[size_t(split->strategy)].weight = *ppm;
            } else {
                changes[size_t(split->strategy)][split->param] = value;
            }
        }
        for (size_t i = 0; i < changes.size(); ++i)
            for (const auto& [name, value] : changes[i]) spec.strategies[i].params[name] = value;
        setSpec(spec, *p);
        return;
    }
    if (auto s = script(entry)) {
        saveIfChanged(params_->withEntry(*s, [&](ScriptSettings& e) {
            for (const auto& [name, value] : trial.params) e.params[name] = value;
        }));
    }
}

// Carries the study's search method into the owner's saved setup, then opens that owner with the
// inspector's settings tab and the run panel in walk-forward mode. It starts no job itself.
void ProjectModel::offerWalkForward(const core::SearchFolder& study, const SearchEntry& entry) {
    auto subject = studySubject(entry);
    if (!subject) return;
    SearchSetup setup;
    // Starts from the setup saved for this script or portfolio, so whatever the study's method
    // doesn't replace stays as it was; with none saved it starts from a default setup.
    if (auto it = file_.scripts.find(subject->relativePath()); it != file_.scripts.end() && it->second.search)
        setup = *it->second.search;
    const core::SearchMethod& method = study.spec.method;
    switch (method.kind) {
        // Grid and random take over only the kind and leave the setup's trials and seed alone. The
        // genetic and cmaes cases copy those two as well.
        case core::SearchMethod::Kind::grid: setup.kind = SearchSetup::Kind::grid; break;
        case core::SearchMethod::Kind::random: setup.kind = SearchSetup::Kind::random; break;
        case core::SearchMethod::Kind::genetic:
            setup.kind = SearchSetup::Kind::genetic;
            setup.trials = method.trials;
            setup.seed = method.seed;
            break;
        case core::SearchMethod::Kind::cmaes:
            setup.kind = SearchSetup::Kind::cmaes;
            setup.trials = method.trials;
            setup.seed = method.seed;
            break;
    }
    try {
        // A failure here doesn't stop the steps below: the owner is still selected and the panel
        // still opens.
        setSearchSetup(setup, *subject);
    } catch (...) {
    }
    // studySubject builds a subject from either a script or a portfolio, so when asScript gives
    // none the portfolio can be used without a check.
    if (auto s = subject->asScript())
        setSelection(SidebarItem::script(s->relativePath));
    else
        setSelection(SidebarItem::portfolio(subject->asPortfolio()->relativePath));
    setShowsInspector(true);
    setInspectorTab(InspectorTab::settings);
    runPanel_.setMode(PanelMode::walkForward);
}

}  // namespace qm::kit
