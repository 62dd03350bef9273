/*
 * Builds a project window's content as three splitter columns: a sidebar, a detail stack and an
 * inspector, kept in step with the project model through its changed signal. A click in the
 * default sidebar sets the model's selection, and the signal that names "selection" brings the
 * sidebar highlight, the detail and the inspector into line. The detail is either the shared pane
 * or one page built on demand and remembered by a key. Column widths come from the last drag,
 * bounded again at each resize, with a flag that tells the view's own arranging from the user's. A
 * separate helper watches an undo stack and a timer to decide when the model's undo notice goes.
 */
#include "app/Shell/ProjectWindowView.h"

#include "app/Results/ResultSection.h"
#include "app/Shell/Navigator.h"

#include <QApplication>
#include <QDateTime>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Shell/ProjectWindowPane.h"
#include "kit/Design/TextMarks.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::app {

namespace {

QString viewText(const std::string& s) { return QString::fromStdString(s); }

// Tree items keep their selection key under this role. Group headings carry none, which is how the
// click handler tells them from entries.
constexpr int itemRole = Qt::UserRole + 1;

// Decides two things at once: whether the inspector column may show, and, in updateDetail, whether
// the shared pane is shown instead of a page. A kind added here moves to the pane as well.
bool hasInspector(const std::optional<kit::SidebarItem>& s) {
    if (!s) return false;
    using C = kit::SidebarItem::Case;
    return s->kind == C::script || s->kind == C::portfolio || s->kind == C::run || s->kind == C::search;
}

// The kind's number, a colon, then the payload. The payload may itself hold colons, so a reader
// must cut at the first one: kind 2 with payload "a:b" gives "2:a:b".
QString itemKey(const kit::SidebarItem& item) { return QString::number(int(item.kind)) + u':' + viewText(item.payload); }

// The default inspector: what the selection is, and the run settings it runs with.
class SelectionInfo : public QWidget {
public:
    explicit SelectionInfo(kit::ProjectModel& model) : model_(model) {
        setObjectName(QStringLiteral("selectionInfo"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(14, 12, 14, 12);
        title_ = new QLabel;
        title_->setFont(Fonts::sectionTitle());
        title_->setWordWrap(true);
        v->addWidget(title_);
        form_ = new QFormLayout;
        form_->setLabelAlignment(Qt::AlignLeft);
        v->addLayout(form_);
        v->addStretch(1);
        // These are the model members the rows are built from. A row that reads something else
        // needs that member's name added here, or it goes stale.
        connect(&model_, &kit::ProjectModel::changed, this, [this](const QString& m) {
            if (m == QStringLiteral("selection") || m == QStringLiteral("runs") || m == QStringLiteral("file") ||
                m == QStringLiteral("openData"))
                refresh();
        });
        refresh();
    }

private:
    // The value can be selected with the mouse for copying. Its accessible name goes through
    // TextMarks::plain because callers pass script names wrapped by TextMarks::isolated.
    void row(const QString& label, const QString& value) {
        auto* l = new QLabel(value);
        l->setAccessibleName(kit::TextMarks::plain(value));
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form_->addRow(label, l);
    }
    // Rebuilds the form from nothing; removeRow also deletes the row's widgets, so no label
    // pointer may be kept between calls. The cases are tried in order: a run, then a study, then
    // the owner with its parameters and dates.
    void refresh() {
        while (form_->rowCount() > 0) form_->removeRow(0);
        const auto& settings = model_.file().run;
        // A selected run counts here only while the selection itself is a run; otherwise the later
        // cases describe the selection.
        if (auto run = model_.selectedRun(); run && model_.selection() && model_.selection()->kind == kit::SidebarItem::Case::run) {
            title_->setText(QStringLiteral("Run %1").arg(model_.runNumber(*run)));
            row(QStringLiteral("Script"), kit::TextMarks::isolated(viewText(run->script)));
            if (run->created) {
                row(QStringLiteral("Made"), QString::fromStdString(kit::DateText::formatted(*run->created)));
            }
            row(QStringLiteral("Folder"), viewText(run->id()));
            return;
        }
        // Returns before the date rows: a study shows its script alone, as the Start and End rows
        // below come from the project file's current run settings.
        if (auto search = model_.selectedSearch()) {
            title_->setText(viewText(search->id()));
            row(QStringLiteral("Script"), kit::TextMarks::isolated(viewText(search->script)));
            return;
        }
        auto owner = model_.ownerName();
        title_->setText(owner ? viewText(*owner) : QStringLiteral("Nothing Selected"));
        if (!owner) return;
        // Without a selected script, as with a portfolio, the parameter rows are left out and the
        // dates still follow.
        if (auto script = model_.selectedScript()) {
            for (const auto& [name, value] : model_.params().savedParams(*script))
                row(viewText(name), viewText(kit::Format::paramValue(value)));
        }
        // An unset date is a valid setting and is shown as the data's own limit rather than as a
        // blank.
        row(QStringLiteral("Start"), settings.start ? viewText(kit::DateText::day(*settings.start)) : QStringLiteral("The data\u2019s first day"));
        row(QStringLiteral("End"), settings.end ? viewText(kit::DateText::day(*settings.end)) : QStringLiteral("The data\u2019s last day"));
    }

    kit::ProjectModel& model_;
    QLabel* title_;
    QFormLayout* form_;
};

}  // namespace

// ---- Default sidebar ----

ProjectSidebar::ProjectSidebar(kit::ProjectModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("projectSidebar"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setIndentation(12);
    v->addWidget(tree_);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // refresh and follow move the current item themselves. Without the flag, those moves would
        // be written back to the model as if the user had clicked.
        if (filling_ || !item) return;
        const QVariant v = item->data(0, itemRole);
        if (!v.isValid()) return;
        // Undoes itemKey: for "2:a:b" the first part gives kind 2, and section from field 1 to the
        // end gives "a:b" with its inner colon kept. Taking the second part of the split would
        // lose the ":b".
        const QStringList parts = v.toString().split(u':');
        const auto kind = kit::SidebarItem::Case(parts.value(0).toInt());
        const std::string payload = v.toString().section(u':', 1).toStdString();
        model_.setSelection(kit::SidebarItem{kind, payload});
    });
    // A changed list needs new items, while a changed selection just moves the highlight and
    // leaves the items alone.
    connect(&model_, &kit::ProjectModel::changed, this, [this](const QString& m) {
        if (m == QStringLiteral("scripts") || m == QStringLiteral("portfolios") || m == QStringLiteral("runs") ||
            m == QStringLiteral("studyCache") ||
            m == QStringLiteral("searches") || m == QStringLiteral("liveAccounts"))
            refresh();
        else if (m == QStringLiteral("selection"))
            follow();
    });
    refresh();
}

// Throws the items away and builds them again from the model's lists, so item pointers do not
// outlive a call. Clearing also drops the highlight, hence follow at the end.
void ProjectSidebar::refresh() {
    filling_ = true;
    tree_->clear();
    const QPalette pal = palette();
    auto group = [&](const QString& title) {
        auto* g = new QTreeWidgetItem(tree_, {title});
        // Enabled but not selectable: a heading looks normal and cannot be highlighted as a
        // choice.
        g->setFlags(Qt::ItemIsEnabled);
        QFont f = Fonts::style(TextStyle::caption);
        f.setBold(true);
        g->setFont(0, f);
        g->setForeground(0, Palette::secondary(pal));
        // Top-level items have no expand arrow in this tree, so a group has to start open for its
        // entries to be seen.
        g->setExpanded(true);
        return g;
    };
    auto add = [&](QTreeWidgetItem* g, const QString& title, const QString& symbol, const kit::SidebarItem& item) {
        auto* i = new QTreeWidgetItem(g, {title});
        i->setIcon(0, Symbols::icon(symbol, Palette::accent(pal)));
        i->setData(0, itemRole, itemKey(item));
    };
    if (!model_.scripts().empty()) {
        auto* g = group(QStringLiteral("Scripts"));
        for (const auto& s : model_.scripts()) add(g, viewText(s.name()), QStringLiteral("doc.text"), kit::SidebarItem::script(s.relativePath));
    }
    if (!model_.portfolios().empty()) {
        auto* g = group(QStringLiteral("Portfolios"));
        for (const auto& p : model_.portfolios())
            add(g, viewText(p.name()), QStringLiteral("square.stack.3d.up"), kit::SidebarItem::portfolio(p.relativePath));
    }
    if (!model_.runs().empty()) {
        auto* g = group(QStringLiteral("Runs"));
        for (const auto& r : model_.runs())
            add(g, viewText(r.script) + QStringLiteral(" \u00B7 Run %1").arg(model_.runNumber(r)), QStringLiteral("chart.xyaxis.line"),
                kit::SidebarItem::run(r.id()));
    }
    if (!model_.searches().empty()) {
        auto* g = group(QStringLiteral("Studies"));
        for (const auto& s : model_.searches())
            add(g, viewText(s.script) + QStringLiteral(" \u00B7 ") + ResultsMenu::studyLabel(model_, s, true),
                QStringLiteral("square.grid.3x3"),
                kit::SidebarItem::search(s.id()));
    }
    // Added whatever the project holds, so even an empty project offers its history and data
    // pages.
    auto* pages = group(QStringLiteral("Project"));
    add(pages, QStringLiteral("Runs History"), QStringLiteral("clock"), kit::SidebarItem::history());
    add(pages, QStringLiteral("Data"), QStringLiteral("cylinder.split.1x2"), kit::SidebarItem::data());
    // Lowered before follow, which raises and lowers the same flag itself; the flag is a plain
    // bool and does not nest.
    filling_ = false;
    follow();
}

// Highlights the entry whose key matches the model's selection. With no selection, or one this
// tree has no entry for, such as a live account, nothing stays highlighted.
void ProjectSidebar::follow() {
    filling_ = true;
    const auto& s = model_.selection();
    QTreeWidgetItem* found = nullptr;
    if (s) {
        const QString key = itemKey(*s);
        // Headings give an empty string here, which cannot match because a key holds at least a
        // kind and a colon.
        for (QTreeWidgetItemIterator it(tree_); *it; ++it)
            if ((*it)->data(0, itemRole).toString() == key) found = *it;
    }
    tree_->setCurrentItem(found);
    if (!found) tree_->clearSelection();
    filling_ = false;
}

// ---- Project view ----

ProjectView::ProjectView(kit::ProjectModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("projectView"));
    // A run folder a check wrote into while another run was shown is read again when shown.
    cache_.followChanges(
        [&model](const std::filesystem::path& folder) { return model.folders().runFolderChanges(folder.filename().string()); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Focus leaving the application or going to another window says nothing about this one, so
        // the last answer is kept.
        if (!now || now->window() != window()) return;
        // A widget hidden or taken out of the window hands the keys on to the next control in the
        // chain: they were still meant for the detail.
        const bool forced = old && (!old->isVisible() || old->window() != window());
        // When a focused page is hidden, Qt may pass the focus to, say, a toolbar button. The move
        // is forced, so a true flag stays true and updateDetail can hand the keys to the next
        // page. Other moves set the flag by where the focus landed. detail_ is tested because this
        // connection is made before the stack exists.
        if (!(forced && keysInDetail_)) keysInDetail_ = detail_ && detail_->isAncestorOf(now);
    });
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(true);
    splitter_->setHandleWidth(1);
    v->addWidget(splitter_);
    sidebar_ = new ProjectSidebar(model_);
    detail_ = new QStackedWidget;
    pane_ = new ProjectPane(model_, cache_);
    detail_->addWidget(pane_);
    inspector_ = new SelectionInfo(model_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    splitter_->addWidget(inspector_);
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, false);
    // Gives spare width to the detail when the window grows; the side columns are sized by
    // arrangeColumns.
    splitter_->setStretchFactor(1, 1);
    boundSidebar();
    inspector_->setMinimumWidth(inspectorLeastWidth);
    inspector_->setMaximumWidth(inspectorMostWidth);
    splitter_->setSizes({240, 800, 290});
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        // Widths the view sets itself must not be remembered as the user's wish, or a narrow
        // window would overwrite the width to return to.
        if (arranging_) return;
        // A width of zero is a closed column, not a wish, so the last real width is kept for when
        // the column shows again.
        if (const int navigator = splitter_->sizes().value(0); navigator > 0) navigatorWanted_ = navigator;
        if (const int inspector = splitter_->sizes().value(2); inspector > 0) inspectorWanted_ = inspector;
        const bool shown = splitter_->sizes().value(2) > 0;
        if (shown != inspectorShown()) inspectorDragged(shown);
    });
    connect(&model_, &kit::ProjectModel::changed, this, &ProjectView::update);
    // The mouse's back and forward buttons anywhere in the window step through the history.
    qApp->installEventFilter(this);
    // An empty member name passes the filter in update, which gives the first detail page and
    // inspector state without waiting for a signal.
    update({});
}

ProjectView::~ProjectView() {
    // The panes go after this body, and as they go they may change the model (an editor closing
    // lets go of being the active one): what the model says then is no longer this view's.
    disconnect(&model_, nullptr, this, nullptr);
}

// One retirer at a time: a second call deletes the first, so a pointer returned earlier is then
// dead. The retirer keeps a reference to the stack, which must therefore outlive it.
UndoNoticeRetirer* ProjectView::followUndoStack(QUndoStack& stack) {
    delete undoNotices_;
    undoNotices_ = new UndoNoticeRetirer(model_, stack, this);
    return undoNotices_;
}

// ---- The undo notice's retirement ----

UndoNoticeRetirer::UndoNoticeRetirer(kit::ProjectModel& model, QUndoStack& stack, QObject* parent)
    : QObject(parent), model_(model), stack_(stack), expiry_(new QTimer(this)) {
    expiry_->setSingleShot(true);
    expiry_->setInterval(lifetimeMs);
    connect(expiry_, &QTimer::timeout, this, [this] {
        // The id is compared so that a timeout meant for one notice cannot take away another that
        // has replaced it.
        if (model_.undo().undoNotice() && model_.undo().undoNotice()->id == timed_) model_.undo().setUndoNotice(std::nullopt);
    });
    connect(&model_, &kit::ProjectModel::changed, this, [this](const QString& member) {
        if (member == QLatin1String("undoNotice")) noticeChanged();
    });
    connect(&stack_, &QUndoStack::indexChanged, this, &UndoNoticeRetirer::stackMoved);
    // The stack's position is recorded first, as stackMoved compares against it; then a notice
    // already showing gets its time started.
    remember();
    noticeChanged();
}

int UndoNoticeRetirer::lifetime() const { return expiry_->interval(); }

// Qt restarts a running timer when its interval changes, so a notice already on show gets the
// whole new time from now.
void UndoNoticeRetirer::setLifetime(int ms) { expiry_->setInterval(ms); }

// Notes the position and the command a redo would run: at index 2 of 3 commands that is
// command(2), and at index 3 there is none. The pointer is kept for comparing addresses and must
// not be dereferenced, since a push deletes the commands waiting for redo.
void UndoNoticeRetirer::remember() {
    index_ = stack_.index();
    nextRedo_ = index_ < stack_.count() ? stack_.command(index_) : nullptr;
}

void UndoNoticeRetirer::noticeChanged() {
    const auto& notice = model_.undo().undoNotice();
    if (!notice) {
        expiry_->stop();
        timed_ = QUuid();
        return;
    }
    // A repeated signal for the notice already being timed must not give it more time. A notice
    // with a new id falls through and restarts the clock.
    if (notice->id == timed_ && expiry_->isActive()) return;
    timed_ = notice->id;
    expiry_->start();
}

void UndoNoticeRetirer::stackMoved(int index) {
    // A push leaves the new command on top; a redo brings back the command that was next to redo
    // (a pushed command was made while that one still lived, so the two never share an address).
    const QUndoCommand* top = index > 0 ? stack_.command(index - 1) : nullptr;
    // From index 2 of 3, a redo gives index 3 with the remembered command on top. A push from the
    // same place also gives index 3 of 3, but deletes the old third command and puts a new one on
    // top, so the address alone tells them apart.
    const bool redone = index == index_ + 1 && nextRedo_ && top == nextRedo_;
    // Equal indexes count as a push because a command merged into the top one leaves the index
    // where it was. An undo lowers the index and so is neither case.
    const bool pushed = !redone && index >= index_ && index == stack_.count() && top;
    // Done after the comparisons, which need the old position, and before the early returns, so
    // that the next move is measured from here even when no notice is showing.
    remember();
    const auto& notice = model_.undo().undoNotice();
    if (!notice) return;
    // A notice without an action is a message (an undo that failed says why in it, set while the
    // stack was still moving): only its time takes it away.
    if (notice->action.empty()) return;
    // This push is the change the notice is about, recognised by its text equalling the notice's
    // action, so the notice stays. An undo, a redo or another push goes on to clear it.
    if (pushed && top->text() == QString::fromStdString(notice->action)) return;
    model_.undo().setUndoNotice(std::nullopt);
}

int ProjectView::sidebarNamesWidth() const {
    const auto* navigator = qobject_cast<const Navigator*>(sidebar_);
    return navigator ? navigator->namesWidth() : 0;
}

// The unique connection makes a repeated call for the same navigator harmless. A sidebar of
// another type has no such signal and is skipped.
void ProjectView::followSidebarNames() {
    // A name renamed, added or gone may want the narrow navigator wider or let it narrow again.
    if (auto* navigator = qobject_cast<Navigator*>(sidebar_))
        connect(navigator, &Navigator::namesWidthChanged, this, &ProjectView::arrangeColumns, Qt::UniqueConnection);
}

// The upper bound follows the view's width: 1280 gives 240. At 900 the share is 168, but names
// needing 190 raise it to 190. At 600 the share of 112 is lifted to the least width, 150.
void ProjectView::boundSidebar() {
    sidebar_->setMinimumWidth(navigatorLeastWidth);
    sidebar_->setMaximumWidth(navigatorMostWidthFor(width(), sidebarNamesWidth()));
}

void ProjectView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeColumns();
}

void ProjectView::arrangeColumns() {
    boundSidebar();
    // The navigator goes back to the width it was given as the window widens again; the detail
    // takes what it gives up or gains.
    QList<int> sizes = splitter_->sizes();
    // With 240 wanted in a view 960 wide and short names, the bound is 180, so the navigator gives
    // 60 to the detail. navigatorWanted_ stays 240, which is what lets the column grow back later.
    // The bound is at least navigatorLeastWidth, as std::clamp requires.
    const int wanted = std::clamp(navigatorWanted_, navigatorLeastWidth, navigatorMostWidthFor(width(), sidebarNamesWidth()));
    bool moved = false;
    if (sizes.size() == 3 && sizes[0] > 0 && sizes[0] != wanted) {
        sizes[1] += sizes[0] - wanted;
        sizes[0] = wanted;
        moved = true;
    }
    // The inspector likewise, as far as the detail keeps its room.
    if (sizes.size() == 3 && sizes[2] > 0) {
        // Worked out after the navigator's change, so the room it freed or took is counted. With
        // 290 wanted, 900 for both columns leaves 260 beside the detail's 640, and 1000 would
        // leave 360, cut to 290.
        const int inspector = inspectorWidthFor(sizes[1] + sizes[2], inspectorWanted_);
        if (inspector != sizes[2]) {
            sizes[1] += sizes[2] - inspector;
            sizes[2] = inspector;
            moved = true;
        }
    }
    if (moved) {
        arranging_ = true;
        splitter_->setSizes(sizes);
        arranging_ = false;
    }
}

// The splitter takes over the new widget and lets go of the old one, which is why the old one is
// deleted here, later in case it is still handling an event. The limits are set before the saved
// sizes go back, so those sizes are fitted to the new widget's bounds.
void ProjectView::setSidebar(QWidget* sidebar) {
    const QList<int> sizes = splitter_->sizes();
    splitter_->replaceWidget(0, sidebar);
    sidebar_->deleteLater();
    sidebar_ = sidebar;
    boundSidebar();
    splitter_->setSizes(sizes);
    followSidebarNames();
}

void ProjectView::setInspector(QWidget* inspector) {
    const QList<int> sizes = splitter_->sizes();
    splitter_->replaceWidget(2, inspector);
    inspector_->deleteLater();
    inspector_ = inspector;
    inspector_->setMinimumWidth(inspectorLeastWidth);
    inspector_->setMaximumWidth(inspectorMostWidth);
    splitter_->setSizes(sizes);
    // The new inspector has to be shown or hidden by the current selection and the stored choice,
    // like the one it replaces.
    updateInspector();
}

void ProjectView::setPage(kit::SidebarItem::Case kind, PageFactory factory) {
    pages_[kind] = std::move(factory);
    // No real key is empty, so this forces a rebuild and a factory installed late replaces a
    // default page already showing. If the pane is showing, updateDetail leaves it there.
    pageKey_.clear();
    updateDetail();
}

void ProjectView::setEmptyPage(std::function<QWidget*()> factory) {
    emptyPage_ = std::move(factory);
    pageKey_.clear();
    updateDetail();
}

QWidget* ProjectView::detail() const { return detail_->currentWidget(); }

// isVisible is false while the window itself is not shown, so this answers for what is on screen,
// not for the stored choice.
bool ProjectView::inspectorShown() const { return inspector_->isVisible() && splitter_->sizes().value(2) > 0; }

void ProjectView::inspectorDragged(bool shown) {
    // The user's choice sticks only where the selection has an inspector.
    if (hasInspector(model_.selection())) model_.tabs().setShowsInspector(shown);
    else updateInspector();
}

bool ProjectView::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application, the filter sees events of other windows and of objects that
    // are not widgets. The type test has to come before the cast, and the window test keeps each
    // project window to its own history.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window()) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::BackButton) {
            if (model_.navigation().canGoBack()) model_.navigation().goBack();
            // The press is swallowed even with nowhere to go back to, so the widget under the
            // pointer does not act on it.
            return true;
        }
        if (e->button() == Qt::ForwardButton) {
            if (model_.navigation().canGoForward()) model_.navigation().goForward();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProjectView::update(const QString& member) {
    static const QStringList relevant = {QString(), "selection", "scripts", "portfolios", "runs", "liveAccounts",
                                         "showsInspector"};
    if (!relevant.contains(member)) return;
    updateDetail();
    updateInspector();
}

QWidget* ProjectView::unavailable(const QString& title, const QString& text, const QString& symbol) {
    return centredNotice(title, text, symbol);
}

// Picks the detail for the selection: the pane, the page already built for the same key, or a new
// page from a factory or a default. The old page is replaced only once the new one exists.
void ProjectView::updateDetail() {
    // Keys that were in the page going go to the page coming (its focus proxy says where), not to
    // whichever control came next in the window's chain when the old page's widget went.
    QPointer<QWidget> before = detail_->currentWidget();
    // A guard, so that it runs on the early returns too, after the stack has switched. The keys
    // move only if they were in the detail, the page changed, the new page names a focus proxy and
    // the window is active.
    const auto takeFocus = qScopeGuard([&] {
        QWidget* now = detail_->currentWidget();
        if (keysInDetail_ && now && now != before && now->focusProxy() && isActiveWindow())
            now->setFocus(Qt::OtherFocusReason);
    });
    const auto& s = model_.selection();
    if (hasInspector(s)) {
        detail_->setCurrentWidget(pane_);
        // Leaving the pane for a page therefore never matches the stored key, and the page is
        // built afresh even if the last one was for the same selection.
        pageKey_ = "pane";
        return;
    }
    std::string key = s ? std::to_string(int(s->kind)) + ":" + s->payload : std::string("none");
    const bool empty = model_.scripts().empty() && model_.portfolios().empty() && model_.runs().empty();
    // With nothing selected, the key also tells an empty project from a filled one, so the first
    // script added replaces the empty page with "Nothing Selected".
    if (!s) key += empty ? ":empty" : ":some";
    // update also runs for members that leave the selection alone, such as "runs"; the page in
    // place is then kept with its state instead of being rebuilt.
    if (key == pageKey_ && page_) {
        detail_->setCurrentWidget(page_);
        return;
    }
    pageKey_ = key;
    QWidget* next = nullptr;
    if (s) {
        auto it = pages_.find(s->kind);
        // A factory may return null to ask for the default page below.
        if (it != pages_.end() && it->second) next = it->second(*s);
        if (!next) {
            using C = kit::SidebarItem::Case;
            if (s->kind == C::live) {
                bool found = false;
                for (const auto& a : model_.live().liveAccounts()) found |= a.id() == s->payload;
                next = found ? unavailable(viewText(s->payload), QStringLiteral("Live accounts show here in a later version."))
                             : unavailable(QStringLiteral("This Live Account Is Gone"), {}, QStringLiteral("questionmark.folder"));
            } else if (s->kind == C::history) {
                next = unavailable(QStringLiteral("Runs History"),
                                   QStringLiteral("%1 runs in this project. Choose one in the sidebar to see its results.")
                                       .arg(model_.runs().size()));
            } else {
                // Reached by the data page: the pane's kinds returned earlier, and live and
                // history are handled above. The title is the data entry's name, and the text is
                // the securities count once open, else the problem or a waiting line.
                const auto& open = model_.projectData().openData();
                next = unavailable(
                    model_.projectData().dataEntry() ? viewText(model_.projectData().dataEntry()->name)
                                                     : QStringLiteral("No data"),
                    open ? QLocale().toString(qlonglong(open->securities)) + QStringLiteral(" securities")
                         : viewText(model_.projectData().dataProblem().value_or("The data isn\u2019t open yet.")));
            }
        }
    } else if (empty && emptyPage_) {
        // Nothing stands in for a null here, unlike with the pages by kind, so this factory has to
        // return a widget.
        next = emptyPage_();
    } else if (empty) {
        next = unavailable(QStringLiteral("No Scripts Yet"),
                           QStringLiteral("A script is a strategy in Quillmar\u2019s language. Start from a template, "
                                          "or from one of the examples in Help."),
                           QStringLiteral("doc.text"));
    } else {
        next = unavailable(QStringLiteral("Nothing Selected"), QStringLiteral("Choose a script or a portfolio in the navigator."),
                           QStringLiteral("sidebar.left"));
    }
    if (page_) {
        detail_->removeWidget(page_);
        // Deleted later because the selection change that led here may have come from a handler
        // inside this very page.
        page_->deleteLater();
    }
    page_ = next;
    detail_->addWidget(page_);
    detail_->setCurrentWidget(page_);
}

void ProjectView::updateInspector() {
    const bool show = model_.tabs().showsInspector() && hasInspector(model_.selection());
    // Showing or hiding a column shifts the others, and those shifts are not the user's drags.
    arranging_ = true;
    inspector_->setVisible(show);
    // A column that comes back with no width gets one here, taken from the detail: 1000 splits
    // into 710 and 290. A column that still has a width keeps it.
    if (show && splitter_->sizes().value(2) == 0) {
        QList<int> sizes = splitter_->sizes();
        sizes[2] = inspectorWidthFor(sizes[1], inspectorWanted_);
        // In a very narrow window the inspector's least width can exceed what the detail has: 200
        // less 260 is held at 0 instead of going negative.
        sizes[1] = std::max(0, sizes[1] - sizes[2]);
        splitter_->setSizes(sizes);
    }
    arranging_ = false;
}

}  // namespace qm::app
