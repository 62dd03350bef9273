#pragma once
// The lower part of a project window's script page: a bar with the editor toggle, the tabs of what
// is shown and the export menu, the notice bars, and under them the results of what the selection
// shows: a run on its tab, a finished search or walk-forward on its page, or "No Runs Yet".
// Everything it shows follows the window's parts that announce it.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/Results/RunTabPicker.h"
#include "app/Results/StudyPageModels.h"
#include "core/study/StudyFolder.h"
#include "kit/Model/RunTab.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Results/ResultsCache.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QUndoStack;
class QVBoxLayout;

namespace qm::kit {
struct DataLibrary;
class EngineClient;
class ProjectChecks;
class ProjectComparisons;
class ProjectContents;
class ProjectData;
class ProjectFigureLinks;
class ProjectFolders;
class ProjectJobs;
class ProjectParams;
class ProjectPreviews;
class ProjectRepro;
class ProjectScans;
class ProjectScriptChecks;
class ProjectSelection;
class ProjectTabs;
class ProjectTries;
class ProjectUndo;
class PreviewState;
class RunCommand;
class RunPanelMemory;
class RunsViewState;
}

namespace qm::app {

class NoticeBar;
class ResultsPane;
class RunExports;
class RunFailureNotice;
class SettingsProblemNotice;
class EngineLogNotice;
class UndoNoticeBar;
class StudyPage;
class SegmentedChoice;

// A two- or three-way segmented picker of a study's pages ("Verdict", "Stability", "Trials").
class SegmentPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentPicker(QStringList titles, QWidget* parent = nullptr);
    int selection() const { return selection_; }
    void setSelection(int index);
    QAbstractButton* button(int index) const;

signals:
    void chosen(int index);

private:
    int selection_ = 0;
    SegmentedChoice* choice_ = nullptr;
};

class PaneBar;

// What the results area reads and acts on in a project window, with the members each part
// announces that the area follows (a window's own: app/Results/ResultsAreaModels.h).
struct ResultsAreaModels {
    kit::ProjectSelection& selection;        // "selection", "chosenResults": what is shown
    kit::ProjectTabs& tabs;                  // "runTab", "editorHidden", "showsLineResults", "searchTab", "walkForwardTab"
    kit::ProjectContents& contents;          // "file", "scripts", "portfolios", "runs", "searches"
    kit::ProjectFolders& folders;            // "runFolderReloads"; the run and study folders read
    kit::ProjectData& data;                  // "openData", "dataNames"
    kit::ProjectJobs& jobs;                  // "activeRun", "lastFinished"
    kit::ProjectComparisons& comparisons;    // "compareChoices"; what a run is compared with
    kit::ProjectScriptChecks& scriptChecks;  // "checks"
    kit::ProjectScans& scans;                // whether a scan script's pane shows
    kit::ProjectPreviews& previews;          // the preview being made, or why it didn't run
    kit::ProjectTries& tries;                // a run's tries
    kit::ProjectRepro& reproChecks;          // "Check It Reproduces…", "Report a Wrong Result…"
    kit::ProjectChecks& runChecks;           // the Summary's and the Robustness tab's checks
    kit::ProjectFigureLinks& figureLinks;    // from a figure to the Timeline
    kit::ProjectParams& params;              // the late-start notice moves the run period's start
    kit::ProjectUndo& undo;                  // the undo notice
    kit::RunCommand& runCommand;             // the "No Runs Yet" page's Run
    kit::RunPanelMemory& runPanel;           // the failed script, the settings problem
    kit::RunsViewState& runsView;            // the baselines and the run library's problem
    kit::EngineClient& engine;
    const kit::DataLibrary& library;
    StudyPageModels study;                   // the page of a finished search or walk-forward
};

class ResultsArea : public QWidget {
    Q_OBJECT
public:
    // A results tab made by another area for a run (the Chart, the Orders); null keeps the placeholder.
    using TabSlot = std::function<QWidget*(kit::RunTab, const std::filesystem::path&)>;
    // The page of a scan script (the scan pane); null keeps "No Runs Yet".
    using ScanSlot = std::function<QWidget*(const kit::ScriptFile& script)>;

    ResultsArea(ResultsAreaModels models, kit::ResultsCache& cache, QWidget* parent = nullptr);
    ~ResultsArea() override;

    void setTabSlot(TabSlot slot);
    // The window's undo stack, which the undo notice's Undo goes through.
    void setUndoStack(QUndoStack* undo);
    // Shown in place of the run results while the model shows a scan.
    void setScanSlot(ScanSlot slot);

    // The text of the preview notice; nothing when it has nothing to say.
    static std::optional<QString> previewNotice(const kit::PreviewState& previews, const kit::ProjectSelection& selection);
    // "Run rsi2_pullback (Ctrl+R), and its results show here."
    static QString noRunsText(const std::optional<std::string>& owner);

    // For tests and pictures: the parts shown now.
    ResultsPane* pane() const { return pane_; }
    StudyPage* studyPage() const { return study_; }
    RunTabPicker* tabPicker() const { return picker_; }
    SegmentPicker* studyPicker() const { return studyPicker_; }
    QToolButton* editorToggle() const { return editorToggle_; }
    QToolButton* exportButton() const { return export_; }
    QMenu* exportMenu() const;
    QPushButton* runButton() const { return runButton_; }
    QWidget* currentContent() const;
    // The scan pane while one shows.
    QWidget* scanPane() const { return scan_; }
    NoticeBar* previewNoticeBar() const { return previewBar_; }
    // The undo, job failure and settings problem notices under the bar (each hidden while empty).
    UndoNoticeBar* undoNotice() const { return undoNotice_; }
    RunFailureNotice* runFailureNotice() const { return failureNotice_; }
    SettingsProblemNotice* settingsProblemNotice() const { return settingsNotice_; }
    EngineLogNotice* engineLogNotice() const { return engineLogNotice_; }
    const std::map<std::string, core::StudyFolder>& studies() const { return studies_; }
    // The title of what the content shows: "Summary", "No Runs Yet", the study's name.
    QString shownTitle() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void update(const QString& member);
    void updateBar();
    void fitBar();
    void updateNotices();
    void updateContent();
    void loadStudies();
    void loadStudy(size_t index, uint64_t generation);
    void buildExportMenu();

    ResultsAreaModels m_;
    kit::ResultsCache& cache_;
    TabSlot tabSlot_;
    std::map<std::string, core::StudyFolder> studies_;
    std::vector<std::string> studiesWanted_;
    bool studiesLoading_ = false;
    uint64_t studyGeneration_ = 0;

    QToolButton* editorToggle_ = nullptr;
    RunTabPicker* picker_ = nullptr;
    SegmentPicker* studyPicker_ = nullptr;
    int studyKind_ = 0;  // 0 none, 1 search, 2 walk-forward
    // How many times the shown run's folder, and the listed runs' folders together, had changed on
    // disk when last looked at.
    uint64_t shownChanges_ = 0;
    uint64_t listedChanges_ = 0;
    uint64_t listedFolderChanges() const;
    QHBoxLayout* tabsRow_ = nullptr;
    QProgressBar* previewSpinner_ = nullptr;
    QToolButton* export_ = nullptr;
    PaneBar* bar_ = nullptr;
    RunExports* exports_ = nullptr;
    NoticeBar* previewBar_ = nullptr;
    UndoNoticeBar* undoNotice_ = nullptr;
    RunFailureNotice* failureNotice_ = nullptr;
    SettingsProblemNotice* settingsNotice_ = nullptr;
    EngineLogNotice* engineLogNotice_ = nullptr;
    QVBoxLayout* notices_ = nullptr;
    QStackedWidget* content_ = nullptr;
    ResultsPane* pane_ = nullptr;
    StudyPage* study_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QPushButton* runButton_ = nullptr;
    QString studyShown_;
    ScanSlot scanSlot_;
    QWidget* scan_ = nullptr;  // the scan pane shown now, made for scanKey_
    std::string scanKey_;
};

}  // namespace qm::app
