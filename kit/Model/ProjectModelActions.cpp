// The comparisons' part and the part that keeps a script's parameters and the run settings, made
// with the window they read and ask.
#include <algorithm>

#include "core/io/Files.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRuns.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ProjectScriptChecks.h"

namespace qm::kit {

// ---- Comparisons ----

void ProjectModel::makeComparisons() {
    // The callbacks capture the model and look up its parts when they run. runLibrary_ is
    // dereferenced inside chooseRuns, so it need not exist yet while this method runs.
    ProjectComparisons::Asks asks;
    asks.selectedRun = [this] { return selectedRun(); };
    asks.chooseRuns = [this](std::set<std::string> runs) { runLibrary_->pickRuns(std::move(runs)); };
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    asks.setInspectorTab = [this](InspectorTab tab) { tabs_->setInspectorTab(tab); };
    // tabs_ is dereferenced right here to fill the reads, so the tabs' part must be made before
    // this method is called.
    comparisons_ = new ProjectComparisons(ProjectComparisons::Reads{contents_.runs(), folders_, runsView_, tabs_->inspectorTab()},
                                          std::move(asks), this);
    // This is a signal passed on to a signal: whoever listens to the model's changed also hears
    // the comparisons' changes, with the same argument.
    connect(comparisons_, &ProjectComparisons::changed, this, &ProjectModel::changed);
}

// ---- Parameters and settings ----

void ProjectModel::makeParams() {
    // scriptChecks_ is dereferenced at this point and must be made first. renames_ and data_ are
    // reached inside callbacks, so they may be made later, but before params_ first asks for them.
    ProjectParams::Reads reads{contents_.file(),    contents_.scripts(),   contents_.portfolios(), contents_.portfolioSpecs(), contents_.runs(),   contents_.portfolioRunIDs(), openData_,
                               scriptChecks_->checks(), editorLink, runPanel_,   previews_,       unsaved_};
    ProjectParams::Asks asks;
    // An edited project file arrives as a whole copy and goes through contents_, so the part does
    // not write to the model's file itself.
    asks.saveIfChanged = [this](const ProjectFile& copy) { contents_.saveIfChanged(copy); };
    asks.setSpec = [this](const core::PortfolioSpec& spec, const PortfolioFile& portfolio) {
        contents_.setSpec(spec, portfolio);
    };
    asks.source = [this](const ScriptFile& script) { return unsaved_.source(script); };
    asks.forgetCheck = [this](const std::string& relativePath) { scriptChecks_->forgetCheck(relativePath); };
    // These two belong together: the value scriptMoves gives before some work is what scriptNow
    // takes later as movesBefore, to find the script as it stands after any moves since then.
    asks.scriptMoves = [this] { return renames_->scriptMoves(); };
    asks.scriptNow = [this](const ScriptFile& script, size_t movesBefore) { return renames_->scriptNow(script, movesBefore); };
    asks.registerUndo = [this](const std::string& actionName, const std::string& notice, std::function<void()> undo) {
        undo_.registerUndo(actionName, notice, std::move(undo));
    };
    asks.undoFailed = [this](const std::string& reason) { undo_.undoFailed(reason); };
    asks.runFolder = [this](const RunEntry& run) { return runFolder(run); };
    asks.jobSettings = [this](const core::RunSettings& settings) { return data_->jobSettings(settings); };
    params_ = new ProjectParams(engine_, reads, std::move(asks), this);
}

}  // namespace qm::kit
