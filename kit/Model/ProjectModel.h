#pragma once
// The state of one project window: the project file, the scripts, portfolios, runs, searches and
// live accounts in its folder, the selection and what derives from it, tabs and panels, the data
// opened in the window's own engine, the job it runs, and the places the user has seen.
//
// Lives on the GUI thread. Every observed member notifies through changed(<member name>) when an
// assignment changes it; assigning an equal value stores it silently. Everything the model needs
// of the application (dock progress, notices, announcements, attention, keeping the system awake,
// whether the application is active, undo) comes through the replaceable callbacks below, which
// the application sets and tests record.
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/messages/LockboxSetting.h"
#include "core/messages/OpenInfo.h"
#include "core/messages/PortfolioRun.h"
#include "core/messages/RunSummary.h"
#include "core/messages/ScriptCheck.h"
#include "core/messages/ScriptKind.h"
#include "core/protocol/RunProgress.h"
#include "core/records/PortfolioSpec.h"
#include "core/run/RunFolder.h"
#include "kit/App/EngineStatus.h"
#include "kit/App/OpenProject.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ScriptRecovery.h"
#include "kit/Model/ScanState.h"
#include "core/study/StudyFolder.h"
#include "kit/Search/StudyFolderLoad.h"
#include "kit/History/NavigationHistory.h"
#include "kit/History/RunDeletion.h"
#include "kit/History/RunDigest.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/DataEntry.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/EmbargoNeed.h"
#include "kit/Model/FirstSessionStep.h"
#include "core/results/RunChanges.h"
#include "core/results/RunBreakdown.h"
#include "kit/Model/InspectorTab.h"
#include "kit/Model/LiveAccount.h"
#include "kit/Model/NavigatorTab.h"
#include "kit/Model/Observed.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/PortfolioReadiness.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectArea.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectNavigation.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Model/ProjectPlace.h"
#include "kit/Model/ProjectPortfolios.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectTries.h"
#include "kit/Model/UnsavedEdits.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/RunTab.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/ScriptEditorLink.h"
#include "kit/Model/SidebarItem.h"
#include "kit/Results/ScriptKindCache.h"
#include "kit/Run/ActiveRun.h"
#include "kit/Run/RunPanelMemory.h"
#include "kit/Run/BenchmarkInData.h"
#include "kit/Run/BenchmarkLookup.h"
#include "kit/Run/RunRecipe.h"
#include "kit/Run/SearchSubject.h"
#include "kit/Search/SearchPlan.h"
#include "kit/Run/RunSettingsField.h"
#include "kit/Run/RunTracker.h"
#include "kit/Run/RunChecks.h"
#include "kit/Run/LookAheadModel.h"
#include "kit/Run/TimeLeft.h"
#include "kit/Support/JobNotice.h"
#include "kit/Support/WhenDone.h"

namespace qm::kit {

class ProjectChecks;
class ProjectData;
class ProjectLive;
class ProjectRefresh;
class ProjectLockbox;
class ProjectEvening;
class ProjectRepro;
class ProjectScans;
class ProjectScripts;
class ProjectRuns;
class ProjectRunning;
class ProjectStudies;
class ProjectLockboxBridge;
struct ExampleFitModel;
struct ExampleScript;

// The notice offering to undo an action.
struct UndoNotice {
    std::string message;
    std::string action;
    QUuid id;
    friend bool operator==(const UndoNotice&, const UndoNotice&) = default;
};

struct RunAnalysis;

class ProjectModel : public ObservedModel {
    Q_OBJECT
public:
    using Place = ProjectPlace;
    using SpecMap = std::map<std::string, core::PortfolioSpec>;
    using ResultsMap = std::map<std::string, ResultsItem>;
    using TimelineMap = std::map<std::string, TimelineSpan>;
    using CompareMap = std::map<std::string, CompareChoice>;
    using Time = std::chrono::system_clock::time_point;

    struct PendingRunStep {
        std::optional<SidebarItem> from;
        RunEntry to;
    };

    // Builds the state: reads the lockbox log, lists scripts, portfolios, runs, searches and live
    // accounts, and chooses the first selection (the remembered item, else the sample's first
    // script, else the first script).
    ProjectModel(Project project, DataLibrary library, EngineClient& engine, QObject* parent = nullptr);
    ~ProjectModel() override;

    // ---- Callbacks the application sets ----
    std::function<void(FirstSessionStep)> firstSessionStep;
    std::function<void(const std::string& entry)> dataCommitted;
    std::function<void(const std::filesystem::path& folder, Time started, const core::RunProgress&)> dockProgress;
    std::function<void(const std::filesystem::path& folder)> dockJobEnded;
    // Posts a desktop notice (asking for permission first when never asked).
    std::function<void(const JobNotice&)> postNotice;
    // The accessibility announcement of a finished job.
    std::function<void(const std::string&)> announcement;
    std::function<void()> requestAttention;
    std::function<void(const std::string& reason)> beginKeepAwake;
    std::function<void()> endKeepAwake;
    std::function<bool()> isApplicationActive;
    // A job that ran at least this long, finishing while the user is elsewhere, asks for attention
    // and posts a notice.
    double noticeAfterSeconds = 10;
    // Registers an undo action under a name on an undo stack; running the action registers its
    // reverse on the same stack (the redo).
    using UndoRegistrar = std::function<void(const std::string& actionName, std::function<void()> undo)>;
    // The window's undo stack; unset: no undo.
    UndoRegistrar undoRegistrar;
    // Moves an item to the desktop's Trash and answers where it went; throws the reason. Unset:
    // runs cannot be moved to the Trash.
    std::function<std::filesystem::path(const std::filesystem::path&)> moveToTrash;
    // Shows an error's sentence in an alert (putting runs back); unset: nothing is shown.
    std::function<void(const std::string&)> showAlert;

    // ---- Constants ----
    const std::filesystem::path& folder() const { return folder_; }
    const DataLibrary& library() const { return library_; }
    EngineClient& engine() const { return engine_; }
    RunPanelMemory& runPanel() { return runPanel_; }
    const RunPanelMemory& runPanel() const { return runPanel_; }
    RunsViewState& runsView() { return runsView_; }
    const RunsViewState& runsView() const { return runsView_; }
    ProjectPreviews& previews() { return previews_; }
    const ProjectPreviews& previews() const { return previews_; }
    // The project as it is now: the folder and the current file.
    Project project() const { return Project{folder_, file_}; }
    // The user-defaults key of this project's remembered item (in the group "shown").
    static QString rememberedKey(const std::filesystem::path& folder);

    // ---- Lifecycle ----
    QFuture<void> start();
    QFuture<void> shutdown();

    // ---- Open data ----
    // The data the window has open, opening it, the benchmark in it and what a job takes of it
    // (kit/Model/ProjectData.h).
    ProjectData& projectData() { return *data_; }
    const ProjectData& projectData() const { return *data_; }

    // ---- Refresh ----
    // The folder watch's batches, the listing anew of what changed on disk and the following of
    // scripts and accounts renamed by another program (kit/Model/ProjectRefresh.h).
    ProjectRefresh& refresh() { return *refresh_; }
    const ProjectRefresh& refresh() const { return *refresh_; }
    void reloadPortfolios();
    void reloadRuns();
    void reloadSearches();
    // The same with lists just made.
    void reloadRuns(std::vector<RunEntry> listed);
    void reloadSearches(std::vector<SearchEntry> listed);

private:
    std::unique_ptr<ProjectRefresh> refresh_;  // made with the model
    void makeRefresh();

public:
    // ---- Selection and derived state ----
    // The selection and what derives from it (kit/Model/ProjectSelection.h); the window's parts
    // and views read them here too.
    ProjectSelection& selectionState() { return selected_; }
    const ProjectSelection& selectionState() const { return selected_; }
    const std::optional<SidebarItem>& selection() const { return selected_.selection(); }
    void setSelection(std::optional<SidebarItem> item) { selected_.setSelection(std::move(item)); }
    RunTab runTab() const { return runTab_; }
    void setRunTab(RunTab tab);
    bool editorHidden() const { return editorHidden_; }
    void setEditorHidden(bool hidden);
    void showNavigator(NavigatorTab tab);

    std::optional<std::string> ownerName() const { return selected_.ownerName(); }
    std::optional<ScriptFile> selectedScript() const { return selected_.selectedScript(); }
    std::optional<PortfolioFile> selectedPortfolio() const { return selected_.selectedPortfolio(); }
    std::optional<RunEntry> selectedRun() const { return selected_.selectedRun(); }
    std::optional<SearchEntry> selectedSearch() const { return selected_.selectedSearch(); }
    std::optional<RunEntry> shownPreview() const { return selected_.shownPreview(); }
    std::vector<RunEntry> ownerRuns() const { return selected_.ownerRuns(); }
    std::vector<SearchEntry> ownerSearches() const { return selected_.ownerSearches(); }

    // Run and study lookups by folder name and the folders read and kept (kit/Model/ProjectFolders.h);
    // the most used are read here too.
    ProjectFolders& folders() { return folders_; }
    const ProjectFolders& folders() const { return folders_; }
    std::optional<RunEntry> runEntry(const std::string& folderName) const { return folders_.runEntry(folderName); }
    bool isPreview(const RunEntry& run) const { return folders_.isPreview(run); }
    int64_t runNumber(const RunEntry& run) const { return folders_.runNumber(run); }
    QFuture<std::shared_ptr<const core::RunFolder>> runFolder(const RunEntry& run) { return folders_.runFolder(run); }
    QFuture<core::StudyFolder> study(const SearchEntry& entry) { return folders_.study(entry); }
    void forgetRunFolder(const std::string& folderName) { folders_.forgetRunFolder(folderName); }
    // The unsaved editor text, else the file read as UTF-8; throws the reading error.
    std::string source(const ScriptFile& script) const;
    // Writes a portfolio's content unless the same content is held; throws the write error.
    void setSpec(const core::PortfolioSpec& spec, const PortfolioFile& portfolio);
    // The listed portfolio of that path, or the one it became when another program renamed it;
    // none when it has gone from the project.
    std::optional<PortfolioFile> listedPortfolio(const PortfolioFile& portfolio) const;
    void show(const ResultsItem& item);
    void reportFirstSession();
    // The script's kind: its check's, else its header's (cached per modification time).
    std::optional<core::ScriptKind> kind(const ScriptFile& script);

    // ---- Comparisons, day picks and timelines ----
    std::optional<RunEntry> comparedRun(const RunEntry& run) const;
    CompareChoice defaultCompareChoice(const RunEntry& run) const;
    std::optional<RunEntry> baseline(const std::string& owner) const;
    void setBaseline(const std::optional<RunEntry>& run, const std::string& owner);
    void compareWithPrevious(const RunEntry& run);
    std::optional<RunEntry> previousRun(const RunEntry& run) const { return folders_.previousRun(run); }
    std::optional<ClosedSpan<int64_t>> inspectionRange() const;
    std::optional<int64_t> timelineDay() const;
    void pickDay(int64_t day, const std::string& folderName);

    // ---- Navigation history ----
    std::optional<Place> currentPlace() const;
    ProjectNavigation& navigation() { return navigation_; }
    const ProjectNavigation& navigation() const { return navigation_; }

    // ---- Run stepping ----
    std::optional<RunEntry> runStep(bool newer) const;
    void stepRun(bool newer);
    const std::optional<PendingRunStep>& pendingRunStep() const { return pendingRunStep_; }

    // ---- Running a script ----
    // The script a Run runs, whether it may run, starting the run, and the automatic preview after
    // an edit (kit/Model/ProjectRunning.h).
    ProjectRunning& running() { return *running_; }
    const ProjectRunning& running() const { return *running_; }

private:
    ProjectRunning* running_ = nullptr;  // a child, made with the model
    void makeRunning();

public:
    QFuture<void> ensureCheck(const ScriptFile& script);
    void announce(const std::string& text);
    // Follows a window job to its end (active job, progress, time left, failure, finished record);
    // answers the job's result, or none when it did not finish.
    template <class T>
    QFuture<std::optional<T>> follow(JobHandle<T> handle, const std::filesystem::path& into,
                                     std::optional<ScriptFile> failedScript);

    // ---- Checks ----
    const std::map<std::string, core::ScriptCheck>& checks() const { return checks_; }
    // Stores a check made elsewhere (the editor's own); later replies to earlier requests are dropped.
    void setCheck(const std::string& relativePath, core::ScriptCheck check);

    // ---- Edits that could not be saved ----
    UnsavedEdits& unsaved() { return unsaved_; }
    const UnsavedEdits& unsaved() const { return unsaved_; }

    // ---- Parameter and setting actions ----
    // A script's saved values and the project's run settings, as actions (kit/Model/ProjectParams.h).
    ProjectParams& params() { return *params_; }
    const ProjectParams& params() const { return *params_; }

    // Registers an undo action (with a notice when a message is given) when the window has an undo stack.
    void registerUndo(const std::string& actionName, const std::optional<std::string>& notice, std::function<void()> undo);

private:
    ProjectParams* params_ = nullptr;  // a child, made with the model
    void makeParams();

public:
    // ---- Searches, walk-forwards and the trials of a finished search ----
    // The subject, its plan and setups, the study jobs and what a finished search's trials offer
    // (kit/Model/ProjectStudies.h).
    ProjectStudies& studies() { return *studies_; }
    const ProjectStudies& studies() const { return *studies_; }

private:
    ProjectStudies* studies_ = nullptr;  // a child, made with the model
    void makeStudies();

public:
    // The page a finished study opens on.
    enum class SearchTab { verdict, stability, trials };
    enum class WalkForwardTab { verdict, folds, outOfSample };

    // ---- Run library ----
    // The runs a library folder holds, the Runs pane's list, showing a run there, and removing runs
    // or moving them to the Trash with their undo (kit/Model/ProjectRuns.h).
    ProjectRuns& runLibrary() { return *runLibrary_; }
    const ProjectRuns& runLibrary() const { return *runLibrary_; }

private:
    ProjectRuns* makeRunLibrary();
    ProjectRuns* runLibrary_ = nullptr;  // a child, made with the model

public:
    // ---- The undo notice ----
    // Performs the notice's undo when it is still the next undo (`canUndo` names the next undo's
    // action, `undo` performs it), and clears the notice.
    void undoFromNotice(const std::function<std::optional<std::string>()>& nextUndo, const std::function<void()>& undo);

    // ---- Recipes and the benchmark's name ----
    // A run's recipe and the benchmark's name for the settings form are the parameters' part's
    // (params().recipe, params().nameBenchmark).

    // ---- Tries ----
    ProjectTries& tries() { return tries_; }
    const ProjectTries& tries() const { return tries_; }

    // ---- Previews ----
    void keepPreview();
    // The home folder that holds "previews".
    std::filesystem::path home;

    // ---- Portfolios ----
    // Each portfolio's readiness, its run and the portfolio files' actions (kit/Model/ProjectPortfolios.h).
    ProjectPortfolios& portfolioActions() { return *portfolioActions_; }
    const ProjectPortfolios& portfolioActions() const { return *portfolioActions_; }
    // The Run command: the portfolio target, else a scan, else the script target.
    void runSelection();
    bool canRunSelection();

private:
    ProjectPortfolios* portfolioActions_ = nullptr;  // a child, made with the model
    void makePortfolioActions();

public:
    // ---- Live accounts ----
    // The accounts, their replays and problems, the Trade Live sheet and the orders written for a
    // broker (kit/Model/ProjectLive.h).
    ProjectLive& live() { return *live_; }
    const ProjectLive& live() const { return *live_; }
    // Where the selection goes when the selected item goes: the first script, if any.
    std::optional<SidebarItem> lastScriptSelection() const;

    // ---- Observed state ----
    QM_OBSERVED(ProjectFile, file, setFile);
    QM_OBSERVED(std::vector<ScriptFile>, scripts, setScripts);
    QM_OBSERVED(std::vector<PortfolioFile>, portfolios, setPortfolios);
    QM_OBSERVED(SpecMap, portfolioSpecs, setPortfolioSpecs);
    QM_OBSERVED(std::vector<RunEntry>, runs, setRuns);
    QM_OBSERVED(std::vector<SearchEntry>, searches, setSearches);
    QM_OBSERVED(std::set<std::string>, portfolioRunIDs, setPortfolioRunIDs);
    QM_OBSERVED(std::vector<SidebarItem>, visited, setVisited);
    QM_OBSERVED(bool, showsOpenQuickly, setShowsOpenQuickly) = false;
    QM_OBSERVED(NavigatorTab, navigator, setNavigator) = NavigatorTab::project;
    QM_OBSERVED(std::optional<SidebarItem>, lastProjectSelection, setLastProjectSelection);
    QM_OBSERVED(ResultsMap, chosenResults, setChosenResults);
    QM_OBSERVED(bool, showsLineResults, setShowsLineResults) = true;
    QM_OBSERVED(double, resultsHeight, setResultsHeight) = 340;
    QM_OBSERVED(InspectorTab, inspectorTab, setInspectorTab) = InspectorTab::settings;
    QM_OBSERVED(std::optional<RevealRequest>, revealRequest, setRevealRequest);
    QM_OBSERVED(std::set<std::string>, selectedRunIDs, setSelectedRunIDs);
    QM_OBSERVED(bool, editorHiddenByTab, setEditorHiddenByTab) = false;
    QM_OBSERVED(std::string, splitCondition, setSplitCondition);
    QM_OBSERVED(bool, showsInspector, setShowsInspector) = true;
    QM_OBSERVED(TimelineMap, timelines, setTimelines);
    QM_OBSERVED(int64_t, dayPicks, setDayPicks) = 0;
    QM_OBSERVED(CompareMap, compareChoices, setCompareChoices);
    QM_OBSERVED(bool, comparesOnTabs, setComparesOnTabs) = true;
    QM_OBSERVED(EngineStatus, engineStatus, setEngineStatus);
    QM_OBSERVED(std::optional<ActiveRun>, activeRun, setActiveRun);
    QM_OBSERVED(std::optional<core::RunProgress>, activeProgress, setActiveProgress);
    QM_OBSERVED(TimeLeft, activeTimeLeft, setActiveTimeLeft);
    QM_OBSERVED(std::optional<FinishedJob>, lastFinished, setLastFinished);
    QM_OBSERVED(int64_t, runFolderReloads, setRunFolderReloads) = 0;
    QM_OBSERVED(bool, hasStarted, setHasStarted) = false;
    QM_OBSERVED(std::optional<UndoNotice>, undoNotice, setUndoNotice);
    QM_OBSERVED(SearchTab, searchTab, setSearchTab) = SearchTab::verdict;
    QM_OBSERVED(WalkForwardTab, walkForwardTab, setWalkForwardTab) = WalkForwardTab::verdict;
    // The chart spot a Go Back or Go Forward returned to, for the Chart tab to show.
    QM_OBSERVED(std::optional<ChartSpot>, returningChart, setReturningChart);

public:
    // ---- Reproduce checks and wrong-result reports ----
    // The checks that runs reproduce and the reports of wrong results (kit/Model/ProjectRepro.h).
    ProjectRepro& reproChecks() { return *repro_; }
    const ProjectRepro& reproChecks() const { return *repro_; }

private:
    friend class ProjectReproBridge;
    ProjectRepro* repro_ = nullptr;  // a child, made with the model
    void makeRepro();

public:
    // Opens a compared trade on the Chart tab of `run`, the run `side` belongs to: selects the
    // run, shows the trade's security over its days and picks the Chart tab. A run that cannot be
    // read changes nothing.
    void showOnChart(const core::RunChanges::Trade& trade, const core::RunChanges::Side& side, const RunEntry& run);
    // Opens a security of `run` on its Chart tab over the days from `from` to `to` (in either
    // order), for one strategy or all: selects the run, shows the security and picks the Chart tab
    // once the run's folder is read. A run that cannot be read changes nothing.
    void showSecurityOfRun(const RunEntry& run, core::SecurityID security, std::optional<int64_t> strategy, core::Day from,
                           core::Day to);
    // Turns to the Project view and shows the security on the Chart tab of the run it shows (the
    // newest run when it shows none), once that run's folder has been read.
    QFuture<void> showSecurityOnChart(core::SecurityID security);

public:
    // ---- Lockbox ----
    // The lockbox's log, its refusal and its actions (kit/Model/ProjectLockbox.h).
    ProjectLockbox& lockbox() { return *lockbox_; }
    const ProjectLockbox& lockbox() const { return *lockbox_; }

private:
    friend class ProjectLockboxBridge;
    // The lockbox and the window as it sees it, children of the model made with it.
    ProjectLockbox* lockbox_ = nullptr;
    void makeLockbox();

public:
    // ---- From a figure to where it shows in detail ----
    // The Chart tab with the script line `line` of `run` in its lower pane, shown again when the
    // user had hidden it. The selection stays: the caller shows that run.
    void showOnChart(const core::RunFolder& run, const std::string& line);
    // The Timeline tab with the days of `fall` picked, any zoom and picked day of the run dropped;
    // nothing for a run the project does not list, an empty curve or a fall after its last day.
    void showOnTimeline(const core::RunBreakdown::Fall& fall, const core::RunFolder& run, const RunAnalysis& analysis);
    // The Timeline tab with the range of day indexes picked and the Range inspector open.
    void inspectOnTimeline(ClosedSpan<int64_t> range, const RunEntry& run);

public:
    // The error of the last job that failed, shown until cleared.
    const std::optional<EngineError>& runFailure() const { return runFailure_; }
    void setRunFailure(std::optional<EngineError> error);

    // The visible script editor (compared as an object); none while no editor is shown.
    const std::shared_ptr<ScriptEditorLink>& activeEditor() const { return editorLink; }
    void setActiveEditor(std::shared_ptr<ScriptEditorLink> editor) { assign(editorLink, std::move(editor), "activeEditor"); }

    // ---- Scans ----
    // Each script's scan state and the scan actions (kit/Model/ProjectScans.h).
    ProjectScans& scans() { return *scans_; }
    const ProjectScans& scans() const { return *scans_; }

private:
    friend class ProjectScanBridge;
    ProjectScans* scans_ = nullptr;  // a child, made with the model
    void makeScans();
    ProjectLive* live_ = nullptr;  // a child, made with the model
    void makeLive();

public:
    // ---- Evening routine ----
    // The routine's runs, its schedule and its sheet (kit/Model/ProjectEvening.h).
    ProjectEvening& evening() { return *evening_; }
    const ProjectEvening& evening() const { return *evening_; }

private:
    friend class ProjectEveningBridge;
    ProjectEvening* evening_ = nullptr;  // a child, made with the model
    void makeEvening();

public:
    // ---- Script files ----
    // The actions on the script files and the fitting of examples (kit/Model/ProjectScripts.h).
    ProjectScripts& scriptActions() { return *scriptActions_; }
    const ProjectScripts& scriptActions() const { return *scriptActions_; }
    // Selects a just-made item and shows it with the editor.
    void showMade(const SidebarItem& item);

private:
    ProjectScripts* scriptActions_ = nullptr;  // a child, made with the model
    void makeScriptActions();

public:
    // ---- Robustness and look-ahead checks of a saved run ----
    // The checks started on a saved run and the look-ahead check's sheet (kit/Model/ProjectChecks.h).
    ProjectChecks& runChecks() { return *runChecks_; }
    const ProjectChecks& runChecks() const { return *runChecks_; }

private:
    ProjectChecks* runChecks_ = nullptr;  // a child, made with the model
    void makeRunChecks();

private:
    // Records a script moved by another program as a rename made here records it: the saved
    // settings and the runs and studies of the old name are the new one's, in one write of the
    // project file. False, and nothing changed, when the project file can't be written.
    bool recordScriptMovedOnDisk(const ScriptFile& from, const ScriptFile& to);
    // What the window keeps of a script by its path (its check, the run panel's memory of it, and
    // with `unsaved` its edits not yet written) goes to the path it has now.
    void moveScriptMemory(const std::string& from, const std::string& to, bool unsaved);
    // A renamed script's tries, preview and known text go with it, once the project file says so.
    void handOverScript(const ScriptFile& from, const ScriptFile& to);
    // Once the scripts are listed anew: the runs and studies are listed under the new name, and
    // the results choice, baseline, failure, places and selection of the script follow it.
    void showRenamedScript(const ScriptFile& from, const ScriptFile& to);
    void recheck(const std::vector<ScriptFile>& scripts);
    void recheckNext(std::shared_ptr<std::vector<ScriptFile>> queue);
    void afterSelection(const std::optional<SidebarItem>& item);
    void rememberShown();
    std::optional<SidebarItem> rememberedShown() const;
    void progressOf(const std::filesystem::path& folder, const core::RunProgress& progress);
    void writeProjectFile(const ProjectFile& copy);  // saves and assigns; throws the write error
    void saveIfChanged(const ProjectFile& copy) {
        if (copy != file_) writeProjectFile(copy);
    }
    // Records in `file` that the runs and studies of the script (or portfolio) `oldName` are
    // `newName`'s now: their folders keep the names they were written under.
    void ownRunsAs(ProjectFile& file, const std::string& oldName, const std::string& newName, bool portfolio) const;
    // Moves the results choice and the baseline of `oldName` to `newName`, once the runs are
    // listed under it.
    void moveMarksOf(const std::string& oldName, const std::string& newName, bool portfolio);
    // The places that named a renamed script or portfolio (Back and Forward, the places visited,
    // the project page to return to) name it anew.
    void placesFollow(const SidebarItem& from, const SidebarItem& to);
    // Forgets what the window showed for a script at `relativePath` once no script of its own is
    // there any more (it was renamed, or it was removed and another script took the path): the
    // preview (shown, running or waiting) and the scan's rows, so that a script given that path
    // later shows neither as its own.
    void forgetWhatPathShowed(const std::string& relativePath);
    uint64_t noteCheckSent(const std::string& relativePath);
    bool checkStillCurrent(const std::string& relativePath, uint64_t serial) const;
    void storeCheck(const std::string& relativePath, core::ScriptCheck check);

    const std::filesystem::path folder_;
    const DataLibrary library_;
    EngineClient& engine_;
    RunPanelMemory runPanel_;
    ProjectPreviews previews_;

    std::shared_ptr<ScriptEditorLink> editorLink;
    // Shows a place gone back or forward to.
    void go(const Place& place);
    // The renames of scripts and portfolios made while the window is open, in order: runs put back
    // from the Trash follow the renames of their owner made while they were away.
    struct Rename {
        std::string from, to;
        bool portfolio = false;
    };
    std::vector<Rename> renames_;
    // Portfolios renamed by another program while the window is open: old relative path to new.
    std::map<std::string, std::string> portfolioMoves_;
    // The paths scripts took while the window is open, in order: a rename's old and new path; a
    // script removed goes to a token of its own, and comes back from it when put back. An undo
    // recorded for a script finds it where it is now.
    struct ScriptMove {
        std::string from, to;
    };
    std::vector<ScriptMove> scriptMoves_;
    // The listed script that `script` became through the moves from `movesBefore` on; none when
    // it is no longer in the project.
    std::optional<ScriptFile> scriptNow(const ScriptFile& script, size_t movesBefore) const;
    ProjectSelection selected_;
    // The selection as the model's own code reads it; only selected_ assigns it.
    const std::optional<SidebarItem>& selection_;
    RunTab runTab_ = RunTab::overview;
    bool editorHidden_ = false;
    std::map<std::string, core::ScriptCheck> checks_;
    ProjectFolders folders_;
    ScriptKindCache headerKinds_;
    RunsViewState runsView_;
    std::optional<EngineError> runFailure_;
    std::optional<PendingRunStep> pendingRunStep_;

    std::unique_ptr<ProjectData> data_;  // made with the model
    std::unique_ptr<ProjectData> makeData();
    // The open data as the model's own code reads it; only data_ assigns it.
    const std::optional<core::OpenInfo>& openData_;

    // Per script: a count of checks sent or stored, so a reply older than the newest is dropped.
    std::map<std::string, uint64_t> checkSerial_;
    // Last: it reads the members above and goes before them.
    ProjectTries tries_;
    UnsavedEdits unsaved_;
    ProjectNavigation navigation_;
};

// ---- Templates ----

template <class T>
QFuture<std::optional<T>> ProjectModel::follow(JobHandle<T> handle, const std::filesystem::path& into,
                                               std::optional<ScriptFile> failedScript) {
    auto promise = std::make_shared<QPromise<std::optional<T>>>();
    promise->start();
    QFuture<std::optional<T>> answer = promise->future();
    const std::string name = activeRun_ ? activeRun_->name() : folder_.filename().string();
    if (beginKeepAwake) beginKeepAwake(name + " is running");
    // A check writes into the user's saved run: that folder is never removed when the check fails.
    const bool madeFolder = !(activeRun_ && writesIntoRun(activeRun_->kind));
    auto outcome = RunTracker::follow<T>(
        handle, into, this, [this, into](const core::RunProgress& p) { progressOf(into, p); }, madeFolder);
    whenDone(outcome, [this, promise, into, failedScript, name](QFuture<JobOutcome<T>> done) {
        JobOutcome<T> o = done.result();
        if (endKeepAwake) endKeepAwake();
        if (dockJobEnded) dockJobEnded(into);
        std::optional<ActiveRun> copy = activeRun_;
        setActiveRun(std::nullopt);
        setActiveProgress(std::nullopt);
        setActiveTimeLeft(TimeLeft{});
        const bool active = isApplicationActive ? isApplicationActive() : true;
        const auto now = std::chrono::system_clock::now();
        if (copy && !o.isCancelled()) {
            const double seconds = std::chrono::duration<double>(now - copy->started).count();
            if (seconds >= noticeAfterSeconds && !active && requestAttention) requestAttention();
        }
        std::optional<T> result;
        if (o.isFailed()) {
            std::error_code ec;
            const bool folderGone = copy && writesIntoRun(copy->kind) && !std::filesystem::exists(into, ec);
            if (!folderGone) {
                setRunFailure(*o.error);
                runPanel_.setFailedScript(failedScript, copy ? std::optional<JobKind>(copy->kind) : std::nullopt);
                if (copy && !active && postNotice) {
                    postNotice(JobNotice{folder_.filename().string(), name + " failed: " + o.error->what(), folder_,
                                         std::nullopt, std::nullopt});
                }
            }
        } else if (o.isFinished()) {
            if (copy) {
                setLastFinished(FinishedJob{name, std::chrono::duration<double>(now - copy->started).count(),
                                            copy->kind, copy->folder});
            }
            result = std::move(o.value);
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return answer;
}

}  // namespace qm::kit
