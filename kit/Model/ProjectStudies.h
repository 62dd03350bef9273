#pragma once
// A project window's searches and walk-forwards: the subject they study (the selected script or
// portfolio), its plan, the setups written back to the project file, what blocks a start, the jobs
// followed to their end; and a finished search's trials, run again, taken into the project, or
// made the start of a walk-forward of the same search.
#include <QFuture>
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/Markets.h"
#include "core/messages/OpenInfo.h"
#include "core/messages/RunSummary.h"
#include "core/messages/ScriptCheck.h"
#include "core/messages/SearchSummary.h"
#include "core/messages/WalkForwardSummary.h"
#include "core/records/PortfolioSpec.h"
#include "core/settings/RunSettings.h"
#include "core/study/SearchFolder.h"
#include "kit/Engine/EngineError.h"
#include "kit/Engine/EngineRequestTypes.h"
#include "kit/Engine/JobHandle.h"
#include "kit/Model/InspectorTab.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/PortfolioReadiness.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/RunTab.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SearchSetup.h"
#include "kit/Model/SidebarItem.h"
#include "kit/Model/SpaceAxis.h"
#include "kit/Model/WalkForwardSetup.h"
#include "kit/Run/ActiveRun.h"
#include "kit/Run/SearchSubject.h"
#include "kit/Search/SearchPlan.h"
#include "kit/Support/WhenDone.h"

namespace qm::kit {

class EngineClient;
class ProjectTries;
class RunPanelMemory;

class ProjectStudies : public QObject {
    Q_OBJECT
public:
    // What the studies read of the project: its file, lists, checks, open data and job as they
    // are at each call.
    struct Reads {
        const ProjectFile& file;
        const std::vector<ScriptFile>& scripts;
        const std::vector<PortfolioFile>& portfolios;
        const std::map<std::string, core::PortfolioSpec>& portfolioSpecs;
        const std::map<std::string, core::ScriptCheck>& checks;
        const std::optional<core::OpenInfo>& openData;
        const std::optional<ActiveRun>& activeRun;
    };
    // Follows a window job to its end; answers the job's result, or none when it did not finish.
    template <class T>
    using Follow = std::function<QFuture<std::optional<T>>(JobHandle<T>, const std::filesystem::path& into,
                                                           std::optional<ScriptFile> failedScript)>;
    // What they ask of it.
    struct Asks {
        std::function<std::optional<PortfolioFile>()> selectedPortfolio;
        // The script a Run runs now.
        std::function<std::optional<ScriptFile>()> runTarget;
        std::function<std::optional<core::ScriptCheck>(const ScriptFile&)> goodCheck;
        std::function<std::vector<PortfolioReadiness::Leg>(const PortfolioFile&, const core::PortfolioSpec&)> legs;
        std::function<std::vector<std::string>(const PortfolioFile&)> problems;
        std::function<bool()> canRun;
        std::function<bool()> canRunPortfolio;
        // The unsaved editor text, else the file; throws the reading error.
        std::function<std::string(const ScriptFile&)> source;
        // Saves and assigns the project file; throws the write error.
        std::function<void(const ProjectFile&)> writeProjectFile;
        // Writes a portfolio's content; throws the write error.
        std::function<void(const core::PortfolioSpec&, const PortfolioFile&)> setSpec;
        std::function<void(std::optional<EngineError>)> setRunFailure;
        // The settings, data and data name a job takes to the engine.
        std::function<core::RunSettings(const core::RunSettings&)> jobSettings;
        std::function<std::optional<JobData>()> jobData;
        std::function<std::optional<std::string>()> jobDataName;
        std::function<void(std::optional<ActiveRun>)> setActiveRun;
        Follow<core::SearchSummary> followSearch;
        Follow<core::WalkForwardSummary> followWalkForward;
        Follow<core::RunSummary> followRun;
        std::function<void(const ScriptFile&, const std::string& source, const std::map<std::string, double>& params,
                           const core::RunSettings&)>
            startRun;
        std::function<void(const PortfolioFile&, core::PortfolioRun, const core::RunSettings&)> startPortfolioRun;
        std::function<void()> reloadSearches;
        std::function<void()> reloadRuns;
        std::function<void(std::optional<SidebarItem>)> setSelection;
        std::function<void(RunTab)> setRunTab;
        // A finished walk-forward's page opens on its verdict.
        std::function<void()> openOnVerdict;
        std::function<void(const std::string&)> announce;
        std::function<void(bool)> setShowsInspector;
        std::function<void(InspectorTab)> setInspectorTab;
    };

    ProjectStudies(std::filesystem::path folder, EngineClient& engine, RunPanelMemory& runPanel, ProjectTries& tries,
                   const Reads& reads, Asks asks, QObject* parent = nullptr);

    // ---- Subject, plan and setups ----
    std::optional<SearchSubject> searchSubject() const;
    core::Markets subjectMarkets() const;
    std::optional<SearchPlan> searchPlan() const;
    std::filesystem::path newStudyFolder(const SearchSubject& subject) const;
    // The text or portfolio sent to the engine; throws ProjectError or the reading error.
    StudyInput studyInput(const SearchSubject& subject) const;
    // Each throws the project file's write error.
    void setSearchSetup(const SearchSetup& setup, const SearchSubject& subject);
    void setSpace(const std::string& name, std::optional<SpaceAxis> axis, const SearchSubject& subject);
    void setWalkForwardSetup(const WalkForwardSetup& setup, const SearchSubject& subject);
    std::string strategyName(size_t index, const PortfolioFile& portfolio, const core::PortfolioSpec& spec) const;
    std::optional<std::string> subjectProblem(const SearchSubject& subject) const;
    std::vector<std::string> searchedSettings() const;
    std::string paramLabel(const std::string& axis) const;

    // ---- Searches ----
    bool canSearch();
    std::optional<std::string> fitnessBlocker(const std::optional<SearchPlan>& plan) const;
    std::optional<std::string> fitnessBlocker() const { return fitnessBlocker(searchPlan()); }
    QFuture<void> checkFitness(const std::string& formula);
    std::optional<StudyInput> startStudyInput(const SearchSubject& subject);
    void startSearch();

    // ---- Walk-forwards ----
    struct TradingDays {
        int64_t days = 0;
        bool exact = false;
        friend bool operator==(const TradingDays&, const TradingDays&) = default;
    };
    WalkForwardSetup walkForwardSetup() const;
    std::optional<TradingDays> runTradingDays() const;
    std::optional<std::string> walkForwardBlocker(const std::optional<SearchPlan>& plan) const;
    bool canWalkForward();
    void startWalkForward();

    // ---- Trials of a finished search ----
    std::optional<ScriptFile> script(const SearchEntry& study) const;
    std::optional<PortfolioFile> portfolio(const SearchEntry& study) const;
    std::optional<SearchSubject> studySubject(const SearchEntry& study) const;
    // Reruns a trial as a run with the study's own text and settings, filed under its script.
    void runTrial(const core::TrialRow& trial, const core::SearchFolder& study, const SearchEntry& entry);
    void startSignalsRun(const std::filesystem::path& signalsFolder, const core::JSONValue& config,
                         const std::map<std::string, double>& params);
    // Throws the portfolio file's read or write error, or the project file's save error.
    void useParams(const core::TrialRow& trial, const SearchEntry& entry);
    void offerWalkForward(const core::SearchFolder& study, const SearchEntry& entry);

private:
    template <class T, class F>
    void whenDone(QFuture<T> future, F then) {
        kit::whenDone(this, std::move(future), std::move(then));
    }
    void saveIfChanged(const ProjectFile& copy) {
        if (copy != file_) asks_.writeProjectFile(copy);
    }

    const std::filesystem::path folder_;
    EngineClient& engine_;
    RunPanelMemory& runPanel_;
    ProjectTries& tries_;
    const ProjectFile& file_;
    const std::vector<ScriptFile>& scripts_;
    const std::vector<PortfolioFile>& portfolios_;
    const std::map<std::string, core::PortfolioSpec>& portfolioSpecs_;
    const std::map<std::string, core::ScriptCheck>& checks_;
    const std::optional<core::OpenInfo>& openData_;
    const std::optional<ActiveRun>& activeRun_;
    const Asks asks_;
};

}  // namespace qm::kit
