// The project window's part for its script files, and what of the window follows a script (or
// portfolio) made, renamed or moved: the runs it owns, its marks, places and memory.
#include <algorithm>
#include <system_error>

#include "kit/Editor/ScriptEditor.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::kit {

namespace fs = std::filesystem;

// ---- Script files ----

void ProjectModel::makeScriptActions() {
    scriptActions_ = new ProjectScripts(
        ProjectScripts::Reads{folder_, file_, scripts_, portfolios_, portfolioSpecs_, selection_, activeRun_, openData_, checks_,
                              runPanel_, unsaved_, tries_, engine_, showAlert, moveToTrash, undoRegistrar},
        ProjectScripts::Asks{
            .writeProjectFile = [this](const ProjectFile& copy) { writeProjectFile(copy); },
            .setScripts = [this](std::vector<ScriptFile> scripts) { setScripts(std::move(scripts)); },
            .setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); },
            .showMade = [this](const SidebarItem& item) { showMade(item); },
            .focusName =
                [this](const std::string& relativePath) {
                    ScriptEditor::focusRequest() = ScriptEditor::FocusRequest{this, relativePath};
                },
            .source = [this](const ScriptFile& script) { return source(script); },
            .setSpec = [this](const core::PortfolioSpec& spec, const PortfolioFile& portfolio) { setSpec(spec, portfolio); },
            .checksChanged = [this] { notify("checks"); },
            .registerUndo =
                [this](const std::string& actionName, const std::optional<std::string>& notice, std::function<void()> undo) {
                    registerUndo(actionName, notice, std::move(undo));
                },
            .undoFailed = [this](const std::string& sentence) { setUndoNotice(UndoNotice{sentence, "", QUuid::createUuid()}); },
            .noteScriptMove = [this](const std::string& from, const std::string& to) { scriptMoves_.push_back({from, to}); },
            .moveScriptMemory = [this](const std::string& from, const std::string& to,
                                       bool unsaved) { moveScriptMemory(from, to, unsaved); },
            .ownRunsAs = [this](ProjectFile& file, const std::string& oldName,
                                const std::string& newName) { ownRunsAs(file, oldName, newName, false); },
            .handOverScript = [this](const ScriptFile& from, const ScriptFile& to) { handOverScript(from, to); },
            .showRenamedScript = [this](const ScriptFile& from, const ScriptFile& to) { showRenamedScript(from, to); },
        },
        this);
}

void ProjectModel::showMade(const SidebarItem& item) {
    setSelection(item);
    if (RunTabInfo::fillsView(tabs_->runTab())) tabs_->setRunTab(RunTab::overview);
    tabs_->setEditorHidden(false);
}

void ProjectModel::ownRunsAs(ProjectFile& file, const std::string& oldName, const std::string& newName, bool portfolio) const {
    for (const auto& r : runs_)
        if (r.script == oldName && portfolioRunIDs_.count(r.id()) == size_t(portfolio)) file.runOwners[r.id()] = newName;
    for (const auto& study : searches_) {
        std::error_code ec;
        if (study.script == oldName && fs::exists(study.url / "portfolio.json", ec) == portfolio)
            file.runOwners[study.id()] = newName;
    }
}

void ProjectModel::moveMarksOf(const std::string& oldName, const std::string& newName, bool portfolio) {
    // A script and a portfolio may share the old name: the results choice kept under it then
    // stays with the one not renamed.
    const bool shared = portfolio ? std::any_of(scripts_.begin(), scripts_.end(), [&](const ScriptFile& f) { return f.name() == oldName; })
                                  : std::any_of(portfolios_.begin(), portfolios_.end(),
                                                [&](const PortfolioFile& f) { return f.name() == oldName; });
    if (auto it = chosenResults_.find(oldName); it != chosenResults_.end() && !shared) {
        auto chosen = chosenResults_;
        chosen[newName] = it->second;
        chosen.erase(oldName);
        setChosenResults(std::move(chosen));
    }
    // The runs library showing the old name's folder, or searching for its runs, shows the same
    // runs under the new name.
    if (!shared && runsView_.folder() == LibraryFolder::script(oldName)) runsView_.setFolder(LibraryFolder::script(newName));
    if (!shared) {
        RunEntry before;
        before.script = oldName;
        auto tokens = runsView_.searchTokens();
        for (auto& token : tokens)
            if (token.kind == RunFilter::Kind::script && token.matches(before, nullptr, {})) token = RunFilter::script(newName);
        runsView_.setSearchTokens(tokens);
    }
    if (auto baseline = runsView_.library().baselines.find(oldName); baseline != runsView_.library().baselines.end()) {
        const std::string run = baseline->second;
        if (portfolioRunIDs_.count(run) == size_t(portfolio))
            runsView_.mark([&](RunLibrary& library) {
                library.setBaseline(std::nullopt, oldName);
                library.setBaseline(run, newName);
            });
    }
}

std::optional<ScriptFile> ProjectModel::scriptNow(const ScriptFile& script, size_t movesBefore) const {
    std::string path = script.relativePath;
    for (size_t i = movesBefore; i < scriptMoves_.size(); ++i)
        if (scriptMoves_[i].from == path) path = scriptMoves_[i].to;
    for (const auto& s : scripts_)
        if (s.relativePath == path) return s;
    return std::nullopt;
}

void ProjectModel::placesFollow(const SidebarItem& from, const SidebarItem& to) {
    const auto follow = [&](const SidebarItem& item) { return item == from ? to : item; };
    navigation_.rewrite([&](const Place& place) {
        Place moved = place;
        moved.selection = follow(place.selection);
        return moved;
    });
    if (std::find(visited_.begin(), visited_.end(), from) != visited_.end()) {
        std::vector<SidebarItem> list;
        for (const auto& item : visited_)
            if (std::find(list.begin(), list.end(), follow(item)) == list.end()) list.push_back(follow(item));
        setVisited(std::move(list));
    }
    if (lastProjectSelection_ == from) setLastProjectSelection(to);
}

void ProjectModel::moveScriptMemory(const std::string& from, const std::string& to, bool unsaved) {
    if (unsaved) unsaved_.moveUnsavedText(from, to);
    if (auto it = checks_.find(from); it != checks_.end()) {
        core::ScriptCheck check = std::move(it->second);
        checks_.erase(it);
        checks_[to] = std::move(check);
        notify("checks");
    }
    // The run panel's memory of the script (its last check with parameters, the last refused
    // parameter edit) goes with it: a script that takes the old name later has none of it.
    auto good = runPanel_.lastGood();
    auto problems = runPanel_.paramProblems();
    const auto move = [&](auto& map) {
        auto it = map.find(from);
        if (it == map.end()) return;
        auto value = std::move(it->second);
        map.erase(it);
        map.insert_or_assign(to, std::move(value));
    };
    move(good);
    move(problems);
    runPanel_.setLastGood(good);
    runPanel_.setParamProblems(problems);
}

void ProjectModel::handOverScript(const ScriptFile& from, const ScriptFile& to) {
    if (from.name() != to.name()) renames_.push_back({from.name(), to.name(), false});
    scriptMoves_.push_back({from.relativePath, to.relativePath});
    tries_.moveTries(from.relativePath, to.relativePath, false);
    // The preview is of the script's text, as the unsaved text is: it goes with the script, so the
    // renamed script keeps showing it (and can keep it) and no script that takes the old name later
    // shows it as its own. A preview still running or still waiting to start finishes as the
    // renamed script's.
    if (auto latest = previews_.latest(); latest && latest->script == from.relativePath) {
        latest->script = to.relativePath;
        if (latest->entry) latest->entry->script = to.name();
        previews_.setLatest(latest);
    }
    if (previews_.timerScript == from.relativePath) previews_.timerScript = to.relativePath;
    forgetWhatPathShowed(from.relativePath);
    refresh_->moveKnownText(from.relativePath, to.relativePath);
}

void ProjectModel::showRenamedScript(const ScriptFile& from, const ScriptFile& to) {
    reloadRuns();
    reloadSearches();
    if (from.name() != to.name()) moveMarksOf(from.name(), to.name(), false);
    // A failure blamed on the script is blamed on it by its new name, and Show leads to it.
    if (const auto& failed = runPanel_.failedScript(); failed && failed->relativePath == from.relativePath)
        runPanel_.setFailedScript(to, runPanel_.failedKind());
    placesFollow(SidebarItem::script(from.relativePath), SidebarItem::script(to.relativePath));
    if (selection_ == SidebarItem::script(from.relativePath)) setSelection(SidebarItem::script(to.relativePath));
}

}  // namespace qm::kit
