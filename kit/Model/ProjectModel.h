#pragma once
// The state of one project window, as a composition of parts: the project's file and lists
// (contents()), the selection and what derives from it, tabs and panels, the data opened in the
// window's own engine, the job it runs, the places the user has seen, and one part per concept
// beside them (scripts, runs, studies, portfolios, live accounts, the lockbox, scans, the evening
// routine, checks, undo...). Each part owns its state, its actions and its observed members; the
// composition makes the parts, hands them out by accessors, gives each what it reads of the others
// as references and what it changes as callbacks, and forwards every part's announcements through
// its own changed() under the same member names. A view takes the parts it shows; the window
// takes the whole.
//
// Lives on the GUI thread. Every observed member notifies through changed(<member name>) when an
// assignment changes it; assigning an equal value stores it silently. Everything the model needs
// of the application (undo, the Trash, alerts) comes through the replaceable callbacks below, and
// what its job needs (dock progress, notices, announcements, attention, keeping the system awake,
// whether the application is active) through those of its job follower (kit/Model/ProjectJobs.h);
// the application sets them and tests record them.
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

#include "core/messages/OpenInfo.h"
#include "core/records/PortfolioSpec.h"
#include "core/run/RunFolder.h"
#include "kit/App/EngineStatus.h"
#include "kit/Engine/EngineClient.h"
#include "core/study/StudyFolder.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/ActiveEditor.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/FirstSessionStep.h"
#include "kit/Model/Observed.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectNavigation.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Model/ProjectPlace.h"
#include "kit/Model/ProjectPortfolios.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectTries.h"
#include "kit/Model/ProjectUndo.h"
#include "kit/Model/UnsavedEdits.h"
#include "kit/Model/RunCommand.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/ScriptEditorLink.h"
#include "kit/Model/SidebarItem.h"
#include "kit/Run/ActiveRun.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

class ProjectChecks;
class ProjectComparisons;
class ProjectFigureLinks;
class ProjectJobs;
class ProjectData;
class ProjectLive;
class ProjectRefresh;
class ProjectRenames;
class ProjectLockbox;
class ProjectEvening;
class ProjectRepro;
class ProjectScans;
class ProjectScriptChecks;
class ProjectScripts;
class ProjectStartup;
class ProjectRuns;
class ProjectRunning;
class ProjectStudies;
class ProjectTabs;
struct ExampleFitModel;
struct ExampleScript;

struct RunAnalysis;

class ProjectModel : public ObservedModel {
    Q_OBJECT
public:
    using Place = ProjectPlace;
    using ResultsMap = std::map<std::string, ResultsItem>;
    using Time = std::chrono::system_clock::time_point;

    // Builds the state: reads the lockbox log, lists scripts, portfolios, runs, searches and live
    // accounts, and chooses the first selection (the remembered item, else the sample's first
    // script, else the first script).
    ProjectModel(Project project, DataLibrary library, EngineClient& engine, QObject* parent = nullptr);
    ~ProjectModel() override;

    // ---- Callbacks the application sets ----
    std::function<void(FirstSessionStep)> firstSessionStep;
    std::function<void(const std::string& entry)> dataCommitted;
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
    // The project's file and what its folder lists, listed anew on request
    // (kit/Model/ProjectContents.h); the lists are read here too.
    ProjectContents& contents() { return contents_; }
    const ProjectContents& contents() const { return contents_; }
    Project project() const { return contents_.project(); }
    const ProjectFile& file() const { return contents_.file(); }
    const std::vector<ScriptFile>& scripts() const { return contents_.scripts(); }
    const std::vector<PortfolioFile>& portfolios() const { return contents_.portfolios(); }
    const ProjectContents::SpecMap& portfolioSpecs() const { return contents_.portfolioSpecs(); }
    const std::vector<RunEntry>& runs() const { return contents_.runs(); }
    const std::vector<SearchEntry>& searches() const { return contents_.searches(); }
    const std::set<std::string>& portfolioRunIDs() const { return contents_.portfolioRunIDs(); }

    // ---- Lifecycle ----
    // The window's start: the engine, then the data and the tries, and the engine's status
    // (kit/Model/ProjectStartup.h).
    ProjectStartup& startup() { return *start_; }
    const ProjectStartup& startup() const { return *start_; }
    QFuture<void> start();
    QFuture<void> shutdown();

private:
    ProjectStartup* start_ = nullptr;  // a child, made with the model
    void makeStart();

public:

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

private:
    std::unique_ptr<ProjectRefresh> refresh_;  // made with the model
    void makeRefresh();
    void makeContentsAsks();

public:
    // ---- Selection and derived state ----
    // The selection and what derives from it (kit/Model/ProjectSelection.h); the window's parts
    // and views read them here too.
    ProjectSelection& selectionState() { return selected_; }
    const ProjectSelection& selectionState() const { return selected_; }
    const std::optional<SidebarItem>& selection() const { return selected_.selection(); }
    void setSelection(std::optional<SidebarItem> item) { selected_.setSelection(std::move(item)); }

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
    void reportFirstSession();

    // ---- Comparisons, day picks and timelines ----
    // The run each run is compared with, the baselines, and each run's Timeline state
    // (kit/Model/ProjectComparisons.h).
    ProjectComparisons& comparisons() { return *comparisons_; }
    const ProjectComparisons& comparisons() const { return *comparisons_; }

private:
    ProjectComparisons* comparisons_ = nullptr;  // a child, made with the model
    void makeComparisons();

public:
    // ---- Navigation history ----
    std::optional<Place> currentPlace() const;
    ProjectNavigation& navigation() { return navigation_; }
    const ProjectNavigation& navigation() const { return navigation_; }

    // ---- Tabs, panels and run stepping ----
    // The navigator's tab, the run tab, the editor, inspector and line results shown or hidden,
    // the study pages, and stepping between the runs of one owner (kit/Model/ProjectTabs.h).
    ProjectTabs& tabs() { return *tabs_; }
    const ProjectTabs& tabs() const { return *tabs_; }

private:
    ProjectTabs* tabs_ = nullptr;  // a child, made with the model
    void makeTabs();

public:
    // ---- Running a script ----
    // The script a Run runs, whether it may run, starting the run, and the automatic preview after
    // an edit (kit/Model/ProjectRunning.h).
    ProjectRunning& running() { return *running_; }
    const ProjectRunning& running() const { return *running_; }

private:
    ProjectRunning* running_ = nullptr;  // a child, made with the model
    void makeRunning();

public:
    // The window's job followed to its end: the active job, its progress, failure and finished
    // record, and the application's callbacks for them (kit/Model/ProjectJobs.h).
    ProjectJobs& jobs() { return *jobs_; }
    const ProjectJobs& jobs() const { return *jobs_; }

    // ---- Checks ----
    // Each script's check and its kind (kit/Model/ProjectScriptChecks.h).
    ProjectScriptChecks& scriptChecks() { return *scriptChecks_; }
    const ProjectScriptChecks& scriptChecks() const { return *scriptChecks_; }

private:
    ProjectScriptChecks* scriptChecks_ = nullptr;  // a child, made with the model
    void makeScriptChecks();

public:
    // ---- Edits that could not be saved ----
    UnsavedEdits& unsaved() { return unsaved_; }
    const UnsavedEdits& unsaved() const { return unsaved_; }

    // ---- Parameter and setting actions ----
    // A script's saved values and the project's run settings, as actions (kit/Model/ProjectParams.h).
    ProjectParams& params() { return *params_; }
    const ProjectParams& params() const { return *params_; }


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
    // ---- Run library ----
    // The runs a library folder holds, the Runs pane's list, showing a run there, and removing runs
    // or moving them to the Trash with their undo (kit/Model/ProjectRuns.h).
    ProjectRuns& runLibrary() { return *runLibrary_; }
    const ProjectRuns& runLibrary() const { return *runLibrary_; }

private:
    ProjectRuns* makeRunLibrary();
    ProjectRuns* runLibrary_ = nullptr;  // a child, made with the model

public:
    // ---- Undo ----
    // The window's undo stack as the actions register on it, and the undo notice (kit/Model/ProjectUndo.h).
    ProjectUndo& undo() { return undo_; }
    const ProjectUndo& undo() const { return undo_; }

    // ---- Recipes and the benchmark's name ----
    // A run's recipe and the benchmark's name for the settings form are the parameters' part's
    // (params().recipe, params().nameBenchmark).

    // ---- Tries ----
    ProjectTries& tries() { return tries_; }
    const ProjectTries& tries() const { return tries_; }

    // ---- Previews ----
    // The home folder that holds "previews".
    std::filesystem::path home;

    // ---- Portfolios ----
    // Each portfolio's readiness, its run and the portfolio files' actions (kit/Model/ProjectPortfolios.h).
    ProjectPortfolios& portfolioActions() { return *portfolioActions_; }
    const ProjectPortfolios& portfolioActions() const { return *portfolioActions_; }
    // The Run command: the portfolio target, else a scan, else the script target
    // (kit/Model/RunCommand.h); the window's menus run it here too.
    RunCommand& runCommand() { return *runCommand_; }
    void runSelection() { runCommand_->runSelection(); }
    bool canRunSelection() { return runCommand_->canRunSelection(); }

private:
    ProjectPortfolios* portfolioActions_ = nullptr;  // a child, made with the model
    void makePortfolioActions();
    std::unique_ptr<RunCommand> runCommand_;  // made with the model

public:
    // ---- Live accounts ----
    // The accounts, their replays and problems, the Trade Live sheet and the orders written for a
    // broker (kit/Model/ProjectLive.h).
    ProjectLive& live() { return *live_; }
    const ProjectLive& live() const { return *live_; }

    // ---- Reproduce checks and wrong-result reports ----
    // The checks that runs reproduce and the reports of wrong results (kit/Model/ProjectRepro.h).
    ProjectRepro& reproChecks() { return *repro_; }
    const ProjectRepro& reproChecks() const { return *repro_; }

private:
    ProjectRepro* repro_ = nullptr;  // a child, made with the model
    void makeRepro();

public:
    // ---- Lockbox ----
    // The lockbox's log, its refusal and its actions (kit/Model/ProjectLockbox.h).
    ProjectLockbox& lockbox() { return *lockbox_; }
    const ProjectLockbox& lockbox() const { return *lockbox_; }

private:
    // The lockbox and the window as it sees it, children of the model made with it.
    ProjectLockbox* lockbox_ = nullptr;
    void makeLockbox();

public:
    // ---- From a figure to where it shows in detail ----
    // A trade, a security, a script line, a fall or a range of days on the run's Chart or Timeline
    // tab (kit/Model/ProjectFigureLinks.h).
    ProjectFigureLinks& figureLinks() { return *figureLinks_; }
    const ProjectFigureLinks& figureLinks() const { return *figureLinks_; }

private:
    ProjectFigureLinks* figureLinks_ = nullptr;  // a child, made with the model
    void makeFigureLinks();

public:
    // The visible script editor (kit/Model/ActiveEditor.h), read here too.
    ActiveEditor& editor() { return editor_; }
    const std::shared_ptr<ScriptEditorLink>& activeEditor() const { return editor_.activeEditor(); }

    // ---- Scans ----
    // Each script's scan state and the scan actions (kit/Model/ProjectScans.h).
    ProjectScans& scans() { return *scans_; }
    const ProjectScans& scans() const { return *scans_; }

private:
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

public:
    // ---- Renamed and moved scripts and portfolios ----
    // What follows a script or portfolio renamed, moved by another program or put back, and the
    // renames and moves made while the window is open (kit/Model/ProjectRenames.h).
    ProjectRenames& renames() { return *renames_; }
    const ProjectRenames& renames() const { return *renames_; }

private:
    std::unique_ptr<ProjectRenames> renames_;  // made with the model
    void makeRenames();
    void afterSelection(const std::optional<SidebarItem>& item);

    const std::filesystem::path folder_;
    const DataLibrary library_;
    EngineClient& engine_;
    RunPanelMemory runPanel_;
    RunsViewState runsView_;
    ProjectContents contents_;
    ProjectUndo undo_;
    ProjectPreviews previews_;

    ActiveEditor editor_;
    // The editor as the parts read it; only editor_ assigns it.
    const std::shared_ptr<ScriptEditorLink>& editorLink;
    // Shows a place gone back or forward to.
    void go(const Place& place);
    ProjectSelection selected_;
    // The selection as the model's own code reads it; only selected_ assigns it.
    const std::optional<SidebarItem>& selection_;
    ProjectFolders folders_;
    // The window's job, a child made with the model, and its active job as the model's own code
    // reads it; only jobs_ assigns it.
    ProjectJobs* jobs_;
    const std::optional<ActiveRun>& activeRun_;
    ProjectJobs* makeJobs();

    std::unique_ptr<ProjectData> data_;  // made with the model
    std::unique_ptr<ProjectData> makeData();
    // The open data as the model's own code reads it; only data_ assigns it.
    const std::optional<core::OpenInfo>& openData_;

    // Last: it reads the members above and goes before them.
    ProjectTries tries_;
    UnsavedEdits unsaved_;
    ProjectNavigation navigation_;
};

}  // namespace qm::kit
