#pragma once
// The content of a project window once its model exists: the sidebar, the detail chosen for the
// selection and the inspector, side by side in a splitter. Other areas plug their views in through
// small places: the sidebar, the inspector, the pages of selections without a script page (the
// runs history, the data page, a live account), the script and portfolio editors, and the run
// tabs made elsewhere. Each place has a working default.
#include <QSplitter>
#include <QUuid>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "kit/Model/SidebarItem.h"
#include "kit/Results/ResultsCache.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QUndoCommand;
class QUndoStack;

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

class ProjectPane;

// The default sidebar: the project's scripts, portfolios, runs and studies in one list, selecting
// what the user clicks and following the model's selection.
class ProjectSidebar : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSidebar(kit::ProjectModel& model, QWidget* parent = nullptr);
    QTreeWidget* tree() const { return tree_; }
    void refresh();

private:
    void follow();
    kit::ProjectModel& model_;
    QTreeWidget* tree_;
    bool filling_ = false;
};

// Takes the project model's undo notice away: 15 seconds after it shows (a newer notice gets its
// own 15 seconds), at once after an undo or a redo on the window's stack, and after any other
// undoable change (a command pushed under another name than the notice's action). A notice with no
// action is a message, such as why an undo failed, and goes only with its time.
class UndoNoticeRetirer : public QObject {
    Q_OBJECT
public:
    static constexpr int lifetimeMs = 15000;
    UndoNoticeRetirer(kit::ProjectModel& model, QUndoStack& stack, QObject* parent = nullptr);
    int lifetime() const;
    void setLifetime(int ms);

private:
    void noticeChanged();
    void stackMoved(int index);
    void remember();

    kit::ProjectModel& model_;
    QUndoStack& stack_;
    QTimer* expiry_;
    QUuid timed_;
    // The stack as it was before its latest move: where it stood and the command a redo brings back.
    int index_ = 0;
    const QUndoCommand* nextRedo_ = nullptr;
};

class ProjectView : public QWidget {
    Q_OBJECT
public:
    // A page for a selection without a script page; null keeps the default.
    using PageFactory = std::function<QWidget*(const kit::SidebarItem&)>;

    // The widths the inspector column may be dragged between.
    static constexpr int inspectorLeastWidth = 260;
    static constexpr int inspectorMostWidth = 420;
    // The inspector's width where the window has room for it; the detail keeps at least this much
    // before the inspector narrows towards its least width.
    static constexpr int inspectorIdealWidth = 290;
    static constexpr int detailRoomBesideInspector = 640;
    // The inspector's width for a column of `columns` (the detail and the inspector together).
    static int inspectorWidthFor(int columns, int wanted) {
        const int most = std::clamp(wanted, inspectorLeastWidth, inspectorMostWidth);
        return std::clamp(columns - detailRoomBesideInspector, inspectorLeastWidth, most);
    }
    // The navigator narrows with the window: at most 3/16 of the view's width, within these, but
    // not below what its names need whole (`names`) as far as `navigatorNamesMostWidth`.
    static constexpr int navigatorLeastWidth = 150;
    static constexpr int navigatorMostWidth = 360;
    static constexpr int navigatorNamesMostWidth = 200;
    static int navigatorMostWidthFor(int viewWidth, int names = 0) {
        return std::clamp(std::max(viewWidth * 3 / 16, std::min(names, navigatorNamesMostWidth)), navigatorLeastWidth,
                          navigatorMostWidth);
    }

    ProjectView(kit::ProjectModel& model, QWidget* parent = nullptr);
    ~ProjectView() override;

    // Replaces the sidebar (the navigator) and the inspector (the run panel); the view owns them.
    void setSidebar(QWidget* sidebar);
    void setInspector(QWidget* inspector);
    // The page shown for one kind of selection: history (the runs pane), live (a live account's
    // page), data (the project's data page).
    void setPage(kit::SidebarItem::Case kind, PageFactory factory);
    // The page of a project without scripts, portfolios or runs and nothing selected.
    void setEmptyPage(std::function<QWidget*()> factory);

    ProjectPane* pane() const { return pane_; }
    QSplitter* splitter() const { return splitter_; }
    QWidget* sidebar() const { return sidebar_; }
    QWidget* inspector() const { return inspector_; }
    QWidget* detail() const;
    kit::ResultsCache& cache() { return cache_; }
    // Retires the model's undo notice by the window's undo stack and a clock.
    UndoNoticeRetirer* followUndoStack(QUndoStack& stack);
    UndoNoticeRetirer* undoNotices() const { return undoNotices_; }
    // Whether the inspector column shows now.
    bool inspectorShown() const;
    // The user closed or opened the inspector column (as dragging the splitter does).
    void inspectorDragged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void update(const QString& member);
    void boundSidebar();
    // The navigator's and the inspector's widths for the view's width (resizeEvent).
    void arrangeColumns();
    // What the navigator's names need whole; 0 for a sidebar that says nothing of its names.
    int sidebarNamesWidth() const;
    void followSidebarNames();
    void updateDetail();
    void updateInspector();
    QWidget* unavailable(const QString& title, const QString& text, const QString& symbol = {});

    kit::ProjectModel& model_;
    kit::ResultsCache cache_;
    QSplitter* splitter_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    QWidget* inspector_ = nullptr;
    ProjectPane* pane_ = nullptr;
    QWidget* page_ = nullptr;  // the page shown for a selection without a script page
    std::map<kit::SidebarItem::Case, PageFactory> pages_;
    std::function<QWidget*()> emptyPage_;
    std::string pageKey_;
    // Whether the keys are in the detail: set as the focus comes and goes, and kept when the
    // widget that had them is hidden or taken away under them (a page or an editor going).
    bool keysInDetail_ = false;
    bool arranging_ = false;
    int navigatorWanted_ = 240;  // the navigator's width as last set by a drag
    int inspectorWanted_ = inspectorIdealWidth;  // the inspector's width as last set by a drag
    UndoNoticeRetirer* undoNotices_ = nullptr;
};

}  // namespace qm::app
