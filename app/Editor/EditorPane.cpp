/*
 * Builds the editing pane for one script and keeps its text view, bars, result column and floating
 * panels in step with a script editor and the project's models. Model signals name the member that
 * changed, and the constructor's handlers turn each name into a call that rereads the current
 * state rather than trusting the signal for data. Run folders load asynchronously, first the
 * selected run and then the one it is compared with, and numbered loads let late answers be
 * dropped. The headline is worked out afresh from those two folders whenever either may have
 * changed. Completion, tips and help are drawn from state the editor holds, placed by a rectangle
 * computed from a text range.
 */
#include "app/Editor/EditorPane.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QTimer>
#include "app/Design/ChoiceButtons.h"
#include "app/Design/Fonts.h"
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Editor/AssistViews.h"
#include "app/Editor/EditorBars.h"
#include "app/Editor/OverlayPanel.h"
#include "kit/Editor/EditorAssist.h"
#include "kit/Editor/QuickHelpController.h"
#include "kit/Editor/SourceText.h"
#include "app/Editor/FindBar.h"
#include "app/Editor/LineResultsView.h"
#include "app/Editor/ScriptTextView.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectNavigation.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Run/PreviewState.h"
#include "kit/Results/SummaryFigures.h"

namespace qm::app {

namespace {

// A plain frame draws its line in the foreground colour, so the Mid role sets the shade, and the
// fixed height stops a column layout from stretching it.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

}  // namespace

// The values are matched by position, so their order has to follow what kit::IssueJumpModels
// expects.
kit::IssueJumpModels EditorPaneModels::issueJumps() const {
    return {editor.contents, editor.scriptChecks, selection, tabs, navigation};
}

// The script argument is moved into script_, so the body must use script_ from here on.
EditorPane::EditorPane(EditorPaneModels project, kit::ScriptFile script, QWidget* parent)
    : QWidget(parent), project_(project), script_(std::move(script)) {
    AccessibleRole::name(this, QAccessible::Pane, QStringLiteral("Editor"));
    // The editor comes before the bars and the column because they are constructed with a
    // reference to it.
    editor_ = std::make_unique<kit::ScriptEditor>(script_, project_.editor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_ = new ScriptTextView(this);
    // The pane's find bar, issue list and disk-change bar change the text through the view: Undo
    // from any of them is the text's.
    view_->takeUndo(this);
    diskBar_ = new DiskChangeBar(*editor_, this);
    diskDivider_ = divider(this);
    find_ = new FindBar(*view_, this);
    find_->hide();
    issues_ = new IssueList(*editor_, this);
    issuesDivider_ = divider(this);
    status_ = new EditorStatusBar(*editor_, this);
    // The order of these insertions, not the order of construction above, decides what stands over
    // what.
    column->addWidget(diskBar_);
    column->addWidget(diskDivider_);
    column->addWidget(find_);
    lines_ = new LineResultsView(*editor_, project_.editor.contents, this);
    auto* textRow = new QHBoxLayout;
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(0);
    textRow->addWidget(view_, 1);
    textRow->addWidget(lines_);
    // The stretch of 1 gives the text row the spare height; the bars and dividers have none.
    column->addLayout(textRow, 1);
    column->addWidget(issuesDivider_);
    column->addWidget(issues_);
    column->addWidget(divider(this));
    column->addWidget(status_);
    // The pane's own callback is looked up at the moment of the click, so it may be set after
    // construction, and nothing happens while it is unset. The help callback below works the same
    // way.
    status_->openSummary = [this] {
        if (openSummary) openSummary();
    };
    editor_->openHelp = [this](const std::string& anchor) {
        if (openHelp) openHelp(anchor);
    };
    view_->jumpToIssue = [this](bool forward) { kit::IssueJumps::jump(project_.issueJumps(), editor_.get(), forward); };
    view_->attach(editor_.get());
    editor_->explain = [this](qsizetype at) { editor_->quickHelp().show(at); };
    editor_->beep = [] { QApplication::beep(); };
    listPanel_ = new OverlayPanel(this);
    tipPanel_ = new OverlayPanel(this);
    helpPanel_ = new OverlayPanel(this);
    connect(&editor_->assist(), &kit::EditorAssist::listChanged, this, [this] { showList(); });
    connect(&editor_->assist(), &kit::EditorAssist::tipChanged, this, [this] { showTip(); });
    // The priority chooses the panel that speaks: 90 goes through the list panel, 89 through the
    // tip panel.
    connect(&editor_->assist(), &kit::EditorAssist::announcement, this,
            [this](const QString& text, int priority) { (priority >= 90 ? listPanel_ : tipPanel_)->announce(text); });
    connect(&editor_->quickHelp(), &kit::QuickHelpController::shownChanged, this, [this] { showQuickHelp(); });
    stepPanel_ = new OverlayPanel(this);
    stepHiding_ = new QTimer(this);
    // Starting a running timer begins its interval again, so a param stepped repeatedly keeps its
    // note up until 1.5 seconds after the last step.
    stepHiding_->setSingleShot(true);
    stepHiding_->setInterval(1500);
    connect(stepHiding_, &QTimer::timeout, stepPanel_, &OverlayPanel::dismiss);
    connect(editor_.get(), &kit::ScriptEditor::paramStepped, this, [this](const QString& note, kit::TextRange word) {
        auto* label = new QLabel(note);
        label->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
        label->setContentsMargins(8, 4, 8, 4);
        stepPanel_->present(label, anchor(word), view_->viewport(), true);
        stepPanel_->announce(note);
        stepHiding_->start();
    });
    connect(helpPanel_, &OverlayPanel::hovered, this, [this](bool inside) { editor_->quickHelp().pointerOnPanel(inside); });

    // Issues matter twice here: they decide whether the list is visible, and a reveal request that
    // had to wait for a check gets another try. A new check also calls for placing the column, as
    // param rows alone can be enough to show it.
    connect(editor_.get(), &kit::ScriptEditor::changed, this, [this](const QString& member) {
        if (member == QLatin1String("changedOnDisk") || member == QLatin1String("issues")) arrange();
        if (member == QLatin1String("check")) placeColumn();
        if (member == QLatin1String("issues")) carryOutReveal();
    });
    connect(&project_.editor.scriptChecks, &kit::ProjectScriptChecks::changed, this, [this](const QString& member) {
        if (member == QLatin1String("checks")) takeProjectCheck();
    });
    connect(&project_.navigation, &kit::ProjectNavigation::changed, this, [this](const QString& member) {
        if (member == QLatin1String("revealRequest")) carryOutReveal();
    });
    // The selected run of a script is also its chosen result (a run, the preview).
    connect(&project_.selection, &kit::ProjectSelection::changed, this, [this](const QString& member) {
        if (member == QLatin1String("selection") || member == QLatin1String("chosenResults")) followSelectedRun();
    });
    // A change to the runs can leave the selected run the same yet alter its number or its
    // comparison; followSelectedRun handles that case without loading the folder again.
    connect(&project_.editor.contents, &kit::ProjectContents::changed, this, [this](const QString& member) {
        if (member == QLatin1String("runs")) followSelectedRun();
        else if (member == QLatin1String("file")) placeColumn();
    });
    connect(&project_.comparisons, &kit::ProjectComparisons::changed, this, [this](const QString& member) {
        if (member == QLatin1String("compareChoices")) followComparedRun();
    });
    connect(&project_.tabs, &kit::ProjectTabs::changed, this, [this](const QString& member) {
        if (member == QLatin1String("showsLineResults")) placeColumn();
    });
    // A finished preview becomes the script's shown run; one kept is titled by its number.
    connect(&project_.editor.previews, &kit::PreviewState::changed, this, [this] {
        followSelectedRun();
        refreshHeadline();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) editor_->appDidBecomeActive();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { editor_->appWillTerminate(); });
    // Signals tell only of later changes, so the state that already exists is taken up once here.
    arrange();
    followSelectedRun();
    placeColumn();
    carryOutReveal();
}

// The panels are deleted in the body, while editor_ still exists, because the views shown in them
// hold callbacks into it. Deleting a child widget removes it from its parent, so a panel still
// parented to the pane is not deleted a second time by the QWidget destructor.
EditorPane::~EditorPane() {
    editor_->close();
    for (OverlayPanel* p : {listPanel_, tipPanel_, helpPanel_, stepPanel_}) delete p;  // they may live on the window
}

// The column needs the tab's setting, enough room, and something to show: line results in the
// loaded run or at least one param row. The width tested is the whole pane's, not the text's, so
// the narrowing of the text by the column does not enter into the test.
bool EditorPane::showsColumn() const {
    if (!project_.tabs.showsLineResults() || width() < columnRowWidth) return false;
    return (shownRun_ && shownRun_->lines) || !lines_->column().paramRows().empty();
}

void EditorPane::placeColumn() {
    const bool shows = showsColumn();
    // isVisibleTo answers as if the pane itself were shown. Plain isVisible would be false while
    // the pane is hidden, and the comparison would then be wrong.
    if (shows != lines_->isVisibleTo(this)) lines_->setVisible(shows);
}

void EditorPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeColumn();
}

void EditorPane::arrange() {
    const bool disk = editor_->changedOnDisk();
    diskBar_->setVisible(disk);
    diskDivider_->setVisible(disk);
    const bool issues = !editor_->issues().empty();
    issues_->setVisible(issues);
    issuesDivider_->setVisible(issues);
}

// A script with no entry among the project's checks leaves the editor's present check alone, and
// an equal check is not shown again.
void EditorPane::takeProjectCheck() {
    auto it = project_.editor.scriptChecks.checks().find(script_.relativePath);
    if (it == project_.editor.scriptChecks.checks().end()) return;
    if (editor_->check() != it->second) editor_->show(it->second);
}

void EditorPane::carryOutReveal() {
    const auto& request = project_.navigation.revealRequest();
    if (!request || request->script != script_.relativePath || !editor_->check()) return;
    // The request is copied because clearing it in the model may empty what the reference points
    // at. Clearing before revealing also means that a nested call set off by the change finds
    // nothing left to do.
    const kit::RevealRequest r = *request;
    project_.navigation.setRevealRequest(std::nullopt);
    for (const auto& issue : editor_->issues())
        if (issue.diagnostic.span.line == r.line && issue.diagnostic.span.col == r.column) {
            editor_->reveal(issue, r.explains);
            return;
        }
}

// An empty name stands for no run to show, either because nothing is selected or because the
// selected run belongs to another script. The name is compared with the last one followed, so
// repeated signals for one run do not start new loads.
void EditorPane::followSelectedRun() {
    auto selected = project_.selection.selectedRun();
    const std::string name = selected && selected->script == script_.name() ? selected->id() : std::string();
    if (name == shownRunName_) {
        // The same run, but the runs around it may have changed: its number and the run set beside it.
        followComparedRun();
        refreshHeadline();
        return;
    }
    shownRunName_ = name;
    // The number is raised before the empty case is handled, so deselecting also disowns a load
    // under way. If run A starts load 4 and run B then starts load 5, A's answer finds 4 against 5
    // and is dropped.
    const uint64_t load = ++runLoads_;
    if (name.empty()) {
        shownRun_.reset();
        editor_->shownRun.reset();
        lines_->setRun(nullptr);
        placeColumn();
        followComparedRun();
        refreshHeadline();
        return;
    }
    auto* watcher = new QFutureWatcher<std::shared_ptr<const core::RunFolder>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, load] {
        watcher->deleteLater();
        if (load != runLoads_) return;
        std::shared_ptr<const core::RunFolder> folder;
        // result() rethrows an exception stored by the load. The folder then stays null, which
        // clears the shown run and with it the headline.
        try {
            folder = watcher->future().result();
        } catch (const std::exception&) {
        }
        // The order counts: placeColumn and followComparedRun both read shownRun_, and the
        // headline needs the outcome of both folders.
        shownRun_ = folder;
        editor_->shownRun = folder;
        lines_->setRun(folder);
        placeColumn();
        followComparedRun();
        refreshHeadline();
    });
    // The future is set after the signal is connected, so a load that has already finished is
    // still reported.
    watcher->setFuture(project_.folders.runFolder(*selected));
}

// A comparison is sought only once the shown run's folder is loaded, so clearing the shown run
// clears the compared one too. An unchanged name returns early and keeps the folder already held
// or on its way.
void EditorPane::followComparedRun() {
    std::optional<kit::RunEntry> entry;
    if (auto shown = project_.folders.runEntry(shownRunName_); shown && shownRun_) entry = project_.comparisons.comparedRun(*shown);
    const std::string name = entry ? entry->id() : std::string();
    if (name == comparedRunName_) return;
    comparedRunName_ = name;
    comparedRun_.reset();
    const uint64_t load = ++comparedLoads_;
    // Refreshing at once takes the former comparison out of the headline while the new folder
    // loads.
    refreshHeadline();
    if (!entry) return;
    auto* watcher = new QFutureWatcher<std::shared_ptr<const core::RunFolder>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, load] {
        watcher->deleteLater();
        // The same guard as for the shown run, with its own counter, so the two kinds of load do
        // not cancel each other.
        if (load != comparedLoads_) return;
        try {
            comparedRun_ = watcher->future().result();
        } catch (const std::exception&) {
            comparedRun_.reset();
        }
        refreshHeadline();
    });
    watcher->setFuture(project_.folders.runFolder(*entry));
}

// There is no headline without a loaded run, its metrics and an entry for it in the project. The
// comparison is optional, and its title and figures are set together or not at all.
std::optional<RunHeadline> EditorPane::headline() const {
    if (!shownRun_ || !shownRun_->metrics) return std::nullopt;
    auto entry = project_.folders.runEntry(shownRunName_);
    if (!entry) return std::nullopt;
    RunHeadline h;
    h.title = project_.folders.isPreview(*entry) ? QStringLiteral("Preview")
                                         : QStringLiteral("Run %1").arg(project_.folders.runNumber(*entry));
    std::optional<core::Metrics> compared;
    auto comparedEntry = project_.comparisons.comparedRun(*entry);
    // The model may already name another run than the folder held here. If the choice moves from
    // run 3 to run 5 while run 3's folder is still held, the file names differ and the headline
    // goes without a comparison.
    if (comparedEntry && comparedRun_ && comparedRun_->url.filename() == comparedEntry->url.filename() &&
        comparedRun_->metrics) {
        compared = comparedRun_->metrics;
        h.compared = QStringLiteral("Run %1").arg(project_.folders.runNumber(*comparedEntry));
    }
    h.rows = kit::SummaryFigures::headline(*shownRun_->metrics, compared);
    return h;
}

// Focus returns to the text and the list and tip are put away before any modal box opens. The
// alert and askName callbacks, when set, take the place of the real dialogs.
void EditorPane::renameAtInsertionPoint() {
    view_->setFocus();
    editor_->assist().hideList();
    editor_->assist().hideTip();
    auto tell = [this](const QString& message, const QString& informative) {
        if (alert) return alert(message, informative);
        std::unique_ptr<QMessageBox> box(renameAlert(window(), message, informative));
        box->exec();
    };
    const auto prompt = editor_->renamePrompt();
    if (!prompt) {
        tell(QStringLiteral("Nothing to Rename"), QStringLiteral("Put the insertion point on a param or a binding to rename it."));
        return;
    }
    std::optional<QString> typed;
    if (askName) {
        typed = askName(prompt->message, prompt->informative, prompt->name);
    } else {
        // The dialog has to outlive exec() because the typed name is read from its field
        // afterwards; the unique_ptr then deletes it.
        std::unique_ptr<QDialog> dialog(renameDialog(window(), prompt->message, prompt->informative, prompt->name));
        if (dialog->exec() == QDialog::Accepted) typed = dialog->findChild<QLineEdit*>()->text();
    }
    // No value means the user cancelled, which ends quietly. An empty name is still a value and
    // goes on to rename, whose returned text, if any, is the reason for refusing.
    if (!typed) return;
    if (auto refusal = editor_->rename(*typed))
        tell(QStringLiteral("Can\u2019t Rename \u201c") + prompt->name + QStringLiteral("\u201d"), *refusal);
}

// Builds the dialog without running it; the caller owns the result. The caller finds the field by
// its type, so a second QLineEdit here could be read in its place.
QDialog* EditorPane::renameDialog(QWidget* parent, const QString& message, const QString& informative, const QString& name) {
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(message);
    auto* column = new QVBoxLayout(dialog);
    // The message is escaped because the label renders markup: a name containing a less-than sign
    // would otherwise be taken for a tag.
    auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(message.toHtmlEscaped()), dialog);
    auto* info = new QLabel(informative, dialog);
    info->setWordWrap(true);
    info->setMinimumWidth(320);
    auto* field = new QLineEdit(name, dialog);
    field->setFixedWidth(260);
    field->selectAll();
    auto* buttons = new QDialogButtonBox(dialog);
    // As the default button, Rename answers the Return key pressed in the field.
    buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(title);
    column->addWidget(info);
    column->addWidget(field);
    column->addWidget(buttons);
    field->setFocus();
    return dialog;
}

QMessageBox* EditorPane::renameAlert(QWidget* parent, const QString& message, const QString& informative) {
    // The title bar names the application; the refusal is said once, in the box.
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, parent);
    // The informative label is created by this call, so it must come before the lookup below. A
    // reason 300 pixels wide gets a minimum of 302, and one of 600 gets 400 and wraps.
    box->setInformativeText(informative);
    // The box takes the width of its short title, which folds a one-sentence reason onto three
    // lines: the reason gets the room of one line, up to a readable measure, before it wraps.
    if (auto* reason = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        reason->setMinimumWidth(std::min(reason->fontMetrics().horizontalAdvance(informative) + 2, 400));
    return box;
}

void EditorPane::refreshHeadline() { status_->setHeadline(headline()); }

// Gives the range's rectangle in viewport coordinates, for placing a panel. A range that ends on
// another line keeps just the caret rectangle at its start, since one rectangle from start to end
// would not fit the text.
QRect EditorPane::anchor(kit::TextRange range) const {
    QTextCursor c(view_->document());
    // The document counts its closing paragraph separator, so the last valid caret position is one
    // less: "abc" counts 4 and allows 0 to 3. Clamping keeps a range that is out of date within
    // the text.
    const int length = view_->document()->characterCount() - 1;
    c.setPosition(std::clamp(int(range.location), 0, length));
    QRect r = view_->cursorRect(c);
    if (range.length > 0) {
        c.setPosition(std::clamp(int(range.end()), 0, length));
        const QRect e = view_->cursorRect(c);
        if (e.top() == r.top()) r.setRight(e.left());
    }
    return r;
}

// An empty list is treated like no list. The panel is anchored to the start of the text to be
// replaced, not to the caret, so it need not move as a word is typed.
void EditorPane::showList() {
    const auto& list = editor_->assist().list();
    const std::vector<int64_t> items = editor_->assist().visibleItems();
    if (!list || items.empty() || !view_->isVisible()) {
        listPanel_->dismiss();
        return;
    }
    const QRect at = anchor({list->replace.location, 0});
    if (!view_->viewport()->rect().intersects(at)) {
        // Out of view, the list is ended in the assist, which holds the state drawn here, rather
        // than only in the panel. The method returns at once because list may no longer hold a
        // value.
        editor_->assist().hideList();
        return;
    }
    auto* content = new CompletionListView(*list, items, [this](int64_t i) { editor_->assist().accept(i); });
    listPanel_->present(content, at, view_->viewport(), false);
}

void EditorPane::showTip() {
    const auto& tip = editor_->assist().tip();
    if (!tip || !view_->isVisible()) {
        tipPanel_->dismiss();
        return;
    }
    const QRect at = anchor(editor_->assist().tipOpen());
    // The rectangle is grown by one pixel on each side so that a place just touching the edge
    // counts as visible: one covering only x = -1 grows to -2 through 0 and meets the viewport.
    if (!view_->viewport()->rect().intersects(at.adjusted(-1, -1, 1, 1))) {  // scrolled out of view
        editor_->assist().hideTip();
        return;
    }
    tipPanel_->present(new CallTipView(*tip), at, view_->viewport(), true);
}

void EditorPane::showQuickHelp() {
    const auto& shown = editor_->quickHelp().shown();
    if (!shown || !view_->isVisible()) {
        helpPanel_->dismiss();
        return;
    }
    // The callbacks capture the controller by reference, so the view must not be used after the
    // editor is gone.
    auto& help = editor_->quickHelp();
    auto* content = new QuickHelpView(
        *shown, [&help] { help.openHelp(); }, [&help](const core::Diagnostic& d) { return help.canFix(d); },
        [&help](const core::Diagnostic& d) { help.fix(d); });
    helpPanel_->present(content, anchor(shown->word), view_->viewport(), false);
    // Screen readers hear what the word is: its title and summary.
    if (const auto& h = shown->info.help)
        helpPanel_->announce(QString::fromStdString(h->title) + QStringLiteral(". ") + QString::fromStdString(h->summary));
}

}  // namespace qm::app
