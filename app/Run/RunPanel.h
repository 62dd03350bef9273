#pragma once
// The right-hand inspector of a project window: a bar of tabs (run settings, run info, and for a
// shown run its inspection range, the day's choices and holdings) over what the tab shows. For a
// script, the run settings tab stacks the mode picker (run, optimize, walk-forward), the mode's
// section, the run settings form and, pinned to the foot, the action that runs, searches or walks
// forward. Everything is read from the window's parts and drawn again when one of them changes.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/Run/RunSettingsSections.h"
#include "app/Search/SearchPanel.h"
#include "kit/Model/InspectorTab.h"
#include "kit/Model/RunEntry.h"

class QVBoxLayout;
class QTimer;

namespace qm::kit {
class ActiveEditor;
class EngineClient;
class ProjectChecks;
class ProjectComparisons;
class ProjectContents;
class ProjectData;
class ProjectFigureLinks;
class ProjectFolders;
class ProjectJobs;
class ProjectLive;
class ProjectNavigation;
class ProjectParams;
class ProjectPortfolios;
class ProjectPreviews;
class ProjectRepro;
class ProjectRuns;
class ProjectRunning;
class ProjectScans;
class ProjectScriptChecks;
class ProjectSelection;
class ProjectStartup;
class ProjectStudies;
class ProjectTabs;
class ProjectTries;
class ProjectUndo;
class RunCommand;
class RunPanelMemory;
class RunsViewState;
class UnsavedEdits;
struct DataLibrary;
}  // namespace qm::kit

namespace qm::app {

class PanelActionBar;
class RunExports;
class SegmentedChoice;
class SelectorBar;
class InspectorForm;

// The segmented choice of the panel's mode, bound to the run panel memory.
class ModePicker : public QWidget {
    Q_OBJECT
public:
    explicit ModePicker(kit::RunPanelMemory& memory, QWidget* parent = nullptr);
    SegmentedChoice* choice() const { return choice_; }

private:
    SegmentedChoice* choice_;
};

// What the panel shows and acts on, the parts it makes its pages, sections and actions from, and
// the parts whose announcements draw it again.
struct RunPanelModels {
    // Read by the panel itself: the selection, the inspector's tab, the runs' timelines and
    // inspection range, the scripts' checks, the scans, the search subject, the engine's status,
    // the Run command and the run panel's memory.
    kit::ProjectSelection& selection;
    kit::ProjectTabs& tabs;
    kit::ProjectComparisons& comparisons;
    kit::ProjectScriptChecks& checks;
    kit::ProjectScans& scans;
    kit::ProjectStudies& studies;
    kit::ProjectStartup& startup;
    kit::RunCommand& runCommand;
    kit::RunPanelMemory& memory;
    // Handed to the pages, sections and actions it makes.
    kit::ProjectContents& contents;
    kit::ProjectFolders& folders;
    kit::ProjectParams& params;
    kit::ProjectData& data;
    kit::ProjectJobs& jobs;
    kit::UnsavedEdits& unsaved;
    kit::ProjectPortfolios& portfolios;
    kit::ProjectRunning& running;
    kit::ProjectPreviews& previews;
    kit::ProjectRepro& repro;
    kit::ProjectFigureLinks& figureLinks;
    kit::ProjectTries& tries;
    kit::RunsViewState& runsView;
    const kit::DataLibrary& library;
    kit::EngineClient& engine;
    const std::filesystem::path& home;
    // Announce changes that draw the panel again as well.
    kit::ProjectNavigation& navigation;
    kit::ProjectUndo& undo;
    kit::ActiveEditor& editor;
    kit::ProjectChecks& runChecks;
    kit::ProjectRuns& runLibrary;
    kit::ProjectLive& live;
    // Calls `then`, for as long as `receiver` lives, each time the window announces that its kept
    // studies changed (which the window itself does when it forgets studies no longer listed);
    // unset: the panel follows only the folders' own announcements of them.
    std::function<void(QObject* receiver, std::function<void()> then)> followStudyCache;
};

class RunPanel : public QWidget {
    Q_OBJECT
public:
    explicit RunPanel(RunPanelModels models, QWidget* parent = nullptr);
    ~RunPanel() override;

    // The tabs the bar shows now, in order.
    std::vector<kit::InspectorTab> visibleTabs() const;
    static QString tabHelp(kit::InspectorTab tab);
    // Draws the panel again now (redraws are otherwise gathered and done once per event loop turn).
    void redraw();

    SelectorBar* tabBar() const { return tabs_; }
    PanelActionBar* actionBar() const { return actions_; }
    InspectorForm* form() const { return form_; }
    // The page of a run inspector shown now (run info, range, day's choices or holdings), kept
    // from one redraw to the next while it shows the same tab of the same run, or the selected
    // portfolio's own panel, kept while the same portfolio is selected; none otherwise.
    QWidget* inspectorPage() const { return page_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRedraw();
    void modelChanged(const QString& member);
    void scanChanged(const QString& member);
    QWidget* content();
    QWidget* emptyState(const QString& title, const QString& symbol, const QString& description);
    QWidget* setupPanel(const kit::ScriptFile& script);
    void keepCheck();
    // The inspector page the tab asks for, or none when the tab lacks what it needs.
    QWidget* runInspector(kit::InspectorTab tab, const kit::RunEntry& run);
    void exportRun(const kit::RunEntry& run, const std::string& kind);

    RunPanelModels m_;
    std::shared_ptr<SettingsFormState> formState_ = std::make_shared<SettingsFormState>();
    std::shared_ptr<FormulaDraft> formula_ = std::make_shared<FormulaDraft>();
    QVBoxLayout* stack_;
    SelectorBar* tabs_ = nullptr;
    QWidget* body_ = nullptr;
    InspectorForm* form_ = nullptr;
    PanelActionBar* actions_ = nullptr;
    QTimer* redrawTimer_;
    std::string checkedScript_;
    int scrollValue_ = 0;
    QWidget* page_ = nullptr;
    std::string pageKey_;
    RunExports* exports_ = nullptr;
};

}  // namespace qm::app
