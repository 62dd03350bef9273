/*
 * Owns the model and the application's windows, and carries arguments, addresses, clicked notices,
 * menu picks and commands to them. Most ways of opening a project pass through openStep, which
 * resolves the folder and notes it as opened, and end in showProject, which finds or makes the
 * window. Windows are held by guarded pointers, so a deleted one reads as null and is made again
 * when next asked for. Quitting runs from requestQuit or quitForSignal through beginQuit and the
 * model's quit steps to finishQuit, which stores what launch brings back the next time.
 */
#include "app/Design/ScreenFit.h"
#include "app/App/QuillmarApp.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "app/App/AppDelegate.h"
#include "app/App/SingleInstance.h"
#include "app/App/WindowPlaces.h"
#include "app/Design/Alert.h"
#include "app/Design/EditCommands.h"
#include "app/Design/FocusRing.h"
#include "app/Design/Palette.h"
#include "app/Design/SurfaceAhead.h"
#include "app/Design/Symbols.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Support/CrashReportSheet.h"
#include "app/Help/FirstSessionPage.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/KeyHandOver.h"
#include "app/Shell/ProjectPanels.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/WelcomeWindow.h"
#include "app/Support/Desktop.h"
#include "app/Support/Notices.h"
#include "app/Support/ProgressShow.h"
#include "kit/App/BuildInfo.h"
#include "kit/App/ProjectKey.h"
#include "kit/App/QuitSteps.h"
#include "kit/Model/SampleProject.h"
#include "kit/Model/EveningAgent.h"
#include "core/io/Files.h"
#include "kit/Support/JobGuard.h"
#include "kit/Support/UnsavedGuard.h"
#include "kit/Support/WindowPair.h"

namespace qm::app {

namespace {

// Calling show() on a minimized window leaves it minimized, so showNormal has to follow before
// raising and activating have any visible effect.
void bringForward(QWidget* window) {
    ScreenFit::watch(window);
    window->show();
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

// Gives an address only when the build names one and strict parsing accepts it. commandState and
// the contact command both ask here, so the command is reported available exactly when it has
// something to open.
std::optional<QUrl> contactAddress() {
    auto address = kit::BuildInfo::value(kit::BuildInfo::supportEmailKey);
    if (!address) return std::nullopt;
    QUrl url(QStringLiteral("mailto:") + QString::fromStdString(*address), QUrl::StrictMode);
    if (!url.isValid() || url.path().isEmpty()) return std::nullopt;
    return url;
}

}  // namespace

QuillmarApp::QuillmarApp(kit::AppModel::Options options, QSettings& settings, QObject* parent)
    : QObject(parent),
      model_(std::make_unique<kit::AppModel>(std::move(options), settings)),
      delegate_(std::make_unique<AppDelegate>()),
      places_(std::make_unique<WindowPlaces>(settings)) {
    // finishQuit calls this as its very last step, after the places and the open projects have
    // been stored.
    quitAction_ = [] { QCoreApplication::quit(); };
    FocusRing::install();
    notices_ = &Notices::shared();
    // A click can arrive before launch attaches the delegate; the delegate then holds the target
    // and shows it on attaching. It holds one target, so a later click replaces an earlier one.
    connect(notices_, &Notices::clicked, this, [this](const kit::NoticeTarget& t) { delegate_->show(t); });
    progress_ = new ProgressShow([this](QMenu& menu) { buildDockMenu(menu); }, [this] { return runningJobsText(); },
                                 QDBusConnection::sessionBus(), this);
    // Entries put back from the desktop's trash, or renamed in a file manager, are read again when
    // the user comes back to the application; the open windows hear only of a real change.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) model_->dataLibraryModel().reload();
    });
}

// Moves the progress display and the notices to another bus by making both again, with the same
// callbacks. Notices::shared() isn't owned here and is left alone; only an instance made by an
// earlier call is deleted.
void QuillmarApp::useBus(const QDBusConnection& bus) {
    delete progress_;
    progress_ = new ProgressShow([this](QMenu& menu) { buildDockMenu(menu); }, [this] { return runningJobsText(); },
                                 bus, this);
    if (notices_ != &Notices::shared()) delete notices_;
    notices_ = new Notices(bus, this);
    connect(notices_, &Notices::clicked, this, [this](const kit::NoticeTarget& t) { delegate_->show(t); });
}

Notices& QuillmarApp::notices() const { return *notices_; }

// The windows were given a reference to this object, so they are deleted here, while it and its
// model still stand. The list is moved out first: a call to projectWindowClosed during a deletion
// then erases from the emptied projects_ and not from the vector this loop walks.
QuillmarApp::~QuillmarApp() {
    auto windows = std::move(projects_);
    projects_.clear();
    for (auto& window : windows)
        if (window) delete window.data();
    delete welcome_.data();
    delete dataLibrary_.data();
    delete help_.data();
}

// A function set here answers in place of the dialogs of ask, askToTrash and showError. It returns
// the index of the chosen button in the list it is given, counted from 0. The hook is static, so
// it holds for the whole process.
std::function<int(const QString&, const QString&, const QStringList&)>& QuillmarApp::askHook() {
    static std::function<int(const QString&, const QString&, const QStringList&)> hook;
    return hook;
}

// The result is the number in the clicked button's answer property, or -1 when no button was
// clicked. Callers that go on only for 0 therefore take a dismissed box as a refusal.
int QuillmarApp::ask(QWidget* parent, const QString& message, const QString& informative, const QStringList& buttons) {
    if (askHook()) return askHook()(message, informative, buttons);
    auto box = Alert::question(message, informative, buttons, parent);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    return clicked ? clicked->property(Alert::answerProperty).toInt() : -1;
}

// With a hook, index 0 stands for Move to Trash. With the real box there is no index: the clicked
// button is compared with the one trashQuestion hands back through its last argument.
bool QuillmarApp::askToTrash(QWidget* parent, const QString& question, const QString& note) {
    if (askHook()) return askHook()(question, note, {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")}) == 0;
    QPushButton* move = nullptr;
    auto box = Alert::trashQuestion(question, note, parent, &move);
    box->exec();
    return box->clickedButton() == move;
}

void QuillmarApp::showError(QWidget* parent, const QString& message) {
    if (askHook()) {
        askHook()(message, QString(), {QStringLiteral("OK")});
        return;
    }
    QMessageBox::warning(parent, QStringLiteral("Quillmar"), message);
}

// Goes through ask, so the hook covers it too; the answer is dropped, as there is only one button.
void QuillmarApp::showError(QWidget* parent, const QString& title, const QString& message) {
    ask(parent, title, message, {QStringLiteral("OK")});
}

// Keeps to one sheet at a time: while one is open, a further call only brings it forward. Without
// a crash in the model nothing happens.
void QuillmarApp::reviewCrash(QWidget* parent) {
    const auto& crash = model_->crash();
    if (!crash) return;
    if (crashSheet_) {
        bringForward(crashSheet_);
        return;
    }
    // The offer's callback can be called after this object is gone, so it checks a guarded pointer
    // before it touches the model.
    QPointer<QuillmarApp> self = this;
    auto offer = std::make_shared<CrashReportModel>(*crash, [self] {
        if (self) self->model_->dismissCrash();
    });
    crashSheet_ = new CrashReportSheet(offer, parent);
    // Deleting the sheet on close also empties crashSheet_, which is what lets the next call make
    // a new one.
    crashSheet_->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality needs a parent window to block; without one the whole application is blocked
    // instead.
    crashSheet_->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    crashSheet_->show();
}

CrashReportSheet* QuillmarApp::crashSheet() const { return crashSheet_.data(); }

WelcomeWindow* QuillmarApp::welcomeWindow() const { return welcome_.data(); }
DataLibraryWindow* QuillmarApp::dataLibraryWindow() const { return dataLibrary_.data(); }

WelcomeWindow* QuillmarApp::showWelcome() {
    if (!welcome_) {
        welcome_ = new WelcomeWindow(*this);
        // Its first place is the middle of the screen's free area, whatever the desktop would pick.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // The frame has to have its proper size before it is centred. With a free area of 1920
            // × 1040 at (0, 0), a frame of 800 × 600 is moved to (560, 220) and then passed
            // through ScreenFit::within.
            welcome_->adjustSize();
            QRect frame = welcome_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            welcome_->move(ScreenFit::within(frame, screen->availableGeometry()).topLeft());
        }
    }
    bringForward(welcome_);
    makeHelpAhead();
    return welcome_;
}

DataLibraryWindow* QuillmarApp::showDataLibrary() {
    if (!dataLibrary_) {
        dataLibrary_ = new DataLibraryWindow(*this);
        // The stored place is put back while the window is still hidden, so it doesn't open in one
        // spot and then jump to another.
        places_->restore(WindowPlaces::dataLibrary, *dataLibrary_);
        places_->follow([] { return WindowPlaces::dataLibrary; }, *dataLibrary_);
    }
    bringForward(dataLibrary_);
    return dataLibrary_;
}

// Makes the window but doesn't show it. makeHelpAhead relies on that to keep one ready out of
// sight, and showHelp then brings that same window forward.
HelpWindow* QuillmarApp::makeHelp() {
    auto* made = new HelpWindow(*this);
    places_->restore(WindowPlaces::help, *made);
    places_->follow([] { return WindowPlaces::help; }, *made);
    return made;
}

HelpWindow* QuillmarApp::showHelp() {
    if (!help_) help_ = makeHelp();
    bringForward(help_);
    return help_;
}

// Called each time a welcome window is shown or a new project window is made; the flag lets only
// the first call start the timer.
void QuillmarApp::makeHelpAhead() {
    if (helpAheadDue_) return;
    helpAheadDue_ = true;
    // The help window is made, hidden, a while after the first window shows, when that window
    // has drawn and its project has opened, and its first frame is rehearsed: made on F1, its
    // widgets, its drawing surface and what a first drawing makes once made that frame a long
    // pause. Each step is a short turn of its own.
    QTimer::singleShot(helpAheadDelayMs, this, [this] {
        // During the delay the user may have opened the help window, or the application may have
        // begun to quit. Making a second window would lose the first one's pointer, and a quitting
        // application needs none.
        if (help_ || quitting_) return;
        help_ = makeHelp();
        QPointer<HelpWindow> made = help_;
        QTimer::singleShot(0, this, [made] {
            // A twelfth of the window a turn: a few milliseconds each, the first drawing's costs included.
            if (made && !made->isVisible()) SurfaceAhead::prepare(made, 12);
        });
    });
}

// Returns a fresh list of the windows still alive, in the order they were added. Callers loop over
// this copy, so a window that joins or leaves projects_ meanwhile doesn't invalidate their
// iteration.
std::vector<ProjectWindow*> QuillmarApp::projectWindows() const {
    std::vector<ProjectWindow*> out;
    for (const auto& window : projects_)
        if (window) out.push_back(window.data());
    return out;
}

// Null whenever the active window is of another kind, which includes a dialog standing over a
// project window.
ProjectWindow* QuillmarApp::activeProjectWindow() const {
    return qobject_cast<ProjectWindow*>(QApplication::activeWindow());
}

kit::OpenProject* QuillmarApp::focusedProject() const {
    auto* window = activeProjectWindow();
    return window ? window->project() : nullptr;
}

// Looks for a window with the same project key, then for an empty project window in front, and
// only then makes a new one. Returns the window brought forward, or null when the new window got
// neither a project nor a failure and no other window has the folder. projectsShown_ goes up by
// one on each path that returns a window.
ProjectWindow* QuillmarApp::showProject(const std::filesystem::path& folder) {
    const std::string key = kit::projectKey(folder);
    for (auto* window : projectWindows()) {
        if (kit::projectKey(window->folder()) != key) continue;
        // A window that couldn't open the folder tries again.
        if (!window->project()) window->load();
        bringForward(window);
        ++projectsShown_;
        return window;
    }
    // A project window in front that holds no project takes the folder over.
    if (auto* front = activeProjectWindow(); front && !front->project()) {
        front->load(folder);
        bringForward(front);
        ++projectsShown_;
        return front;
    }
    auto* window = new ProjectWindow(*this, folder);
    places_->restore(WindowPlaces::project(folder), *window);
    // The key is worked out from the window's folder at the time of asking, not from the folder it
    // was made for, because a window without a project can be given another folder by
    // load(folder).
    places_->follow([window] { return WindowPlaces::project(window->folder()); }, *window);
    // A window that has a failure to tell is kept, and the next call for its folder makes it load
    // again. One with neither project nor failure has nothing to show and is deleted.
    if (!window->load() && !window->failure()) {
        delete window;
        // A window of the same folder opened meanwhile is the one to show.
        for (auto* open : projectWindows())
            if (kit::projectKey(open->folder()) == key) {
                bringForward(open);
                ++projectsShown_;
                return open;
            }
        return nullptr;
    }
    // The window joins the list only when load has returned, so until then no other call finds it.
    // That is why the branch above searches the list again for the same folder.
    projects_.push_back(window);
    bringForward(window);
    makeHelpAhead();
    ++projectsShown_;
    emit projectWindowsChanged();
    return window;
}

// Entries whose window has already been deleted are cleared out along with the one that is
// closing, so the list doesn't gather empty pointers.
void QuillmarApp::projectWindowClosed(ProjectWindow* window) {
    std::erase_if(projects_, [window](const QPointer<ProjectWindow>& w) { return !w || w.data() == window; });
    emit projectWindowsChanged();
}

void QuillmarApp::openProject(const std::filesystem::path& folder) { showProject(folder); }

// Goes to showProject and not through openStep: the folders aren't noted as opened again, and a
// folder that no longer opens is left to its own window, with no alert from here.
void QuillmarApp::reopenProjects() {
    for (const auto& folder : model_->openAtQuit()) showProject(folder);
}

void QuillmarApp::launch(const QStringList& arguments, bool sample) {
    // The delegate isn't attached yet, so files and folders are only queued by this call, while
    // quillmar: addresses are acted on at once.
    handleArguments(arguments);
    // Items handed over before any window (a drop on the launcher, a notice clicked) are taken
    // now, as the welcome window takes them when it shows.
    delegate_->attach(*this);
    // The help and data library windows open at the last quit come back, behind the projects.
    const QStringList single = places_->openAtQuit();
    if (single.contains(WindowPlaces::dataLibrary)) showDataLibrary();
    if (single.contains(WindowPlaces::help)) showHelp();
    reopenProjects();
    if (sample) openSample();
    // While the sample is still being made there may be no window yet, and the welcome window is
    // held back. createSampleProjectIn opens the project when the work ends, or shows the welcome
    // window if the work failed and no other window is there.
    const bool coming = sample && model_->isCreatingSample();
    // A crash found at start (the engine's panic or this application's own) is offered by the
    // welcome window's crash line, behind the project windows; the logs are read in the
    // background, so the offer may come after the windows.
    auto offer = [this] {
        if (!model_->crash() || (welcome_ && welcome_->isVisible())) return;
        auto* front = activeProjectWindow();
        // The welcome window comes up in front. The project windows are therefore brought forward
        // again after it, and the one that was active goes last so that it ends on top.
        showWelcome();
        for (auto* window : projectWindows()) bringForward(window);
        if (front) bringForward(front);
    };
    if (projectWindows().empty() && !coming) showWelcome();
    else offer();
    // Only the first change after launch reaches offer. It returns at once when that change leaves
    // no crash or when the welcome window is already visible.
    connect(model_.get(), &kit::AppModel::crashChanged, this, offer, Qt::SingleShotConnection);
}

// Returns the sentence of refusal, or nothing once the item has been offered. The data library
// window comes up in both cases.
std::optional<std::string> QuillmarApp::importIntoLibrary(const std::filesystem::path& item) {
    // A library busy with another import refuses the item; the window that took the drop says so.
    auto name = item;
    // A path that ends in a slash has an empty file name. "/data/prices/" is cut to "/data/prices"
    // first, so that the name becomes "prices".
    if (!name.has_filename()) name = name.parent_path();
    if (auto refusal = model_->dataLibraryModel().refusal(name.filename().string())) {
        showDataLibrary();
        return refusal;
    }
    showDataLibrary()->offer(item);
    return std::nullopt;
}

// An empty choice does nothing. projectFolder throws for a folder that can't be opened as a
// project; that text goes into an alert, and neither the model nor a window hears of the folder.
void QuillmarApp::openStep(const std::optional<std::filesystem::path>& chosen, QWidget* parent) {
    if (!chosen) return;
    std::filesystem::path folder;
    try {
        folder = kit::AppModel::projectFolder(*chosen);
    } catch (const std::exception& e) {
        showError(parent, openFailedTitle, QString::fromStdString(e.what()));
        return;
    }
    model_->noteOpened(folder);
    showProject(folder);
}

// A cancelled panel makes nothing. The folder the model creates goes on through openStep, so a new
// project is resolved, noted and shown just as a chosen one is.
void QuillmarApp::newProject(QWidget* parent) {
    auto entries = model_->library().entries();
    NewProjectDialog panel(entries, model_->proposedData(std::nullopt), QDir::homePath(), parent);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    std::filesystem::path created;
    try {
        created = model_->newProject(panel.selectedFiles().first().toStdString(), panel.chosenData());
    } catch (const std::exception& e) {
        showError(parent, openFailedTitle, QString::fromStdString(e.what()));
        return;
    }
    openStep(created, parent);
}

void QuillmarApp::openProjectPanel(QWidget* parent) {
    OpenProjectDialog panel(QDir::homePath(), parent);
    if (panel.exec() != QDialog::Accepted) return;
    openStep(panel.chosen(), parent);
}

// The panel appears only when the model has no folder it can use without asking. Cancelling it
// ends the command before anything is made.
void QuillmarApp::createSampleProject(QWidget* parent) {
    auto folder = model_->sampleFolderWithoutAsking();
    if (!folder) {
        SampleProjectDialog panel(QDir::homePath(), parent);
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
        folder = panel.selectedFiles().first().toStdString();
    }
    createSampleProjectIn(*folder, parent);
}

void QuillmarApp::openSample() {
    const auto projects = model_->home() / "Projects";
    const auto folder = projects / kit::SampleProject::dataName;
    // When availableFolder answers with another path than the plain one, the plain one counts as
    // taken: the project there is opened, and no second sample is made beside it.
    if (kit::SampleProject::availableFolder(projects, kit::SampleProject::dataName) != folder) {
        openStep(folder, nullptr);
        return;
    }
    createSampleProjectIn(folder, nullptr);
}

// The work runs behind the model's future while the user goes on. The asking window may be closed
// before it ends, so it is held by a guarded pointer, and an alert then simply has no parent.
void QuillmarApp::createSampleProjectIn(const std::filesystem::path& folder, QWidget* parent) {
    auto* watcher = new QFutureWatcher<std::filesystem::path>(this);
    QPointer<QWidget> owner = parent;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, owner] {
        watcher->deleteLater();
        std::filesystem::path made;
        try {
            // result() throws again what the background work threw, so a failed creation is caught
            // here, on the side that can show an alert.
            made = watcher->future().result();
        } catch (const std::exception& e) {
            showError(owner, openFailedTitle, QString::fromStdString(e.what()));
            // A launch that waited for the sample still shows a window to go on from.
            if (projectWindows().empty() && !(welcome_ && welcome_->isVisible())) showWelcome();
            return;
        }
        if (dataLibrary_) dataLibrary_->reload();
        openStep(made, owner);
        FirstSessionPage::open(*this);
    });
    // The future is set only after finished has been connected; work that ends at once could
    // otherwise signal before anyone listens.
    watcher->setFuture(model_->createSampleProject(folder));
}

void QuillmarApp::placeBeside(QWidget& left, QWidget& right) {
    QScreen* screen = left.screen() ? left.screen() : QGuiApplication::primaryScreen();
    if (screen) placeBeside(left, right, screen->availableGeometry());
}

void QuillmarApp::placeBeside(QWidget& left, QWidget& right, const QRect& area) {
    // The width asked for the left window is the largest of its size hint, its set minimum and
    // 600: a hint of 720 gives 720, one of 400 gives 600. If WindowPair finds no frames, both
    // windows stay where they are.
    double leftMin = std::max(left.minimumSizeHint().width(), left.minimumWidth());
    auto frames = kit::WindowPair::frames({double(area.x()), double(area.y()), double(area.width()), double(area.height())},
                                          std::max(leftMin, 600.0), 480);
    if (!frames) return;
    // The conversion cuts fractions off, so a width of 700.8 becomes 700.
    auto rect = [](const kit::Frame& f) { return QRect(int(f.x), int(f.y), int(f.width), int(f.height)); };
    left.setGeometry(rect(frames->first));
    right.setGeometry(rect(frames->second));
}

void QuillmarApp::handleArguments(const QStringList& arguments) {
    std::vector<std::filesystem::path> items;
    for (const auto& argument : arguments) {
        if (argument.startsWith(QStringLiteral("quillmar:"))) {
            handleAddress(argument);
            continue;
        }
        QUrl url(argument);
        if (url.isLocalFile()) items.emplace_back(url.toLocalFile().toStdString());
        else if (!argument.startsWith(u'-')) items.emplace_back(argument.toStdString());
    }
    delegate_->take(items);
}

// Text that names no project is ignored without a word. Otherwise the folder must resolve and its
// routine must be scheduled before anything is requested; each of these checks can end the call
// with a sentence to the user.
void QuillmarApp::handleAddress(const QString& address) {
    const std::string text = address.toStdString();
    auto folder = kit::EveningAgent::projectIn(text);
    if (!folder) return;
    // A problem with the address is told in the window it came to: in place of its content when
    // that window holds no project, else in an alert over it.
    auto cantOpen = [this](const QString& sentence) {
        auto* front = activeProjectWindow();
        if (front && !front->project()) front->showFailure(sentence);
        else ask(front, QStringLiteral("Can\u2019t Open That"), sentence, {QStringLiteral("OK")});
    };
    std::filesystem::path resolved;
    try {
        resolved = kit::AppModel::projectFolder(*folder);
    } catch (const std::exception& e) {
        cantOpen(QString::fromStdString(e.what()));
        return;
    }
    // The routine runs only for a project whose units in the user's systemd folder name it.
    if (!kit::EveningAgent::mayRun(text, kit::EveningAgent::defaultFolder())) {
        auto name = resolved;
        if (!name.has_filename()) name = name.parent_path();
        cantOpen(QStringLiteral("This address asks for the evening routine of ") + QString::fromStdString(name.filename().string()) +
                 QStringLiteral(", which isn\u2019t scheduled on this computer. Nothing was run."));
        return;
    }
    // The request is placed before a window is opened and served by the last line, when the
    // project has had its chance to load. Whether the application is active is read here because
    // showProject brings a window forward, which could change the answer.
    model_->requestEvening(resolved, Desktop::isActive());
    model_->noteOpened(resolved);
    // A window that has the folder but no project doesn't count as open. It falls to showProject,
    // which makes it load again.
    ProjectWindow* open = nullptr;
    for (auto* window : projectWindows())
        if (window->project() && kit::projectKey(window->folder()) == kit::projectKey(resolved)) open = window;
    if (open) {
        // The routine runs in the window that has the project, which stays where it is; an empty
        // window the address came to goes.
        if (auto* front = activeProjectWindow(); front && front != open && !front->project()) front->close();
    } else {
        showProject(resolved);
    }
    model_->serveEveningRequest(resolved);
}

kit::AppCommandState QuillmarApp::commandState() const {
    kit::AppCommandState s;
    s.creatingSample = model_->isCreatingSample();
    s.recentsEmpty = model_->recents().empty();
    s.hasSite = kit::BuildInfo::value(kit::BuildInfo::siteKey).has_value();
    s.hasSupportAddress = contactAddress().has_value();
    return s;
}

QUndoStack* QuillmarApp::undoStackOf(QWidget* window) {
    auto* projectWindow = qobject_cast<ProjectWindow*>(window);
    return projectWindow ? projectWindow->undoStack() : nullptr;
}

// When the focus lies in another top-level window, the answer is the widget that last had the
// focus inside the given window. Without a window the current focus is returned, and without any
// focus the result is null.
QWidget* QuillmarApp::focusIn(QWidget* window) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !window) return focus;
    return focus->window() == window ? focus : window->focusWidget();
}

// Commands are tried in three stages: edit commands go to the focus or the undo stack, the switch
// serves those the application handles itself, and what is left goes to the window's project,
// provided canPerform allows it. The window may be null; commands that need one then do nothing.
void QuillmarApp::perform(kit::Command command, QWidget* window) {
    using C = kit::Command;
    if (auto edit = editCommandOf(command)) {
        // The nearest view up from the focus that takes it, else the window's undo stack.
        EditRoute::perform(*edit, focusIn(window), undoStackOf(window));
        return;
    }
    switch (command) {
        case C::newProject: newProject(window); return;
        case C::openProject: openProjectPanel(window); return;
        case C::createSampleProject: createSampleProject(window); return;
        case C::closeWindow:
            if (window) window->close();
            return;
        case C::quit: requestQuit(); return;
        case C::fullScreen:
            // The exclusive or flips only the full screen bit, so a window that was maximized
            // before is maximized again on leaving full screen.
            if (window) window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
            return;
        case C::minimize:
            if (window) window->showMinimized();
            return;
        case C::welcome: showWelcome(); return;
        case C::dataLibrary: showDataLibrary(); return;
        case C::help: {
            HelpWindow* help = showHelp();
            // Asked for by name, the window shows its sidebar again where the first session's
            // guide had set it beside a project without one.
            help->model().setDetailOnly(false);
            // What is typed while the window manager brings the window forward is the search.
            QPointer<HelpWindow> shown = help;
            KeyHandOver::start(help, [shown] { return shown ? shown->typingTarget() : nullptr; });
            return;
        }
        case C::howChecked: showHelp()->showTopic(QStringLiteral("verification")); return;
        case C::privacyPolicy: {
            auto site = kit::BuildInfo::value(kit::BuildInfo::siteKey);
            if (!site) return;
            QUrl url(QStringLiteral("https://") + QString::fromStdString(*site) + QStringLiteral("/legal/privacy/"),
                     QUrl::StrictMode);
            if (url.isValid()) QDesktopServices::openUrl(url);
            return;
        }
        case C::contactSupport:
            if (auto url = contactAddress()) QDesktopServices::openUrl(*url);
            return;
        case C::copyToolPath: QGuiApplication::clipboard()->setText(model_->helper()); return;
        case C::checkForUpdates:
            QMessageBox::information(window, QStringLiteral("Check for Updates"),
                                     QStringLiteral("Quillmar\u2019s updates come through your system\u2019s package "
                                                    "manager."));
            return;
        case C::about:
            QMessageBox::about(window, QStringLiteral("About Quillmar"),
                               QStringLiteral("Quillmar: a research workbench for testing trading strategies on "
                                              "historical market data."));
            return;
        case C::saveLanguageReference:
            if (auto* projectWindow = qobject_cast<ProjectWindow*>(window)) projectWindow->saveLanguageReference();
            return;
        case C::cancelJob: {
            auto* projectWindow = qobject_cast<ProjectWindow*>(window);
            auto* project = projectWindow ? projectWindow->project() : nullptr;
            // The run can end between the opening of a menu and the click, so it is looked up
            // again here.
            if (project && project->activeRun()) project->cancelActiveRun();
            return;
        }
        default: break;
    }
    auto* projectWindow = qobject_cast<ProjectWindow*>(window);
    auto* project = projectWindow ? projectWindow->project() : nullptr;
    if (project && project->canPerform(command)) project->perform(command);
}

void QuillmarApp::requestQuit() {
    // A dialog runs an event loop of its own, in which a second quit request can arrive.
    // quitAsked_ turns that one away while a question is open, and quitting_ does so once the quit
    // is under way.
    if (quitting_ || quitAsked_) return;
    std::vector<const kit::OpenProject*> open(model_->openProjects().begin(), model_->openProjects().end());
    if (auto question = kit::JobGuard::quitQuestion(open, std::chrono::system_clock::now())) {
        QStringList buttons;
        for (const auto& b : question->buttons) buttons << QString::fromStdString(b);
        quitAsked_ = true;
        int answer = ask(QApplication::activeWindow(), QString::fromStdString(question->message),
                         QString::fromStdString(question->informative), buttons);
        quitAsked_ = false;
        // Only the first button, answer 0, goes on; any other answer, -1 included, leaves the
        // application running. If a signal started the quit while the question stood, that quit
        // carries on alone.
        if (answer != 0 || quitting_) return;
    }
    // Edits that still can't be written are asked about, one script at a time.
    quitAsked_ = true;
    // Walks a copy, because the model's list can change while a question is open.
    const std::vector<kit::OpenProject*> projects = model_->openProjects();
    for (auto* project : projects) {
        QWidget* parent = QApplication::activeWindow();
        // The question is put over the window that holds the project; the active window is only
        // the fallback.
        for (auto* window : projectWindows())
            if (window->project() == project) parent = window;
        if (!settleUnsaved(*project, parent, true)) {
            quitAsked_ = false;
            return;
        }
        if (quitting_) break;  // a signal ended the application meanwhile
    }
    quitAsked_ = false;
    if (quitting_) return;
    // Nothing more is asked from here on. finishQuit is handed to QuitSteps as a callback, so this
    // method returns without having ended the application itself.
    beginQuit();
    kit::QuitSteps::start(*model_, true, [this] { finishQuit(); });
}

// No question can be put here, so text that still can't be saved gets a recovery copy where
// possible. Each copy is tried on its own, so one that fails doesn't keep the others from being
// made.
void QuillmarApp::quitForSignal(int) {
    if (quitting_) return;
    beginQuit();
    for (auto* project : model_->openProjects()) {
        for (const auto& unsaved : project->saveUnsavedText()) {
            try {
                (void)project->keepRecoveryCopy(unsaved.relativePath);
            } catch (const std::exception&) {
                // Nothing more can be done without asking; the editor's own last save follows.
            }
        }
    }
    kit::QuitSteps::start(*model_, true, [this] { finishQuit(); });
}

// A function set here stands in for the file panel of settleUnsaved. It is given the proposed
// path, and an empty result counts as cancelling the panel.
std::function<std::optional<QString>(QWidget*, const QString&)>& QuillmarApp::saveElsewhereHook() {
    static std::function<std::optional<QString>(QWidget*, const QString&)> hook;
    return hook;
}

// Returns true when every script still unsaved has been settled, and at once when there is none.
// The first answer that is neither going ahead nor saving elsewhere gives false, and requestQuit
// then gives up the quit.
bool QuillmarApp::settleUnsaved(kit::OpenProject& project, QWidget* parent, bool quitting) {
    for (const auto& unsaved : project.saveUnsavedText()) {
        std::optional<std::filesystem::path> copy;
        std::optional<std::string> copyProblem;
        try {
            // The recovery copy is made before the question is asked, because the question is
            // built from its path or from the reason there is none.
            copy = project.keepRecoveryCopy(unsaved.relativePath);
        } catch (const std::exception& e) {
            copyProblem = e.what();
        }
        const auto q = kit::UnsavedGuard::question(unsaved.relativePath, unsaved.reason, quitting, copy, copyProblem);
        QStringList buttons;
        for (const auto& b : q.buttons) buttons << QString::fromStdString(b);
        // A cancelled panel or a failed write comes back to the same question; going ahead, a
        // successful write or text that needs no saving any more moves on to the next script.
        for (;;) {
            const int answer = ask(parent, QString::fromStdString(q.message), QString::fromStdString(q.informative), buttons);
            if (answer == kit::UnsavedGuard::goAhead) break;
            if (answer != kit::UnsavedGuard::saveElsewhere) return false;
            // The text is fetched after the answer, and again on each round, so what is written
            // elsewhere is the script as it stands now.
            auto text = project.unsavedText(unsaved.relativePath);
            if (!text) break;  // written meanwhile
            const QString proposed =
                QDir::home().filePath(QString::fromStdString(kit::UnsavedGuard::fileName(unsaved.relativePath)));
            std::optional<QString> chosen;
            if (saveElsewhereHook()) {
                chosen = saveElsewhereHook()(parent, proposed);
            } else {
                const QString picked = QFileDialog::getSaveFileName(parent, QStringLiteral("Save the Changes Elsewhere"),
                                                                    proposed, QStringLiteral("Scripts (*.qlm)"));
                if (!picked.isEmpty()) chosen = picked;
            }
            if (!chosen) continue;  // back to the question
            try {
                core::writeFileAtomically(chosen->toStdString(), *text);
            } catch (const std::exception& e) {
                showError(parent, QStringLiteral("Couldn\u2019t save the changes there"), QString::fromStdString(e.what()));
                continue;
            }
            break;
        }
    }
    return true;
}

// The arguments of a later launch are handled in this process. If there were none, or no project
// window is open afterwards, the welcome window comes forward so that the launch has a visible
// result.
void QuillmarApp::takeLaterLaunches(SingleInstance& instance) {
    instance_ = &instance;
    connect(&instance, &SingleInstance::received, this, [this](const QStringList& handed) {
        handleArguments(handed);
        if (handed.isEmpty() || projectWindows().empty()) showWelcome();
    });
}

// The flag comes first: it stops further quit requests and the help window still waiting to be
// made ahead. The instance is closed so that a launch from now on isn't handed to an application
// that is ending.
void QuillmarApp::beginQuit() {
    quitting_ = true;
    if (instance_) instance_->close();
}

void QuillmarApp::finishQuit() {
    // The project windows open now open again at the next launch.
    std::vector<std::filesystem::path> open;
    // Windows that show only a failure hold no project and aren't remembered.
    for (auto* window : projectWindows())
        if (window->project()) open.push_back(window->folder());
    model_->rememberOpenAtQuit(open);
    // Every window's place, and which single windows are open, for the next launch.
    QStringList single;
    if (dataLibrary_ && dataLibrary_->isVisible()) {
        places_->keep(WindowPlaces::dataLibrary, *dataLibrary_);
        single << WindowPlaces::dataLibrary;
    }
    // The help window may have been made ahead and never shown, so its existence isn't enough;
    // only a visible one is recorded as open.
    if (help_ && help_->isVisible()) {
        places_->keep(WindowPlaces::help, *help_);
        single << WindowPlaces::help;
    }
    places_->keepOpenAtQuit(single);
    // The windows close only after their folders and places have been read. Closed earlier, they
    // would be missing from the lists stored above.
    for (auto* window : projectWindows()) window->closeForQuit();
    if (quitAction_) quitAction_();
}

// One line for each project with an active run, and empty text when none is running.
QString QuillmarApp::runningJobsText() const {
    QStringList lines;
    for (const auto* project : model_->openProjects())
        if (auto job = project->activeRun()) lines << QString::fromStdString(kit::JobGuard::jobSentence(*job));
    return lines.join(u'\n');
}

void QuillmarApp::buildDockMenu(QMenu& menu) {
    QPointer<QuillmarApp> self = this;
    const QColor glyph = Palette::secondary(menu.palette());
    bool addedJobs = false;
    for (auto* project : model_->openProjects()) {
        auto job = project->activeRun();
        if (!job) continue;
        // A run called "Sweep" without an estimate reads "Sweep · running"; with one, the estimate
        // takes the place of the last word.
        QString title = QString::fromStdString(job->name) + QStringLiteral(" \u00b7 ") +
                        (job->timeLeft ? QString::fromStdString(*job->timeLeft) : QStringLiteral("running"));
        // The folder is copied into the action, because the run or even the project may be gone by
        // the time the item is picked; openStep then resolves it afresh.
        auto folder = project->folder();
        QAction* item = menu.addAction(Symbols::icon(QStringLiteral("hourglass"), glyph), title);
        connect(item, &QAction::triggered, this, [self, folder] {
            if (self) self->openStep(folder, nullptr);
        });
        addedJobs = true;
    }
    if (addedJobs) menu.addSeparator();
    const auto& recents = model_->recents();
    // At most the first eight recents are listed, so twelve of them still give eight items. Each
    // title is made with the whole list at hand.
    for (size_t i = 0; i < recents.size() && i < 8; ++i) {
        auto url = recents[i].url;
        QAction* item = menu.addAction(Symbols::icon(QStringLiteral("folder"), glyph),
                                       QString::fromStdString(recents[i].menuTitle(recents)));
        connect(item, &QAction::triggered, this, [self, url] {
            if (self) self->openStep(url, nullptr);
        });
    }
    if (!recents.empty()) menu.addSeparator();
    // The menu belongs to no window, so its commands pass a null parent and their dialogs stand on
    // their own.
    connect(menu.addAction(QStringLiteral("New Project\u2026")), &QAction::triggered, this, [self] {
        if (self) self->newProject(nullptr);
    });
    connect(menu.addAction(QStringLiteral("Open Project\u2026")), &QAction::triggered, this, [self] {
        if (self) self->openProjectPanel(nullptr);
    });
    connect(menu.addAction(QStringLiteral("Data Library")), &QAction::triggered, this, [self] {
        if (self) self->showDataLibrary();
    });
}

}  // namespace qm::app
