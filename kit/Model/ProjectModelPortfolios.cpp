// The Run command's dispatch, portfolio runs followed to their end, and the portfolio files'
// actions (new, rename, duplicate, removal with undo).
// Some members of the run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#pragma pop_macro("signals")

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "kit/Design/Format.h"
#include "kit/History/RunTrash.h"
#include "kit/Model/FolderMark.h"
#include "kit/Model/PortfolioEdits.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Run/ParamSheet.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

core::EngineFailure unreadableStrategy(const std::string& script) {
    return core::EngineFailure{core::EngineErrorCode::notFound, script + " can\u2019t be read.", std::nullopt};
}

}  // namespace

// ---- The Run command ----

std::optional<PortfolioFile> ProjectModel::portfolioTarget() const {
    // A run counts only when the engine wrote it from a portfolio; a script's run of the same name
    // does not.
    if (selection_ && selection_->kind == SidebarItem::Case::run) {
        auto run = selectedRun();
        if (!run || !holds(run->url, FolderMark::portfolio)) return std::nullopt;
        for (const auto& p : portfolios_)
            if (p.name() == run->script) return p;
        return std::nullopt;
    }
    return selectedPortfolio();
}

void ProjectModel::runSelection() {
    if (portfolioTarget()) {
        runPortfolio();
        return;
    }
    if (auto script = selectedScript(); script && kind(*script) == core::ScriptKind::scan) {
        scans_->scanSelectedScript();
        return;
    }
    if (!canRun()) return;
    auto target = runTarget();
    if (!target) return;
    runCurrent(*target, file_.run);
}

bool ProjectModel::canRunSelection() {
    if (portfolioTarget()) return canRunPortfolio();
    if (auto script = selectedScript(); script && kind(*script) == core::ScriptKind::scan) return scans_->canScan();
    return canRun();
}

QFuture<void> ProjectModel::ensureChecks(const PortfolioFile& portfolio) {
    auto spec = portfolioSpecs_.find(portfolio.relativePath);
    if (spec == portfolioSpecs_.end()) return finishedVoidFuture();
    auto pending = std::make_shared<std::vector<ScriptFile>>();
    for (const auto& leg : legs(portfolio, spec->second))
        if (leg.script) pending->push_back(*leg.script);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    // One check after the other, in the strategies' order; each waiting step holds the chain.
    auto step = std::make_shared<std::function<void(size_t)>>();
    std::weak_ptr<std::function<void(size_t)>> weak = step;
    *step = [this, pending, done, weak](size_t i) {
        if (i >= pending->size()) {
            done->finish();
            return;
        }
        auto self = weak.lock();
        whenDone(ensureCheck((*pending)[i]), [self, i](QFuture<void>) { (*self)(i + 1); });
    };
    (*step)(0);
    return answer;
}

void ProjectModel::runPortfolio() {
    if (!canRunPortfolio()) return;
    auto portfolio = portfolioTarget();
    if (!portfolio) return;
    auto spec = portfolioSpecs_.find(portfolio->relativePath);
    if (spec == portfolioSpecs_.end()) return;
    setRunFailure(std::nullopt);
    runPanel_.setFailedScript(std::nullopt);
    const auto legList = legs(*portfolio, spec->second);
    core::PortfolioRun run;
    run.mode = spec->second.mode;
    run.rebalance = spec->second.rebalance;
    for (size_t i = 0; i < spec->second.strategies.size(); ++i) {
        const auto& strategy = spec->second.strategies[i];
        const auto& leg = legList[i];
        if (!leg.script) {
            setRunFailure(EngineError::failure(unreadableStrategy(strategy.script)));
            return;
        }
        core::PortfolioRun::Strategy s;
        try {
            s.source = source(*leg.script);
        } catch (...) {
            setRunFailure(EngineError::failure(unreadableStrategy(strategy.script)));
            return;
        }
        std::optional<std::vector<core::ParamInfo>> declared;
        if (leg.check) declared = leg.check->params;
        s.params = ParamSheet::runValues(declared, strategy.params);
        s.weight = strategy.weight;
        s.name = strategy.name ? *strategy.name : leg.script->name();
        run.strategies.push_back(std::move(s));
    }
    startPortfolioRun(*portfolio, std::move(run), file_.run);
}

void ProjectModel::startPortfolioRun(const PortfolioFile& portfolio, core::PortfolioRun run,
                                     const core::RunSettings& settings) {
    if (activeRun_) return;
    setRunFailure(std::nullopt);
    runPanel_.setFailedScript(std::nullopt);
    fs::path runFolder;
    try {
        runFolder = project().newRunFolder(portfolio, std::chrono::system_clock::now());
    } catch (const std::exception& e) {
        setRunFailure(EngineError::application(e.what()));
        return;
    }
    auto handle = engine_.run(core::RunRequest::ofPortfolio(std::move(run), jobSettings(settings), runFolder), jobData());
    ActiveRun active;
    active.folder = runFolder;
    active.started = std::chrono::system_clock::now();
    active.kind = JobKind::run;
    active.cancel = [handle]() mutable { handle.cancel(); };
    active.portfolio = portfolio;
    active.data = jobDataName();
    setActiveRun(active);
    const std::optional<std::string> data = active.data;
    whenDone(follow(handle, runFolder, std::nullopt),
             [this, portfolio, runFolder, data](QFuture<std::optional<core::RunSummary>> done) {
                 std::optional<core::RunSummary> summary = done.result();
                 if (!summary) return;
                 reloadRuns();
                 setSelection(SidebarItem::run(runFolder.filename().string()));
                 setRunTab(RunTab::overview);
                 std::optional<double> cagr;
                 if (summary->summary) cagr = summary->summary->cagr;
                 announce(portfolio.name() + " finished. CAGR " + Format::signedPercent(cagr, 1) + ".");
                 if (data) tries_.addTriesAfterJob(portfolio.relativePath, *data, {runFolder}, false);
             });
}

// ---- Portfolio files ----

void ProjectModel::newPortfolio() {
    PortfolioFile made = project().createPortfolio(PortfolioEdits::fresh(scripts_));
    reloadPortfolios();
    showMade(SidebarItem::portfolio(made.relativePath));
}

PortfolioFile ProjectModel::renamePortfolio(const PortfolioFile& given, const std::string& name) {
    const PortfolioFile portfolio = given;
    // As with a script: a job under way keeps the name it started with.
    if (activeRun_ && activeRun_->portfolio && activeRun_->portfolio->relativePath == portfolio.relativePath &&
        Project::portfolioName(name) != portfolio.name())
        throw ProjectError("\u201c" + portfolio.name() + "\u201d can\u2019t be renamed while it runs. Rename it once the job "
                           "has finished or been stopped.");
    PortfolioFile renamed = project().renamePortfolio(portfolio, name);
    if (renamed.relativePath == portfolio.relativePath) return renamed;
    // Its runs and studies go with it, as a renamed script's do.
    ProjectFile file = file_;
    ownRunsAs(file, portfolio.name(), renamed.name(), true);
    saveIfChanged(file);
    renames_.push_back({portfolio.name(), renamed.name(), true});
    tries_.moveTries(portfolio.relativePath, renamed.relativePath, false);
    reloadPortfolios();
    reloadRuns();
    reloadSearches();
    moveMarksOf(portfolio.name(), renamed.name(), true);
    placesFollow(SidebarItem::portfolio(portfolio.relativePath), SidebarItem::portfolio(renamed.relativePath));
    if (selection_ == SidebarItem::portfolio(portfolio.relativePath))
        setSelection(SidebarItem::portfolio(renamed.relativePath));
    return renamed;
}

PortfolioFile ProjectModel::duplicatePortfolio(const PortfolioFile& given) {
    const PortfolioFile portfolio = given;
    PortfolioFile copy = project().duplicatePortfolio(portfolio);
    tries_.moveTries(portfolio.relativePath, copy.relativePath, true);
    reloadPortfolios();
    showMade(SidebarItem::portfolio(copy.relativePath));
    return copy;
}

void ProjectModel::removePortfolio(const PortfolioFile& given,
                                   const std::function<void(const fs::path&)>& remover) {
    const PortfolioFile portfolio = given;  // the caller's may be an element of the list reloaded below
    // As with a script: a job under way would finish attached to no portfolio.
    if (activeRun_ && activeRun_->portfolio && activeRun_->portfolio->relativePath == portfolio.relativePath)
        throw ProjectError("\u201c" + portfolio.name() + "\u201d can\u2019t be moved to the Trash while it runs. Move it "
                           "to the Trash once the job has finished or been stopped.");
    remover(portfolio.url);
    tries_.retiring.insert(portfolio.relativePath);
    std::optional<size_t> position;
    for (size_t i = 0; i < portfolios_.size(); ++i)
        if (portfolios_[i].relativePath == portfolio.relativePath && portfolios_[i].url == portfolio.url) {
            position = i;
            break;
        }
    reloadPortfolios();
    if (selection_ != SidebarItem::portfolio(portfolio.relativePath)) return;
    std::optional<PortfolioFile> next;
    if (position && !portfolios_.empty()) next = portfolios_[std::min(*position, portfolios_.size() - 1)];
    if (next)
        setSelection(SidebarItem::portfolio(next->relativePath));
    else if (!scripts_.empty())
        setSelection(SidebarItem::script(scripts_.front().relativePath));
    else
        setSelection(std::nullopt);
}

void ProjectModel::trashPortfolio(const PortfolioFile& given, std::function<fs::path(const fs::path&)> toTrash) {
    const PortfolioFile portfolio = given;
    // The scripts its strategies run, by strategy, so that a script renamed while the portfolio is
    // in the Trash is run under its new name once the portfolio is back.
    std::vector<std::pair<size_t, ScriptFile>> legScripts;
    if (auto spec = portfolioSpecs_.find(portfolio.relativePath); spec != portfolioSpecs_.end())
        for (size_t i = 0; i < spec->second.strategies.size(); ++i)
            if (auto script = portfolio.script(spec->second.strategies[i], scripts_)) legScripts.emplace_back(i, *script);
    const size_t movesBefore = scriptMoves_.size();
    fs::path trashed;
    removePortfolio(portfolio, [&](const fs::path& url) { trashed = toTrash(url); });
    registerUndo("Move to Trash", "Moved " + portfolio.name() + " to the Trash.",
                 [this, portfolio, trashed, toTrash, legScripts, movesBefore] {
        try {
            fs::create_directories(portfolio.url.parent_path());
            RunTrash::putBack(trashed, portfolio.url);
        } catch (const std::exception& e) {
            setUndoNotice(UndoNotice{e.what(), "", QUuid::createUuid()});
            return;
        }
        tries_.retiring.erase(portfolio.relativePath);
        reloadPortfolios();
        if (auto spec = portfolioSpecs_.find(portfolio.relativePath); spec != portfolioSpecs_.end()) {
            core::PortfolioSpec followed = spec->second;
            for (const auto& [i, script] : legScripts) {
                if (i >= followed.strategies.size()) continue;
                auto& strategy = followed.strategies[i];
                if (portfolio.script(strategy, {script}) && !portfolio.script(strategy, scripts_))
                    if (auto now = scriptNow(script, movesBefore)) strategy.script = portfolio.path(*now);
            }
            try {
                setSpec(followed, portfolio);
            } catch (const std::exception& e) {
                setUndoNotice(UndoNotice{e.what(), "", QUuid::createUuid()});
            }
        }
        setSelection(SidebarItem::portfolio(portfolio.relativePath));
        if (undoRegistrar) undoRegistrar("Move to Trash", [this, portfolio, toTrash] {
            try {
                trashPortfolio(portfolio, toTrash);
            } catch (const std::exception& e) {
                setUndoNotice(UndoNotice{e.what(), "", QUuid::createUuid()});
            }
        });
    });
}

}  // namespace qm::kit
