#pragma once
// One script of a project, open for editing: the bar offering to resolve a change on disk, the
// find bar, the script text, the list of its problems and the status bar, top to bottom. The pane
// owns the script's editor controller, keeps the run the window shows beside the script (the
// selected run when it was made from this script) for the status bar's headline, brings in checks
// the project made without the editor, and carries out the project's requests to reveal a problem.
// Hosted by the project window's script page; closing the pane saves pending edits.
#include <QFrame>
#include <QWidget>
#include <memory>
#include <optional>

#include "kit/Editor/IssueJumps.h"
#include "kit/Editor/ScriptEditor.h"
#include "kit/Model/ScriptFile.h"

class QTimer;
class QDialog;
class QMessageBox;

namespace qm::kit {
class ProjectComparisons;
class ProjectFolders;
class ProjectModel;
class ProjectNavigation;
class ProjectSelection;
class ProjectTabs;
struct RunEntry;
}

namespace qm::app {

class ScriptTextView;
class IssueList;
class DiskChangeBar;
class EditorStatusBar;
class FindBar;
class OverlayPanel;
class LineResultsView;
struct RunHeadline;

// What the pane and its script's editor read and change of the project window's model.
struct EditorPaneModels {
    kit::ScriptEditorModels editor;        // what the script's editor reads and changes
    kit::ProjectSelection& selection;      // the selected run and the chosen results; issue jumps select
    kit::ProjectNavigation& navigation;    // the requests to reveal a problem
    kit::ProjectTabs& tabs;                // whether line results show; issue jumps show the editor
    kit::ProjectFolders& folders;          // the runs' folders, their numbers and the previews
    kit::ProjectComparisons& comparisons;  // the run the shown one is compared with

    // The parts the issue jumps across the project's scripts take.
    kit::IssueJumpModels issueJumps() const;
    // The window model's own parts.
    static EditorPaneModels of(kit::ProjectModel& model);
};

class EditorPane : public QWidget {
    Q_OBJECT
public:
    EditorPane(EditorPaneModels project, kit::ScriptFile script, QWidget* parent = nullptr);
    ~EditorPane() override;

    kit::ScriptEditor& editor() { return *editor_; }
    ScriptTextView* textView() const { return view_; }
    IssueList* issueList() const { return issues_; }
    DiskChangeBar* diskBar() const { return diskBar_; }
    EditorStatusBar* statusBar() const { return status_; }
    FindBar* findBar() const { return find_; }
    LineResultsView* lineResults() const { return lines_; }
    OverlayPanel* listPanel() const { return listPanel_; }
    OverlayPanel* tipPanel() const { return tipPanel_; }
    OverlayPanel* helpPanel() const { return helpPanel_; }
    OverlayPanel* stepPanel() const { return stepPanel_; }
    const kit::ScriptFile& script() const { return script_; }
    std::shared_ptr<const core::RunFolder> shownRun() const { return shownRun_; }

    // Set by the host: opens the results' Summary tab, and the help window at an anchor.
    std::function<void()> openSummary;
    std::function<void(const std::string& anchor)> openHelp;

    // Editor menu ▸ Rename…: asks for the new name of the param or binding at the caret. The two
    // hooks are the alerts (tests replace them); by default they are modal dialogs on the window.
    void renameAtInsertionPoint();
    std::function<std::optional<QString>(const QString& message, const QString& informative, const QString& name)> askName;
    std::function<void(const QString& message, const QString& informative)> alert;
    // The default forms of the two: the dialog asking for the new name (its one line edit holds
    // the name) and the alert telling why nothing was renamed.
    static QDialog* renameDialog(QWidget* parent, const QString& message, const QString& informative, const QString& name);
    static QMessageBox* renameAlert(QWidget* parent, const QString& message, const QString& informative);

    // The headline the status bar shows for the shown run (none without one).
    std::optional<RunHeadline> headline() const;

    // The narrowest editor row that keeps the column of what each line did beside the text; a
    // narrower one gives the text the whole row.
    static constexpr int columnRowWidth = 588;
    // Whether the column shows: line results are on, the row is wide enough, and the column has
    // something to show (the shown run's line results, or the script's params).
    bool showsColumn() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeColumn();
    void arrange();
    void followSelectedRun();
    void followComparedRun();
    void takeProjectCheck();
    void carryOutReveal();
    void refreshHeadline();
    void showList();
    void showTip();
    void showQuickHelp();
    QRect anchor(kit::TextRange range) const;

    const EditorPaneModels project_;
    const kit::ScriptFile script_;
    std::unique_ptr<kit::ScriptEditor> editor_;
    ScriptTextView* view_ = nullptr;
    IssueList* issues_ = nullptr;
    QFrame* issuesDivider_ = nullptr;
    DiskChangeBar* diskBar_ = nullptr;
    QFrame* diskDivider_ = nullptr;
    EditorStatusBar* status_ = nullptr;
    FindBar* find_ = nullptr;
    OverlayPanel* listPanel_ = nullptr;
    OverlayPanel* tipPanel_ = nullptr;
    OverlayPanel* helpPanel_ = nullptr;
    OverlayPanel* stepPanel_ = nullptr;
    LineResultsView* lines_ = nullptr;
    QTimer* stepHiding_ = nullptr;
    std::shared_ptr<const core::RunFolder> shownRun_;
    std::shared_ptr<const core::RunFolder> comparedRun_;
    std::string shownRunName_, comparedRunName_;
    uint64_t runLoads_ = 0, comparedLoads_ = 0;
};

}  // namespace qm::app
