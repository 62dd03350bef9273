// Portfolio runs followed to their end, and the portfolio files' actions (new, rename, duplicate,
// removal with undo).
// Some members of the run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#pragma pop_macro("signals")

#include "kit/Model/ProjectPortfolios.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "kit/Design/Format.h"
#include "kit/Engine/EngineClient.h"
#include "kit/History/RunTrash.h"
#include "kit/Model/FolderMark.h"
#include "kit/Model/PortfolioEdits.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/ProjectTries.h"
#include "kit/Run/ParamSheet.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// Gives one failure for both cases in runPortfolio: the project has no such script, or its text
// could not be read. `script` is the reference as the portfolio stores it, since in the first case
// there is no ScriptFile to take a name from.
core::EngineFailure unreadableStrategy(const std::string& script) {
    return core::EngineFailure{core::EngineErrorCode::notFound, script + " can\u2019t be read.", std::nullopt};
}

}  // namespace

ProjectPortfolios::ProjectPortfolios(fs::path folder, EngineClient& engine, const Reads& reads, Asks asks,
                                     QObject* parent)
    : QObject(parent), folder_(std::move(folder)), engine_(engine), reads_(reads), asks_(std::move(asks)) {}

// ---- Readiness ----

std::vector<PortfolioReadiness::Leg> ProjectPortfolios::legs(const PortfolioFile& portfolio,
                                                             const core::PortfolioSpec& spec) const {
    // Holds one leg per strategy in the strategies' order, with an empty leg where no script was
    // found. runPortfolio pairs leg i with strategy i, so skipping a strategy here would shift the
    // ones after it.
    std::vector<PortfolioReadiness::Leg> out;
    for (const auto& strategy : spec.strategies) {
        PortfolioReadiness::Leg leg;
        leg.script = portfolio.script(strategy, reads_.scripts);
        if (leg.script) {
            // Checks are looked up by the path of the script that was found, not by the strategy's
            // own reference to it. A script without an entry leaves the leg's check empty.
            auto it = reads_.checks.find(leg.script->relativePath);
            if (it != reads_.checks.end()) leg.check = it->second;
        }
        out.push_back(std::move(leg));
    }
    return out;
}

// An empty answer means that nothing keeps the portfolio from running. The contents the window
// holds come first; the file is read only when there are none, and a reading error then stands as
// the sole problem.
std::vector<std::string> ProjectPortfolios::problems(const PortfolioFile& portfolio) const {
    auto it = reads_.portfolioSpecs.find(portfolio.relativePath);
    if (it == reads_.portfolioSpecs.end()) {
        try {
            core::PortfolioSpec spec = portfolio.read();
            return PortfolioReadiness::problems(spec, legs(portfolio, spec));
        } catch (const std::exception& e) {
            return {e.what()};
        }
    }
    return PortfolioReadiness::problems(it->second, legs(portfolio, it->second));
}

// The tests run from left to right and stop at the first that fails, so problems(), which may read
// the file from disk, comes last.
bool ProjectPortfolios::canRunPortfolio() const {
    auto portfolio = portfolioTarget();
    return portfolio && reads_.openData && !reads_.activeRun && problems(*portfolio).empty();
}

// ---- Running ----

std::optional<PortfolioFile> ProjectPortfolios::portfolioTarget() const {
    // A run counts only when the engine wrote it from a portfolio; a script's run of the same name
    // does not.
    if (reads_.selection && reads_.selection->kind == SidebarItem::Case::run) {
        // A selected run settles the answer by itself: when it came from no portfolio, or from one
        // no longer listed under that name, there is no target, and selectedPortfolio is not
        // asked.
        auto run = asks_.selectedRun();
        if (!run || !holds(run->url, FolderMark::portfolio)) return std::nullopt;
        for (const auto& p : reads_.portfolios)
            if (p.name() == run->script) return p;
        return std::nullopt;
    }
    return asks_.selectedPortfolio();
}

// Answers a future that finishes after the last check, or at once when the window holds no
// contents for the portfolio. Strategies without a script are left out; a script that two
// strategies run is listed twice.
QFuture<void> ProjectPortfolios::ensureChecks(const PortfolioFile& portfolio) {
    auto spec = reads_.portfolioSpecs.find(portfolio.relativePath);
    if (spec == reads_.portfolioSpecs.end()) return finishedVoidFuture();
    auto pending = std::make_shared<std::vector<ScriptFile>>();
    for (const auto& leg : legs(portfolio, spec->second))
        if (leg.script) pending->push_back(*leg.script);
    // The promise and the list are shared with the callbacks because the checks go on after this
    // function has returned.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    // One check after the other, in the strategies' order.
    oneAfterAnother(
        this, pending->size(), [this, pending](size_t i) { return asks_.ensureCheck((*pending)[i]); },
        [done] { done->finish(); });
    return answer;
}

// Builds the job from the contents the window holds, the scripts' current text and the project's
// run settings, then hands it to startPortfolioRun. The run folder is made only there, so a script
// that fails here leaves neither a folder nor a job behind.
void ProjectPortfolios::runPortfolio() {
    if (!canRunPortfolio()) return;
    auto portfolio = portfolioTarget();
    if (!portfolio) return;
    auto spec = reads_.portfolioSpecs.find(portfolio->relativePath);
    if (spec == reads_.portfolioSpecs.end()) return;
    // The last run's failure is cleared before the strategies are gathered, because the loop below
    // may set a new one.
    asks_.setRunFailure(std::nullopt);
    reads_.runPanel.setFailedScript(std::nullopt);
    const auto legList = legs(*portfolio, spec->second);
    core::PortfolioRun run;
    run.mode = spec->second.mode;
    run.rebalance = spec->second.rebalance;
    for (size_t i = 0; i < spec->second.strategies.size(); ++i) {
        const auto& strategy = spec->second.strategies[i];
        const auto& leg = legList[i];
        if (!leg.script) {
            asks_.setRunFailure(EngineError::failure(unreadableStrategy(strategy.script)));
            return;
        }
        core::PortfolioRun::Strategy s;
        try {
            s.source = asks_.source(*leg.script);
        } catch (...) {
            asks_.setRunFailure(EngineError::failure(unreadableStrategy(strategy.script)));
            return;
        }
        // Stays empty while the script has no check, so runValues can tell unknown declarations
        // from known ones.
        std::optional<std::vector<core::ParamInfo>> declared;
        if (leg.check) declared = leg.check->params;
        s.params = ParamSheet::runValues(declared, strategy.params);
        s.weight = strategy.weight;
        // The name given in the portfolio wins, which lets two strategies that run the same script
        // be told apart; without one the script's name serves.
        s.name = strategy.name ? *strategy.name : leg.script->name();
        run.strategies.push_back(std::move(s));
    }
    startPortfolioRun(*portfolio, std::move(run), reads_.file.run);
}

void ProjectPortfolios::startPortfolioRun(const PortfolioFile& portfolio, core::PortfolioRun run,
                                          const core::RunSettings& settings) {
    // Tested here too, since this method can be called without canRunPortfolio. A second job would
    // replace the active run while the first is still followed.
    if (reads_.activeRun) return;
    asks_.setRunFailure(std::nullopt);
    reads_.runPanel.setFailedScript(std::nullopt);
    fs::path runFolder;
    try {
        // The folder comes before the engine request, which needs its path. When it can't be made,
        // the error is shown and no job starts.
        runFolder = Project{folder_, reads_.file}.newRunFolder(portfolio, std::chrono::system_clock::now());
    } catch (const std::exception& e) {
        asks_.setRunFailure(EngineError::application(e.what()));
        return;
    }
    auto request = core::RunRequest::ofPortfolio(std::move(run), asks_.jobSettings(settings), runFolder);
    auto handle = engine_.run(request, asks_.jobData());
    ActiveRun active;
    active.folder = runFolder;
    active.started = std::chrono::system_clock::now();
    active.kind = JobKind::run;
    active.cancel = [handle]() mutable { handle.cancel(); };
    active.portfolio = portfolio;
    active.data = asks_.jobDataName();
    asks_.setActiveRun(active);
    // Taken now and captured by value, so that the tries are counted for the data the job started
    // with, even if the window has opened other data by the time it ends.
    const std::optional<std::string> data = active.data;
    whenDone(asks_.follow(handle, runFolder),
             [this, portfolio, runFolder, data](QFuture<std::optional<core::RunSummary>> done) {
                 std::optional<core::RunSummary> summary = done.result();
                 // No summary means that the job did not finish; the selection and the tries then
                 // stay as they are.
                 if (!summary) return;
                 // The runs are reloaded before the new one is selected, so that the selection
                 // names a run already in the list.
                 asks_.reloadRuns();
                 asks_.setSelection(SidebarItem::run(runFolder.filename().string()));
                 asks_.setRunTab(RunTab::overview);
                 std::optional<double> cagr;
                 if (summary->summary) cagr = summary->summary->cagr;
                 asks_.announce(portfolio.name() + " finished. CAGR " + Format::signedPercent(cagr, 1) + ".");
                 if (data) reads_.tries.addTriesAfterJob(portfolio.relativePath, *data, {runFolder}, false);
             });
}

// ---- Portfolio files ----

void ProjectPortfolios::newPortfolio() {
    PortfolioFile made = Project{folder_, reads_.file}.createPortfolio(PortfolioEdits::fresh(reads_.scripts));
    asks_.reloadPortfolios();
    asks_.showMade(SidebarItem::portfolio(made.relativePath));
}

// The file is renamed first: if that throws, nothing else has changed. What refers to the
// portfolio then follows by two keys, the runs, studies and marks by its name, the tries and
// places by its relative path.
PortfolioFile ProjectPortfolios::renamePortfolio(const PortfolioFile& given, const std::string& name) {
    const PortfolioFile portfolio = given;
    // As with a script: a job under way keeps the name it started with.
    const auto& activeRun = reads_.activeRun;
    // The wanted name is compared in the form portfolioName gives it, so a name that comes out the
    // same is let through during a run. A job that runs a script has no portfolio here and blocks
    // nothing.
    if (activeRun && activeRun->portfolio && activeRun->portfolio->relativePath == portfolio.relativePath &&
        Project::portfolioName(name) != portfolio.name())
        throw ProjectError("\u201c" + portfolio.name() + "\u201d can\u2019t be renamed while it runs. Rename it once the job "
                           "has finished or been stopped.");
    PortfolioFile renamed = Project{folder_, reads_.file}.renamePortfolio(portfolio, name);
    if (renamed.relativePath == portfolio.relativePath) return renamed;
    // Its runs and studies go with it, as a renamed script's do.
    ProjectFile file = reads_.file;
    // Works on a copy, as the window's project file is read-only here; saveIfChanged is what puts
    // the change in place.
    asks_.ownRunsAs(file, portfolio.name(), renamed.name());
    asks_.saveIfChanged(file);
    asks_.noteRename(portfolio.name(), renamed.name());
    reads_.tries.moveTries(portfolio.relativePath, renamed.relativePath, false);
    asks_.reloadPortfolios();
    asks_.reloadRuns();
    asks_.reloadSearches();
    asks_.moveMarksOf(portfolio.name(), renamed.name());
    asks_.placesFollow(SidebarItem::portfolio(portfolio.relativePath), SidebarItem::portfolio(renamed.relativePath));
    // Only a selection that still names the old path is moved; one on another item stays.
    if (reads_.selection == SidebarItem::portfolio(portfolio.relativePath))
        asks_.setSelection(SidebarItem::portfolio(renamed.relativePath));
    return renamed;
}

PortfolioFile ProjectPortfolios::duplicatePortfolio(const PortfolioFile& given) {
    const PortfolioFile portfolio = given;
    PortfolioFile copy = Project{folder_, reads_.file}.duplicatePortfolio(portfolio);
    // The last argument is true here, where the source stays in the project, and false in
    // renamePortfolio, where the old path is gone.
    reads_.tries.moveTries(portfolio.relativePath, copy.relativePath, true);
    asks_.reloadPortfolios();
    asks_.showMade(SidebarItem::portfolio(copy.relativePath));
    return copy;
}

void ProjectPortfolios::removePortfolio(const PortfolioFile& given,
                                        const std::function<void(const fs::path&)>& remover) {
    const PortfolioFile portfolio = given;  // the caller's may be an element of the list reloaded below
    // As with a script: a job under way would finish attached to no portfolio.
    const auto& activeRun = reads_.activeRun;
    if (activeRun && activeRun->portfolio && activeRun->portfolio->relativePath == portfolio.relativePath)
        throw ProjectError("\u201c" + portfolio.name() + "\u201d can\u2019t be moved to the Trash while it runs. Move it "
                           "to the Trash once the job has finished or been stopped.");
    // The remover comes first: when it throws, the list, the selection and the tries are
    // untouched.
    remover(portfolio.url);
    // Entered once the file is gone; the undo in trashPortfolio takes the path out again after
    // putting the file back.
    reads_.tries.retiring.insert(portfolio.relativePath);
    // This refers to the window's own list, so it shows the new contents after the reload. The
    // position must therefore be found before it.
    const auto& portfolios = reads_.portfolios;
    std::optional<size_t> position;
    for (size_t i = 0; i < portfolios.size(); ++i)
        if (portfolios[i].relativePath == portfolio.relativePath && portfolios[i].url == portfolio.url) {
            position = i;
            break;
        }
    asks_.reloadPortfolios();
    if (reads_.selection != SidebarItem::portfolio(portfolio.relativePath)) return;
    std::optional<PortfolioFile> next;
    // The portfolio that moved into the gap is selected, else the new last one. Of A, B and C,
    // removing B (position 1) selects C, and removing C (position 2, cut to 1) selects B. The test
    // for an empty list keeps size() - 1 from wrapping round.
    if (position && !portfolios.empty()) next = portfolios[std::min(*position, portfolios.size() - 1)];
    if (next)
        asks_.setSelection(SidebarItem::portfolio(next->relativePath));
    else if (!reads_.scripts.empty())
        asks_.setSelection(SidebarItem::script(reads_.scripts.front().relativePath));
    else
        asks_.setSelection(std::nullopt);
}

void ProjectPortfolios::trashPortfolio(const PortfolioFile& given, std::function<fs::path(const fs::path&)> toTrash) {
    const PortfolioFile portfolio = given;
    // The scripts its strategies run, by strategy, so that a script renamed while the portfolio is
    // in the Trash is run under its new name once the portfolio is back.
    std::vector<std::pair<size_t, ScriptFile>> legScripts;
    // Gathered before the removal, while the window still holds the portfolio's contents and the
    // references still lead to their scripts.
    if (auto spec = reads_.portfolioSpecs.find(portfolio.relativePath); spec != reads_.portfolioSpecs.end())
        for (size_t i = 0; i < spec->second.strategies.size(); ++i)
            if (auto script = portfolio.script(spec->second.strategies[i], reads_.scripts))
                legScripts.emplace_back(i, *script);
    const size_t movesBefore = asks_.scriptMoves();
    fs::path trashed;
    // Wraps toTrash to keep the place it answers, which the undo needs. A throw from here leaves
    // the function before any undo is registered.
    removePortfolio(portfolio, [&](const fs::path& url) { trashed = toTrash(url); });
    asks_.registerUndo("Move to Trash", "Moved " + portfolio.name() + " to the Trash.",
                       [this, portfolio, trashed, toTrash, legScripts, movesBefore] {
        try {
            // The portfolio's folder may have gone in the meantime, and the file could not be
            // moved back without it.
            fs::create_directories(portfolio.url.parent_path());
            RunTrash::putBack(trashed, portfolio.url);
        } catch (const std::exception& e) {
            asks_.undoFailed(e.what());
            return;
        }
        reads_.tries.retiring.erase(portfolio.relativePath);
        asks_.reloadPortfolios();
        if (auto spec = reads_.portfolioSpecs.find(portfolio.relativePath); spec != reads_.portfolioSpecs.end()) {
            core::PortfolioSpec followed = spec->second;
            for (const auto& [i, script] : legScripts) {
                // The contents were read anew after the file came back and may hold fewer
                // strategies than were recorded.
                if (i >= followed.strategies.size()) continue;
                auto& strategy = followed.strategies[i];
                // A strategy is changed only if it still names the recorded script and that name
                // finds nothing in the project now. If Alpha became Beta meanwhile, the reference
                // is rewritten to Beta; if another Alpha has been made since, it stays. It also
                // stays when scriptNow finds no successor.
                if (portfolio.script(strategy, {script}) && !portfolio.script(strategy, reads_.scripts))
                    if (auto now = asks_.scriptNow(script, movesBefore)) strategy.script = portfolio.path(*now);
            }
            try {
                // A failure here is reported, but the portfolio is back in its place by then and
                // is still selected below.
                asks_.setSpec(followed, portfolio);
            } catch (const std::exception& e) {
                asks_.undoFailed(e.what());
            }
        }
        asks_.setSelection(SidebarItem::portfolio(portfolio.relativePath));
        // Offers the move to the Trash again, straight on the undo stack and without a notice. It
        // goes through trashPortfolio, which refuses during a run of the portfolio, records the
        // scripts afresh and registers the next undo.
        if (reads_.undoRegistrar) reads_.undoRegistrar("Move to Trash", [this, portfolio, toTrash] {
            try {
                trashPortfolio(portfolio, toTrash);
            } catch (const std::exception& e) {
                asks_.undoFailed(e.what());
            }
        });
    });
}

}  // namespace qm::kit
