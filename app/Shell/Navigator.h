#pragma once
// The left column of a project window: a strip of four tabs (the project's scripts, portfolios
// and live accounts; its run history and studies; the issues of its scripts and of the shown run;
// its data), the chosen tab's list, and a foot with the add menu and the filter field. Every
// choice goes back to the window's project model; the filter text is the navigator's own.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/Model/NavigatorTab.h"
#include "kit/Run/RunWarningsLoad.h"

class QLabel;
class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
class QTimer;

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

class SelectorBar;
class Unavailable;

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(kit::ProjectModel& project, QWidget* parent = nullptr);

    static QString tabHelp(kit::NavigatorTab tab);
    const QString& filter() const { return filter_; }
    void setFilter(const QString& text);
    QTreeWidget* list() const { return list_; }
    // The Issues tab's empty state, over the list while no script or shown run has an issue.
    Unavailable* noIssues() const { return noIssues_; }
    // The Project tab's search-unavailable view, over the list while the filter matches nothing.
    Unavailable* noResults() const { return noResults_; }
    SelectorBar* tabBar() const { return tabs_; }
    QLineEdit* filterField() const { return filterField_; }
    // The rounded box that holds the filter's symbol, field and clear button.
    QWidget* filterBox() const { return filterBox_; }
    static constexpr int footHeight = 30;
    static constexpr int filterBoxHeight = 20;
    QToolButton* clearFilterButton() const { return clearFilter_; }
    QToolButton* addButton() const { return add_; }
    // Lists the project's scripts, portfolios, runs and studies afresh from disk.
    void refreshLists();
    // Asks, then moves the current script or portfolio to the Trash.
    void deleteCurrent();
    // The question before a script or portfolio goes to the Trash, by Delete or its row's Move to
    // Trash…: answers whether to go ahead. Unset, the application asks it (set in tests to answer
    // at once).
    std::function<bool(const QString& name, const QString& note)> confirmTrash;
    // Opens the data library window (set by the window that hosts the navigator).
    std::function<void()> openDataLibrary;
    // Opens the broker-file chooser for the selected live account (set by the hosting window).
    std::function<void()> chooseBrokerFiles;
    // The question before a live account goes to the Trash (replaceable in tests).
    std::function<bool(const QString& title, const QString& note)> confirmLiveTrash;
    // The menu a row offers (a script's, portfolio's, live account's or study's), or none.
    std::unique_ptr<QMenu> contextMenu(QTreeWidgetItem* row);
    // The row for a script, portfolio, live account, library folder or study, if listed.
    QTreeWidgetItem* row(const QString& key) const;
    // The line a row shows under its title (an issue's place in its script, the data's count of
    // securities); empty for a row of one line.
    static QString secondLine(const QTreeWidgetItem* row);
    // Clicks a row as the user would.
    void choose(QTreeWidgetItem* item);

    // The equity series read for a run folder, shared by every window.
    static std::map<std::string, std::vector<double>>& sparkCache();

    // The navigator's width at which every name on the Project tab shows whole beside nothing and
    // every study on the Runs tab shows its subject and caption whole (the wider of the two, once
    // each tab has been listed); 0 before either has been.
    int namesWidth() const { return namesWidth_; }

signals:
    void namesWidthChanged();

protected:
    void showEvent(QShowEvent*) override;
    // Another appearance: the foot's symbols are tinted again and the rows drawn afresh.
    void changeEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int namesWidth_ = 0;
    int projectNeed_ = 0, studiesNeed_ = 0;
    void measureStudies();
    void settleNamesWidth();
    // The Trash question of a script or portfolio: `confirmTrash`, else the application's.
    std::function<bool(const QString& name, const QString& note)> trashConfirmation();
    void scheduleRedraw();
    void redraw();
    void fillProject();
    void fillRuns();
    void fillIssues();
    void fillData();
    void walkChecks();
    QTreeWidgetItem* section(const QString& title);
    QTreeWidgetItem* item(QTreeWidgetItem* section, const QString& title, const QString& symbol, const QString& key);
    // The row's trailing mark: the running ring while the window's job is this row's script or
    // portfolio (`running`), else the sparkline of `owner`'s latest run.
    void addSpark(QTreeWidgetItem* item, const std::string& owner, bool running);
    // The sparklines take the selection's ink on the selected row and their own colour elsewhere.
    void markSelectedSparks();
    // Whether a row's name shows whole beside the sparkline's column at the list's width now.
    // What a row of a section keeps beside its name: indentation, symbol, margins and padding.
    int beside() const;
    bool fitsBesideSpark(const QTreeWidgetItem* item) const;
    void addLiveMark(QTreeWidgetItem* item, const std::string& account);
    void picked(QTreeWidgetItem* item);
    std::string currentKey() const;
    void tintFoot();

    kit::ProjectModel& project_;
    QString filter_;
    SelectorBar* tabs_;
    QTreeWidget* list_;
    Unavailable* noIssues_;
    Unavailable* noResults_ = nullptr;
    QWidget* filterBox_;
    QLineEdit* filterField_;
    QToolButton* clearFilter_;
    QToolButton* add_;
    QLabel* funnel_;
    QTimer* redrawTimer_;
    bool filling_ = false;
    uint64_t walk_ = 0;  // the check walk of the Issues tab; a new number stops the old walk
    bool reclick_ = false;  // the tab pressed now is the one shown
    bool walked_ = false;  // the walk of this visit to the Issues tab has started
    QString pickedIssue_;  // the Issues tab's picked row in this visit: picking it again does nothing
    kit::RunWarningsLoad* runWarnings_ = nullptr;  // the shown run's warnings, while the Issues tab is shown
};

}  // namespace qm::app
