#pragma once
// The application: its model, its delegate and its windows (welcome, one project window per
// folder, data library, help), opened by name as every part of the application asks.
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/App/AppModel.h"
#include "kit/App/Command.h"
#include "kit/App/MenuTable.h"

class QMainWindow;
class QRect;
class QMenu;
class QUndoStack;
class QWidget;

namespace qm::app {

class AppDelegate;
class Notices;
class SingleInstance;
class CrashReportSheet;
class DataLibraryWindow;
class HelpWindow;
class ProgressShow;
class ProjectWindow;
class WelcomeWindow;
class WindowPlaces;

class QuillmarApp : public QObject, public kit::WindowOpener {
    Q_OBJECT
public:
    QuillmarApp(kit::AppModel::Options options, QSettings& settings, QObject* parent = nullptr);
    ~QuillmarApp() override;

    kit::AppModel& model() { return *model_; }
    AppDelegate& delegate() { return *delegate_; }

    // The single windows: made on first use, raised after.
    WelcomeWindow* showWelcome();
    DataLibraryWindow* showDataLibrary();
    HelpWindow* showHelp();
    // How long after the first window shows the help window is made ahead, hidden.
    static constexpr int helpAheadDelayMs = 2000;
    WelcomeWindow* welcomeWindow() const;
    DataLibraryWindow* dataLibraryWindow() const;
    // The window of a project folder (already resolved): the open one raised, else the project
    // window in front when it holds no project, else a new one. A folder that can't be loaded
    // gives a window showing "Can’t Open Project" and why; nothing when the folder's window
    // opened meanwhile.
    ProjectWindow* showProject(const std::filesystem::path& folder);
    std::vector<ProjectWindow*> projectWindows() const;
    // How many times a project window was opened or brought forward by showProject: a step that
    // raises this count has put a project in front.
    uint64_t projectsShown() const { return projectsShown_; }
    // The project window in front: the active one, else none.
    ProjectWindow* activeProjectWindow() const;
    kit::OpenProject* focusedProject() const;

    // Opening a chosen location: resolved, recorded, opened; a failure shown in an alert.
    void openStep(const std::optional<std::filesystem::path>& chosen, QWidget* parent);
    void newProject(QWidget* parent);
    void openProjectPanel(QWidget* parent);
    void createSampleProject(QWidget* parent);
    // The home folder's "Projects/Sample" opened, made first as createSampleProject makes it when
    // it is not there.
    void openSample();
    // Puts two windows side by side on the left one's screen (sizes only, where the desktop places windows).
    static void placeBeside(QWidget& left, QWidget& right);
    static void placeBeside(QWidget& left, QWidget& right, const QRect& area);

    // The command line of this launch or of a later one: paths and "file:" addresses are taken
    // as dropped items, "quillmar:" addresses go to their project window.
    void handleArguments(const QStringList& arguments);
    void handleAddress(const QString& address);
    // Later launches hand their arguments to this application through `instance` until it begins
    // to quit; from then on it stops listening, so that a launch meanwhile starts on its own
    // instead of handing its arguments to an application that is ending.
    void takeLaterLaunches(SingleInstance& instance);

    // The crash on offer: its report sheet over `parent` (one at a time); finishing with it, by
    // saving, mailing or declining the report, ends the offer.
    void reviewCrash(QWidget* parent);
    CrashReportSheet* crashSheet() const;

    // Application-wide commands; project commands go to the project window in front.
    void perform(kit::Command command, QWidget* window);
    kit::AppCommandState commandState() const;
    // Where the window's Edit commands start: the focused widget when it is in that window, else
    // the widget that had the focus there last.
    static QWidget* focusIn(QWidget* window);
    // The window's undo stack (a project window's), taking Undo and Redo no view in front takes.
    static QUndoStack* undoStackOf(QWidget* window);

    // The quit steps: the question for jobs worth keeping, then the jobs stopped and awaited and
    // tries retired (at most 5 seconds), then the end.
    void requestQuit();
    bool isQuitting() const { return quitting_; }
    // For tests: what ends the application once the quit steps are done (QCoreApplication::quit).
    void setQuitAction(std::function<void()> quit) { quitAction_ = std::move(quit); }
    // The orderly quit a termination signal asks for: no questions; every script's pending text is
    // written where it can be and kept in the home folder where it can't, running jobs are
    // stopped, the engines shut down, and the application ends.
    void quitForSignal(int signal);
    // Before a project's window closes or the application quits: writes the project's pending
    // script texts once more, and for each that still fails keeps a copy and asks whether to go
    // on, offering to save the text elsewhere. False when the user chose to stay.
    bool settleUnsaved(kit::OpenProject& project, QWidget* parent, bool quitting);
    // Where "Save Elsewhere…" writes: the save panel, or this hook in tests (none cancels).
    static std::function<std::optional<QString>(QWidget* parent, const QString& proposed)>& saveElsewhereHook();

    // The tray's menu: running jobs, recent projects, New Project…, Open Project…, Data Library.
    void buildDockMenu(QMenu& menu);
    QString runningJobsText() const;
    ProgressShow* progressShow() const { return progress_; }
    // Where the project windows' notices go, and whose clicks come back to the delegate.
    Notices& notices() const;
    // Another session bus in place of the desktop's (a private one, in tests): the launcher
    // entry, the tray and the notices use it from now on.
    void useBus(const QDBusConnection& bus);

    // Opens again the project windows that were open when the application last quit.
    void reopenProjects();
    // Where each window stood and which single windows were open at the last quit: a window
    // opens where it was last closed, and the launch opens again the help and data library
    // windows that were open at the quit.
    WindowPlaces& places() const { return *places_; }
    // The launch: the command line's items taken, the projects of the last quit opened again, the
    // sample opened when asked; the welcome window then shows only when no project window came up
    // (or a crash is on offer), centred on its screen and behind the project windows.
    void launch(const QStringList& arguments, bool sample);

    // WindowOpener
    void openProject(const std::filesystem::path& folder) override;
    std::optional<std::string> importIntoLibrary(const std::filesystem::path& item) override;

    void projectWindowClosed(ProjectWindow* window);
    // A question shown modally; tests answer it through this hook (index of the button chosen).
    static std::function<int(const QString& message, const QString& informative, const QStringList& buttons)>& askHook();
    static int ask(QWidget* parent, const QString& message, const QString& informative, const QStringList& buttons);
    // The question before something goes to the Trash, through the same hook ("Move to Trash",
    // then "Cancel"); unhooked, the design's Trash question, where Return cancels. True: move it.
    static bool askToTrash(QWidget* parent, const QString& question, const QString& note);
    static void showError(QWidget* parent, const QString& message);
    // An alert whose bold line says what failed and whose text says why.
    static void showError(QWidget* parent, const QString& title, const QString& message);
    static inline const QString openFailedTitle = QStringLiteral("Couldn\u2019t open the project");
    static inline const QString dropRefusedTitle = QStringLiteral("Couldn\u2019t take the folder");

signals:
    void projectWindowsChanged();

private:
    void createSampleProjectIn(const std::filesystem::path& folder, QWidget* parent);
    void finishQuit();
    void beginQuit();
    void makeHelpAhead();
    HelpWindow* makeHelp();

    std::unique_ptr<kit::AppModel> model_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<WindowPlaces> places_;
    QPointer<WelcomeWindow> welcome_;
    QPointer<DataLibraryWindow> dataLibrary_;
    QPointer<HelpWindow> help_;
    QPointer<CrashReportSheet> crashSheet_;
    QPointer<SingleInstance> instance_;
    std::vector<QPointer<ProjectWindow>> projects_;
    ProgressShow* progress_ = nullptr;
    Notices* notices_ = nullptr;
    uint64_t projectsShown_ = 0;
    bool quitting_ = false;
    bool quitAsked_ = false;
    bool helpAheadDue_ = false;
    std::function<void()> quitAction_;
};

}  // namespace qm::app
