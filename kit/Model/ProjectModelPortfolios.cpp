// The portfolios' part made with the window it reads and asks.
#include <QUuid>

#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::kit {

namespace fs = std::filesystem;

// ---- Portfolios ----

void ProjectModel::makePortfolioActions() {
    // scriptChecks_ must already be made, as its checks are read at this point. The parts named in
    // the callbacks below are looked up when a callback runs, so they may follow later.
    ProjectPortfolios::Reads reads{contents_.file(),     contents_.scripts(),  contents_.portfolios(),   contents_.portfolioSpecs(), scriptChecks_->checks(), selection_,
                                   openData_, activeRun_, undo_.registrar, runPanel_,       tries_};
    ProjectPortfolios::Asks asks;
    asks.selectedRun = [this] { return selectedRun(); };
    asks.selectedPortfolio = [this] { return selectedPortfolio(); };
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    asks.setRunTab = [this](RunTab tab) { tabs_->setRunTab(tab); };
    asks.showMade = [this](const SidebarItem& item) { showMade(item); };
    // The caller gets back what ensureCheck returns and can wait for the check, whereas the checks
    // among the reads are those already on record.
    asks.ensureCheck = [this](const ScriptFile& script) { return scriptChecks_->ensureCheck(script); };
    asks.source = [this](const ScriptFile& script) { return unsaved_.source(script); };
    asks.setRunFailure = [this](std::optional<EngineError> error) { jobs_->setRunFailure(std::move(error)); };
    asks.jobSettings = [this](const core::RunSettings& settings) { return data_->jobSettings(settings); };
    asks.jobData = [this] { return data_->jobData(); };
    asks.jobDataName = [this] { return data_->jobDataName(); };
    asks.setActiveRun = [this](std::optional<ActiveRun> run) { jobs_->setActiveRun(std::move(run)); };
    // A portfolio run names no failed script: follow gets nullopt where the studies can pass one.
    asks.follow = [this](JobHandle<core::RunSummary> handle, const fs::path& into) {
        return jobs_->follow(std::move(handle), into, std::nullopt);
    };
    asks.announce = [this](const std::string& text) { jobs_->announce(text); };
    asks.reloadPortfolios = [this] { contents_.reloadPortfolios(); };
    asks.reloadRuns = [this] { contents_.reloadRuns(); };
    asks.reloadSearches = [this] { contents_.reloadSearches(); };
    // The spec goes to contents_ together with its portfolio, the same way the parameters' part
    // and the studies set it, so that the three share one route for changing a spec.
    asks.setSpec = [this](const core::PortfolioSpec& spec, const PortfolioFile& portfolio) {
        contents_.setSpec(spec, portfolio);
    };
    asks.saveIfChanged = [this](const ProjectFile& copy) { contents_.saveIfChanged(copy); };
    // The file comes by non-const reference, so the change lands in the caller's own copy. Handing
    // that copy on to contents_ is a separate step, saveIfChanged. The last argument is fixed to
    // true in this and the two other name callbacks below, because the names they carry are
    // portfolios' names; a caller cannot choose otherwise.
    asks.ownRunsAs = [this](ProjectFile& file, const std::string& oldName, const std::string& newName) {
        renames_->ownRunsAs(file, oldName, newName, true);
    };
    asks.noteRename = [this](const std::string& from, const std::string& to) { renames_->noteRename(from, to, true); };
    asks.moveMarksOf = [this](const std::string& oldName, const std::string& newName) {
        renames_->moveMarksOf(oldName, newName, true);
    };
    // Takes whole sidebar items rather than names, so it needs no flag to tell a portfolio from a
    // script.
    asks.placesFollow = [this](const SidebarItem& from, const SidebarItem& to) { renames_->placesFollow(from, to); };
    // Note this value before work that may outlast a script's move, and give it to scriptNow
    // afterwards as movesBefore.
    asks.scriptMoves = [this] { return renames_->scriptMoves(); };
    asks.scriptNow = [this](const ScriptFile& script, size_t movesBefore) { return renames_->scriptNow(script, movesBefore); };
    asks.registerUndo = [this](const std::string& actionName, const std::string& notice, std::function<void()> undo) {
        undo_.registerUndo(actionName, notice, std::move(undo));
    };
    asks.undoFailed = [this](const std::string& reason) { undo_.undoFailed(reason); };
    // Built last, once every callback is set, because asks is moved away here and later
    // assignments to it would not reach the part.
    portfolioActions_ = new ProjectPortfolios(folder_, engine_, reads, std::move(asks), this);
}

}  // namespace qm::kit
