// The refresh's part made with the window, and what follows the project's lists listed anew.

#include <algorithm>

#include "core/io/Files.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ScriptEditorLink.h"

namespace qm::kit {

namespace fs = std::filesystem;

void ProjectModel::makeRefresh() {
    ProjectRefresh::Asks asks;
    // As elsewhere, the callbacks find live_, renames_ and scriptChecks_ when they run, so these
    // need not exist yet when the refresh is made.
    asks.project = [this] { return project(); };
    // The return type is spelled out because a lambda would otherwise deduce a plain vector and
    // return a copy. This way the caller gets a reference to the list that live_ gives.
    asks.liveAccounts = [this]() -> const std::vector<LiveAccountEntry>& { return live_->liveAccounts(); };
    asks.setLiveAccounts = [this](std::vector<LiveAccountEntry> accounts) {
        live_->setLiveAccounts(std::move(accounts));
    };
    // The refresh hands over a list it already has, moved along, unlike the reloadRuns without
    // arguments that other parts ask for. The searches work the same way.
    asks.reloadRuns = [this](std::vector<RunEntry> listed) { contents_.reloadRuns(std::move(listed)); };
    asks.reloadSearches = [this](std::vector<SearchEntry> listed) { contents_.reloadSearches(std::move(listed)); };
    asks.reloadPortfolios = [this] { contents_.reloadPortfolios(); };
    asks.runFilesChanged = [this] { contents_.runFilesChanged(); };
    asks.setScripts = [this](std::vector<ScriptFile> scripts) { contents_.setScripts(std::move(scripts)); };
    asks.retireTakenPaths = [this] { tries_.retireTakenPaths(); };
    // Whatever recordScriptMovedOnDisk returns goes back to the refresh, while showRenamedScript
    // below is a separate step with no answer.
    asks.recordScriptMoved = [this](const ScriptFile& from, const ScriptFile& to) {
        return renames_->recordScriptMovedOnDisk(from, to);
    };
    asks.showRenamedScript = [this](const ScriptFile& from, const ScriptFile& to) { renames_->showRenamedScript(from, to); };
    asks.recheck = [this](const std::vector<ScriptFile>& scripts) { scriptChecks_->recheck(scripts); };
    // Checks are kept by relative path, so a moved script's check has to be moved to the new path
    // or a lookup there would miss it.
    asks.moveCheck = [this](const std::string& from, const std::string& to) { scriptChecks_->moveCheck(from, to); };
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    asks.lastScriptSelection = [this] { return contents_.lastScriptSelection(); };
    const ProjectRefresh::Reads reads{contents_.scripts(), contents_.portfolios(), contents_.portfolioSpecs(), contents_.runs(),
                                      contents_.searches(), selection_, activeRun_, editorLink};
    // Unlike the parts made with the model as their last argument, the refresh is held by a
    // unique_ptr, which deletes it.
    refresh_ = std::make_unique<ProjectRefresh>(folder_, unsaved_, reads, std::move(asks));
}

// contents_ is a member of the model and exists before the parts its callbacks reach, so it gets
// them here, after its construction. renames_ and runLibrary_ must be made before a listing calls
// on them.
void ProjectModel::makeContentsAsks() {
    ProjectContents::Asks asks;
    asks.portfolioMoved = [this](const std::string& from, const std::string& to) { renames_->notePortfolioMove(from, to); };
    asks.listedPortfolio = [this](const PortfolioFile& given) { return renames_->listedPortfolio(given); };
    asks.portfoliosListed = [this] { tries_.retireTakenPaths(); };
    asks.runsListed = [this](const std::set<std::string>& names) {
        auto& runFolders = folders_.runFolderCache();
        // Drops the cached folders of runs no longer listed. Erasing invalidates the iterator, so
        // the loop goes on from the one erase returns: with a and b cached and only b listed, a is
        // erased and b is kept.
        for (auto it = runFolders.begin(); it != runFolders.end();)
            it = names.count(it->first) ? std::next(it) : runFolders.erase(it);
        runLibrary_->keepPicked(names);
        reportFirstSession();
    };
    asks.searchesListed = [this](const std::set<std::string>& names) {
        bool dropped = false;
        auto& studies = folders_.studyCache();
        // With s1 and s2 cached and s2 and s3 listed, s1 is erased and dropped becomes true; s3 is
        // not added, since this loop only removes.
        for (auto it = studies.begin(); it != studies.end();) {
            if (names.count(it->first)) {
                ++it;
            } else {
                it = studies.erase(it);
                dropped = true;
            }
        }
        // Told once, after the loop, so listeners find the cache already trimmed, and not at all
        // when every cached study is still listed.
        if (dropped) notify("studyCache");
        reportFirstSession();
    };
    contents_.setAsks(std::move(asks));
    // The views listen for the lists through the window's model.
    connect(&contents_, &ProjectContents::changed, this, &ProjectModel::changed);
}

}  // namespace qm::kit
