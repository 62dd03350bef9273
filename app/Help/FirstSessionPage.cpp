/*
 * Shows the steps of a first session as a numbered list and acts on the sample project when a Show
 * Me button is pressed. StepRow::rows works out the state of the steps from the session and app
 * models, and refresh turns those rows into widgets. Model signals do not rebuild the list
 * directly: they queue one refresh for a later turn of the event loop, guarded by refreshQueued_.
 * A press goes to showMe, which may hand over to openSample, and errors come back as a callout
 * through setFailure. open and arrange put the help window beside the sample project's window.
 */
#include "app/Help/FirstSessionPage.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/ProjectPanels.h"
#include "app/Shell/ProjectWindow.h"
#include "kit/App/FirstSessionModel.h"
#include "kit/App/ProjectKey.h"
#include "kit/App/ProjectLink.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/SampleProject.h"
#include "kit/Support/WindowPair.h"
#ifdef QM_HAS_PROJECT_MODEL
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectStudies.h"
#endif

namespace qm::app {

namespace {

using kit::FirstSessionStep;

// The length is passed along because a string_view need not end in a null byte.
QString sessionText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

void sessionSecondary(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    w->setPalette(p);
}

// The round mark before a step: a check when done, else its number, ringed when it is next.
class StepBadge : public QWidget {
public:
    // The row is copied, so the badge can still paint after refresh has replaced rows_.
    StepBadge(const StepRow& row, QWidget* parent) : QWidget(parent), row_(row) {
        setFixedSize(24, 24);
        setObjectName(QStringLiteral("stepBadge"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One point is kept free on each side: the circle runs from 1 to 23 in the 24 point badge,
        // so the 1.5 point ring, reaching 0.75 beyond it, ends at 0.25 and is not clipped.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor accent = Palette::accent(palette());
        // Done is tested before next, and this branch returns early, so a finished step shows the
        // check and never its number.
        if (row_.done) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(circle);
            // The check mark, drawn so it stays crisp at any scale.
            p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            // These points are in the badge's own coordinates and assume its fixed size of 24 by
            // 24; a change of that size needs new points.
            const QPointF mark[] = {{7.5, 12.5}, {10.5, 15.5}, {16.5, 9.0}};
            p.drawPolyline(mark, 3);
            return;
        }
        if (row_.next) {
            p.setBrush(palette().color(QPalette::Window));
            p.setPen(QPen(accent, 1.5));
        } else {
            p.setBrush(Palette::quaternary(palette()));
            p.setPen(Qt::NoPen);
        }
        p.drawEllipse(circle);
        QFont f = Fonts::style(TextStyle::callout);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(row_.next ? Palette::accentInk(palette()) : Palette::secondary(palette()));
        p.drawText(rect(), Qt::AlignCenter, QString::number(row_.number));
    }

private:
    StepRow row_;
};

#ifdef QM_HAS_PROJECT_MODEL
// Finds the first script of that name, or null when the project has none; showMe then skips the
// step's action and still brings the project forward.
const kit::ScriptFile* sessionScript(const kit::ProjectModel& project, const std::string& name) {
    for (const auto& s : project.scripts())
        if (s.name() == name) return &s;
    return nullptr;
}
#endif

}  // namespace

// ---- StepRow ----

QString StepRow::accessibleName() const {
    return QStringLiteral("Step %1: %2").arg(number).arg(sessionText(kit::stepTitle(step))) +
           (done ? QStringLiteral(", done") : QString());
}

// Works out the rows afresh from the models, numbered from 1 in the order of allFirstSessionSteps.
// It keeps no state of its own, so refresh can compare the result with the rows it shows.
std::vector<StepRow> StepRow::rows(QuillmarApp& app, const kit::FirstSessionModel& session) {
    kit::AppModel& model = app.model();
    // Holds no value when no step is left; the comparison with each step below is then false, and
    // no row is marked next.
    const auto next = session.next(model);
    const bool sampleOpen = kit::FirstSessionModel::sampleProject(model) != nullptr;
    std::vector<StepRow> out;
    int number = 0;
    for (auto step : kit::allFirstSessionSteps) {
        StepRow row;
        row.number = ++number;
        row.step = step;
        row.done = session.isDone(step, model);
        row.next = next == step;
        // The sample and data steps can be done without the sample project, the first because it
        // opens it. The others act on that project, so they wait until it is open.
        row.available = step == FirstSessionStep::sample || step == FirstSessionStep::data || sampleOpen;
        out.push_back(row);
    }
    return out;
}

// ---- The page ----

FirstSessionPage::FirstSessionPage(QuillmarApp& app, QWidget* parent)
    : FirstSessionPage(app, app.model().firstSession(), parent) {}

// Builds the fixed frame (heading, introduction, empty list, stretch), connects the models and
// fills the list at once, so the rows exist when the constructor returns. Later callouts are
// inserted relative to the list and the closing stretch, so the order of the items in column_
// matters.
FirstSessionPage::FirstSessionPage(QuillmarApp& app, kit::FirstSessionModel& session, QWidget* parent)
    : QWidget(parent), app_(app), session_(session) {
    setObjectName(QStringLiteral("firstSessionPage"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    auto* heading = new QLabel(QString::fromUtf8(title), this);
    QFont large = Fonts::style(TextStyle::title3);
    // Scales the title3 size instead of fixing one: at 15 points it becomes 26, at 30 points 52.
    large.setPointSizeF(large.pointSizeF() * 26.0 / 15.0);
    large.setWeight(QFont::DemiBold);
    heading->setFont(large);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    column_->addWidget(heading);
    auto* intro = new QLabel(QString::fromUtf8(introduction), this);
    intro->setWordWrap(true);
    sessionSecondary(intro);
    column_->addWidget(intro);
    auto* list = new QWidget(this);
    list_ = new QVBoxLayout(list);
    list_->setContentsMargins(0, 8, 0, 0);
    list_->setSpacing(0);
    column_->addWidget(list);
    column_->addStretch(1);

    kit::AppModel& model = app_.model();
    // Joins signals that arrive together: the first sets the flag and starts a zero timer, the
    // rest return at once, so three changes in one turn cost one refresh. With the page as its
    // context, the timer does nothing once the page is gone.
    auto queue = [this] {
        if (refreshQueued_) return;
        refreshQueued_ = true;
        QTimer::singleShot(0, this, [this] { refresh(); });
    };
    connect(&session_, &kit::FirstSessionModel::notedChanged, this, queue);
    connect(&model.dataLibraryModel(), &kit::DataLibraryModel::entriesChanged, this, queue);
    // A change of the open projects also changes whose signals matter, so the watches are renewed
    // before the refresh is queued.
    connect(&model, &kit::AppModel::openProjectsChanged, this, [this, queue] {
        watchProjects();
        queue();
    });
    watchProjects();
    refresh();
}

// Drops the connections made last time and connects to the projects open now. Without the
// disconnecting, a project that stays open would be connected once more at each change of the
// list.
void FirstSessionPage::watchProjects() {
    for (const auto& c : projectWatches_) disconnect(c);
    projectWatches_.clear();
#ifdef QM_HAS_PROJECT_MODEL
    for (kit::OpenProject* open : app_.model().openProjects()) {
        auto* link = dynamic_cast<kit::ProjectLink*>(open);
        if (!link) continue;
        auto projectChanged = [this](const QString& m) {
            // The names of the changes that can alter a step's state here; others are ignored, so
            // the steps are not worked out again for them.
            static const QStringList shown = {QStringLiteral("runs"), QStringLiteral("searches"), QStringLiteral("file"),
                                              QStringLiteral("lockboxLog")};
            if (!shown.contains(m) || refreshQueued_) return;
            refreshQueued_ = true;
            QTimer::singleShot(0, this, [this] { refresh(); });
        };
        projectWatches_.push_back(connect(&link->model(), &kit::ProjectModel::changed, this, projectChanged));
        projectWatches_.push_back(connect(&link->model().lockbox(), &kit::ProjectLockbox::changed, this, projectChanged));
    }
#endif
}

// Rebuilds the rows and the closing callout when the state of a step has changed. The flag is
// cleared first, so that a signal arriving from here on can queue another refresh.
void FirstSessionPage::refresh() {
    refreshQueued_ = false;
    std::vector<StepRow> rows = StepRow::rows(app_, session_);
    // Equal rows leave the widgets in place, which spares the buttons from being replaced under
    // the pointer or the keyboard focus. The count check lets an empty list be built regardless.
    if (rows == rows_ && list_->count() > 0) return;
    rows_ = std::move(rows);
    // takeAt gives up the layout item but not the widget in it, so the two are deleted separately.
    // The widget goes on a later turn of the event loop, since one of its signals may still be
    // running.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    for (const StepRow& row : rows_) {
        auto* rule = new QFrame;
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Plain);
        rule->setForegroundRole(QPalette::Mid);
        list_->addWidget(rule);

        auto* line = new QWidget;
        // showMeButton and moreButton find a row by this name, so the prefix has to stay the same
        // in all three places.
        line->setObjectName(QStringLiteral("stepRow-") + sessionText(kit::stepName(row.step)));
        line->setAccessibleName(row.accessibleName());
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 12, 0, 12);
        h->setSpacing(12);
        auto* badge = new StepBadge(row, line);
        h->addWidget(badge, 0, Qt::AlignTop);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* title = new QLabel(sessionText(kit::stepTitle(row.step)), line);
        title->setObjectName(QStringLiteral("stepTitle"));
        title->setFont(Fonts::style(TextStyle::headline));
        if (row.done) sessionSecondary(title);
        auto* detail = new QLabel(sessionText(kit::stepDetail(row.step)), line);
        detail->setWordWrap(true);
        sessionSecondary(detail);
        auto* more = new QPushButton(QStringLiteral("More in Getting Started"), line);
        more->setObjectName(QStringLiteral("stepMore"));
        more->setFlat(true);
        more->setCursor(Qt::PointingHandCursor);
        more->setFont(Fonts::style(TextStyle::callout));
        more->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
                                .arg(Palette::accentInk(palette()).name()));
        // Copied into a string of its own, which the click handler then keeps.
        const std::string anchor(kit::stepAnchor(row.step));
        connect(more, &QPushButton::clicked, this, [this, anchor] { app_.model().helpModel().select(anchor); });
        texts->addWidget(title);
        texts->addWidget(detail);
        texts->addWidget(more, 0, Qt::AlignLeft);
        h->addLayout(texts, 1);
        h->addSpacing(12);

        auto* showMe = new QPushButton(QStringLiteral("Show Me"), line);
        showMe->setObjectName(QStringLiteral("stepShowMe"));
        showMe->setEnabled(row.available);
        showMe->setToolTip(row.available ? QStringLiteral("Do this step in the sample project")
                                         : QStringLiteral("Open the sample project first"));
        // A next step that cannot be done yet keeps the plain look: if running is next while the
        // sample is closed, its button is disabled and gets no accent.
        if (row.next && row.available) {
            showMe->setDefault(true);
            showMe->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; "
                                                 "padding: 4px 12px; }")
                                      .arg(Palette::accent(palette()).name()));
        }
        // The handler captures the step by value because row refers into rows_, which the next
        // refresh replaces.
        const FirstSessionStep step = row.step;
        connect(showMe, &QPushButton::clicked, this, [this, step] { this->showMe(step); });
        h->addWidget(showMe, 0, Qt::AlignTop);
        list_->addWidget(line);
    }
    if (finishedCallout_) {
        finishedCallout_->deleteLater();
        finishedCallout_ = nullptr;
    }
    // No next step means the session is finished. The callout goes in before the last item of
    // column_, the stretch, so it stays above the empty space.
    if (!session_.next(app_.model())) {
        auto* done = new Callout(Callout::Severity::info, QString(), QString::fromUtf8(finished), this);
        done->setObjectName(QStringLiteral("firstSessionFinished"));
        finishedCallout_ = done;
        column_->insertWidget(column_->count() - 1, done);
    }
}

// Looks the button up by object name through the row, since the buttons of all rows share one
// name; null when there is no such row.
QPushButton* FirstSessionPage::showMeButton(FirstSessionStep step) const {
    auto* row = findChild<QWidget*>(QStringLiteral("stepRow-") + sessionText(kit::stepName(step)));
    return row ? row->findChild<QPushButton*>(QStringLiteral("stepShowMe")) : nullptr;
}

QPushButton* FirstSessionPage::moreButton(FirstSessionStep step) const {
    auto* row = findChild<QWidget*>(QStringLiteral("stepRow-") + sessionText(kit::stepName(step)));
    return row ? row->findChild<QPushButton*>(QStringLiteral("stepMore")) : nullptr;
}

bool FirstSessionPage::showsFinished() const { return finishedCallout_ != nullptr; }

// Keeps the message and shows it in a callout directly below the list, replacing the callout of an
// earlier failure.
void FirstSessionPage::setFailure(const QString& message) {
    failure_ = message;
    if (failureCallout_) failureCallout_->deleteLater();
    auto* callout = new Callout(Callout::Severity::error, QString(), message, this);
    callout->setObjectName(QStringLiteral("firstSessionFailure"));
    failureCallout_ = callout;
    // The layout list_ sits on a widget of its own, and it is that widget which column_ holds,
    // hence parentWidget().
    column_->insertWidget(column_->indexOf(list_->parentWidget()) + 1, callout);
}

// Opens the sample project, in three tries: a recent project made on the sample's data, then the
// folder the model offers without asking, then one the user picks. The last two create a new
// project.
void FirstSessionPage::openSample() {
    kit::AppModel& model = app_.model();
    for (const auto& recent : model.recents()) {
        // Compared as optionals, so a recent project with no data name does not match and is
        // passed over.
        if (recent.dataName != std::optional<std::string>(kit::SampleProject::dataName)) continue;
        std::filesystem::path folder = kit::AppModel::projectFolder(recent.url);
        model.noteOpened(folder);
        app_.showProject(folder);
        return;
    }
    auto folder = model.sampleFolderWithoutAsking();
    if (!folder) {
        SampleProjectDialog panel(QDir::homePath(), this);
        // Cancelling the dialog ends the attempt quietly, with no failure shown.
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
        folder = panel.selectedFiles().first().toStdString();
    }
    QPointer<FirstSessionPage> self = this;
    QuillmarApp* app = &app_;
    // The watcher and its connection belong to the app and not to the page, so the new project is
    // still opened if the page is closed while it is being made. The page itself is held by a
    // guarded pointer and needed just to show an error.
    auto* watcher = new QFutureWatcher<std::filesystem::path>(&app_);
    connect(watcher, &QFutureWatcherBase::finished, &app_, [self, app, watcher] {
        watcher->deleteLater();
        try {
            // result() throws again what the creation threw, which takes the error to the catch
            // below. The library is reloaded before the project is shown.
            std::filesystem::path made = kit::AppModel::projectFolder(watcher->future().result());
            if (auto* library = app->dataLibraryWindow()) library->reload();
            app->model().noteOpened(made);
            app->showProject(made);
        } catch (const std::exception& e) {
            if (self) self->setFailure(QString::fromStdString(e.what()));
        }
    });
    // Set once the connection exists, so that a creation which finishes at once is not missed.
    watcher->setFuture(model.createSampleProject(*folder));
}

// Carries out one step. Most steps prepare the sample project and then fall through to showProject
// at the end; the data step, a missing sample and the search return earlier. Exceptions thrown on
// the way are shown by setFailure.
void FirstSessionPage::showMe(FirstSessionStep step) {
    try {
        // Handled before the sample is looked up, because this step works in the data library and
        // needs no project.
        if (step == FirstSessionStep::data) {
            app_.showDataLibrary();
            app_.model().helpModel().select("your-own-data");
            return;
        }
        kit::ProjectModel* project = kit::FirstSessionModel::sampleProject(app_.model());
        // Without the sample open there is nothing for the other steps to act on, so just the
        // first one does something here.
        if (!project) {
            if (step == FirstSessionStep::sample) openSample();
            return;
        }
#ifdef QM_HAS_PROJECT_MODEL
        const std::filesystem::path folder = project->folder();
        switch (step) {
        // Nothing to prepare: the sample is already open, and showProject below brings it forward.
        // The data step has returned above.
        case FirstSessionStep::sample:
        case FirstSessionStep::data: break;
        case FirstSessionStep::run:
            if (const kit::ScriptFile* script = sessionScript(*project, kit::FirstSessionModel::firstScript)) {
                // The script is selected and the panel put in run mode first, because runSelection
                // takes no argument and works from what is selected.
                project->setSelection(kit::SidebarItem::script(script->relativePath));
                if (project->runPanel().mode() != kit::PanelMode::run) project->runPanel().setMode(kit::PanelMode::run);
                project->runSelection();
            }
            break;
        case FirstSessionStep::trade:
            // A run the user has selected is kept; the first of the list is chosen only when none
            // is. With no runs at all, the trades tab is still switched to.
            if (!project->selectedRun() && !project->runs().empty())
                project->setSelection(kit::SidebarItem::run(project->runs().front().url.filename().string()));
            project->tabs().setRunTab(kit::RunTab::trades);
            break;
        case FirstSessionStep::reproduce: {
            // Uses the selected run, else the first in the list; with neither, no check is started
            // and the project is merely shown.
            auto run = project->selectedRun();
            if (!run && !project->runs().empty()) run = project->runs().front();
            if (run) project->reproChecks().checkReproduces(*run);
            break;
        }
        case FirstSessionStep::search:
            if (const kit::ScriptFile* script = sessionScript(*project, kit::FirstSessionModel::overtunedScript)) {
                project->setSelection(kit::SidebarItem::script(script->relativePath));
                project->tabs().setShowsInspector(true);
                if (project->runPanel().mode() != kit::PanelMode::optimize)
                    project->runPanel().setMode(kit::PanelMode::optimize);
                QPointer<kit::ProjectModel> target = project;
                QuillmarApp* app = &app_;
                auto* watcher = new QFutureWatcher<void>(project);
                // The search starts when the script's check has finished. The project is the
                // context of the connection, so the callback does not run once the project is
                // gone, and this page may close in the meantime.
                connect(watcher, &QFutureWatcherBase::finished, project, [target, app, watcher, folder] {
                    watcher->deleteLater();
                    if (!target) return;
                    target->studies().startSearch();
                    app->showProject(folder);
                });
                watcher->setFuture(project->scriptChecks().ensureCheck(*script));
                // Skips the showProject below, since the callback shows the project after starting
                // the search.
                return;
            }
            break;
        case FirstSessionStep::lockbox: project->setSelection(kit::SidebarItem::data()); break;
        }
        app_.showProject(folder);
#endif
    } catch (const std::exception& e) {
        setFailure(QString::fromStdString(e.what()));
    }
}

// The visible window of the sample project, or null when the sample is not open or its window is
// hidden. Folders are compared by project key and not as raw paths.
ProjectWindow* FirstSessionPage::sampleWindow(QuillmarApp& app) {
    kit::ProjectModel* sample = kit::FirstSessionModel::sampleProject(app.model());
    if (!sample) return nullptr;
    for (ProjectWindow* window : app.projectWindows())
        if (window->isVisible() && kit::projectKey(window->folder()) == kit::projectKey(sample->folder())) return window;
    return nullptr;
}

// Places the two windows side by side in that area, or answers false and leaves both alone when no
// pair of frames fits.
bool FirstSessionPage::arrange(QWidget& project, QWidget& help, kit::HelpModel& model, const QRect& area) {
    // The widest of three minimums: a size hint of 720 gives 720, while a hint of 450 with no
    // minimum width set gives 600.
    const double leftMin = std::max({project.minimumSizeHint().width(), project.minimumWidth(), 600});
    auto frames = kit::WindowPair::frames({double(area.x()), double(area.y()), double(area.width()), double(area.height())},
                                          leftMin, 480);
    if (!frames) return false;
    // The second frame is the help window's; when it is too narrow for the sidebar, the model is
    // told to show the detail alone before the windows are placed.
    if (frames->second.width < HelpWindow::sidebarMinimumWidth) model.setDetailOnly(true);
    QuillmarApp::placeBeside(project, help, area);
    return true;
}

// Shows the help window at once and selects this page when the help model has loaded. The pairing
// with the sample's window comes last and is left out when either window is missing.
void FirstSessionPage::open(QuillmarApp& app) {
    HelpWindow* help = app.showHelp();
    QPointer<HelpWindow> helpWindow = help;
    QuillmarApp* appPtr = &app;
    kit::HelpModel& model = app.model().helpModel();
    model.load([helpWindow, appPtr, &model] {
        model.setQuery(QString());
        model.setSelection(kit::HelpItem::firstSession());
        // The help window may have been closed by the time the load ends; the model keeps the
        // selection made above, but there is nothing to place.
        if (!helpWindow) return;
        // The window beside the guide is the sample project's, whichever project window came last.
        ProjectWindow* window = sampleWindow(*appPtr);
        if (!window) return;
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (screen) arrange(*window, *helpWindow, model, screen->availableGeometry());
    });
}

}  // namespace qm::app
