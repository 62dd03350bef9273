// The project window's parts for its script files and for following their renames, made with the
// window they read and ask.
#include <algorithm>
#include <system_error>

#include "kit/Editor/ScriptEditor.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::kit {

namespace fs = std::filesystem;

// ---- Script files ----

void ProjectModel::makeScriptActions() {
    // The reads are evaluated at once, so scriptChecks_ must already be set. The asks that use
    // renames_ and tabs_ look them up when called, so those parts may be made after this one, but
    // before the first script action.
    scriptActions_ = new ProjectScripts(
        ProjectScripts::Reads{folder_, contents_.file(), contents_.scripts(), contents_.portfolios(), contents_.portfolioSpecs(), selection_, activeRun_, openData_, *scriptChecks_,
                              runPanel_, unsaved_, tries_, engine_, showAlert, moveToTrash, undo_.registrar},
        ProjectScripts::Asks{
            .writeProjectFile = [this](const ProjectFile& copy) { contents_.writeProjectFile(copy); },
            .setScripts = [this](std::vector<ScriptFile> scripts) { contents_.setScripts(std::move(scripts)); },
            .setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); },
            .showMade = [this](const SidebarItem& item) { showMade(item); },
            .focusName =
                [this](const std::string& relativePath) {
                    // The request is one slot reached through the class, not through an editor
                    // object, and a new request replaces the one before. It carries this window
                    // along with the path, so that the same relative path in two windows can be
                    // told apart.
                    ScriptEditor::focusRequest() = ScriptEditor::FocusRequest{this, relativePath};
                },
            .source = [this](const ScriptFile& script) { return unsaved_.source(script); },
            .setSpec = [this](const core::PortfolioSpec& spec, const PortfolioFile& portfolio) { contents_.setSpec(spec, portfolio); },
            .registerUndo =
                [this](const std::string& actionName, const std::optional<std::string>& notice, std::function<void()> undo) {
                    // The undo step is moved on to the window's undo stack together with its name
                    // and notice, so it has to own whatever it needs to run later.
                    undo_.registerUndo(actionName, notice, std::move(undo));
                },
            .undoFailed = [this](const std::string& sentence) { undo_.undoFailed(sentence); },
            .noteScriptMove = [this](const std::string& from, const std::string& to) { renames_->noteScriptMove(from, to); },
            .moveScriptMemory = [this](const std::string& from, const std::string& to,
                                       bool unsaved) { renames_->moveScriptMemory(from, to, unsaved); },
            .ownRunsAs = [this](ProjectFile& file, const std::string& oldName,
                                const std::string& newName) { renames_->ownRunsAs(file, oldName, newName, false); },
            .handOverScript = [this](const ScriptFile& from, const ScriptFile& to) { renames_->handOverScript(from, to); },
            .showRenamedScript = [this](const ScriptFile& from, const ScriptFile& to) { renames_->showRenamedScript(from, to); },
        },
        this);
}

// Brings a newly made item into view in three steps: select it, leave a run tab that fills the
// view, then show the editor. A run tab that does not fill the view stays as it was.
void ProjectModel::showMade(const SidebarItem& item) {
    setSelection(item);
    if (RunTabInfo::fillsView(tabs_->runTab())) tabs_->setRunTab(RunTab::overview);
    tabs_->setEditorHidden(false);
}

// ---- Renamed and moved scripts and portfolios ----

void ProjectModel::makeRenames() {
    // These are positional, so their order must match the fields of Reads. Several neighbours are
    // lists of a similar kind, and a swap is easy to miss.
    ProjectRenames::Reads reads{contents_.file(),     contents_.scripts(),   contents_.portfolios(), contents_.runs(),     contents_.searches(), contents_.portfolioRunIDs(), selected_.chosenResults(),
                                navigation_.visited(),  selected_.lastProjectSelection(),    selection_, runPanel_, runsView_,        previews_};
    ProjectRenames::Asks asks;
    asks.saveIfChanged = [this](const ProjectFile& copy) { contents_.saveIfChanged(copy); };
    asks.reloadRuns = [this] { contents_.reloadRuns(); };
    asks.reloadSearches = [this] { contents_.reloadSearches(); };
    asks.setChosenResults = [this](ResultsMap chosen) { selected_.setChosenResults(std::move(chosen)); };
    // Answers with a copy of the folder name, or nothing when the owner has no baseline, so the
    // caller never holds on to the library's map while it changes.
    asks.baselineOf = [this](const std::string& owner) -> std::optional<std::string> {
        const auto& baselines = runsView_.library().baselines;
        if (auto it = baselines.find(owner); it != baselines.end()) return it->second;
        return std::nullopt;
    };
    asks.passBaseline = [this](const std::string& from, const std::string& to, const std::string& folderName) {
        // Clears the old owner before setting the new one, both within a single mark. In this
        // order the baseline also survives when from and to are the same, where the reverse order
        // would end with it cleared. The edit borrows the three strings by reference, so it has to
        // run before this call returns.
        runsView_.mark([&](RunLibrary& library) {
            library.setBaseline(std::nullopt, from);
            library.setBaseline(folderName, to);
        });
    };
    // The caller supplies a function from old place to new place, and the navigation applies it to
    // its own history, so the renaming rules stay in ProjectRenames.
    asks.rewritePlaces = [this](const std::function<Place(const Place&)>& change) { navigation_.rewrite(change); };
    asks.setVisited = [this](std::vector<SidebarItem> list) { navigation_.setVisited(std::move(list)); };
    asks.setLastProjectSelection = [this](std::optional<SidebarItem> item) { selected_.setLastProjectSelection(std::move(item)); };
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    // This and the next three asks carry over what the window remembers under a script's relative
    // path: unsaved text, check, tries and known text. State newly kept by path needs a move here
    // too, or it stays behind under the old name.
    asks.moveUnsavedText = [this](const std::string& from, const std::string& to) { unsaved_.moveUnsavedText(from, to); };
    asks.moveCheck = [this](const std::string& from, const std::string& to) { scriptChecks_->moveCheck(from, to); };
    asks.moveTries = [this](const std::string& from, const std::string& to) { tries_.moveTries(from, to, false); };
    asks.moveKnownText = [this](const std::string& from, const std::string& to) { refresh_->moveKnownText(from, to); };
    asks.forgetRunFolder = [this](const std::string& folderName) { forgetRunFolder(folderName); };
    // A scan is dropped rather than moved, so the new path starts without one.
    asks.forgetScan = [this](const std::string& relativePath) { scans_->forget(relativePath); };
    // The member owns the renames part, and making it again would destroy the previous one. The
    // asks that makeScriptActions stores reach it through this member and not through a copied
    // pointer.
    renames_ = std::make_unique<ProjectRenames>(reads, std::move(asks));
}

}  // namespace qm::kit
