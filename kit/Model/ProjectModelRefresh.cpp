// The refresh's part made with the window, and the project model's own lists listed anew.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/io/Files.h"
#include "kit/History/RunLibrary.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ScriptEditorLink.h"

namespace qm::kit {

namespace fs = std::filesystem;

void ProjectModel::makeRefresh() {
    ProjectRefresh::Asks asks;
    asks.project = [this] { return project(); };
    asks.liveAccounts = [this]() -> const std::vector<LiveAccountEntry>& { return live_->liveAccounts(); };
    asks.setLiveAccounts = [this](std::vector<LiveAccountEntry> accounts) {
        live_->setLiveAccounts(std::move(accounts));
    };
    asks.reloadRuns = [this](std::vector<RunEntry> listed) { reloadRuns(std::move(listed)); };
    asks.reloadSearches = [this](std::vector<SearchEntry> listed) { reloadSearches(std::move(listed)); };
    asks.reloadPortfolios = [this] { reloadPortfolios(); };
    asks.runFilesChanged = [this] { notify("runFiles"); };
    asks.setScripts = [this](std::vector<ScriptFile> scripts) { setScripts(std::move(scripts)); };
    asks.retireTakenPaths = [this] { tries_.retireTakenPaths(); };
    asks.recordScriptMoved = [this](const ScriptFile& from, const ScriptFile& to) {
        return renames_->recordScriptMovedOnDisk(from, to);
    };
    asks.showRenamedScript = [this](const ScriptFile& from, const ScriptFile& to) { renames_->showRenamedScript(from, to); };
    asks.recheck = [this](const std::vector<ScriptFile>& scripts) { scriptChecks_->recheck(scripts); };
    asks.moveCheck = [this](const std::string& from, const std::string& to) { scriptChecks_->moveCheck(from, to); };
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    asks.lastScriptSelection = [this] { return lastScriptSelection(); };
    const ProjectRefresh::Reads reads{scripts_, portfolios_, portfolioSpecs_, runs_,
                                      searches_, selection_, activeRun_, editorLink};
    refresh_ = std::make_unique<ProjectRefresh>(folder_, unsaved_, reads, std::move(asks));
}

void ProjectModel::reloadPortfolios() {
    auto list = project().portfolios();
    SpecMap specs;
    for (const auto& p : list) {
        try {
            specs.emplace(p.relativePath, p.read());
        } catch (...) {
        }
    }
    // Renamed by another program: one portfolio went and one came holding its very spec. An edit
    // of the one that went is then saved in the one that came.
    const auto lists = [](const std::vector<PortfolioFile>& in, const std::string& path) {
        return std::any_of(in.begin(), in.end(), [&](const PortfolioFile& p) { return p.relativePath == path; });
    };
    std::vector<std::string> gone, came;
    for (const auto& p : portfolios_)
        if (!lists(list, p.relativePath)) gone.push_back(p.relativePath);
    for (const auto& p : list)
        if (!lists(portfolios_, p.relativePath)) came.push_back(p.relativePath);
    if (gone.size() == 1 && came.size() == 1) {
        const auto held = portfolioSpecs_.find(gone.front());
        const auto now = specs.find(came.front());
        if (held != portfolioSpecs_.end() && now != specs.end() && held->second == now->second)
            renames_->notePortfolioMove(gone.front(), came.front());
    }
    // Both lists change before either is told: a view that saves an edit as the list changes
    // finds the portfolio and its spec in step.
    const bool listChanged = list != portfolios_, specsChanged = specs != portfolioSpecs_;
    portfolios_ = std::move(list);
    portfolioSpecs_ = std::move(specs);
    if (listChanged) notify("portfolios");
    if (specsChanged) notify("portfolioSpecs");
    tries_.retireTakenPaths();
}

void ProjectModel::reloadRuns() { reloadRuns(project().runs(runs_)); }

void ProjectModel::reloadRuns(std::vector<RunEntry> listed) {
    if (!ProjectRefresh::sameListing(listed, runs_)) {
        runs_ = std::move(listed);
        notify("runs");
    }
    try {
        runsView_.setLibrary(RunLibrary::load(folder_));
        runsView_.setProblem(std::nullopt);
    } catch (const std::exception& e) {
        runsView_.setProblem(std::string(e.what()));
    }
    std::set<std::string> portfolioRuns, names;
    const int dir = ::open(project().runsFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const auto& r : runs_) {
        std::string name = r.id();
        struct stat st;
        if (dir >= 0 && ::fstatat(dir, (name + "/portfolio.json").c_str(), &st, 0) == 0) portfolioRuns.insert(name);
        names.insert(std::move(name));
    }
    if (dir >= 0) ::close(dir);
    setPortfolioRunIDs(std::move(portfolioRuns));
    auto& runFolders = folders_.runFolderCache();
    for (auto it = runFolders.begin(); it != runFolders.end();)
        it = names.count(it->first) ? std::next(it) : runFolders.erase(it);
    std::set<std::string> picked;
    for (const auto& id : selectedRunIDs_)
        if (names.count(id)) picked.insert(id);
    selectedRunIDs_ = std::move(picked);
    notify("selectedRunIDs");
    reportFirstSession();
}

void ProjectModel::reloadSearches() { reloadSearches(project().searches(searches_)); }

void ProjectModel::reloadSearches(std::vector<SearchEntry> listed) {
    if (!ProjectRefresh::sameListing(listed, searches_)) {
        searches_ = std::move(listed);
        notify("searches");
    }
    std::set<std::string> names;
    for (const auto& s : searches_) names.insert(s.id());
    bool dropped = false;
    auto& studies = folders_.studyCache();
    for (auto it = studies.begin(); it != studies.end();) {
        if (names.count(it->first)) {
            ++it;
        } else {
            it = studies.erase(it);
            dropped = true;
        }
    }
    if (dropped) notify("studyCache");
    reportFirstSession();
}

}  // namespace qm::kit
