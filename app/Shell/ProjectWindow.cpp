/*
 * Takes a project window from its loading bar to its close. `load` reads the project, builds the
 * session, view and toolbar, connects the model to the application, registers the window and only
 * then starts the engine; the session's `started` signal leads on to recovered edits and waiting
 * requests. `registered_` pairs the register's didOpen with didClose, whether the window is closed
 * or simply destroyed. Closing may be refused while a job or unsaved edits need an answer. Tab
 * order is worked out afresh from the widgets on screen at each key press.
 */
#include "app/Design/ScreenFit.h"
#include "app/Shell/ProjectWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScrollArea>
#include <QPointer>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>

#include "app/App/AppDelegate.h"
#include "app/App/QuillmarApp.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindowHosting.h"
#include "app/Shell/ProjectWindowToolbar.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Design/Fonts.h"
#include "app/Design/LiveRegion.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Support/Desktop.h"
#include "app/Support/Notices.h"
#include "app/Support/ReproSheet.h"
#include "kit/App/LanguageReference.h"
#include "kit/Support/DockProgress.h"
#include "kit/Support/JobGuard.h"
#include "kit/Support/UnsavedGuard.h"
#ifdef QM_HAS_PROJECT_MODEL
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRepro.h"
#endif

namespace qm::app {

namespace {

// A path that ends in a slash has no file name, so its parent is used: "/a/Sample/" and
// "/a/Sample" both give "Sample".
std::string folderDisplayName(const std::filesystem::path& folder) {
    auto p = folder;
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

// Compares text only; links aren't resolved. The added slash keeps "/a/Sample2/job" from counting
// as inside "/a/Sample". The folder itself, written without a slash, isn't inside itself.
bool isInside(const std::filesystem::path& item, const std::filesystem::path& folder) {
    auto a = item.lexically_normal().string();
    auto b = folder.lexically_normal().string();
    if (!b.empty() && b.back() != '/') b += '/';
    return a.starts_with(b);
}

}  // namespace

// `progress` is a fraction: 0.424 is shown as 42%. Without a value the title is the name alone.
QString ProjectWindow::titleFor(const std::filesystem::path& folder, std::optional<double> progress) {
    QString name = QString::fromStdString(folderDisplayName(folder));
    if (!progress) return name;
    return name + QStringLiteral(" \u2014 ") + QString::number(qRound(*progress * 100)) + QStringLiteral("%");
}

ProjectWindow::ProjectWindow(QuillmarApp& app, std::filesystem::path folder, QWidget* parent)
    : QMainWindow(parent), app_(app), folder_(std::move(folder)) {
    // An accepted close also deletes the window, so code that may outlast it has to hold a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("project"));
    updateTitle();
    QSize size(defaultWidth, defaultHeight);
    // Each side is capped by itself: with 1200 by 900 available, the window starts at 1200 by 800.
    if (QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    setMinimumSize(minimumWindowWidth, minimumWindowHeight);
    ScreenFit::watch(this);
    // Until the project is loaded the window shows a progress indicator.
    auto* loading = new QWidget(this);
    auto* lv = new QVBoxLayout(loading);
    auto* bar = new QProgressBar(loading);
    // A range of 0 to 0 makes the bar show activity without an amount.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    lv->addStretch(1);
    lv->addWidget(bar, 0, Qt::AlignCenter);
    lv->addStretch(1);
    setCentralWidget(loading);
    MenuBar::install(*this, app_);
    // The progress object is shared by the whole application, so jobs of other folders arrive here
    // too and are passed over. An empty value takes the percentage off the title.
    connect(&kit::DockProgress::shared(), &kit::DockProgress::jobShownChanged, this,
            [this](const std::filesystem::path& job, std::optional<double> value) {
                if (!isInside(job, folder_)) return;
                progress_ = value;
                updateTitle();
            });
}

ProjectWindow::~ProjectWindow() {
    // The views go before the session and its model, whose signals they follow.
    delete toolbar_;
    toolbar_ = nullptr;
    // Cleared first: while its widgets go, focus changes refresh the menus, which ask for the view.
    ProjectView* view = view_;
    view_ = nullptr;
    delete view;
    // Reached with `registered_` still set only when no accepted close came first. The session is
    // a child object that the base class deletes later, so project() still answers here.
    if (registered_) app_.model().didClose(project());
    app_.projectWindowClosed(this);
}

// A model set with setProject takes precedence over the session's own; null means neither is there
// yet.
kit::OpenProject* ProjectWindow::project() const {
    if (external_) return external_;
    return session_ ? &session_->open() : nullptr;
}

void ProjectWindow::setProject(kit::OpenProject* project) {
    // The old project is taken off the register before `external_` changes, because afterwards
    // project() would return the new one. Passing null goes back to the session's project.
    if (registered_) app_.model().didClose(this->project());
    external_ = project;
    if (registered_) app_.model().didOpen(this->project());
}

void ProjectWindow::updateTitle() { setWindowTitle(titleFor(folder_, progress_)); }

bool ProjectWindow::load(const std::filesystem::path& folder) {
    if (project()) return false;
    folder_ = folder;
    updateTitle();
    return load();
}

bool ProjectWindow::load() {
    if (folder_.empty()) {
        // A failure already shown stays: it says more than this.
        if (!failure_) showFailure(QStringLiteral("No project was chosen."));
        return false;
    }
    kit::Project loaded;
    try {
        loaded = kit::Project::load(folder_);
    } catch (const std::exception& e) {
        // A job waiting to be shown in this project can't be shown later either.
        (void)app_.model().takeShowRequest(folder_);
        showFailure(QString::fromStdString(e.what()));
        return false;
    }
    // The folder is open in a window already. This is checked before a session is made, so no
    // second engine is created for it, and no failure is shown.
    if (app_.model().openProject(folder_)) return false;
    failure_.reset();
    session_ = new ProjectSession(std::move(loaded), app_.model().library(), app_.model().makeEngine(folder_), this,
                                  this);

    status_ = new QLabel(session_->engineStatus().line(), this);
    status_->setObjectName(QStringLiteral("projectEngineStatus"));
    status_->hide();
    connect(session_, &ProjectSession::engineStatusChanged, this,
            [this] { status_->setText(session_->engineStatus().line()); });
#ifdef QM_HAS_PROJECT_MODEL
    if (kit::ProjectModel* model = session_->model()) {
        // Previews, scan outputs, run defaults and kept copies of unsaved edits go in the
        // application's home folder, which need not be the one the process environment names.
        model->home = app_.model().home();
        // Read after `home` is set, since that is where the copies lie, and before the view
        // exists. offerRecovered later compares against this list.
        recoveredAtOpen_ = model->unsaved().recoveredScripts();
        view_ = new ProjectView(*model, this);
        undo_ = new QUndoStack(this);
        ProjectWindowHosting::host(*view_, *model, app_, *undo_, this);
        setCentralWidget(view_);
        connect(&model->reproChecks(), &kit::ProjectRepro::changed, this, [this](const QString& member) {
            if (member == QStringLiteral("repro")) followRepro();
        });
        // `data` is the lambda's own copy of the last data name seen, kept between calls by
        // `mutable`. Other changes to the project file therefore don't reload the recent projects.
        connect(model, &kit::ProjectModel::changed, this, [this, model, data = model->file().data](const QString& member) mutable {
            // The recent projects name each project's data: a switch shows there at once.
            if (member == QStringLiteral("file") && model->file().data != data) {
                data = model->file().data;
                app_.model().refreshRecents();
            }
            // What the window's commands can do follows the model at once (Ctrl+R as soon as
            // the selection can run), not only at the menus' next look.
            if (auto* bar = MenuBar::of(*this)) bar->refreshSoon();
        });
        toolbar_ = new ProjectToolbar(*model, this);
        addToolBar(Qt::TopToolBarArea, toolbar_);
        setUnifiedTitleAndToolBarOnMac(true);
    }
#endif
    connect(session_, &ProjectSession::started, this, &ProjectWindow::started);
#ifdef QM_HAS_PROJECT_MODEL
    if (kit::ProjectModel* model = session_->model()) {
        // The callbacks below are stored in the model, not made as Qt connections, so nothing
        // removes them when the window goes. The guarded pointer turns a late call into nothing.
        QPointer<ProjectWindow> self = this;
        model->firstSessionStep = [self](kit::FirstSessionStep step) {
            if (self) self->app_.model().firstSession().note(step);
        };
        model->dataCommitted = [self](const std::string& entry) {
            if (!self) return;
            if (auto* library = self->app_.dataLibraryWindow()) library->reload();
            self->app_.model().dataCommitted(entry, self->project());
        };
        model->jobs().postNotice = [self](const kit::JobNotice& notice) {
            if (self) self->app_.notices().post(notice, true);
        };
        // A finished job is announced to assistive technology through the window's live region.
        liveRegion_ = new LiveRegion(view_);
        // The region is a child of the view and goes with it, hence a guard of its own.
        QPointer<LiveRegion> region = liveRegion_;
        model->jobs().announcement = [region](const std::string& text) {
            if (region) region->announce(QString::fromStdString(text));
        };
        model->reportFirstSession();
    }
#endif
    app_.model().didOpen(project());
    registered_ = true;
    app_.model().noteOpened(folder_);
    // Started last: `started` is connected, the callbacks are set and the window is registered, so
    // even an immediate answer finds everything in place.
    session_->start();
    return true;
}

ReproSheet* ProjectWindow::reproSheet() const { return reproSheet_; }

// Runs on each change of the model's check and compares by address: the same check keeps its
// sheet, another check gets a new sheet, and no check leaves none.
void ProjectWindow::followRepro() {
#ifdef QM_HAS_PROJECT_MODEL
    kit::ProjectModel* model = session_ ? session_->model() : nullptr;
    if (!model) return;
    auto repro = model->reproChecks().repro();
    if (reproSheet_ && (!repro || &reproSheet_->model() != repro.get())) {
        ReproSheet* old = reproSheet_;
        // Cleared before close(), so that the handler of `finished` doesn't take the old sheet for
        // the current one.
        reproSheet_ = nullptr;
        old->close();
    }
    if (!repro || reproSheet_) return;
    reproSheet_ = new ReproSheet(repro, this);
    reproSheet_->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ReproSheet> sheet = reproSheet_;
    // Done (or closing the sheet) ends the check on screen.
    connect(reproSheet_, &QDialog::finished, this, [this, sheet] {
        kit::ProjectModel* m = session_ ? session_->model() : nullptr;
        // Only this sheet's own check is ended. If the model has already moved on to another, that
        // one stays.
        if (sheet && m && m->reproChecks().repro() && &sheet->model() == m->reproChecks().repro().get()) m->reproChecks().setRepro(nullptr);
        if (reproSheet_ == sheet) reproSheet_ = nullptr;
    });
    reproSheet_->open();
#endif
}

void ProjectWindow::showFailure(const QString& reason) {
    failure_ = reason;
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->addStretch(1);
    auto* icon = new QLabel(w);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle"), Palette::secondary(palette()), 40,
                                    devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Can\u2019t Open Project"), w);
    title->setFont(Fonts::style(TextStyle::title3));
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* text = new QLabel(reason, w);
    text->setObjectName(QStringLiteral("projectFailure"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // Plain text, so a reason containing angle brackets or markup is shown as written.
    text->setTextFormat(Qt::PlainText);
    v->addWidget(text);
    v->addStretch(1);
    setCentralWidget(w);  // deletes the view shown before
    // Without this the pointer would dangle, and the destructor would delete the view a second
    // time.
    view_ = nullptr;
}

// The order matters: the questions about recovered edits are answered before a scheduled evening
// runs or a finished job is selected.
void ProjectWindow::started() {
    offerRecovered();
    auto& model = app_.model();
    if (auto quitting = model.takeEveningRequest(folder_)) project()->runScheduledEvening(*quitting);
    if (auto job = model.takeShowRequest(folder_)) {
        if (project()->canShowFinished(*job)) project()->select(kit::ShowSelection::of(*job));
    }
}

void ProjectWindow::offerRecovered() {
#ifdef QM_HAS_PROJECT_MODEL
    kit::ProjectModel* model = session_ ? session_->model() : nullptr;
    // Taken out of the member and emptied, so the list serves one start only; a second `started`
    // would find nothing to offer.
    const auto atOpen = std::move(recoveredAtOpen_);
    recoveredAtOpen_.clear();
    // A quit under way asks nothing more; the copies stay for the next opening.
    if (!model || app_.isQuitting()) return;
    QPointer<ProjectWindow> self = this;
    for (const auto& copy : model->unsaved().recoveredScripts()) {
        // A copy kept or rewritten since the project opened holds text this window still shows.
        const bool keptBefore = std::any_of(atOpen.begin(), atOpen.end(), [&](const kit::RecoveredScript& old) {
            return old.relativePath == copy.relativePath && old.text == copy.text;
        });
        if (!keptBefore) continue;
        const auto q = kit::UnsavedGuard::recoveryQuestion(copy.relativePath);
        QStringList buttons;
        for (const auto& b : q.buttons) buttons << QString::fromStdString(b);
        const int answer = QuillmarApp::ask(this, QString::fromStdString(q.message), QString::fromStdString(q.informative),
                                            buttons);
        // The question lets events run, so the window or its session may have gone before the
        // answer came; nothing of either may be touched until this has passed.
        if (!self || !session_ || session_->model() != model) return;
        // The answer is the button's position in the question's list: 0 restores the copy, 1
        // discards it, and any other leaves it where it is.
        if (answer == 0) {
            if (auto problem = model->unsaved().restoreRecovered(copy))
                QuillmarApp::showError(this, QStringLiteral("Couldn\u2019t restore the changes"),
                                       QString::fromStdString(*problem));
        } else if (answer == 1) {
            model->unsaved().discardRecovered(copy);
        }
    }
#endif
}

std::vector<QWidget*> ProjectWindow::tabStops() {
    // Where a widget stands in reading order: the toolbar, then the view's columns left to right.
    const auto region = [this](const QWidget* w) {
        QSplitter* columns = view_ ? view_->splitter() : nullptr;
        for (const QWidget* p = w; p && p != this; p = p->parentWidget()) {
            if (p == toolbar_) return 0;
            if (columns && p->parentWidget() == columns) return 1 + columns->indexOf(const_cast<QWidget*>(p));
        }
        return 100;
    };
    std::vector<std::pair<int, QWidget*>> stops;
    // The focus chain is a ring, so the walk ends on coming back to the window.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // A widget with a focus proxy is left out because its focus goes to the proxy, which has
        // its own place in the chain.
        if (w->isWindow() || w->window() != this || w->focusProxy() || !w->isVisible() || !w->isEnabled()) continue;
        // The whole mask is compared, so a control that takes focus by click alone isn't a stop.
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
        stops.emplace_back(region(w), w);
    }
    // The sort has to be stable: within one region the controls keep the order of the focus chain.
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QWidget*> out;
    for (const auto& stop : stops) out.push_back(stop.second);
    return out;
}

bool ProjectWindow::focusNextPrevChild(bool next) {
    const auto stops = tabStops();
    QWidget* now = QApplication::focusWidget();
    auto at = std::find(stops.begin(), stops.end(), now);
    // A focus inside a control that takes it for a part of its own counts as that control's.
    for (QWidget* up = now; at == stops.end() && up && up != this; up = up->parentWidget())
        at = std::find(stops.begin(), stops.end(), up);
    // With no stops, or with the focus outside all of them, Qt's own order decides.
    if (stops.empty() || at == stops.end()) return QMainWindow::focusNextPrevChild(next);
    const auto index = size_t(at - stops.begin());
    // Wraps at both ends. With 5 stops, forward from 4 gives 5 % 5 = 0 and back from 0 gives (0 +
    // 5 - 1) % 5 = 4. The size is added before 1 is taken off because the index is unsigned.
    QWidget* to = stops[next ? (index + 1) % stops.size() : (index + stops.size() - 1) % stops.size()];
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // The control reached is scrolled into view wherever it lies.
    for (QWidget* up = to->parentWidget(); up && up != this; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(to);
    return true;
}

void ProjectWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    app_.delegate().attach(app_);
}

void ProjectWindow::saveLanguageReference() {
    if (!session_) return;
    // A child of the window, so if the window goes first the handler never runs. It is connected
    // before setFuture, so a future that has already finished is still reported.
    auto* watcher = new QFutureWatcher<std::filesystem::path>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        try {
            // result() rethrows what the save threw, so a failed save reaches the same message as
            // a failure to show the file.
            Desktop::showInFiles(watcher->future().result());
        } catch (const std::exception& e) {
            QuillmarApp::showError(this, QString::fromStdString(e.what()));
        }
    });
    watcher->setFuture(kit::LanguageReference::save(session_->engine(), folder_));
}

void ProjectWindow::closeForQuit() {
    closingForQuit_ = true;
    close();
}

void ProjectWindow::closeEvent(QCloseEvent* event) {
    // closeForQuit skips the questions but not the steps after them: leaving the register and
    // shutting the session down happen either way.
    if (!closingForQuit_ && project()) {
        if (auto job = kit::JobGuard::jobWorthKeeping(*project(), std::chrono::system_clock::now())) {
            auto q = kit::JobGuard::closeQuestion(folderDisplayName(folder_), *job);
            QStringList buttons;
            for (const auto& b : q.buttons) buttons << QString::fromStdString(b);
            int answer = QuillmarApp::ask(this, QString::fromStdString(q.message),
                                          QString::fromStdString(q.informative), buttons);
            // Only the first button goes on with closing; any other answer keeps the window and
            // its job.
            if (answer != 0) {
                event->ignore();
                return;
            }
            // Asked again because the run may have ended while the question was on screen.
            if (project()->activeRun()) project()->cancelActiveRun();
        }
        // Edits that can't be written are asked about (and kept) before the window goes.
        if (!app_.settleUnsaved(*project(), this, false)) {
            event->ignore();
            return;
        }
    }
    if (registered_) {
        app_.model().didClose(project());
        // Cleared so that the destructor, which follows an accepted close, doesn't report the
        // project closed twice.
        registered_ = false;
    }
    if (session_) session_->shutdown();
    event->accept();
}

}  // namespace qm::app
