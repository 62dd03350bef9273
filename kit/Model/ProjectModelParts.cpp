// The project window as its parts see it: one bridge per part, living as long as the model.
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Run/ParamSheet.h"

namespace qm::kit {

class ProjectScanBridge : public QObject, public ScanWindow {
public:
    explicit ProjectScanBridge(ProjectModel& model) : QObject(&model), model_(model) {}

    EngineClient& engine() override { return model_.engine(); }
    const std::optional<core::OpenInfo>& openData() const override { return model_.projectData().openData(); }
    bool hasActiveRun() const override { return model_.jobs().activeRun().has_value(); }
    std::optional<ScriptFile> selectedScript() const override { return model_.selectedScript(); }
    bool selects(const ScriptFile& script) const override {
        const auto& selection = model_.selection();
        return selection && *selection == SidebarItem::script(script.relativePath);
    }
    bool checkFailed(const ScriptFile& script) const override {
        auto it = model_.scriptChecks().checks().find(script.relativePath);
        return it != model_.scriptChecks().checks().end() && !it->second.errors().empty();
    }
    std::optional<core::ScriptKind> kind(const ScriptFile& script) override { return model_.scriptChecks().kind(script); }
    bool scanChosen(const ScriptFile& script) const override {
        auto it = model_.chosenResults().find(script.name());
        return it != model_.chosenResults().end() && it->second == ResultsItem::scan();
    }
    void showScanResults() override { model_.show(ResultsItem::scan()); }
    std::string source(const ScriptFile& script) const override { return model_.unsaved().source(script); }
    std::map<std::string, double> runValues(const ScriptFile& script) const override {
        const auto check = model_.params().goodCheck(script);
        return ParamSheet::runValues(check ? check->params : std::optional<std::vector<core::ParamInfo>>{},
                                     model_.params().savedParams(script));
    }

private:
    ProjectModel& model_;
};

void ProjectModel::makeScans() {
    scans_ = new ProjectScans(*new ProjectScanBridge(*this), this);
    // Whether a scan runs decides what Run can do: the window's controls follow its start and end.
    connect(scans_, &ProjectScans::changed, this, &ProjectModel::changed);
    // Other data (a lockbox sealed, an update, another entry): the days to scan stay within the
    // data's days.
    connect(this, &ProjectModel::changed, scans_, [this](const QString& member) {
        if (member == QStringLiteral("openData")) scans_->openDataChanged();
    });
}

class ProjectEveningBridge : public QObject, public EveningWindow {
public:
    explicit ProjectEveningBridge(ProjectModel& model) : QObject(&model), model_(model) {}

    EngineClient& engine() override { return model_.engine(); }
    const DataLibrary& library() const override { return model_.library(); }
    const ProjectFile& file() const override { return model_.file(); }
    const std::optional<core::OpenInfo>& openData() const override { return model_.projectData().openData(); }
    QFuture<void> openProjectData() override { return model_.projectData().openProjectData(); }
    void dataCommitted(const std::string& entry) override {
        if (model_.dataCommitted) model_.dataCommitted(entry);
    }
    const std::vector<ScriptFile>& scripts() const override { return model_.scripts(); }
    std::optional<core::ScriptKind> kind(const ScriptFile& script) override { return model_.scriptChecks().kind(script); }
    std::map<std::string, double> savedParams(const ScriptFile& script) const override {
        return model_.params().savedParams(script);
    }
    const std::vector<LiveAccountEntry>& liveAccounts() const override { return model_.live().liveAccounts(); }
    LiveState& liveState() override { return model_.live().liveState(); }
    std::optional<std::string> liveUpdateBlocker(const LiveAccountEntry& account) const override {
        return model_.live().liveUpdateBlocker(account);
    }
    QFuture<bool> updateLive(const LiveAccountEntry& account) override { return model_.live().updateLive(account); }
    void updateStaleLiveAccounts(const std::set<std::string>& except) override {
        model_.live().updateStaleLiveAccounts(except);
    }
    bool isApplicationActive() const override {
        const auto& jobs = model_.jobs();
        return jobs.isApplicationActive ? jobs.isApplicationActive() : true;
    }
    void postNotice(const JobNotice& notice) override {
        if (model_.jobs().postNotice) model_.jobs().postNotice(notice);
    }

private:
    ProjectModel& model_;
};

void ProjectModel::makeEvening() { evening_ = new ProjectEvening(folder_, *new ProjectEveningBridge(*this), this); }

class ProjectReproBridge : public QObject, public ReproWindow {
public:
    explicit ProjectReproBridge(ProjectModel& model) : QObject(&model), model_(model) {}

    EngineClient& engine() override { return model_.engine(); }
    const DataLibrary& library() const override { return model_.library(); }
    const std::filesystem::path& folder() const override { return model_.folder(); }
    bool mayCheck() const override { return !model_.jobs().activeRun() && model_.projectData().openData().has_value(); }
    bool hasRuns() const override { return !model_.runs().empty(); }
    std::optional<RunEntry> selectedRun() const override { return model_.selectedRun(); }
    std::optional<LiveAccountEntry> selectedLive() const override { return model_.live().selectedLive(); }
    void reproduced() override {
        if (model_.firstSessionStep) model_.firstSessionStep(FirstSessionStep::reproduce);
    }

private:
    ProjectModel& model_;
};

void ProjectModel::makeRepro() { repro_ = new ProjectRepro(*new ProjectReproBridge(*this), this); }

void ProjectModel::makeStudies() {
    namespace fs = std::filesystem;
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
    asks.writeProjectFile = [this](const ProjectFile& copy) { contents_.writeProjectFile(copy); };
    asks.setSpec = [this](const core::PortfolioSpec& spec, const PortfolioFile& portfolio) {
        contents_.setSpec(spec, portfolio);
    };
    asks.setRunFailure = [this](std::optional<EngineError> error) { jobs_->setRunFailure(std::move(error)); };
    asks.jobSettings = [this](const core::RunSettings& settings) { return data_->jobSettings(settings); };
    asks.jobData = [this] { return data_->jobData(); };
    asks.jobDataName = [this] { return data_->jobDataName(); };
    asks.setActiveRun = [this](std::optional<ActiveRun> run) { jobs_->setActiveRun(std::move(run)); };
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
    asks.startRun = [this](const ScriptFile& script, const std::string& text,
                           const std::map<std::string, double>& params, const core::RunSettings& settings) {
        running_->startRun(script, text, params, settings);
    };
    asks.startPortfolioRun = [this](const PortfolioFile& portfolio, core::PortfolioRun run,
                                    const core::RunSettings& settings) {
        portfolioActions_->startPortfolioRun(portfolio, std::move(run), settings);
    };
    asks.reloadSearches = [this] { contents_.reloadSearches(); };
    asks.reloadRuns = [this] { contents_.reloadRuns(); };
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    asks.setRunTab = [this](RunTab tab) { tabs_->setRunTab(tab); };
    asks.openOnVerdict = [this] { tabs_->setSearchTab(ProjectTabs::SearchTab::verdict); };
    asks.announce = [this](const std::string& text) { jobs_->announce(text); };
    asks.setShowsInspector = [this](bool shows) { tabs_->setShowsInspector(shows); };
    asks.setInspectorTab = [this](InspectorTab tab) { tabs_->setInspectorTab(tab); };
    const ProjectStudies::Reads reads{contents_.file(), contents_.scripts(), contents_.portfolios(), contents_.portfolioSpecs(), scriptChecks_->checks(), openData_, activeRun_};
    studies_ = new ProjectStudies(folder_, engine_, runPanel_, tries_, reads, std::move(asks), this);
}

}  // namespace qm::kit
