#pragma once
// The Runs pane: the project's runs of the chosen library folder that match the search, in the
// runs table, under a bar that names the folder, counts the runs and offers grouping, flagging,
// tagging, running a run's script again and opening it; notice bars offer the undo of a move to
// the Trash, report a problem with the run marks, and warn about runs of another engine version.
// Below the table a hint offers to compare the latest two runs. Made from the window's project
// models; the search field (`searchField()`) sits in the window's toolbar while the pane shows.
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/History/RunColumns.h"
#include "app/History/RunSearchField.h"
#include "kit/History/HistoryModel.h"
#include "kit/History/RunTableText.h"

class QInputDialog;
class QLabel;
class QToolButton;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QUndoStack;
class QMenu;
class QVBoxLayout;
class QScrollArea;

namespace qm::kit {
struct DataLibrary;
class EngineClient;
class ProjectComparisons;
class ProjectModel;
class ProjectContents;
class ProjectData;
class ProjectFigureLinks;
class ProjectFolders;
class ProjectJobs;
class ProjectRepro;
class ProjectRunning;
class ProjectRuns;
class ProjectSelection;
class ProjectStartup;
class ProjectUndo;
class RunsViewState;
}

namespace qm::app {

class RunTable;
class NoticeBar;
class UndoNoticeBar;
class ComparisonView;
class Unavailable;

// The window's models the Runs pane shows and acts on.
struct HistoryPaneModels {
    kit::RunsViewState& runsView;          // the library folder shown, the search, grouping, flags and tags
    kit::ProjectRuns& runLibrary;          // the runs picked in the table, and moving runs to the Trash
    const kit::ProjectContents& contents;  // the project's runs, scripts and file, and its folder
    const kit::ProjectFolders& folders;    // the runs' numbers
    kit::ProjectSelection& selection;      // the sidebar's selection, which opening a run sets
    kit::ProjectRunning& running;          // runs a run's script again
    const kit::ProjectJobs& jobs;          // the run going, which holds Run Again back
    kit::ProjectRepro& reproChecks;        // the reproduction checks and wrong-result reports
    kit::ProjectComparisons& comparisons;  // comparing with the previous run, and the baselines
    const kit::ProjectStartup& startup;    // the engine's status, which the version notice reads
    kit::ProjectUndo& undo;                // the undo notice of a move to the Trash
    kit::ProjectFigureLinks& figureLinks;  // the comparison's way to a run's figures
    const kit::ProjectData& data;          // the open data and the library's names the comparison shows
    const kit::DataLibrary& library;       // the data's names and last days by fingerprint
    kit::EngineClient& engine;             // the window's engine, which reads the runs compared

    // The window model's own parts.
    static HistoryPaneModels of(kit::ProjectModel& model);
};

class HistoryPane : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPane(HistoryPaneModels project, QWidget* parent = nullptr);
    ~HistoryPane() override;

    // The question before runs go to the Trash: a warning whose words are held to a readable width
    // (the icon stays beside them), with Cancel the default button, so Return never deletes.
    // `move` is set to its "Move to Trash" button.
    static std::unique_ptr<QMessageBox> deletionQuestion(const kit::RunTableText::DeletionPrompt& prompt, QWidget* parent,
                                                         QPushButton** move = nullptr);

    kit::HistoryModel& model() { return *model_; }
    RunTable* table() const { return table_; }
    RunSearchField* searchField() const { return search_; }
    // Where the search field goes while the pane shows: a place in the window's toolbar (a widget
    // with a box layout), or null to keep it hidden. Asked each time the pane is shown.
    std::function<QWidget*()> searchPlace;
    // The window's undo stack, for the undo notice's Undo button.
    void setUndoStack(QUndoStack* stack);

    // Replaceable for tests: the Trash confirmation (true: move), the failure alert, the new tag's
    // name (none: cancelled), opening a help section.
    std::function<bool(const kit::RunTableText::DeletionPrompt&)> confirm;
    std::function<void(const QString& title, const QString& message)> alert;
    std::function<std::optional<std::string>()> askTagName;
    std::function<void(const std::string& anchor)> openHelp;

    // "12 runs, 3 selected".
    QString countText() const;
    QString folderTitle() const;
    // What the content area shows: "noRunsYet", "table" or "noRuns".
    QString contentState() const;
    QString emptyDescription() const;
    std::vector<kit::HistoryRow> rows() const;
    // The deletion flow for these run folder names.
    void confirmDeletion(const std::set<std::string>& names);
    // The menu the table shows for these runs (built fresh each time).
    std::unique_ptr<QMenu> runMenu(const std::set<std::string>& names);
    // The two runs "Compare Latest Two" would pick, when there are two.
    std::optional<std::set<std::string>> latestTwo() const;
    // The table's height for an area this high.
    static int tableHeight(int area, int rows, bool comparing);
    // The "New Tag" prompt: its title, message, field and buttons.
    static void prepareTagDialog(QInputDialog& dialog);

    QToolButton* flagButton() const { return flag_; }
    QToolButton* groupButton() const { return group_; }
    QToolButton* tagsButton() const { return tags_; }
    QToolButton* runAgainButton() const { return runAgain_; }
    QToolButton* openScriptButton() const { return openScript_; }
    QPushButton* compareLatestButton() const { return compareLatest_; }
    QWidget* compareHint() const { return hint_; }
    // The empty state now shown; none while the table shows.
    Unavailable* emptyState() const;
    ComparisonView* comparisonView() const { return comparison_; }
    QScrollArea* comparisonScroll() const { return comparisonScroll_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QString countText(size_t listed) const;
    QString contentState(const std::vector<kit::HistoryRow>& listed) const;
    static std::optional<std::set<std::string>> latestTwo(const std::vector<kit::HistoryRow>& listed);
    void scheduleRefresh();
    void rebuildTagMenu(QMenu* menu, const std::set<std::string>& ids);
    void newTag(const std::set<std::string>& ids);
    std::optional<kit::RunEntry> singleRun() const;
    void fitTable();
    void startCompare();

    HistoryPaneModels project_;
    std::unique_ptr<kit::HistoryModel> model_;
    RunColumns::Arrangement columns_;
    bool refreshQueued_ = false;

    QLabel* title_;
    QLabel* count_;
    QToolButton* group_;
    QToolButton* flag_;
    QToolButton* tags_;
    QToolButton* runAgain_;
    QToolButton* openScript_;
    QVBoxLayout* notices_;
    // The offer to undo a move to the Trash, as the results area shows it.
    UndoNoticeBar* undoNotice_ = nullptr;
    NoticeBar* problemBar_ = nullptr;
    NoticeBar* engineBar_ = nullptr;
    QStackedWidget* content_;
    QWidget* emptyPage_;
    Unavailable* empty_ = nullptr;
    RunTable* table_;
    QWidget* tableArea_;
    QProgressBar* hintBusy_;
    QLabel* hintReading_;
    QLabel* hintTitle_;
    QLabel* hintText_;
    QPushButton* compareLatest_;
    // Lives in the toolbar while the pane shows there; the toolbar may go first.
    QPointer<RunSearchField> search_;
    QWidget* hint_ = nullptr;
    QScrollArea* comparisonScroll_ = nullptr;
    ComparisonView* comparison_ = nullptr;
};

}  // namespace qm::app
