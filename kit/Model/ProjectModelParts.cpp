// The lockbox's, scans', evening routine's, repro checks' and studies' parts made with the window.
#include "kit/Model/ProjectBridges.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::kit {

void ProjectModel::makeLockbox() { lockbox_ = new ProjectLockbox(folder_, lockboxWindowOf(*this), this); }

void ProjectModel::makeScans() {
    scans_ = new ProjectScans(scanWindowOf(*this), this);
    // Whether a scan runs decides what Run can do: the window's controls follow its start and end.
    connect(scans_, &ProjectScans::changed, this, &ProjectModel::changed);
    // Other data (a lockbox sealed, an update, another entry): the days to scan stay within the
    // data's days.
    connect(this, &ProjectModel::changed, scans_, [this](const QString& member) {
        // The model's changed carries the name of what changed, and names other than openData,
        // such as studyCache, are passed over. The filter matters for the scans' own changes too:
        // the connection above sends them through the model and back to this slot, where without
        // the test each would set off openDataChanged again.
        if (member == QStringLiteral("openData")) scans_->openDataChanged();
    });
}

void ProjectModel::makeEvening() { evening_ = new ProjectEvening(folder_, eveningWindowOf(*this), this); }

void ProjectModel::makeRepro() { repro_ = new ProjectRepro(reproWindowOf(*this), this); }

void ProjectModel::makeStudies() {
    namespace fs = std::filesystem;
    // The studies reach the rest of the window through these callbacks. Each looks up its part
    // when it is called, so running_, params_, portfolioActions_, jobs_, data_ and tabs_ may be
    // made after this method, as long as they exist before a study asks for them.
    ProjectStudies::Asks asks;
    asks.selectedPortfolio = [this] { return selectedPortfolio(); };
    asks.runTarget = [this] { return running_->runTarget(); };
    asks.goodCheck = [this](const ScriptFile& script) { return params_->goodCheck(script); };
    asks.legs = [this](const PortfolioFile& portfolio, const core::PortfolioSpec& spec) {
        return portfolioActions_->legs(portfolio, spec);
    };
    asks.problems = [this](const PortfolioFile& portfolio) { return portfolioActions_->problems(portfolio); };
    asks.canRun = [this] { return running_->canRun(); };
    asks.canRunPortfolio = [this] { return portfolioActions_->canRunPortfolio(); };
    asks.source = [this](const ScriptFile& script) { return unsaved_.source(script); };
    // This goes to writeProjectFile, where the parameters' and portfolios' parts ask for
    // saveIfChanged instead. Keep the difference in mind when moving code between them.
    asks.writeProjectFile = [this](const ProjectFile& copy) { contents_.writeProjectFile(copy); };
    asks.setSpec = [this](const core::PortfolioSpec& spec, const PortfolioFile& portfolio) {
        contents_.setSpec(spec, portfolio);
    };
    // The error is optional: passing nullopt clears a failure shown earlier, as the run checks do.
    asks.setRunFailure = [this](std::optional<EngineError> error) { jobs_->setRunFailure(std::move(error)); };
    asks.jobSettings = [this](const core::RunSettings& settings) { return data_->jobSettings(settings); };
    asks.jobData = [this] { return data_->jobData(); };
    asks.jobDataName = [this] { return data_->jobDataName(); };
    // The run is optional here, so a study can hand on nullopt as well as a run.
    asks.setActiveRun = [this](std::optional<ActiveRun> run) { jobs_->setActiveRun(std::move(run)); };
    // Searches, walk-forwards and runs end in different summary types, so each has its own
    // callback with its own handle type, though all three lead to jobs_->follow. The handle is
    // moved in, so the caller has given it up once it asks. failedScript travels along, unlike for
    // portfolio runs and run checks, which pass nullopt.
    asks.followSearch = [this](JobHandle<core::SearchSummary> handle, const fs::path& into,
                               std::optional<ScriptFile> failedScript) {
        return jobs_->follow(std::move(handle), into, std::move(failedScript));
    };
    asks.followWalkForward = [this](JobHandle<core::WalkForwardSummary> handle, const fs::path& into,
                                    std::optional<ScriptFile> failedScript) {
        return jobs_->follow(std::move(handle), into, std::move(failedScript));
    };
    asks.followRun = [this](JobHandle<core::RunSummary> handle, const fs::path& into,
                            std::optional<ScriptFile> failedScript) {
        return jobs_->follow(std::move(handle), into, std::move(failedScript));
    };
    // The text and parameters come apart from the script, so a study can start a run with values
    // it has chosen without first changing the script or its saved parameters.
    asks.startRun = [this](const ScriptFile& script, const std::string& text,
                           const std::map<std::string, double>& params, const core::RunSettings& settings) {
        running_->startRun(script, text, params, settings);
    };
    // The run is taken by value and moved on, which spares a second copy of it.
    asks.startPortfolioRun = [this](const PortfolioFile& portfolio, core::PortfolioRun run,
                                    const core::RunSettings& settings) {
        portfolioActions_->startPortfolioRun(portfolio, std::move(run), settings);
    };
    asks.reloadSearches = [this] { contents_.reloadSearches(); };
    asks.reloadRuns = [this] { contents_.reloadRuns(); };
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    asks.setRunTab = [this](RunTab tab) { tabs_->setRunTab(tab); };
    // The tab is fixed here, so the studies ask for the verdict without naming the tabs' own type.
    asks.openOnVerdict = [this] { tabs_->setSearchTab(ProjectTabs::SearchTab::verdict); };
    asks.announce = [this](const std::string& text) { jobs_->announce(text); };
    asks.setShowsInspector = [this](bool shows) { tabs_->setShowsInspector(shows); };
    asks.setInspectorTab = [this](InspectorTab tab) { tabs_->setInspectorTab(tab); };
    // scriptChecks_ is dereferenced while the reads are built, so the script checks must be made
    // before the studies. The other entries come from members of the model itself.
    const ProjectStudies::Reads reads{contents_.file(), contents_.scripts(), contents_.portfolios(), contents_.portfolioSpecs(), scriptChecks_->checks(), openData_, activeRun_};
    // The callbacks are moved into the studies, so asks must not be used after this line.
    studies_ = new ProjectStudies(folder_, engine_, runPanel_, tries_, reads, std::move(asks), this);
}

}  // namespace qm::kit
