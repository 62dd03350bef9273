/*
 * Builds the page of a project's runs and keeps it current: a bar of commands, notices, and either
 * the runs table with a comparison or a hint below it, or an empty state. Clicks and table edits
 * mostly write to the project's models or the history model, whose notifications queue a refresh
 * that reads the state again and hands the table a new input. When the runs change, the history
 * model is loaded before the comparison starts, because the comparison takes its order from the
 * model's rows. The search field belongs to the pane but is shown inside another widget, so
 * showing, hiding and destruction handle it by hand.
 */
#include "app/History/HistoryPane.h"
#include "app/History/ComparisonView.h"
#include "app/History/WhatChangedSection.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Design/Alert.h"
#include "app/Design/ChartStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectRunning.h"


#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Design/Bars.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/Unavailable.h"
#include "app/History/RunSearchField.h"
#include "app/History/RunTable.h"
#include "app/Run/RunPanelNotices.h"
#include "app/Support/Desktop.h"
#include "kit/History/RunListing.h"
#include "kit/Engine/EngineClient.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectRuns.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectStartup.h"
#include "kit/Model/ProjectUndo.h"

namespace qm::app {

namespace {

// Changes one role in a copy of the widget's own palette, so the other colours stay as they were.
// The ink is worked out from the palette at the time of the call, so the widget should already
// have its parent.
void setSecondaryInk(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    w->setPalette(p);
}

// The accessible name is taken from the first text and does not follow later calls of setText.
QToolButton* paneButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(text);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

}  // namespace

// The order matters: the widgets are made first, then the hooks and connections, and last the
// first load, comparison and refresh, so that signals raised by those already find their
// receivers.
HistoryPane::HistoryPane(HistoryPaneModels project, QWidget* parent)
    : QWidget(parent), project_(project), model_(std::make_unique<kit::HistoryModel>()) {
    model_->setEngine(&project_.engine);
    setObjectName("historyPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar.
    auto* bar = new PaneBar(this);
    title_ = new QLabel(bar);
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    count_ = new QLabel(bar);
    count_->setObjectName("runsCount");
    // The count in the secondary text level, its digits of one width so it keeps still as it changes.
    count_->setFont(Fonts::figures(count_->font()));
    setSecondaryInk(count_);
    bar->addWidget(title_);
    bar->addWidget(count_);
    bar->addStretch();
    group_ = paneButton("Group", "Group the runs by script, tag or day", bar);
    group_->setPopupMode(QToolButton::InstantPopup);
    auto* groupMenu = new QMenu(group_);
    groupMenu->addSection("Group By");
    auto* groupChoices = new QActionGroup(groupMenu);
    const std::pair<const char*, kit::RunGrouping> groupings[] = {
        {"None", kit::RunGrouping::none}, {"Script", kit::RunGrouping::script},
        {"Tag", kit::RunGrouping::tag}, {"Day Run", kit::RunGrouping::day}};
    // The lambda copies the grouping under a name of its own, since the loop's binding is gone by
    // the time a choice is triggered.
    for (const auto& [label, grouping] : groupings) {
        QAction* a = groupMenu->addAction(label);
        a->setCheckable(true);
        a->setData(int(grouping));
        groupChoices->addAction(a);
        connect(a, &QAction::triggered, this, [this, g = grouping] { project_.runsView.setGrouping(g); });
    }
    // The tick is set as the menu opens, so a grouping changed elsewhere shows correctly. The
    // section heading is not checkable and is passed over. setChecked does not emit triggered, so
    // setting the tick does not call setGrouping back.
    connect(groupMenu, &QMenu::aboutToShow, this, [this, groupMenu] {
        for (QAction* a : groupMenu->actions())
            if (a->isCheckable()) a->setChecked(a->data().toInt() == int(project_.runsView.grouping()));
    });
    group_->setMenu(groupMenu);
    flag_ = paneButton("Flag", "Flag or unflag the selected runs", bar);
    // The selection is read at the click, not when the button is made.
    connect(flag_, &QToolButton::clicked, this, [this] { project_.runsView.toggleFlag(project_.runLibrary.selectedRunIDs()); });
    tags_ = paneButton("Tags", "Tag the selected runs", bar);
    tags_->setPopupMode(QToolButton::InstantPopup);
    auto* tagMenu = new QMenu(tags_);
    // The menu is filled anew each time it opens, so its tags and ticks match the library and the
    // selection of that moment.
    connect(tagMenu, &QMenu::aboutToShow, this, [this, tagMenu] { rebuildTagMenu(tagMenu, project_.runLibrary.selectedRunIDs()); });
    tags_->setMenu(tagMenu);
    runAgain_ = paneButton("Run Again", "Run the selected run\u2019s script again with its current setup", bar);
    // The run is found again at the click, because the button's enabled state dates from the last
    // refresh, which may lag behind the selection. With no single run, or no script of the run's
    // name, nothing happens.
    connect(runAgain_, &QToolButton::clicked, this, [this] {
        const auto run = singleRun();
        if (!run) return;
        for (const auto& s : project_.contents.scripts())
            if (s.name() == run->script) {
                // The run is shown before its script starts. `run` is a copy made by singleRun, so
                // it does not depend on the selection changed here.
                project_.selection.setSelection(kit::SidebarItem::run(run->id()));
                project_.running.runCurrent(s, project_.contents.file().run);
                return;
            }
    });
    openScript_ = paneButton("Open Script", "Open the selected run\u2019s script", bar);
    connect(openScript_, &QToolButton::clicked, this, [this] {
        const auto run = singleRun();
        if (!run) return;
        for (const auto& s : project_.contents.scripts())
            if (s.name() == run->script) {
                project_.selection.setSelection(kit::SidebarItem::script(s.relativePath));
                return;
            }
    });
    for (QWidget* w : std::initializer_list<QWidget*>{group_, flag_, tags_, runAgain_, openScript_}) bar->addWidget(w);
    column->addWidget(bar);

    // Notices.
    notices_ = new QVBoxLayout;
    // The undo notice goes in first; refresh appends the problem bar and then the engine bar, so
    // they stand below it in that order.
    notices_->setSpacing(0);
    column->addLayout(notices_);
    undoNotice_ = new UndoNoticeBar(project_.undo, nullptr, this);
    notices_->addWidget(undoNotice_);

    // Content.
    content_ = new QStackedWidget(this);
    // The empty state, made anew whenever what it says changes.
    emptyPage_ = new QWidget(content_);
    auto* emptyColumn = new QVBoxLayout(emptyPage_);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    content_->addWidget(emptyPage_);

    tableArea_ = new QWidget(content_);
    auto* areaColumn = new QVBoxLayout(tableArea_);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    table_ = new RunTable(tableArea_);
    // The keys that come to the page go to its runs, not to the first button of its bar.
    setFocusProxy(table_);
    // The table gets no stretch: fitTable fixes its height, and the hint or the comparison below
    // takes the rest through its stretch of 1.
    areaColumn->addWidget(table_);
    // Columns that come to scroll sideways, or stop, change the room the rows need.
    connect(table_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fitTable(); });
    auto* line = new QFrame(tableArea_);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    areaColumn->addWidget(line);
    auto* hint = new QWidget(tableArea_);
    auto* hintColumn = new QVBoxLayout(hint);
    hintColumn->setContentsMargins(24, 24, 24, 24);
    hintColumn->setSpacing(8);
    hintColumn->addStretch();
    hint->setFont(Fonts::style(TextStyle::callout));
    // While the runs are read: a small busy bar over the words saying so.
    hintBusy_ = new QProgressBar(hint);
    // A range from 0 to 0 makes Qt draw a busy bar without a progress value.
    hintBusy_->setRange(0, 0);
    hintBusy_->setTextVisible(false);
    hintBusy_->setFixedSize(80, 8);
    hintReading_ = new QLabel("Reading runs\u2026", hint);
    hintReading_->setAlignment(Qt::AlignCenter);
    setSecondaryInk(hintReading_);
    hintTitle_ = new QLabel("Select a Run", hint);
    hintTitle_->setFont(Fonts::sectionTitle());
    hintTitle_->setAlignment(Qt::AlignCenter);
    hintText_ = new QLabel(
        "Its growth of $1 and every metric show here. Ctrl+click another run to set the two side by side.", hint);
    hintText_->setWordWrap(true);
    hintText_->setAlignment(Qt::AlignCenter);
    hintText_->setFixedWidth(360);
    // The height is worked out for the same 360 points as the fixed width, so the wrapped lines
    // have room. A change of one width needs the other changed too.
    hintText_->setMinimumHeight(hintText_->heightForWidth(360));
    hintText_->setForegroundRole(QPalette::PlaceholderText);
    compareLatest_ = new QPushButton("Compare Latest Two", hint);
    connect(compareLatest_, &QPushButton::clicked, this, [this] {
        // The two runs are worked out at the click from the rows as they are listed then. Choosing
        // them changes the selection, which starts the comparison through the followed models.
        auto two = latestTwo();
        if (!two) return;
        // The button goes once the two are compared: the keys go on to the table that shows them
        // chosen, rather than to whatever control comes next.
        const bool hadFocus = compareLatest_->hasFocus();
        project_.runLibrary.setSelectedRunIDs(*two);
        if (hadFocus) table_->setFocus(Qt::OtherFocusReason);
    });
    hintColumn->addWidget(hintBusy_, 0, Qt::AlignHCenter);
    hintColumn->addWidget(hintReading_, 0, Qt::AlignHCenter);
    hintColumn->addWidget(hintTitle_, 0, Qt::AlignHCenter);
    hintColumn->addWidget(hintText_, 0, Qt::AlignHCenter);
    hintColumn->addSpacing(4);
    hintColumn->addWidget(compareLatest_, 0, Qt::AlignHCenter);
    hintColumn->addStretch();
    hint_ = hint;
    areaColumn->addWidget(hint, 1);
    comparisonScroll_ = new QScrollArea(tableArea_);
    comparisonScroll_->setWidgetResizable(true);
    comparisonScroll_->setFrameShape(QFrame::NoFrame);
    comparison_ = new ComparisonView(*model_, WhatChangedModels{project_.runsView, project_.figureLinks}, comparisonScroll_);
    comparisonScroll_->setWidget(comparison_);
    // The comparison fits its chart to the height of the view it is scrolled in.
    comparisonScroll_->viewport()->installEventFilter(this);
    // Hidden until a refresh finds a comparison; the hint takes the same place until then.
    comparisonScroll_->hide();
    areaColumn->addWidget(comparisonScroll_, 1);
    content_->addWidget(tableArea_);
    column->addWidget(content_, 1);

    // The tags and runs are read at each call, so the suggestions follow later changes without the
    // field being told.
    search_ = new RunSearchField(project_.runsView, [this](const std::string& typed) {
        return kit::RunListing::suggestions(typed, project_.runsView.library().tags(), project_.contents.runs());
    });
    search_->setParent(this);
    search_->hide();  // the window moves it into its toolbar

    // Dialogs go through hooks, so they can be replaced without touching the code that asks. This
    // default gives true when the box's `move` button was clicked; closing the box another way
    // counts as no. The answer is read before the box is destroyed on return.
    confirm = [this](const kit::RunTableText::DeletionPrompt& prompt) {
        QPushButton* move = nullptr;
        auto box = deletionQuestion(prompt, this, &move);
        box->setWindowModality(Qt::ApplicationModal);
        box->exec();
        return box->clickedButton() == move;
    };
    alert = [this](const QString& title, const QString& message) { Alert::showWarning(title, message, this); };
    // Gives nullopt when the dialog is not accepted; otherwise the text as typed, which may be
    // empty.
    askTagName = [this]() -> std::optional<std::string> {
        bool ok = false;
        QInputDialog dialog(this);
        prepareTagDialog(dialog);
        ok = dialog.exec() == QDialog::Accepted;
        if (!ok) return std::nullopt;
        return dialog.textValue().toStdString();
    };

    // The table talks back.
    connect(table_, &RunTable::selectionEdited, this, [this](const std::set<std::string>& s) { project_.runLibrary.setSelectedRunIDs(s); });
    // The table's order is not changed here. The model takes the new order, its sortOrderChanged
    // queues a refresh, and the refresh hands the order back to the table.
    connect(table_, &RunTable::sortRequested, this, [this](const std::vector<kit::RunSortKey>& o) { model_->setSortOrder(o); });
    // Kept as well as saved, because refresh passes `columns_` to the table with each new input; a
    // stale copy would undo the user's arrangement.
    connect(table_, &RunTable::arrangementEdited, this, [this](const RunColumns::Arrangement& a) {
        columns_ = a;
        RunColumns::save(a, project_.contents.folder());
    });
    connect(table_, &RunTable::openRequested, this, [this](const std::string& run) { project_.selection.setSelection(kit::SidebarItem::run(run)); });
    // The question waits for the next pass of the event loop, so the modal box does not open
    // inside the table's own signal. The names are copied because the signal's argument may be
    // gone by then.
    connect(table_, &RunTable::deleteRequested, this, [this](const std::set<std::string>& names) {
        QTimer::singleShot(0, this, [this, names] { confirmDeletion(names); });
    });
    // exec waits until the menu closes, so the menu can be owned by this local pointer.
    connect(table_, &RunTable::menuRequested, this, [this](const std::set<std::string>& names, const QPoint& at) {
        auto menu = runMenu(names);
        menu->exec(at);
    });

    // Everything the pane shows follows its models.
    const auto followed = [this](const QString& member) {
        // The load comes before startCompare, which reads the model's rows; the other way round it
        // would work from the rows of the old runs.
        if (member == "runs" || member == "runFiles") model_->load(project_.contents.runs());
        // The comparison names the runs' data and marks the project's own: it follows a switch of
        // the project's data and a change of the library's names as it follows the selection.
        if (member == "runs" || member == "selectedRunIDs" || member == "openData" || member == "dataNames") startCompare();
        // "runFiles" is not among these names: a reload of the files reaches the page through the
        // model's loaded signal.
        static const QStringList watched = {"runs", "scripts", "selectedRunIDs", "activeRun", "openData",
                                            "engineStatus", "reproChecked", "undoNotice", "dataNames"};
        if (watched.contains(member)) scheduleRefresh();
    };
    kit::followChanges({&project_.contents, &project_.runLibrary, &project_.jobs, &project_.data, &project_.startup,
                        &project_.reproChecks, &project_.undo},
                       this, followed);
    auto& view = project_.runsView;
    for (auto signal : {&kit::RunsViewState::libraryChanged, &kit::RunsViewState::problemChanged,
                        &kit::RunsViewState::folderChanged, &kit::RunsViewState::searchChanged,
                        &kit::RunsViewState::groupingChanged})
        connect(&view, signal, this, &HistoryPane::scheduleRefresh);
    connect(model_.get(), &kit::HistoryModel::loaded, this, &HistoryPane::scheduleRefresh);
    // The table reads the lines as it paints.
    connect(model_.get(), &kit::HistoryModel::sparklinesLoaded, table_->viewport(), qOverload<>(&QWidget::update));
    connect(model_.get(), &kit::HistoryModel::sortOrderChanged, this, &HistoryPane::scheduleRefresh);
    connect(model_.get(), &kit::HistoryModel::comparisonChanged, this, &HistoryPane::scheduleRefresh);

    // The columns are loaded before the first refresh, which already hands them to the table. The
    // model is then loaded before startCompare reads its rows.
    columns_ = RunColumns::load(project_.contents.folder());
    model_->load(project_.contents.runs());
    startCompare();
    refresh();
}

// Hands the model the selection with what it needs to order and label the runs. The order covers
// the rows of the project's runs, not just those left by the folder and the search, so a selected
// run that is filtered out still has its place.
void HistoryPane::startCompare() {
    std::vector<kit::RunEntry> order;
    for (const auto& row : model_->rows(project_.contents.runs())) order.push_back(row.entry);
    std::set<std::string> updates;
    if (const auto& open = project_.data.openData()) {
        // The open data's fingerprint goes in with those of the data it extends: data A extending
        // B and C gives the set A, B, C. Without open data the set stays empty.
        updates.insert(open->fingerprint);
        if (open->extends)
            for (const auto& e : *open->extends) updates.insert(e.fingerprint);
    }
    model_->compare(project_.runLibrary.selectedRunIDs(), order, updates, project_.library.namesByFingerprint(),
                    project_.library.lastDaysByFingerprint());
}

// Builds the question without showing it, so the caller decides how it runs. `move` receives the
// button to compare with the box's clicked button.
std::unique_ptr<QMessageBox> HistoryPane::deletionQuestion(const kit::RunTableText::DeletionPrompt& prompt, QWidget* parent,
                                                           QPushButton** move) {
    return Alert::trashQuestion(QString::fromStdString(prompt.title), QString::fromStdString(prompt.message), parent, move);
}

void HistoryPane::setUndoStack(QUndoStack* stack) {
    undoNotice_->setUndoStack(stack);
}

HistoryPane::~HistoryPane() {
    // The table outlives this pane's members while the widget underneath closes and hides it, and
    // hiding moves its sections: nothing it says then reaches the pane.
    disconnect(table_, nullptr, this, nullptr);
    // The field leaves the toolbar with the pane.
    delete search_.data();
}

// Gathers changes into one refresh: ten notifications in one pass of the event loop queue a single
// timer, and the other nine return at the flag. The pane is the timer's context, so a refresh
// still waiting is dropped when the pane is destroyed.
void HistoryPane::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change raised while it runs queues another one
        // instead of being lost.
        refreshQueued_ = false;
        refresh();
    });
}

// Works in two steps: the listing picks the runs for the current folder and search, with the
// model's digests at hand, and the model then turns them into rows with the library's marks. The
// result is built anew at each call, which is why refresh calls it once and passes the list to the
// overloads that take one.
std::vector<kit::HistoryRow> HistoryPane::rows() const {
    const auto& view = project_.runsView;
    const kit::HistoryModel& model = *model_;
    const auto listed = kit::RunListing::libraryRuns(project_.contents.runs(), view,
                                                     [&model](const std::string& run) { return model.digest(run); });
    return model_->rows(listed, [&view](const std::string& name) { return view.library().marks(name); });
}

// `empty_` can remain from an earlier empty state while the table shows, so the current page
// decides, not the pointer.
Unavailable* HistoryPane::emptyState() const { return content_->currentWidget() == emptyPage_ ? empty_ : nullptr; }

QString HistoryPane::folderTitle() const { return QString::fromStdString(project_.runsView.folder().title()); }

QString HistoryPane::countText() const { return countText(rows().size()); }

// The selection is counted as the run library holds it, not against the `n` listed runs, and is
// named from two up. With n = 1 and one selected the text is "1 run"; with n = 12 and three
// selected it is "12 runs, 3 selected".
QString HistoryPane::countText(size_t n) const {
    const size_t s = project_.runLibrary.selectedRunIDs().size();
    QString text = n == 1 ? QStringLiteral("1 run") : QLocale().toString(qulonglong(n)) + " runs";
    if (s >= 2) text += ", " + QString::number(s) + " selected";
    return text;
}

QString HistoryPane::contentState() const { return contentState(rows()); }

// Gives one of three names that refresh branches on. The project's runs are tested first, since a
// project without runs also has an empty list and would otherwise pass for a folder or search
// without matches.
QString HistoryPane::contentState(const std::vector<kit::HistoryRow>& listed) const {
    if (project_.contents.runs().empty()) return "noRunsYet";
    return listed.empty() ? "noRuns" : "table";
}

// Meant for an empty list, and tests in the same order as contentState. A search is named before
// the folder, so when both narrow the list the text speaks of the search.
QString HistoryPane::emptyDescription() const {
    if (project_.contents.runs().empty())
        return "Run a script with Ctrl+R. Every run is kept here, newest first, to review and compare.";
    if (project_.runsView.searching()) return "No run here matches the search.";
    return "No run is in " + folderTitle() + ".";
}

// Gives a copy of the one selected run. It is nullopt when none or several are selected, and also
// when the selected id is no longer among the project's runs.
std::optional<kit::RunEntry> HistoryPane::singleRun() const {
    const auto& selected = project_.runLibrary.selectedRunIDs();
    if (selected.size() != 1) return std::nullopt;
    for (const auto& r : project_.contents.runs())
        if (r.id() == *selected.begin()) return r;
    return std::nullopt;
}

std::optional<std::set<std::string>> HistoryPane::latestTwo() const { return latestTwo(rows()); }

std::optional<std::set<std::string>> HistoryPane::latestTwo(const std::vector<kit::HistoryRow>& listed) {
    // The partial sort below reaches two places into the list, so a shorter list must leave here.
    if (listed.size() < 2) return std::nullopt;
    // The two newest, the earlier listed first among equal times (as a stable sort would keep them).
    std::vector<const kit::RunEntry*> entries;
    for (const auto& r : listed) entries.push_back(&r.entry);
    // Runs without a creation time count as the earliest and come last. partial_sort does not keep
    // the order of equals, so ties are settled by address: the pointers go into one vector, where
    // a lower address means listed earlier. For times 10:00, 12:00, 12:00 the second and third
    // rows are taken.
    std::partial_sort(entries.begin(), entries.begin() + 2, entries.end(), [&](const kit::RunEntry* a, const kit::RunEntry* b) {
        const auto ta = a->created.value_or(kit::TimePoint::min()), tb = b->created.value_or(kit::TimePoint::min());
        if (ta != tb) return ta > tb;
        return a < b;
    });
    // A set, as the selection is: which of the two is newer is not kept.
    return std::set<std::string>{entries[0]->id(), entries[1]->id()};
}

void HistoryPane::prepareTagDialog(QInputDialog& dialog) {
    dialog.setWindowTitle("New Tag");
    dialog.setLabelText("Tags the selected runs.");
    dialog.setTextValue({});
    // Without an edit field in the dialog only the placeholder is left out.
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setPlaceholderText("Name");
    dialog.setOkButtonText("Add");
    dialog.setCancelButtonText("Cancel");
}

// The rows' full height is 24 each plus 40, held within limits. With area 600, 5 rows need 160 and
// get it in both cases. 20 rows need 520: while comparing they get a third of the area, 200,
// otherwise 600 - 180 = 420, which leaves 180 for the hint. In a small area the floors of 104 and
// 56 win, even over the room left: area 200 without a comparison gives 20, raised to 56.
int HistoryPane::tableHeight(int area, int rows, bool comparing) {
    const int e = 24 * rows + 32 + 8;
    if (comparing) return std::max(104, std::min(area / 3, e));
    return std::max(56, std::min(area - 180, e));
}

// Counts the rows of the table's last input and its groups, so after a change of rows it must run
// after setInput. It does nothing while the empty page shows; refresh calls it again once the
// table is back.
void HistoryPane::fitTable() {
    if (content_->currentWidget() != tableArea_) return;
    const int shown = int(table_->input().rows.size()) + table_->groupCount();
    // The formula's 32 points stand for the header; the header drawn here may be taller.
    int extra = std::max(0, table_->header()->sizeHint().height() - 32) + 2 * table_->frameWidth();
    // Columns wider than the pane scroll sideways: that scroll bar takes room of its own below the rows.
    if (table_->header()->length() > table_->width() - 2 * table_->frameWidth())
        extra += table_->horizontalScrollBar()->sizeHint().height();
    // The extra is added after the limits are applied, so header, frame and scroll bar do not eat
    // into the rows. A header 36 high and a frame of 1 give 4 + 2 = 6, and a formula height of 160
    // becomes 166.
    table_->setFixedHeight(tableHeight(tableArea_->height(), shown, model_->comparison().has_value()) + extra);
    // Lays the area out at once, so the hint or comparison below takes its new size now and not on
    // a later pass of the event loop.
    tableArea_->layout()->activate();
}

void HistoryPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTable();
}

// Moves the search field to its place the first time one is available. Without a place, or when
// the place has no box layout, the field stays a hidden child of the pane and a later show tries
// again.
void HistoryPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitTable();
    if (!search_) return;
    QWidget* place = searchPlace ? searchPlace() : nullptr;
    if (place && search_->parentWidget() != place) {
        if (auto* row = qobject_cast<QBoxLayout*>(place->layout())) {
            search_->setParent(place);
            row->addWidget(search_);
        }
    }
    // Needed after each move, since setParent hides a widget, and after each hideEvent. The holder
    // is shown too, because a visible child of a hidden parent cannot be seen.
    if (search_->parentWidget() != this) {
        search_->show();
        search_->parentWidget()->show();
    }
}

// Passes on the viewport's new height and then returns the base result, so the resize still
// reaches the viewport itself.
bool HistoryPane::eventFilter(QObject* watched, QEvent* event) {
    if (comparisonScroll_ && watched == comparisonScroll_->viewport() && event->type() == QEvent::Resize)
        comparison_->setViewHeight(comparisonScroll_->viewport()->height());
    return QWidget::eventFilter(watched, event);
}

// Once moved, the field is no longer a child of the pane and would stay visible when the pane
// hides.
void HistoryPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (search_ && search_->parentWidget() != this) search_->hide();
}

// Brings the whole page in line with the models. The rows are listed once and shared by the title
// bar, the state and the table; they are moved into the table's input near the end, so whatever
// reads them must come before that.
void HistoryPane::refresh() {
    const auto& view = project_.runsView;
    auto listed = rows();
    title_->setText(folderTitle());
    count_->setText(countText(listed.size()));

    const auto& selected = project_.runLibrary.selectedRunIDs();
    const bool any = !selected.empty();
    // all_of is true for an empty set, so without `any` the button would read "Unflag" with
    // nothing selected. One unflagged run among the selected is enough for "Flag".
    const bool allFlagged = any && std::all_of(selected.begin(), selected.end(), [&](const std::string& id) {
                                return view.library().marks(id).flagged;
                            });
    flag_->setEnabled(any);
    flag_->setText(allFlagged ? "Unflag" : "Flag");
    // The name read by assistive tools stays the same while the visible text switches.
    flag_->setAccessibleName("Flag");
    tags_->setEnabled(any);
    const auto run = singleRun();
    bool hasScript = false;
    if (run)
        for (const auto& s : project_.contents.scripts()) hasScript = hasScript || s.name() == run->script;
    // Needs one selected run whose script is still in the project, and no run under way. Opening
    // the script below does not depend on a running job.
    runAgain_->setEnabled(hasScript && !project_.jobs.activeRun());
    openScript_->setEnabled(hasScript);

    // Notices, rebuilt from scratch.
    for (NoticeBar** bar : {&problemBar_, &engineBar_}) {
        // Deleting a bar also takes it out of the layout. The queue in scheduleRefresh keeps this
        // from being called directly by a button's click on the very bar that is deleted.
        delete *bar;
        *bar = nullptr;
    }
    if (view.problem()) {
        problemBar_ = new NoticeBar(kit::NoticeKind::warning, QString::fromStdString(*view.problem()), this);
        notices_->addWidget(problemBar_);
    }
    const auto& status = project_.startup.engineStatus();
    // The engine's version details are read below, so both the ready state and the greeting are
    // required. The bar is left out when the model has no sentence to give.
    if (status.state == kit::EngineStatus::State::ready && status.hello) {
        if (auto sentence = model_->engineNotice(project_.contents.runs(), status.hello->engine, project_.reproChecks.reproChecked())) {
            engineBar_ = new NoticeBar(kit::NoticeKind::info, QString::fromStdString(*sentence), this);
            auto* check = new QPushButton("Check Runs Reproduce\u2026", engineBar_);
            check->setObjectName("checkRunsReproduce");
            check->setEnabled(project_.reproChecks.canCheckReproduces() && !project_.contents.runs().empty());
            connect(check, &QPushButton::clicked, this, [this] { project_.reproChecks.checkRunsReproduce(); });
            auto* changes = new QPushButton("What Changed", engineBar_);
            connect(changes, &QPushButton::clicked, this, [this] {
                // The hook may be unset; the button then does nothing.
                if (openHelp) openHelp("golden-replays");
            });
            engineBar_->addAction(check);
            engineBar_->addAction(changes);
            notices_->addWidget(engineBar_);
        }
    }

    // Content.
    const QString state = contentState(listed);
    if (state == "table") {
        // The page is switched before fitTable runs below, since fitTable returns at once while
        // another page is current.
        content_->setCurrentWidget(tableArea_);
        const auto two = latestTwo(listed);
        RunTable::Input input;
        input.grouping = view.grouping();
        // A pointer to the model's own lines, not a copy: when more are loaded a repaint is
        // enough, without a new input.
        input.sparklines = &model_->sparklines();
        input.selection = selected;
        input.sortOrder = model_->sortOrder();
        input.columns = columns_;
        // The set makes the parameter names unique and sorted: runs with fast, slow and with slow,
        // top give fast, slow, top. Runs without a digest add none; the model's loaded signal
        // brings another refresh.
        std::set<std::string> names;
        for (const auto& r : listed)
            if (r.digest && r.digest->params)
                for (const auto& [name, value] : *r.digest->params) names.insert(name);
        input.paramNames.assign(names.begin(), names.end());
        if (const auto& open = project_.data.openData()) {
            // Unlike in startCompare, the open data's own fingerprint is passed apart from those
            // it extends.
            input.openFingerprint = open->fingerprint;
            if (open->extends)
                for (const auto& e : *open->extends) input.updates.insert(e.fingerprint);
        }
        input.baselines = view.library().baselines;
        input.dataNames = project_.library.namesByFingerprint();
        input.rows = std::move(listed);
        table_->setInput(std::move(input));
        // `comparing` means a comparison is there to show, `reading` that one is being read. The
        // busy bar sits inside the hint, so it can be seen only while there is no comparison.
        const bool comparing = model_->comparison().has_value();
        comparisonScroll_->setVisible(comparing);
        hint_->setVisible(!comparing);
        const bool reading = model_->isComparing();
        hintBusy_->setVisible(reading);
        hintReading_->setVisible(reading);
        hintTitle_->setVisible(!reading);
        hintText_->setVisible(!reading);
        compareLatest_->setVisible(two.has_value() && !reading);
        fitTable();
    } else {
        content_->setCurrentWidget(emptyPage_);
        const bool none = state == "noRunsYet";
        // A clock turning back for a project without runs, the magnifier for a list left empty.
        const QString symbol = none ? QStringLiteral("clock.arrow.circlepath") : QStringLiteral("magnifyingglass");
        const QString title = none ? QStringLiteral("No Runs Yet") : QStringLiteral("No Runs");
        const QString text = emptyDescription();
        // Made anew only when its words change, so repeated refreshes leave the page alone. The
        // symbol needs no test of its own: it depends on the same condition as the title.
        if (!empty_ || empty_->title() != title || empty_->description() != text) {
            delete empty_;
            empty_ = new Unavailable(symbol, title, text, emptyPage_);
            emptyPage_->layout()->addWidget(empty_);
            empty_->show();
        }
    }
}

// Serves both the bar's Tags button and the submenu of a run's menu. The actions keep copies of
// `ids`, so they act on the runs the menu was built for even if the selection changes later.
void HistoryPane::rebuildTagMenu(QMenu* menu, const std::set<std::string>& ids) {
    menu->clear();
    const auto& library = project_.runsView.library();
    const auto tags = library.tags();
    for (const auto& tag : tags) {
        QAction* a = menu->addAction(QString::fromStdString(tag));
        a->setCheckable(true);
        // A tag is ticked when all the runs carry it: of two runs with one tagged, it stays
        // unticked. The test for empty is needed because all_of is true for no runs.
        const bool on = !ids.empty() && std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
            // The tags are held in a local copy, so both ends of the search below come from the
            // same list.
            const auto t = library.marks(id).tags;
            return std::find(t.begin(), t.end(), tag) != t.end();
        });
        a->setChecked(on);
        connect(a, &QAction::triggered, this, [this, tag, ids] { project_.runsView.toggleTag(tag, ids); });
    }
    if (!tags.empty()) menu->addSeparator();
    menu->addAction("New Tag\u2026", this, [this, ids] { newTag(ids); });
}

// The runs are selected before the question, because the dialog says it tags the selected runs;
// they stay selected if it is cancelled. The tag then goes to the selection as it stands after the
// answer.
void HistoryPane::newTag(const std::set<std::string>& ids) {
    project_.runLibrary.setSelectedRunIDs(ids);
    if (!askTagName) return;
    const auto name = askTagName();
    if (!name) return;
    const std::vector<std::string> runs(project_.runLibrary.selectedRunIDs().begin(), project_.runLibrary.selectedRunIDs().end());
    project_.runsView.mark([&](kit::RunLibrary& l) { l.addTag(*name, runs); });
}

// Runs later than the request, so the names are matched against the project's present runs first;
// when none is left, no question is asked. The matched runs supply the wording, while the names go
// to trashRuns.
void HistoryPane::confirmDeletion(const std::set<std::string>& names) {
    std::vector<kit::RunEntry> chosen;
    for (const auto& r : project_.contents.runs())
        if (names.count(r.id())) chosen.push_back(r);
    if (chosen.empty()) return;
    const auto number = [this](const kit::RunEntry& r) { return project_.folders.runNumber(r); };
    // An unset hook counts as a no, so nothing is deleted without an answer.
    if (!confirm || !confirm(kit::RunTableText::deletionPrompt(chosen, number))) return;
    // A failure is caught here and shown, since an exception must not pass out into Qt's event
    // loop.
    try {
        project_.runLibrary.trashRuns(names);
    } catch (const std::exception& e) {
        if (alert) alert("Couldn\u2019t Delete", QString::fromUtf8(e.what()));
    }
}

// Builds the menu in three parts: commands for a single listed run, the check of the project's
// runs, and commands for the given runs. The actions keep their own copies of the names and entry,
// so the menu does not depend on the caller's set or on a later selection.
std::unique_ptr<QMenu> HistoryPane::runMenu(const std::set<std::string>& names) {
    auto menu = std::make_unique<QMenu>(this);
    const auto& library = project_.runsView.library();
    const auto listed = rows();
    if (names.size() == 1) {
        auto it = std::find_if(listed.begin(), listed.end(), [&](const kit::HistoryRow& r) { return r.id() == *names.begin(); });
        if (it != listed.end()) {
            // Copied out of the row, because the actions use it after this method's list is gone.
            const kit::RunEntry entry = it->entry;
            const std::string name = entry.id(), script = entry.script;
            menu->addAction("Open", this, [this, name] { project_.selection.setSelection(kit::SidebarItem::run(name)); });
            QAction* previous = menu->addAction("Compare with Previous Run", this, [this, entry] { project_.comparisons.compareWithPrevious(entry); });
            previous->setEnabled(project_.comparisons.previousRun(entry).has_value());
            QAction* check = menu->addAction("Check It Reproduces\u2026", this, [this, entry] { project_.reproChecks.checkReproduces(entry); });
            check->setEnabled(project_.reproChecks.canCheckReproduces());
            menu->addAction("Report a Wrong Result\u2026", this, [this, entry] { project_.reproChecks.reportWrongResult(entry); });
            menu->addSeparator();
            // A script has at most one baseline, kept under its name. If run A is the baseline of
            // a script, A's menu offers to clear it, while the menu of the script's run B offers
            // to use B instead.
            auto b = library.baselines.find(script);
            if (b != library.baselines.end() && b->second == name)
                menu->addAction("Clear Baseline", this, [this, script] { project_.comparisons.setBaseline(std::nullopt, script); });
            else
                menu->addAction(QString::fromStdString("Use as Baseline for " + script), this,
                                [this, entry, script] { project_.comparisons.setBaseline(entry, script); });
            menu->addSeparator();
        }
    }
    QAction* all = menu->addAction("Check Runs Reproduce\u2026", this, [this] { project_.reproChecks.checkRunsReproduce(); });
    all->setEnabled(project_.reproChecks.canCheckReproduces() && !project_.contents.runs().empty());
    // With no names the menu ends at the check above. The tests below can thus rely on at least
    // one run.
    if (names.empty()) return menu;
    menu->addSeparator();
    const bool allFlagged = std::all_of(names.begin(), names.end(), [&](const std::string& n) { return library.marks(n).flagged; });
    menu->addAction(allFlagged ? "Unflag" : "Flag", this, [this, names] { project_.runsView.toggleFlag(names); });
    QMenu* tags = menu->addMenu("Tags");
    rebuildTagMenu(tags, names);
    // Keeps the rows as listed when the menu was built and opens them one by one; a named run that
    // the folder or search leaves out is passed over.
    menu->addAction("Show in Files", this, [listed, names] {
        for (const auto& r : listed)
            if (names.count(r.id())) Desktop::showInFiles(r.entry.url);
    });
    menu->addAction("Copy", this, [this, names] {
        QApplication::clipboard()->setText(QString::fromStdString(table_->copiedText(names)));
    });
    menu->addSeparator();
    const QString del = names.size() == 1 ? QStringLiteral("Delete Run\u2026")
                                          : "Delete " + QString::number(names.size()) + " Runs\u2026";
    // Waits one pass of the event loop, so the menu can close before the modal question opens.
    menu->addAction(del, this, [this, names] { QTimer::singleShot(0, this, [this, names] { confirmDeletion(names); }); });
    return menu;
}

}  // namespace qm::app
