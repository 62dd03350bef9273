// What follows a script or portfolio renamed, moved by another program or put back.
#include "kit/Model/ProjectRenames.h"

#include <algorithm>
#include <system_error>

#include "kit/History/RunsViewState.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

namespace fs = std::filesystem;

ProjectRenames::ProjectRenames(const Reads& reads, Asks asks) : reads_(reads), asks_(std::move(asks)) {}

// ---- Runs, studies and marks ----

void ProjectRenames::ownRunsAs(ProjectFile& file, const std::string& oldName, const std::string& newName,
                               bool portfolio) const {
    for (const auto& r : reads_.runs)
        if (r.script == oldName && reads_.portfolioRunIDs.count(r.id()) == size_t(portfolio))
            file.runOwners[r.id()] = newName;
    for (const auto& study : reads_.searches) {
        std::error_code ec;
        if (study.script == oldName && fs::exists(study.url / "portfolio.json", ec) == portfolio)
            file.runOwners[study.id()] = newName;
    }
}

void ProjectRenames::moveMarksOf(const std::string& oldName, const std::string& newName, bool portfolio) {
    const auto& scripts = reads_.scripts;
    const auto& portfolios = reads_.portfolios;
    RunsViewState& runsView = reads_.runsView;
    // A script and a portfolio may share the old name: the results choice kept under it then
    // stays with the one not renamed.
    const bool shared = portfolio ? std::any_of(scripts.begin(), scripts.end(), [&](const ScriptFile& f) { return f.name() == oldName; })
                                  : std::any_of(portfolios.begin(), portfolios.end(),
                                                [&](const PortfolioFile& f) { return f.name() == oldName; });
    if (auto it = reads_.chosenResults.find(oldName); it != reads_.chosenResults.end() && !shared) {
        auto chosen = reads_.chosenResults;
        chosen[newName] = it->second;
        chosen.erase(oldName);
        asks_.setChosenResults(std::move(chosen));
    }
    // The runs library showing the old name's folder, or searching for its runs, shows the same
    // runs under the new name.
    if (!shared && runsView.folder() == LibraryFolder::script(oldName)) runsView.setFolder(LibraryFolder::script(newName));
    if (!shared) {
        RunEntry before;
        before.script = oldName;
        auto tokens = runsView.searchTokens();
        for (auto& token : tokens)
            if (token.kind == RunFilter::Kind::script && token.matches(before, nullptr, {})) token = RunFilter::script(newName);
        runsView.setSearchTokens(tokens);
    }
    if (const auto run = asks_.baselineOf(oldName)) {
        if (reads_.portfolioRunIDs.count(*run) == size_t(portfolio)) asks_.passBaseline(oldName, newName, *run);
    }
}

void ProjectRenames::placesFollow(const SidebarItem& from, const SidebarItem& to) {
    const auto follow = [&](const SidebarItem& item) { return item == from ? to : item; };
    asks_.rewritePlaces([&](const ProjectPlace& place) {
        ProjectPlace moved = place;
        moved.selection = follow(place.selection);
        return moved;
    });
    const auto& visited = reads_.visited;
    if (std::find(visited.begin(), visited.end(), from) != visited.end()) {
        std::vector<SidebarItem> list;
        for (const auto& item : visited)
            if (std::find(list.begin(), list.end(), follow(item)) == list.end()) list.push_back(follow(item));
        asks_.setVisited(std::move(list));
    }
    if (reads_.lastProjectSelection == from) asks_.setLastProjectSelection(to);
}

// ---- Scripts ----

bool ProjectRenames::recordScriptMovedOnDisk(const ScriptFile& from, const ScriptFile& to) {
    ProjectFile copy = reads_.file;
    if (auto it = copy.scripts.find(from.relativePath); it != copy.scripts.end()) {
        auto settings = std::move(it->second);
        copy.scripts.erase(it);
        copy.scripts[to.relativePath] = std::move(settings);
    }
    if (from.name() != to.name()) ownRunsAs(copy, from.name(), to.name(), false);
    try {
        asks_.saveIfChanged(copy);
    } catch (const std::exception&) {
        return false;  // its runs stay under the old name, as another window on the project reads them
    }
    // Its edits not yet written are the editor's to carry, which checks them against its own text.
    moveScriptMemory(from.relativePath, to.relativePath, false);
    handOverScript(from, to);
    return true;
}

void ProjectRenames::moveScriptMemory(const std::string& from, const std::string& to, bool unsaved) {
    if (unsaved) asks_.moveUnsavedText(from, to);
    asks_.moveCheck(from, to);
    // The run panel's memory of the script (its last check with parameters, the last refused
    // parameter edit) goes with it: a script that takes the old name later has none of it.
    RunPanelMemory& runPanel = reads_.runPanel;
    auto good = runPanel.lastGood();
    auto problems = runPanel.paramProblems();
    const auto move = [&](auto& map) {
        auto it = map.find(from);
        if (it == map.end()) return;
        auto value = std::move(it->second);
        map.erase(it);
        map.insert_or_assign(to, std::move(value));
    };
    move(good);
    move(problems);
    runPanel.setLastGood(good);
    runPanel.setParamProblems(problems);
}

void ProjectRenames::handOverScript(const ScriptFile& from, const ScriptFile& to) {
    if (from.name() != to.name()) renames_.push_back({from.name(), to.name(), false});
    scriptMoves_.push_back({from.relativePath, to.relativePath});
    asks_.moveTries(from.relativePath, to.relativePath);
    // The preview is of the script's text, as the unsaved text is: it goes with the script, so the
    // renamed script keeps showing it (and can keep it) and no script that takes the old name later
    // shows it as its own. A preview still running or still waiting to start finishes as the
    // renamed script's.
    ProjectPreviews& previews = reads_.previews;
    if (auto latest = previews.latest(); latest && latest->script == from.relativePath) {
        latest->script = to.relativePath;
        if (latest->entry) latest->entry->script = to.name();
        previews.setLatest(latest);
    }
    if (previews.timerScript == from.relativePath) previews.timerScript = to.relativePath;
    forgetWhatPathShowed(from.relativePath);
    asks_.moveKnownText(from.relativePath, to.relativePath);
}

void ProjectRenames::showRenamedScript(const ScriptFile& from, const ScriptFile& to) {
    asks_.reloadRuns();
    asks_.reloadSearches();
    if (from.name() != to.name()) moveMarksOf(from.name(), to.name(), false);
    // A failure blamed on the script is blamed on it by its new name, and Show leads to it.
    RunPanelMemory& runPanel = reads_.runPanel;
    if (const auto& failed = runPanel.failedScript(); failed && failed->relativePath == from.relativePath)
        runPanel.setFailedScript(to, runPanel.failedKind());
    placesFollow(SidebarItem::script(from.relativePath), SidebarItem::script(to.relativePath));
    if (reads_.selection == SidebarItem::script(from.relativePath)) asks_.setSelection(SidebarItem::script(to.relativePath));
}

void ProjectRenames::forgetWhatPathShowed(const std::string& relativePath) {
    ProjectPreviews& previews = reads_.previews;
    if (previews.timerScript == relativePath) previews.timer.stop();
    if (auto latest = previews.latest(); latest && latest->script == relativePath) {
        if (previews.job) previews.cancelPreview();
        if (latest->entry) {
            std::error_code ec;
            fs::remove_all(latest->entry->url, ec);
            asks_.forgetRunFolder(latest->entry->id());
        }
        previews.setLatest(std::nullopt);
    }
    // The path's next script starts from a state of its own, as a renamed script does.
    RunPanelMemory& runPanel = reads_.runPanel;
    if (runPanel.lastGood().count(relativePath)) {
        auto good = runPanel.lastGood();
        good.erase(relativePath);
        runPanel.setLastGood(good);
    }
    if (runPanel.paramProblems().count(relativePath)) runPanel.storeParamProblem(relativePath, std::nullopt);
    asks_.forgetScan(relativePath);
}

// ---- The paths scripts took ----

std::optional<ScriptFile> ProjectRenames::scriptNow(const ScriptFile& script, size_t movesBefore) const {
    std::string path = script.relativePath;
    for (size_t i = movesBefore; i < scriptMoves_.size(); ++i)
        if (scriptMoves_[i].from == path) path = scriptMoves_[i].to;
    for (const auto& s : reads_.scripts)
        if (s.relativePath == path) return s;
    return std::nullopt;
}

// ---- The names owners took ----

std::string ProjectRenames::ownerNow(const std::string& owner, bool portfolio, size_t since) const {
    std::string now = owner;
    for (size_t i = since; i < renames_.size(); ++i)
        if (renames_[i].portfolio == portfolio && renames_[i].from == now) now = renames_[i].to;
    return now;
}

// ---- Portfolios moved by another program ----

std::optional<PortfolioFile> ProjectRenames::listedPortfolio(const PortfolioFile& portfolio) const {
    std::string path = portfolio.relativePath;
    for (size_t hops = 0; hops <= portfolioMoves_.size(); ++hops) {
        for (const auto& p : reads_.portfolios)
            if (p.relativePath == path) return p;
        const auto moved = portfolioMoves_.find(path);
        if (moved == portfolioMoves_.end()) break;
        path = moved->second;
    }
    return std::nullopt;
}

}  // namespace qm::kit
