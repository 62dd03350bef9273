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

#include "app/Design/ChartStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"
#include "kit/Model/ProjectModel.h"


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
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Design/Bars.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/History/RunSearchField.h"
#include "app/History/RunTable.h"
#include "app/History/UndoBridge.h"
#include "app/Support/Desktop.h"
#include "kit/History/RunListing.h"
#include "kit/Model/ProjectModel.h"

namespace qm::app {

namespace {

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

HistoryPane::HistoryPane(kit::ProjectModel& project, QWidget* parent)
    : QWidget(parent), project_(project), model_(std::make_unique<kit::HistoryModel>()) {
    model_->setEngine(&project_.engine());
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
    for (const auto& [label, grouping] : groupings) {
        QAction* a = groupMenu->addAction(label);
        a->setCheckable(true);
        a->setData(int(grouping));
        groupChoices->addAction(a);
        connect(a, &QAction::triggered, this, [this, g = grouping] { project_.runsView().setGrouping(g); });
    }
    connect(groupMenu, &QMenu::aboutToShow, this, [this, groupMenu] {
        for (QAction* a : groupMenu->actions())
            if (a->isCheckable()) a->setChecked(a->data().toInt() == int(project_.runsView().grouping()));
    });
    group_->setMenu(groupMenu);
    flag_ = paneButton("Flag", "Flag or unflag the selected runs", bar);
    connect(flag_, &QToolButton::clicked, this, [this] { project_.runsView().toggleFlag(project_.selectedRunIDs()); });
    tags_ = paneButton("Tags", "Tag the selected runs", bar);
    tags_->setPopupMode(QToolButton::InstantPopup);
    auto* tagMenu = new QMenu(tags_);
    connect(tagMenu, &QMenu::aboutToShow, this, [this, tagMenu] { rebuildTagMenu(tagMenu, project_.selectedRunIDs()); });
    tags_->setMenu(tagMenu);
    runAgain_ = paneButton("Run Again", "Run the selected run\u2019s script again with its current setup", bar);
    connect(runAgain_, &QToolButton::clicked, this, [this] {
        const auto run = singleRun();
        if (!run) return;
        for (const auto& s : project_.scripts())
            if (s.name() == run->script) {
                project_.setSelection(kit::SidebarItem::run(run->id()));
                project_.runCurrent(s, project_.file().run);
                return;
            }
    });
    openScript_ = paneButton("Open Script", "Open the selected run\u2019s script", bar);
    connect(openScript_, &QToolButton::clicked, this, [this] {
        const auto run = singleRun();
        if (!run) return;
        for (const auto& s : project_.scripts())
            if (s.name() == run->script) {
                project_.setSelection(kit::SidebarItem::script(s.relativePath));
                return;
            }
    });
    for (QWidget* w : std::initializer_list<QWidget*>{group_, flag_, tags_, runAgain_, openScript_}) bar->addWidget(w);
    column->addWidget(bar);

    // Notices.
    notices_ = new QVBoxLayout;
    notices_->setSpacing(0);
    column->addLayout(notices_);

    // Content.
    content_ = new QStackedWidget(this);
    auto* empty = new QWidget(content_);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    emptyTitle_ = new QLabel(empty);
    QFont big = emptyTitle_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setWeight(QFont::DemiBold);
    emptyTitle_->setFont(big);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyText_ = new QLabel(empty);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    emptyText_->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(emptyTitle_);
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch();
    content_->addWidget(empty);

    tableArea_ = new QWidget(content_);
    auto* areaColumn = new QVBoxLayout(tableArea_);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    table_ = new RunTable(tableArea_);
    areaColumn->addWidget(table_);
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
    hintTitle_ = new QLabel("Select a Run", hint);
    QFont headline = hintTitle_->font();
    headline.setWeight(QFont::DemiBold);
    hintTitle_->setFont(headline);
    hintTitle_->setAlignment(Qt::AlignCenter);
    hintText_ = new QLabel(
        "Its growth of $1 and every metric show here. Ctrl+click another run to set the two side by side.", hint);
    hintText_->setWordWrap(true);
    hintText_->setAlignment(Qt::AlignCenter);
    hintText_->setFixedWidth(360);
    hintText_->setMinimumHeight(hintText_->heightForWidth(360));
    hintText_->setForegroundRole(QPalette::PlaceholderText);
    compareLatest_ = new QPushButton("Compare Latest Two", hint);
    connect(compareLatest_, &QPushButton::clicked, this, [this] {
        if (auto two = latestTwo()) project_.setSelectedRunIDs(*two);
    });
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
    comparison_ = new ComparisonView(*model_, &project_, comparisonScroll_);
    comparisonScroll_->setWidget(comparison_);
    comparisonScroll_->hide();
    areaColumn->addWidget(comparisonScroll_, 1);
    content_->addWidget(tableArea_);
    column->addWidget(content_, 1);

    search_ = new RunSearchField(project_.runsView(), [this](const std::string& typed) {
        return kit::RunListing::suggestions(typed, project_.runsView().library().tags(), project_.runs());
    });
    search_->setParent(this);
    search_->hide();  // the window moves it into its toolbar

    confirm = [this](const kit::RunTableText::DeletionPrompt& prompt) {
        QPushButton* move = nullptr;
        auto box = deletionQuestion(prompt, this, &move);
        box->setWindowModality(Qt::ApplicationModal);
        box->exec();
        return box->clickedButton() == move;
    };
    alert = [this](const QString& title, const QString& message) { QMessageBox::warning(this, title, message); };
    askTagName = [this]() -> std::optional<std::string> {
        bool ok = false;
        QInputDialog dialog(this);
        prepareTagDialog(dialog);
        ok = dialog.exec() == QDialog::Accepted;
        if (!ok) return std::nullopt;
        return dialog.textValue().toStdString();
    };

    // The table talks back.
    connect(table_, &RunTable::selectionEdited, this, [this](const std::set<std::string>& s) { project_.setSelectedRunIDs(s); });
    connect(table_, &RunTable::sortRequested, this, [this](const std::vector<kit::RunSortKey>& o) { model_->setSortOrder(o); });
    connect(table_, &RunTable::arrangementEdited, this, [this](const RunColumns::Arrangement& a) {
        columns_ = a;
        RunColumns::save(a, project_.folder());
    });
    connect(table_, &RunTable::openRequested, this, [this](const std::string& run) { project_.setSelection(kit::SidebarItem::run(run)); });
    connect(table_, &RunTable::deleteRequested, this, [this](const std::set<std::string>& names) {
        QTimer::singleShot(0, this, [this, names] { confirmDeletion(names); });
    });
    connect(table_, &RunTable::menuRequested, this, [this](const std::set<std::string>& names, const QPoint& at) {
        auto menu = runMenu(names);
        menu->exec(at);
    });

    // Everything the pane shows follows its models.
    connect(&project_, &kit::ProjectModel::changed, this, [this](const QString& member) {
        if (member == "runs") model_->load(project_.runs());
        if (member == "runs" || member == "selectedRunIDs") startCompare();
        static const QStringList watched = {"runs", "scripts", "selectedRunIDs", "activeRun", "openData",
                                            "engineStatus", "reproChecked", "undoNotice"};
        if (watched.contains(member)) scheduleRefresh();
    });
    auto& view = project_.runsView();
    for (auto signal : {&kit::RunsViewState::libraryChanged, &kit::RunsViewState::problemChanged,
                        &kit::RunsViewState::folderChanged, &kit::RunsViewState::searchChanged,
                        &kit::RunsViewState::groupingChanged})
        connect(&view, signal, this, &HistoryPane::scheduleRefresh);
    connect(model_.get(), &kit::HistoryModel::loaded, this, &HistoryPane::scheduleRefresh);
    // The table reads the lines as it paints.
    connect(model_.get(), &kit::HistoryModel::sparklinesLoaded, table_->viewport(), qOverload<>(&QWidget::update));
    connect(model_.get(), &kit::HistoryModel::sortOrderChanged, this, &HistoryPane::scheduleRefresh);
    connect(model_.get(), &kit::HistoryModel::comparisonChanged, this, &HistoryPane::scheduleRefresh);

    columns_ = RunColumns::load(project_.folder());
    model_->load(project_.runs());
    startCompare();
    refresh();
}

void HistoryPane::startCompare() {
    std::vector<kit::RunEntry> order;
    for (const auto& row : model_->rows(project_.runs())) order.push_back(row.entry);
    std::set<std::string> updates;
    if (const auto& open = project_.openData()) {
        updates.insert(open->fingerprint);
        if (open->extends)
            for (const auto& e : *open->extends) updates.insert(e.fingerprint);
    }
    model_->compare(project_.selectedRunIDs(), order, updates);
}

std::unique_ptr<QMessageBox> HistoryPane::deletionQuestion(const kit::RunTableText::DeletionPrompt& prompt, QWidget* parent,
                                                           QPushButton** move) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString::fromStdString(prompt.title),
                                             QString::fromStdString(prompt.title), QMessageBox::NoButton, parent);
    box->setInformativeText(QString::fromStdString(prompt.message));
    // Only the words are held to a readable width: the icon's label keeps its own size.
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel { min-width: 380px; }"));
    QPushButton* trash = box->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    if (move) *move = trash;
    return box;
}

HistoryPane::~HistoryPane() {
    // The field leaves the toolbar with the pane.
    delete search_.data();
}

void HistoryPane::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        refresh();
    });
}

std::vector<kit::HistoryRow> HistoryPane::rows() const {
    const auto& view = project_.runsView();
    const kit::HistoryModel& model = *model_;
    const auto listed = kit::RunListing::libraryRuns(project_.runs(), view,
                                                     [&model](const std::string& run) { return model.digest(run); });
    return model_->rows(listed, [&view](const std::string& name) { return view.library().marks(name); });
}

QString HistoryPane::folderTitle() const { return QString::fromStdString(project_.runsView().folder().title()); }

QString HistoryPane::countText() const { return countText(rows().size()); }

QString HistoryPane::countText(size_t n) const {
    const size_t s = project_.selectedRunIDs().size();
    QString text = n == 1 ? QStringLiteral("1 run") : QLocale().toString(qulonglong(n)) + " runs";
    if (s >= 2) text += ", " + QString::number(s) + " selected";
    return text;
}

QString HistoryPane::contentState() const { return contentState(rows()); }

QString HistoryPane::contentState(const std::vector<kit::HistoryRow>& listed) const {
    if (project_.runs().empty()) return "noRunsYet";
    return listed.empty() ? "noRuns" : "table";
}

QString HistoryPane::emptyDescription() const {
    if (project_.runs().empty())
        return "Run a script with Ctrl+R. Every run is kept here, newest first, to review and compare.";
    if (project_.runsView().searching()) return "No run here matches the search.";
    return "No run is in " + folderTitle() + ".";
}

std::optional<kit::RunEntry> HistoryPane::singleRun() const {
    const auto& selected = project_.selectedRunIDs();
    if (selected.size() != 1) return std::nullopt;
    for (const auto& r : project_.runs())
        if (r.id() == *selected.begin()) return r;
    return std::nullopt;
}

std::optional<std::set<std::string>> HistoryPane::latestTwo() const { return latestTwo(rows()); }

std::optional<std::set<std::string>> HistoryPane::latestTwo(const std::vector<kit::HistoryRow>& listed) {
    if (listed.size() < 2) return std::nullopt;
    // The two newest, the earlier listed first among equal times (as a stable sort would keep them).
    std::vector<const kit::RunEntry*> entries;
    for (const auto& r : listed) entries.push_back(&r.entry);
    std::partial_sort(entries.begin(), entries.begin() + 2, entries.end(), [&](const kit::RunEntry* a, const kit::RunEntry* b) {
        const auto ta = a->created.value_or(kit::TimePoint::min()), tb = b->created.value_or(kit::TimePoint::min());
        if (ta != tb) return ta > tb;
        return a < b;
    });
    return std::set<std::string>{entries[0]->id(), entries[1]->id()};
}

void HistoryPane::prepareTagDialog(QInputDialog& dialog) {
    dialog.setWindowTitle("New Tag");
    dialog.setLabelText("Tags the selected runs.");
    dialog.setTextValue({});
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setPlaceholderText("Name");
    dialog.setOkButtonText("Add");
    dialog.setCancelButtonText("Cancel");
}

int HistoryPane::tableHeight(int area, int rows, bool comparing) {
    const int e = 24 * rows + 32 + 8;
    if (comparing) return std::max(104, std::min(area / 3, e));
    return std::max(56, std::min(area - 180, e));
}

void HistoryPane::fitTable() {
    if (content_->currentWidget() != tableArea_) return;
    const int shown = int(table_->input().rows.size()) + table_->groupCount();
    // The formula's 32 points stand for the header; the header drawn here may be taller.
    const int extra = std::max(0, table_->header()->sizeHint().height() - 32) + 2 * table_->frameWidth();
    table_->setFixedHeight(tableHeight(tableArea_->height(), shown, model_->comparison().has_value()) + extra);
    tableArea_->layout()->activate();
}

void HistoryPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTable();
}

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
    if (search_->parentWidget() != this) {
        search_->show();
        search_->parentWidget()->show();
    }
}

void HistoryPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (search_ && search_->parentWidget() != this) search_->hide();
}

void HistoryPane::refresh() {
    const auto& view = project_.runsView();
    auto listed = rows();
    title_->setText(folderTitle());
    count_->setText(countText(listed.size()));

    const auto& selected = project_.selectedRunIDs();
    const bool any = !selected.empty();
    const bool allFlagged = any && std::all_of(selected.begin(), selected.end(), [&](const std::string& id) {
                                return view.library().marks(id).flagged;
                            });
    flag_->setEnabled(any);
    flag_->setText(allFlagged ? "Unflag" : "Flag");
    flag_->setAccessibleName("Flag");
    tags_->setEnabled(any);
    const auto run = singleRun();
    bool hasScript = false;
    if (run)
        for (const auto& s : project_.scripts()) hasScript = hasScript || s.name() == run->script;
    runAgain_->setEnabled(hasScript && !project_.activeRun());
    openScript_->setEnabled(hasScript);

    // Notices, rebuilt from scratch.
    for (NoticeBar** bar : {&undoBar_, &problemBar_, &engineBar_}) {
        delete *bar;
        *bar = nullptr;
    }
    if (const auto& notice = project_.undoNotice()) {
        undoBar_ = new NoticeBar(kit::NoticeKind::info, QString::fromStdString(notice->message), this);
        auto* undo = new QPushButton("Undo", undoBar_);
        connect(undo, &QPushButton::clicked, this, [this] {
            QUndoStack* stack = undoStack_;
            project_.undoFromNotice(
                [stack]() -> std::optional<std::string> {
                    if (!stack || !stack->canUndo()) return std::nullopt;
                    return stack->undoText().toStdString();
                },
                [stack] {
                    if (stack) stack->undo();
                });
        });
        auto* dismiss = new QPushButton("Dismiss", undoBar_);
        connect(dismiss, &QPushButton::clicked, this, [this] { project_.setUndoNotice(std::nullopt); });
        undoBar_->addAction(undo);
        undoBar_->addAction(dismiss);
        notices_->addWidget(undoBar_);
    }
    if (view.problem()) {
        problemBar_ = new NoticeBar(kit::NoticeKind::warning, QString::fromStdString(*view.problem()), this);
        notices_->addWidget(problemBar_);
    }
    const auto& status = project_.engineStatus();
    if (status.state == kit::EngineStatus::State::ready && status.hello) {
        if (auto sentence = model_->engineNotice(project_.runs(), status.hello->engine, project_.reproChecked())) {
            engineBar_ = new NoticeBar(kit::NoticeKind::info, QString::fromStdString(*sentence), this);
            auto* check = new QPushButton("Check Runs Reproduce\u2026", engineBar_);
            check->setObjectName("checkRunsReproduce");
            check->setEnabled(project_.canCheckReproduces() && !project_.runs().empty());
            connect(check, &QPushButton::clicked, this, [this] { project_.checkRunsReproduce(); });
            auto* changes = new QPushButton("What Changed", engineBar_);
            connect(changes, &QPushButton::clicked, this, [this] {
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
        content_->setCurrentWidget(tableArea_);
        const auto two = latestTwo(listed);
        RunTable::Input input;
        input.grouping = view.grouping();
        input.sparklines = &model_->sparklines();
        input.selection = selected;
        input.sortOrder = model_->sortOrder();
        input.columns = columns_;
        std::set<std::string> names;
        for (const auto& r : listed)
            if (r.digest && r.digest->params)
                for (const auto& [name, value] : *r.digest->params) names.insert(name);
        input.paramNames.assign(names.begin(), names.end());
        if (const auto& open = project_.openData()) {
            input.openFingerprint = open->fingerprint;
            if (open->extends)
                for (const auto& e : *open->extends) input.updates.insert(e.fingerprint);
        }
        input.baselines = view.library().baselines;
        input.rows = std::move(listed);
        table_->setInput(std::move(input));
        const bool comparing = model_->comparison().has_value();
        comparisonScroll_->setVisible(comparing);
        hint_->setVisible(!comparing);
        hintTitle_->setText(model_->isComparing() ? "Reading runs\u2026" : "Select a Run");
        hintText_->setVisible(!model_->isComparing());
        compareLatest_->setVisible(two.has_value() && !model_->isComparing());
        fitTable();
    } else {
        content_->setCurrentIndex(0);
        emptyTitle_->setText(state == "noRunsYet" ? "No Runs Yet" : "No Runs");
        emptyText_->setText(emptyDescription());
    }
}

void HistoryPane::rebuildTagMenu(QMenu* menu, const std::set<std::string>& ids) {
    menu->clear();
    const auto& library = project_.runsView().library();
    const auto tags = library.tags();
    for (const auto& tag : tags) {
        QAction* a = menu->addAction(QString::fromStdString(tag));
        a->setCheckable(true);
        const bool on = !ids.empty() && std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
            const auto t = library.marks(id).tags;
            return std::find(t.begin(), t.end(), tag) != t.end();
        });
        a->setChecked(on);
        connect(a, &QAction::triggered, this, [this, tag, ids] { project_.runsView().toggleTag(tag, ids); });
    }
    if (!tags.empty()) menu->addSeparator();
    menu->addAction("New Tag\u2026", this, [this, ids] { newTag(ids); });
}

void HistoryPane::newTag(const std::set<std::string>& ids) {
    project_.setSelectedRunIDs(ids);
    if (!askTagName) return;
    const auto name = askTagName();
    if (!name) return;
    const std::vector<std::string> runs(project_.selectedRunIDs().begin(), project_.selectedRunIDs().end());
    project_.runsView().mark([&](kit::RunLibrary& l) { l.addTag(*name, runs); });
}

void HistoryPane::confirmDeletion(const std::set<std::string>& names) {
    std::vector<kit::RunEntry> chosen;
    for (const auto& r : project_.runs())
        if (names.count(r.id())) chosen.push_back(r);
    if (chosen.empty()) return;
    if (!confirm || !confirm(kit::RunTableText::deletionPrompt(chosen))) return;
    try {
        project_.trashRuns(names);
    } catch (const std::exception& e) {
        if (alert) alert("Couldn\u2019t Delete", QString::fromUtf8(e.what()));
    }
}

std::unique_ptr<QMenu> HistoryPane::runMenu(const std::set<std::string>& names) {
    auto menu = std::make_unique<QMenu>(this);
    const auto& library = project_.runsView().library();
    const auto listed = rows();
    if (names.size() == 1) {
        auto it = std::find_if(listed.begin(), listed.end(), [&](const kit::HistoryRow& r) { return r.id() == *names.begin(); });
        if (it != listed.end()) {
            const kit::RunEntry entry = it->entry;
            const std::string name = entry.id(), script = entry.script;
            menu->addAction("Open", this, [this, name] { project_.setSelection(kit::SidebarItem::run(name)); });
            QAction* previous = menu->addAction("Compare with Previous Run", this, [this, entry] { project_.compareWithPrevious(entry); });
            previous->setEnabled(project_.previousRun(entry).has_value());
            QAction* check = menu->addAction("Check It Reproduces\u2026", this, [this, entry] { project_.checkReproduces(entry); });
            check->setEnabled(project_.canCheckReproduces());
            menu->addAction("Report a Wrong Result\u2026", this, [this, entry] { project_.reportWrongResult(entry); });
            menu->addSeparator();
            auto b = library.baselines.find(script);
            if (b != library.baselines.end() && b->second == name)
                menu->addAction("Clear Baseline", this, [this, script] { project_.setBaseline(std::nullopt, script); });
            else
                menu->addAction(QString::fromStdString("Use as Baseline for " + script), this,
                                [this, entry, script] { project_.setBaseline(entry, script); });
            menu->addSeparator();
        }
    }
    QAction* all = menu->addAction("Check Runs Reproduce\u2026", this, [this] { project_.checkRunsReproduce(); });
    all->setEnabled(project_.canCheckReproduces() && !project_.runs().empty());
    if (names.empty()) return menu;
    menu->addSeparator();
    const bool allFlagged = std::all_of(names.begin(), names.end(), [&](const std::string& n) { return library.marks(n).flagged; });
    menu->addAction(allFlagged ? "Unflag" : "Flag", this, [this, names] { project_.runsView().toggleFlag(names); });
    QMenu* tags = menu->addMenu("Tags");
    rebuildTagMenu(tags, names);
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
    menu->addAction(del, this, [this, names] { QTimer::singleShot(0, this, [this, names] { confirmDeletion(names); }); });
    return menu;
}

// ---- The window's undo stack ----

namespace {

struct HistoryUndoCapture {
    std::function<void()>* into = nullptr;  // where a registration lands while a step runs
};

class HistoryRegisteredStep : public QUndoCommand {
public:
    HistoryRegisteredStep(const QString& name, std::function<void()> undo, std::shared_ptr<HistoryUndoCapture> capture)
        : QUndoCommand(name), undo_(std::move(undo)), capture_(std::move(capture)) {}

    void undo() override { run(undo_, redo_); }
    void redo() override {
        if (first_) {
            first_ = false;
            return;
        }
        run(redo_, undo_);
    }

private:
    void run(std::function<void()>& step, std::function<void()>& next) {
        if (!step) return;
        next = nullptr;
        auto* before = capture_->into;
        capture_->into = &next;
        auto copy = step;
        copy();
        capture_->into = before;
    }
    std::function<void()> undo_, redo_;
    std::shared_ptr<HistoryUndoCapture> capture_;
    bool first_ = true;
};

}  // namespace

void bridgeUndo(kit::ProjectModel& model, QUndoStack& stack) {
    auto capture = std::make_shared<HistoryUndoCapture>();
    QUndoStack* s = &stack;
    model.undoRegistrar = [s, capture](const std::string& name, std::function<void()> undo) {
        if (capture->into) {
            *capture->into = std::move(undo);
            return;
        }
        s->push(new HistoryRegisteredStep(QString::fromStdString(name), std::move(undo), capture));
    };
}

}  // namespace qm::app


// ---- The comparison under the table ----

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/Design/Callout.h"
#include "app/Design/ChartStyle.h"
#include "app/Design/Crosshair.h"
#include "app/Design/Fonts.h"
#include "app/Design/HoverReadout.h"
#include "app/Design/Palette.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/Symbols.h"
#include "app/History/WhatChangedSection.h"
#include "app/Results/RunChart.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/History/ComparisonText.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Results/ChartScale.h"

namespace qm::app {

namespace cmptext = kit::ComparisonText;

// ---- Flow layout ----

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<QRect> FlowLayout::arrange(int width) const {
    std::vector<QRect> frames;
    int x = 0, y = 0, line = 0;
    for (QLayoutItem* item : items_) {
        QSize size = item->sizeHint();
        if (size.width() > width)
            size = QSize(width, item->hasHeightForWidth() ? item->heightForWidth(width) : size.height());
        if (x > 0 && x + size.width() > width) {
            y += line + lineSpacing_;
            x = 0;
            line = 0;
        }
        frames.emplace_back(x, y, size.width(), size.height());
        line = std::max(line, size.height());
        x += size.width() + spacing_;
    }
    return frames;
}

QSize FlowLayout::sizeHint() const {
    int right = 0, bottom = 0;
    for (const QRect& r : arrange(1 << 20)) {
        right = std::max(right, r.x() + r.width());
        bottom = std::max(bottom, r.y() + r.height());
    }
    return {right, bottom};
}

QSize FlowLayout::minimumSize() const {
    int widest = 0;
    for (QLayoutItem* item : items_) widest = std::max(widest, item->minimumSize().width());
    return {widest, 0};
}

int FlowLayout::heightForWidth(int width) const {
    int bottom = 0;
    for (const QRect& r : arrange(width)) bottom = std::max(bottom, r.y() + r.height());
    return bottom;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto frames = arrange(rect.width());
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->setGeometry(frames[i].translated(rect.topLeft()));
}

namespace {

// The run's colour as a short capsule.
class ComparedKey : public QWidget {
public:
    ComparedKey(int slot, QWidget* parent) : QWidget(parent), slot_(std::max(0, slot)) { setFixedSize(14, 3); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::series(slot_ % 8, palette()));
        if (!kit::SeriesSlots::dashed(slot_)) {
            p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
            return;
        }
        // A dashed line's key is dashed too.
        const double w = (width() - 2) / 2.0;
        p.drawRoundedRect(QRectF(0, 0, w, height()), 1.5, 1.5);
        p.drawRoundedRect(QRectF(width() - w, 0, w, height()), 1.5, 1.5);
    }

private:
    int slot_;
};

// One line of text cut in the middle when it has less room than it needs.
class ComparedElided : public QWidget {
public:
    ComparedElided(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        setToolTip(text_);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text_, Qt::ElideMiddle, width()));
    }

private:
    QString text_;
};

constexpr int comparedRuleRole = Qt::UserRole + 41;
constexpr int comparedBestRole = Qt::UserRole + 42;

// Draws the rules between the grid's groups of rows, one line across every column.
class ComparedRuleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.data(comparedRuleRole).toBool()) return QStyledItemDelegate::paint(p, option, index);
        const QRect r = option.rect;
        p->save();
        p->setPen(QPen(Palette::tertiary(option.palette), 1));
        const int y = r.center().y();
        p->drawLine(r.left(), y, r.right(), y);
        p->restore();
    }
};

QFont comparedMono() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(Fonts::style(TextStyle::callout).pointSizeF());
    return f;
}

double comparedDayMs(const core::Day& d) {
    return double(QDateTime(QDate(d.year, d.month, d.day), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
}

QLabel* comparedSecondary(const QString& text, TextStyle style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::style(style));
    l->setForegroundRole(QPalette::PlaceholderText);
    l->setWordWrap(true);
    return l;
}

}  // namespace

// ---- The view ----

ComparisonView::ComparisonView(kit::HistoryModel& model, kit::ProjectModel* project, QWidget* parent)
    : QWidget(parent), model_(model), project_(project) {
    setObjectName("comparisonView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(24);

    failureRow_ = new QWidget(this);
    auto* failRow = new QHBoxLayout(failureRow_);
    failRow->setContentsMargins(0, 0, 0, 0);
    failRow->setSpacing(6);
    auto* failIcon = new QLabel(failureRow_);
    failIcon->setObjectName("comparisonFailureIcon");
    failRow->addWidget(failIcon, 0, Qt::AlignTop);
    failure_ = comparedSecondary(QString(), TextStyle::body, failureRow_);
    failure_->setObjectName("comparisonFailure");
    failure_->setTextFormat(Qt::PlainText);
    failRow->addWidget(failure_, 1);
    failureRow_->hide();
    column->addWidget(failureRow_);

    noticeHolder_ = new QWidget(this);
    auto* noticeColumn = new QVBoxLayout(noticeHolder_);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeHolder_->hide();
    column->addWidget(noticeHolder_);

    // Growth of $1: the header with the Scale control, the legend, the chart.
    growth_ = new QWidget(this);
    auto* growthColumn = new QVBoxLayout(growth_);
    growthColumn->setContentsMargins(0, 0, 0, 0);
    growthColumn->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* growthTitle = new QLabel(QStringLiteral("Growth of $1"), growth_);
    growthTitle->setFont(Fonts::sectionTitle());
    header->addWidget(growthTitle, 0, Qt::AlignVCenter);
    header->addStretch(1);
    scale_ = new SegmentedChoice({QStringLiteral("Linear"), QStringLiteral("Log")}, model_.logScale() ? 1 : 0,
                                 [this](int index) { model_.setLogScale(index == 1); }, false, growth_);
    scale_->setAccessibleName(QStringLiteral("Scale"));
    scale_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(scale_, 0, Qt::AlignVCenter);
    growthColumn->addLayout(header);
    legend_ = new QWidget(growth_);
    legend_->setFont(Fonts::style(TextStyle::callout));
    new FlowLayout(16, 4, legend_);
    growthColumn->addWidget(legend_);
    chartHolder_ = new QWidget(growth_);
    auto* chartColumn = new QVBoxLayout(chartHolder_);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartHolder_->setFixedHeight(260);
    growthColumn->addWidget(chartHolder_);
    column->addWidget(growth_);

    // Metrics: the grid, then the caption on the teal marks.
    metrics_ = new QWidget(this);
    auto* metricsColumn = new QVBoxLayout(metrics_);
    metricsColumn->setContentsMargins(0, 0, 0, 0);
    metricsColumn->setSpacing(12);
    auto* metricsTitle = new QLabel(QStringLiteral("Metrics"), metrics_);
    metricsTitle->setFont(Fonts::sectionTitle());
    metricsColumn->addWidget(metricsTitle);
    table_ = new QTableWidget(metrics_);
    table_->setObjectName("comparisonMetrics");
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setItemDelegate(new ComparedRuleDelegate(table_));
    table_->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; }"));
    table_->viewport()->setAutoFillBackground(false);
    metricsColumn->addWidget(table_);
    caption_ = comparedSecondary(QString::fromUtf8(cmptext::bestCaption), TextStyle::caption, metrics_);
    caption_->setObjectName("bestCaption");
    metricsColumn->addWidget(caption_);
    column->addWidget(metrics_);

    whatChanged_ = new WhatChangedSection(project, this);
    whatChanged_->hide();
    column->addWidget(whatChanged_);

    selectionNote_ = comparedSecondary(QString(), TextStyle::callout, this);
    selectionNote_->setObjectName("comparedOfSelected");
    selectionNote_->hide();
    column->addWidget(selectionNote_);

    auto* single = new QWidget(this);
    auto* singleColumn = new QVBoxLayout(single);
    singleColumn->setContentsMargins(0, 0, 0, 0);
    singleColumn->setSpacing(8);
    runNote_ = new QLabel(single);
    runNote_->setObjectName("comparedRunNote");
    runNote_->setTextFormat(Qt::PlainText);
    runNote_->setWordWrap(true);
    runNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    runNote_->hide();
    singleColumn->addWidget(runNote_);
    compareHint_ = comparedSecondary(QStringLiteral("Ctrl+click another run to compare the two."), TextStyle::callout, single);
    compareHint_->setObjectName("compareHint");
    compareHint_->hide();
    singleColumn->addWidget(compareHint_);
    column->addWidget(single);
    column->addStretch(1);

    connect(&model_, &kit::HistoryModel::comparisonChanged, this, &ComparisonView::refresh);
    connect(&model_, &kit::HistoryModel::changesChanged, this, &ComparisonView::refreshChanges);
    if (project_) connect(&project_->runsView(), &kit::RunsViewState::libraryChanged, this, &ComparisonView::refreshNotes);
    new AppearanceRedraw(this, [this] { refresh(); });
    refresh();
    refreshChanges();
}

QString ComparisonView::selectionText(size_t compared, size_t selected) {
    return QStringLiteral("Comparing the first %1 of %2 selected runs.").arg(compared).arg(selected);
}

void ComparisonView::refreshNotes() {
    const auto& c = model_.comparison();
    const bool shown = c && !c->failure;
    const bool fewer = shown && c->runs.size() < c->selectedCount;
    selectionNote_->setText(fewer ? selectionText(c->runs.size(), c->selectedCount) : QString());
    selectionNote_->setVisible(fewer);
    const bool one = shown && c->runs.size() == 1;
    std::optional<std::string> note;
    if (one && project_) note = project_->runsView().library().marks(c->runs.front().entry.id()).note;
    runNote_->setText(note ? QString::fromStdString(*note) : QString());
    runNote_->setVisible(one && note.has_value());
    compareHint_->setVisible(one);
}

void ComparisonView::refreshChanges() {
    const auto& changes = model_.changes();
    const auto& c = model_.comparison();
    const bool two = changes && c && !c->failure && c->runs.size() == 2;
    if (two) whatChanged_->setState(*changes);
    whatChanged_->setVisible(two);
}

void ComparisonView::refresh() {
    const auto& c = model_.comparison();
    scale_->setChosen(model_.logScale() ? 1 : 0);
    if (!c) return;
    // A comparison that could not be made shows only why.
    const bool failed = c->failure.has_value();
    failure_->setText(failed ? QString::fromStdString(*c->failure) : QString());
    if (auto* icon = failureRow_->findChild<QLabel*>("comparisonFailureIcon"))
        icon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), Palette::secondary(palette()), 14,
                                        devicePixelRatioF()));
    failureRow_->setVisible(failed);
    growth_->setVisible(!failed);
    metrics_->setVisible(!failed);
    refreshNotes();
    if (failed) {
        noticeHolder_->hide();
        refreshChanges();
        return;
    }
    rebuildNotice(*c);
    rebuildLegend(*c);
    rebuildChart(*c);
    rebuildTable(*c);
    refreshChanges();
}

// ---- The not-like-for-like callout ----

void ComparisonView::rebuildNotice(const kit::Comparison& c) {
    delete notice_;
    notice_ = nullptr;
    noticeLines_.clear();
    const auto issues = c.runComparison.issues();
    noticeHolder_->setVisible(!issues.empty());
    if (issues.empty()) return;
    auto* content = new QWidget;
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    lines->addWidget(comparedSecondary(QString::fromUtf8(cmptext::calloutText), TextStyle::body, content));
    const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (const auto& issue : issues) {
        const auto line = cmptext::line(issue);
        noticeLines_ << QString::fromStdString(line.text());
        QString html = "<b>" + QString::fromStdString(line.lead).toHtmlEscaped() + "</b>" +
                       QString::fromStdString(line.before).toHtmlEscaped();
        if (!line.mono.empty())
            html += "<span style=\"font-family:'" + mono + "'\">" + QString::fromStdString(line.mono).toHtmlEscaped() +
                    "</span>";
        html += QString::fromStdString(line.after).toHtmlEscaped();
        auto* label = new QLabel(html, content);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        lines->addWidget(label);
    }
    notice_ = new Callout(kit::NoticeKind::warning, QString::fromUtf8(cmptext::calloutTitle), content, noticeHolder_);
    noticeHolder_->layout()->addWidget(notice_);
}

// ---- Legend and chart ----

void ComparisonView::rebuildLegend(const kit::Comparison& c) {
    auto* flow = static_cast<FlowLayout*>(legend_->layout());
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto currency = cmptext::commonCurrency(c.runs);
    for (const auto& run : c.runs) {
        auto* entry = new QWidget(legend_);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new ComparedKey(run.slot, entry), 0, Qt::AlignVCenter);
        auto* label = new ComparedElided(QString::fromStdString(run.label), entry);
        label->setObjectName("legendLabel");
        row->addWidget(label, 1, Qt::AlignVCenter);
        if (!run.curve.empty()) {
            auto* value = new QLabel(QString::fromStdString(cmptext::growth(run.curve.back().growth, currency)), entry);
            value->setObjectName("legendValue");
            value->setFont(Fonts::figures(legend_->font()));
            value->setForegroundRole(QPalette::PlaceholderText);
            value->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            row->addWidget(value, 0, Qt::AlignVCenter);
        }
        flow->addWidget(entry);
    }
    flow->invalidate();
}

QStringList ComparisonView::legendTexts() const {
    QStringList out;
    for (QObject* child : legend_->children()) {
        auto* entry = qobject_cast<QWidget*>(child);
        if (!entry) continue;
        QString line;
        for (QObject* part : entry->children()) {
            if (part->objectName() == "legendLabel") line = static_cast<ComparedElided*>(part)->text();
        }
        if (auto* value = entry->findChild<QLabel*>("legendValue")) line += " " + value->text();
        out << line;
    }
    return out;
}

void ComparisonView::rebuildChart(const kit::Comparison& c) {
    hover_.setIndex(std::nullopt);
    delete chart_;  // with its crosshair
    chart_ = nullptr;
    std::vector<std::vector<kit::GrowthPoint>> curves;
    for (const auto& run : c.runs) curves.push_back(run.curve);
    const auto logDomain = kit::GrowthCurve::logDomain(curves);
    scale_->setEnabled(logDomain.has_value());
    scale_->setToolTip(QString::fromUtf8(logDomain ? cmptext::scaleHelp : cmptext::noLogScale));
    chartLog_ = model_.logScale() && logDomain;

    double lower = 0, upper = 0;
    bool any = false;
    for (const auto& curve : curves)
        for (const auto& p : curve) {
            const double ms = comparedDayMs(p.date);
            lower = any ? std::min(lower, ms) : ms;
            upper = any ? std::max(upper, ms) : ms;
            any = true;
        }
    if (!any) lower = upper = double(QDateTime::currentMSecsSinceEpoch());

    const QPalette pal = palette();
    chart_ = new RunChart(lower, upper, true, chartLog_, chartHolder_);
    chart_->setObjectName("growthChart");
    chart_->addLine({lower, upper}, {1.0, 1.0}, QPen(Palette::withAlpha(Palette::secondary(pal), 0.6), 1),
                    QStringLiteral("Start"));
    for (const auto& run : c.runs) {
        std::vector<double> xs, ys;
        for (const auto& p : run.curve) {
            xs.push_back(comparedDayMs(p.date));
            ys.push_back(p.growth);
        }
        QPen pen = ChartStyle::line(Palette::series(run.slot % 8, pal));
        if (kit::SeriesSlots::dashed(run.slot)) pen.setDashPattern({4, 2.5});
        chart_->addLine(xs, ys, pen, QString::fromStdString(run.entry.id()));
    }
    kit::GrowthCurve::Domain domain;
    std::vector<double> ticks;
    if (chartLog_) {
        domain = *logDomain;
        ticks = kit::GrowthCurve::logTicks(domain);
    } else {
        domain = cmptext::linearDomain(curves);
        ticks = kit::ChartScale::linearTicks({domain.lower, domain.upper}, 5);
    }
    const auto currency = cmptext::commonCurrency(c.runs);
    chart_->setValueAxis(domain.lower, domain.upper, ticks,
                         [currency](double v) { return cmptext::growth(v, currency); }, {});
    chart_->setAccessibleName(QStringLiteral("Growth of $1 for %1 runs").arg(c.runs.size()));
    chartHolder_->layout()->addWidget(chart_);

    // The hover follows the dates of the longest curve (the first of the longest on a tie).
    const kit::ComparedRun* longest = nullptr;
    for (const auto& run : c.runs)
        if (!longest || run.curve.size() > longest->curve.size()) longest = &run;
    xs_.clear();
    xDays_.clear();
    if (longest)
        for (const auto& p : longest->curve) {
            xs_.push_back(comparedDayMs(p.date));
            xDays_.push_back(p.date);
        }
    auto dots = [this](int64_t index) {
        std::vector<HoverDot> out;
        const auto& cmp = model_.comparison();
        if (!cmp || !chart_) return out;
        for (const auto& d : pointsAt(index)) {
            const auto& run = cmp->runs[d.run];
            out.push_back({QString::fromStdString(run.entry.id()), chart_->plotted(d.growth),
                           Palette::series(run.slot % 8, palette())});
        }
        return out;
    };
    auto readout = [this](int64_t index) {
        HoverReadout r;
        const auto& cmp = model_.comparison();
        if (!cmp || index < 0 || size_t(index) >= xDays_.size()) return r;
        r.title = QString::fromStdString(kit::DateText::day(xDays_[size_t(index)]));
        const auto points = pointsAt(index);
        const auto currency = cmptext::commonCurrency(cmp->runs);
        for (size_t i = 0; i < cmp->runs.size(); ++i) {
            std::optional<double> value;
            for (const auto& d : points)
                if (d.run == i) value = d.growth;
            const auto& run = cmp->runs[i];
            r.rows.push_back({QString::fromStdString(run.label), Palette::series(run.slot % 8, palette()),
                              {QString::fromStdString(cmptext::growth(value, currency))}});
        }
        return r;
    };
    new Crosshair(chart_, chart_->anchor(), xs_, &hover_, dots, readout);
}

std::vector<ComparisonView::Dot> ComparisonView::pointsAt(int64_t index) const {
    std::vector<Dot> out;
    const auto& c = model_.comparison();
    if (!c || index < 0 || size_t(index) >= xDays_.size()) return out;
    const core::Day at = xDays_[size_t(index)];
    for (size_t i = 0; i < c->runs.size(); ++i) {
        const auto& curve = c->runs[i].curve;
        // The last point on or before the hovered date.
        auto it = std::upper_bound(curve.begin(), curve.end(), at,
                                   [](const core::Day& d, const kit::GrowthPoint& p) { return d < p.date; });
        if (it == curve.begin()) continue;
        out.push_back({i, std::prev(it)->growth});
    }
    return out;
}

QStringList ComparisonView::readoutTexts(int64_t index) const {
    const auto& c = model_.comparison();
    if (!c) return {};
    QStringList out;
    if (index < 0 || size_t(index) >= xDays_.size()) return out;
    out << QString::fromStdString(kit::DateText::day(xDays_[size_t(index)]));
    const auto points = pointsAt(index);
    const auto currency = cmptext::commonCurrency(c->runs);
    for (size_t i = 0; i < c->runs.size(); ++i) {
        std::optional<double> value;
        for (const auto& d : points)
            if (d.run == i) value = d.growth;
        out << QString::fromStdString(c->runs[i].label) << QString::fromStdString(cmptext::growth(value, currency));
    }
    return out;
}

QStringList ComparisonView::dotsAt(int64_t index) const {
    QStringList out;
    const auto& c = model_.comparison();
    if (!c) return out;
    for (const auto& d : pointsAt(index)) out << QString::fromStdString(c->runs[d.run].entry.id());
    return out;
}

// ---- Metrics table ----

void ComparisonView::rebuildTable(const kit::Comparison& c) {
    const QPalette pal = palette();
    const QFont callout = Fonts::style(TextStyle::callout);
    const QFont figures = Fonts::figures(callout);
    const QFont mono = comparedMono();
    const int runs = int(c.runs.size());
    const int textRow = QFontMetrics(callout).height() + 6;
    table_->clear();
    table_->setRowCount(0);
    table_->setColumnCount(runs + 1);

    auto addRow = [&](int height) {
        const int r = table_->rowCount();
        table_->insertRow(r);
        table_->setRowHeight(r, height);
        return r;
    };
    auto addRule = [&] {
        const int r = addRow(9);
        for (int col = 0; col <= runs; ++col) {
            auto* item = new QTableWidgetItem;
            item->setData(comparedRuleRole, true);
            table_->setItem(r, col, item);
        }
    };
    auto title = [&](int r, const QString& text, const QFont& font, bool secondary) {
        auto* item = new QTableWidgetItem(text);
        item->setFont(font);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (secondary) item->setForeground(Palette::secondary(pal));
        table_->setItem(r, 0, item);
    };
    auto value = [&](int r, int run, const QString& text, const QFont& font) {
        auto* item = new QTableWidgetItem(text);
        item->setFont(font);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, run + 1, item);
        return item;
    };

    // The headings: each run's key above its header text.
    {
        int tallest = 0;
        std::vector<QWidget*> headings;
        for (int i = 0; i < runs; ++i) {
            const auto& run = c.runs[size_t(i)];
            auto* heading = new QWidget;
            auto* col = new QVBoxLayout(heading);
            col->setContentsMargins(6, 0, 6, 2);
            col->setSpacing(4);
            col->addStretch(1);
            col->addWidget(new ComparedKey(run.slot, heading), 0, Qt::AlignRight);
            auto* label = new QLabel(QString::fromStdString(run.header), heading);
            QFont f = Fonts::style(TextStyle::caption);
            f.setWeight(QFont::Medium);
            label->setFont(f);
            label->setAlignment(Qt::AlignRight | Qt::AlignBottom);
            label->setWordWrap(true);
            label->setMaximumWidth(120);
            label->setMaximumHeight(QFontMetrics(f).lineSpacing() * 3);
            label->setToolTip(QString::fromStdString(run.label));
            col->addWidget(label, 0, Qt::AlignRight);
            heading->setToolTip(QString::fromStdString(run.label));
            tallest = std::max(tallest, heading->sizeHint().height());
            headings.push_back(heading);
        }
        const int r = addRow(std::max(tallest, textRow));
        table_->setItem(r, 0, new QTableWidgetItem);
        for (int i = 0; i < runs; ++i) table_->setCellWidget(r, i + 1, headings[size_t(i)]);
    }
    addRule();

    // The parameters the runs differ in, and their data when it differs.
    bool above = false;
    for (const auto& d : c.runComparison.paramDiffs()) {
        const int r = addRow(textRow);
        title(r, QString::fromStdString(d.name), mono, false);
        for (int i = 0; i < runs; ++i) {
            const auto& v = size_t(i) < d.values.size() ? d.values[size_t(i)] : std::nullopt;
            value(r, i, v ? QString::fromStdString(kit::RunDigest::paramValue(*v)) : QString::fromUtf8(kit::Format::dash), mono);
        }
        above = true;
    }
    const auto issues = c.runComparison.issues();
    const bool dataIssue = std::any_of(issues.begin(), issues.end(), [](const kit::RunComparison::Issue& i) {
        return i.kind == kit::RunComparison::Issue::Kind::data;
    });
    if (dataIssue) {
        const int r = addRow(textRow);
        title(r, QStringLiteral("Data"), callout, false);
        for (int i = 0; i < runs; ++i) {
            const auto& print = c.runs[size_t(i)].digest.manifest.dataFingerprint;
            value(r, i, QString::fromStdString(print.substr(0, 8)), mono);
        }
        above = true;
    }
    if (above) addRule();

    // The metrics, a rule above each group but the first row's.
    const bool marks = runs >= 2;
    bool first = true;
    for (const auto& row : c.runComparison.metricRows()) {
        if (!first && cmptext::opensGroup(row.metric)) addRule();
        first = false;
        const int r = addRow(textRow);
        title(r, QString::fromStdString(kit::ComparedMetrics::title(row.metric)), callout, true);
        const auto unit = kit::ComparedMetrics::unit(row.metric);
        for (int i = 0; i < runs; ++i) {
            const auto v = size_t(i) < row.values.size() ? row.values[size_t(i)] : std::nullopt;
            auto* item = value(r, i, QString::fromStdString(cmptext::cell(v, unit, c.runs[size_t(i)].digest.currency())), figures);
            const bool best = marks && row.best.count(size_t(i));
            item->setData(comparedBestRole, best);
            item->setData(Qt::AccessibleDescriptionRole, best ? QStringLiteral("best") : QString());
            if (best) {
                QFont f = figures;
                f.setWeight(QFont::DemiBold);
                item->setFont(f);
                item->setForeground(Palette::accentInk(pal));
            } else {
                item->setForeground(Palette::primary(pal));
            }
        }
    }
    caption_->setVisible(marks);

    table_->resizeColumnsToContents();
    for (int col = 0; col <= runs; ++col) {
        int w = table_->columnWidth(col) + (col == 0 ? 16 : 12);
        if (auto* heading = col > 0 ? table_->cellWidget(0, col) : nullptr) w = std::max(w, heading->sizeHint().width());
        table_->setColumnWidth(col, w);
    }
    fitTable();
}

void ComparisonView::fitTable() {
    if (!table_) return;
    int height = 0;
    for (int r = 0; r < table_->rowCount(); ++r) height += table_->rowHeight(r);
    int width = 0;
    for (int col = 0; col < table_->columnCount(); ++col) width += table_->columnWidth(col);
    const int bar = width > table_->width() ? table_->horizontalScrollBar()->sizeHint().height() : 0;
    table_->setFixedHeight(height + bar + 4);
}

void ComparisonView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTable();
}

int ComparisonView::rowOf(const QString& title) const {
    for (int r = 1; r < table_->rowCount(); ++r) {
        auto* item = table_->item(r, 0);
        if (item && !item->data(comparedRuleRole).toBool() && item->text() == title) return r;
    }
    return -1;
}

QStringList ComparisonView::rowTitles(bool rules) const {
    QStringList out;
    for (int r = 1; r < table_->rowCount(); ++r) {
        auto* item = table_->item(r, 0);
        if (!item) continue;
        if (item->data(comparedRuleRole).toBool()) {
            if (rules) out << QString();
            continue;
        }
        out << item->text();
    }
    return out;
}

QString ComparisonView::cellText(const QString& title, int run) const {
    const int r = rowOf(title);
    if (r < 0) return {};
    auto* item = table_->item(r, run + 1);
    return item ? item->text() : QString();
}

bool ComparisonView::isBest(const QString& title, int run) const {
    const int r = rowOf(title);
    if (r < 0) return false;
    auto* item = table_->item(r, run + 1);
    return item && item->data(comparedBestRole).toBool();
}

}  // namespace qm::app
