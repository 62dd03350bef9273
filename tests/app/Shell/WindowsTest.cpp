// The windows as a user meets them: the welcome window at launch, one window per project folder,
// single data library and help windows, and the questions before closing and quitting.
#include <gtest/gtest.h>

#include <QAction>
#include <QBackingStore>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include "../../kit/App/FakeProject.h"
#include "ShellFixture.h"
#include "app/App/AppDelegate.h"
#include "app/App/SingleInstance.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/DropArea.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/WelcomeWindow.h"
#include "app/Support/CrashReportSheet.h"
#include <fstream>
#include "app/Editor/NoScriptsPage.h"
#include "app/Help/HelpMenuSearch.h"
#include <QTextBlock>
#include <QListWidget>
#include <QPointer>

using namespace qm;
using namespace qm::app;
using qm::test::FakeProject;
using qm::test::runningJob;
using namespace std::chrono_literals;

namespace {

class Windows : public test::ShellTest {};

TEST_F(Windows, TheWelcomeWindowSaysWhenTheEngineIsReady) {
    auto* welcome = app->showWelcome();
    EXPECT_EQ(welcome->windowTitle(), "Welcome to Quillmar");
    // Read before the event loop has run since the window was shown, so the engine can't have
    // reported yet. A spin placed above this line could let the ready text in first.
    EXPECT_EQ(welcome->engineLine(), "Starting engine\u2026");
    // Ends on whatever state follows starting, a failure included; the exact text expected next is
    // what tells a ready engine from a failed one.
    ASSERT_TRUE(test::spinUntil([&] { return app->model().engineStatus().state != kit::EngineStatus::State::starting; }));
    EXPECT_EQ(welcome->engineLine(), "Engine 0.1.0 \u00b7 protocol 1 \u00b7 language 1");
    // On a fresh home the sample project comes first, and nothing is recent.
    EXPECT_EQ(welcome->actionTitles(), (QStringList{"Create Sample Project", "New Project\u2026", "Open Project\u2026", "Data Library"}));
    EXPECT_EQ(welcome->recentList()->count(), 0);
    EXPECT_EQ(app->showWelcome(), welcome) << "a single window";
    ASSERT_NE(welcome->dropArea(), nullptr);
}

TEST_F(Windows, TheWelcomeWindowOffersACrashOnceAndForgetsItWhenDeclined) {
    EXPECT_EQ(app->showWelcome()->crashText(), QString()) << "nothing is offered at the first launch";
    std::filesystem::create_directories(home() / "Logs");
    std::ofstream(home() / "Logs" / "engine-app.log") << "--- qlm serve, launch 1\nqlm: panicked at src/sim.rs:10:5\n";
    // The control: a log of the same kind without a panic. With both files in place, the single
    // file counted in the report further down shows that the content of a log decides, not its
    // presence.
    std::ofstream(home() / "Logs" / "engine-Alpha-1.log") << "--- qlm serve, launch 1\nall well\n";
    // A moment far in the past, so the log written just now is newer than the last crash seen. The
    // sync writes it out before the relaunch, whose application has to find it in the settings.
    settings->setValue("CrashesSeenUntil", "2020-01-01T00:00:00.000Z");
    settings->sync();
    // The logs are looked through off the GUI thread at start; the line follows when that is done.
    auto relaunch = [this] {
        // The old application goes before SetUp makes the next one, so two never stand on the same
        // home. Pointers taken from the old one, such as a welcome window, are dead after this;
        // the test asks for the window again after each relaunch.
        app.reset();
        SetUp();
        ASSERT_TRUE(test::spinUntil([&] { return app->model().crashChecked().isFinished(); }, 10000));
    };
    relaunch();

    auto* welcome = app->showWelcome();
    const QString line = welcome->crashText();
    EXPECT_TRUE(line.startsWith("Quillmar\u2019s engine stopped unexpectedly on ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(". Send a Report\u2026")) << line.toStdString();
    EXPECT_EQ(welcome->crashLine()->toolTip(), "See what the report holds, then save or email it");

    // Return on the line, where Tab puts the keyboard, opens the report as a click does.
    QTest::keyClick(welcome->crashLine(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return app->crashSheet() != nullptr; }, 3000)) << "Return opens the report";
    welcome->crashLine()->click();
    // Held weakly because declining ends with the sheet deleted: the wait below watches for this
    // pointer to turn null, which a plain pointer couldn't show.
    QPointer<CrashReportSheet> sheet = app->crashSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_EQ(sheet->model().report().files.size(), 1u) << "only the log that holds a panic";
    welcome->crashLine()->click();
    EXPECT_EQ(app->crashSheet(), sheet.data()) << "one sheet at a time";
    sheet->declineButton()->click();
    test::spinUntil([&] { return sheet.isNull(); }, 3000);
    EXPECT_EQ(welcome->crashText(), QString());
    EXPECT_FALSE(app->model().crash().has_value());

    // The log with the panic is still on disk, so an empty line after this second start can only
    // come from the refusal having been remembered beyond the application that took it.
    relaunch();
    EXPECT_EQ(app->showWelcome()->crashText(), QString()) << "the same crash isn't offered again";
}

TEST_F(Windows, AnEmptyProjectsWindowOffersTheTemplateAnExampleAndHelp) {
    auto* window = app->showProject(project("Empty"));
    ASSERT_NE(window, nullptr);
    auto* page = window->findChild<NoScriptsPage*>();
    ASSERT_NE(page, nullptr) << "the page of a project without scripts";
    EXPECT_TRUE(page->isVisibleTo(window));
    ASSERT_FALSE(page->exampleMenu()->actions().isEmpty()) << "the application's examples";
    page->helpButton()->click();
    // Looks through the top-level widgets instead of calling showHelp(), which would open the
    // window itself and pass even if the button did nothing.
    bool helpShown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        helpShown = helpShown || (qobject_cast<HelpWindow*>(w) && w->isVisible());
    EXPECT_TRUE(helpShown);
    // A script made from the page leaves it for the editor.
    page->newScriptButton()->click();
    // Takes either outcome as leaving the page: deleted, or kept and hidden. The pointer is looked
    // up afresh on each turn, since the page may go between two of them.
    EXPECT_TRUE(test::spinUntil([&] { return window->findChild<NoScriptsPage*>() == nullptr ||
                                             !window->findChild<NoScriptsPage*>()->isVisibleTo(window); }));
}

TEST_F(Windows, OneWindowPerProjectFolder) {
    auto alpha = project("Alpha");
    auto* first = app->showProject(alpha);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "Alpha");
    // Spellings of one folder must meet in one window: with a trailing slash, with a closing dot
    // and, below, through a link. A plain comparison of the paths as text would take each for a
    // project of its own.
    EXPECT_EQ(app->showProject(std::filesystem::path(alpha.string() + "/")), first);
    EXPECT_EQ(app->showProject(alpha / "." ), first);
    // The same folder through a symbolic link is the same project: no second window writes its file.
    std::filesystem::create_directory_symlink(alpha, scratch / "Alpha link");
    EXPECT_EQ(app->showProject(scratch / "Alpha link"), first);
    EXPECT_EQ(app->projectWindows().size(), 1u);
    EXPECT_EQ(app->model().openProjects().size(), 1u);
    // Four calls of showProject() have gone by at this point, under four spellings, and they leave
    // a single entry.
    ASSERT_EQ(app->model().recents().size(), 1u) << "opening records the project";
    EXPECT_LE(first->width(), ProjectWindow::defaultWidth);
    // Lets the project finish starting, so that the close below is that of a running project and
    // not of one half begun.
    ASSERT_TRUE(test::spinUntil([&] { return first->project()->hasStarted(); }));
    first->close();
    test::spinFor(50);
    EXPECT_TRUE(app->projectWindows().empty());
    EXPECT_TRUE(app->model().openProjects().empty());
}

TEST_F(Windows, AFolderThatIsNoProjectOpensNothingAndSaysWhy) {
    std::filesystem::create_directories(scratch / "Empty");
    // A null window stands for an open asked for from no window in particular. Unlike
    // showProject(), which puts a failure in a window of its own, this way in answers with an
    // alert and makes no window.
    app->openStep(scratch / "Empty", nullptr);
    EXPECT_TRUE(app->projectWindows().empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, QStringLiteral("Couldn\u2019t open the project"));
    EXPECT_TRUE(asked[0].informative.contains("is not a Quillmar project")) << asked[0].informative.toStdString();
    EXPECT_EQ(asked[0].buttons, QStringList{"OK"});
    EXPECT_TRUE(app->model().recents().empty());
}

TEST_F(Windows, AProjectThatCantBeReadShowsWhyInItsWindowAndLoadsOnceMended) {
    auto alpha = project("Alpha");
    const auto file = alpha / kit::ProjectFile::fileName;
    // Only the project file leaves; the folder stays, so the path is still good and the load is
    // what fails. The file is kept aside to be put back later in the test.
    std::filesystem::rename(file, scratch / "kept.json");
    std::string reason;
    try {
        // Loads the broken folder directly to get the message, so the window is held to the very
        // reason the model gives and the test needs no copy of its wording.
        kit::Project::load(alpha);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    ASSERT_FALSE(reason.empty());
    // Leaves a finished job waiting to be shown for this folder before its window opens. The
    // failed open has to drop it, which takeShowRequest() returning nothing confirms below;
    // otherwise it would come up once the project loads.
    app->model().requestShow(kit::FinishedJob{"r1", 12, kit::JobKind::run, alpha / "runs" / "r1"}, alpha);

    auto* window = app->showProject(alpha);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(asked.empty()) << "no alert: the window says it";
    EXPECT_EQ(window->project(), nullptr);
    ASSERT_EQ(window->failure(), QString::fromStdString(reason));
    auto* text = window->findChild<QLabel*>("projectFailure");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QString::fromStdString(reason));
    EXPECT_EQ(window->windowTitle(), "Alpha");
    EXPECT_TRUE(app->model().openProjects().empty());
    EXPECT_EQ(app->model().takeShowRequest(alpha), std::nullopt) << "the waiting job can't fire later";

    // Opening the folder again, once its file is back, loads it in the same window.
    std::filesystem::rename(scratch / "kept.json", file);
    EXPECT_EQ(app->showProject(alpha), window);
    EXPECT_EQ(app->projectWindows().size(), 1u);
    ASSERT_NE(window->project(), nullptr);
    EXPECT_EQ(window->failure(), std::nullopt);
    // A widget given to deleteLater() is still found by findChild() until its deletion is
    // delivered. This delivers it now, so the null below means the label is really gone and not
    // merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<QLabel*>("projectFailure"), nullptr);
    EXPECT_EQ(app->model().openProjects().size(), 1u);
    window->close();
}

TEST_F(Windows, AWindowWithoutAFolderSaysNoProjectWasChosenAndKeepsAFailureShownBefore) {
    // An empty path, as for a window opened with no project named. It is reported inside the
    // window, like a folder that fails to load, and leaves no trace among the open or recent
    // projects.
    auto* window = app->showProject({});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->project(), nullptr);
    EXPECT_EQ(window->failure(), QStringLiteral("No project was chosen."));
    auto* text = window->findChild<QLabel*>("projectFailure");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("No project was chosen."));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(app->model().openProjects().empty());
    EXPECT_TRUE(app->model().recents().empty());

    // A failure already shown says more, and stays.
    window->showFailure(QStringLiteral("The address names no folder."));
    // With no folder to load, load() fails again, and its own message would be the general "No
    // project was chosen."; the more telling one set just before must survive the attempt.
    EXPECT_FALSE(window->load());
    EXPECT_EQ(window->failure(), QStringLiteral("The address names no folder."));
    window->close();
}

TEST_F(Windows, AnEmptyProjectWindowInFrontTakesTheNextProjectOverAndShowsAnAddressProblem) {
    auto beta = project("Beta");
    std::filesystem::create_directories(scratch / "Gone");
    // The folder exists but holds no project file, so this gives a window that shows a failure and
    // has no project: the kind the next project may take over.
    auto* failed = app->showProject(scratch / "Gone");
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(failed->failure().has_value());
    failed->activateWindow();
    // Activation arrives through the event loop, and the takeover below concerns the window in
    // front. Going on before this window counts as active would test another case.
    ASSERT_TRUE(test::spinUntil([&] { return app->activeProjectWindow() == failed; }, 3000));

    // An evening address for a project that isn't scheduled: told in place, no alert.
    QString address = "quillmar://evening?project=" + QUrl::toPercentEncoding(QString::fromStdString(beta.string()));
    // The project's path is percent-encoded in the address, so that characters with a meaning in a
    // query can't cut it short. The failed window in front takes the message in place of its
    // earlier one.
    app->handleArguments({address});
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(failed->failure(), QStringLiteral("This address asks for the evening routine of Beta, which isn\u2019t "
                                                "scheduled on this computer. Nothing was run."));

    // Same pointer and still one window: the project moves into the failed window, which changes
    // its folder and title, instead of opening beside it.
    EXPECT_EQ(app->showProject(beta), failed);
    EXPECT_EQ(app->projectWindows().size(), 1u);
    EXPECT_EQ(failed->folder(), beta);
    EXPECT_EQ(failed->windowTitle(), "Beta");
    ASSERT_NE(failed->project(), nullptr);
    failed->close();
}

TEST_F(Windows, DroppingAProjectFolderOnTheWelcomeWindowOpensIt) {
    auto alpha = project("Alpha");
    std::filesystem::create_directories(scratch / "Holiday");
    auto* welcome = app->showWelcome();
    // Emits the drop area's signal directly, which spares the test a real drag. One good and one
    // bad folder in a single drop show that they are judged apart: Alpha opens, while Holiday is
    // refused both in the drop area and in an alert.
    emit welcome->dropArea()->dropped({QUrl::fromLocalFile(QString::fromStdString(alpha.string())),
                                       QUrl::fromLocalFile(QString::fromStdString((scratch / "Holiday").string()))});
    EXPECT_EQ(app->projectWindows().size(), 1u);
    EXPECT_TRUE(welcome->dropArea()->refusal().startsWith("\u201cHoliday\u201d isn\u2019t a Quillmar project"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, QStringLiteral("Couldn\u2019t take the folder"));
    EXPECT_EQ(asked[0].informative, welcome->dropArea()->refusal());
}

TEST_F(Windows, ItemsHandedOverBeforeAnyWindowWaitForTheWelcomeWindow) {
    auto alpha = project("Alpha");
    // The project comes as a file URL, the form a desktop hands over, and no window exists yet. It
    // has to be held, neither opened nor lost, until showWelcome() below empties the queue.
    app->handleArguments({QUrl::fromLocalFile(QString::fromStdString(alpha.string())).toString()});
    EXPECT_TRUE(app->projectWindows().empty());
    EXPECT_EQ(app->delegate().pendingOpened().size(), 1u);
    app->showWelcome();
    EXPECT_EQ(app->projectWindows().size(), 1u);
    EXPECT_TRUE(app->delegate().pendingOpened().empty());
}

TEST_F(Windows, DataLibraryAndHelpAreSingleWindows) {
    auto* library = app->showDataLibrary();
    EXPECT_EQ(app->showDataLibrary(), library);
    EXPECT_EQ(library->windowTitle(), "Data Library");
    auto* help = app->showHelp();
    EXPECT_EQ(app->showHelp(), help);
    help->showTopic("verification");
    // The topic is shown once the reference has been read, which happens after showTopic()
    // returns; blocks() is looked at only after that.
    ASSERT_TRUE(test::spinUntil([&] { return help->currentTopic() == "verification"; }));
    ASSERT_NE(help->blocks(), nullptr);
    EXPECT_FALSE(help->blocks()->headings().empty());
}

TEST_F(Windows, TheHelpWindowIsMadeAheadHiddenAndHelpShowsThatOne) {
    // Finds a help window without making one. showHelp() can't serve here, as it would create the
    // very window whose absence or presence is being checked.
    auto madeHelp = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* help = qobject_cast<HelpWindow*>(w)) return help;
        return static_cast<HelpWindow*>(nullptr);
    };
    app->showWelcome();
    EXPECT_EQ(madeHelp(), nullptr) << "nothing more is made in the turn that shows the first window";
    // The delay is the application's own constant, so the test follows if it changes; the 20
    // seconds on top are slack for a slow machine, not part of what is expected.
    ASSERT_TRUE(test::spinUntil([&] { return madeHelp() != nullptr; }, QuillmarApp::helpAheadDelayMs + 20000));
    HelpWindow* made = madeHelp();
    EXPECT_FALSE(made->isVisible());
    // Its surface is made at its size, ready for its first frame.
    EXPECT_TRUE(test::spinUntil([&] { return made->backingStore() && made->backingStore()->size() == made->size(); }, 5000));
    // Asked again because making the surface is the step that could have brought the window up.
    EXPECT_FALSE(made->isVisible());
    EXPECT_EQ(app->showHelp(), made);
    EXPECT_TRUE(made->isVisible());
}

TEST_F(Windows, ClosingAskesOnlyAboutAJobWorthKeeping) {
    auto alpha = project("Alpha");
    auto* window = app->showProject(alpha);
    FakeProject busy(alpha);
    window->setProject(&busy);
    // The question depends on the job's age, and the test takes both sides of the limit: 9 seconds
    // plus the moments the test needs stays below ten and closes unasked, while 10 seconds, set
    // further down, is enough to ask.
    busy.job = runningJob(kit::JobKind::search, std::chrono::system_clock::now() - 9s);
    answer = 1;
    // Turns null when the window is deleted, so it tells a refused close from one that went
    // through without touching a dead pointer.
    QPointer<ProjectWindow> guarded = window;

    // A young job: no question.
    busy.job = runningJob(kit::JobKind::search, std::chrono::system_clock::now() - 9s);
    auto other = project("Beta");
    // The young job gets a window of its own, because its close succeeds and would use up the
    // window that the two questions below need.
    auto* second = app->showProject(other);
    FakeProject young(other);
    second->setProject(&young);
    young.job = busy.job;
    second->close();
    test::spinFor(20);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(young.cancels, 0);

    // The same window is closed twice from here: first with the answer still 1, Cancel, which must
    // leave both window and job alone, then with 0, Stop and Close, which must cancel the job once
    // and delete the window.
    busy.job = runningJob(kit::JobKind::search, std::chrono::system_clock::now() - 10s);
    window->close();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "Close Alpha while a job is running?");
    EXPECT_EQ(asked[0].informative, "momentum\u2019s search is running. Closing the window stops it.");
    EXPECT_EQ(asked[0].buttons, (QStringList{"Stop and Close", "Cancel"}));
    test::spinFor(20);
    ASSERT_TRUE(guarded) << "Cancel keeps the window";
    EXPECT_EQ(busy.cancels, 0);

    answer = 0;
    window->close();
    test::spinFor(20);
    EXPECT_FALSE(guarded);
    EXPECT_EQ(busy.cancels, 1);
    EXPECT_TRUE(app->model().openProjects().empty());
}

TEST_F(Windows, QuittingAsksOnceForAllBusyProjectsAndStopsTheirJobs) {
    auto* a = app->showProject(project("Alpha"));
    auto* b = app->showProject(project("Beta"));
    FakeProject pa(a->folder()), pb(b->folder());
    a->setProject(&pa);
    b->setProject(&pb);
    // Both jobs are past the ten seconds from which a job is asked about, at 30 and 12, so both
    // count in the one question: "2 jobs" and not a question for each window.
    pa.job = runningJob(kit::JobKind::run, std::chrono::system_clock::now() - 30s, "a");
    pb.job = runningJob(kit::JobKind::walkForward, std::chrono::system_clock::now() - 12s, "b");

    answer = 1;
    app->requestQuit();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "Quit while 2 jobs are running?");
    EXPECT_EQ(asked[0].buttons, (QStringList{"Stop and Quit", "Cancel"}));
    test::spinFor(50);
    // Checked after a spin, since a quit goes through the event loop and a wrong one would show
    // only then.
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(pa.cancels + pb.cancels, 0);

    answer = 0;
    app->requestQuit();
    // The quit isn't finished when requestQuit() returns: the jobs are told to stop first. Each
    // project must have been cancelled exactly once by the time it ends.
    ASSERT_TRUE(test::spinUntil([&] { return quits == 1; }, 6000));
    EXPECT_EQ(pa.cancels, 1);
    EXPECT_EQ(pb.cancels, 1);
}

// A later launch hands its project to this application until it begins to quit; a launch while it
// quits finds no one to hand to and listens in its place, and this application's end leaves that
// launch's socket in place for the launches after it.
TEST_F(Windows, ALaunchWhileQuittingStartsOnItsOwn) {
    // Declared first and so destroyed last, after the instances whose socket path is worked out
    // from this folder.
    QTemporaryDir runtime;
    const QString path = SingleInstance::socketPath(home(), runtime.path());
    // On the heap so that the test can end this listener at a moment of its choosing, while the
    // second one is already listening on the same path.
    auto first = std::make_unique<SingleInstance>(path);
    ASSERT_TRUE(first->listen());
    app->takeLaterLaunches(*first);
    auto handOver = [&path](const QStringList& arguments) {
        // The hand-over waits for an answer, and the listener that gives it lives on this thread
        // and needs its event loop. Called here directly, it would block the loop it waits for; on
        // a worker, spinUntil() keeps the listener served. The worker has its own copies of the
        // path and arguments, as it may outlast a wait that runs out.
        auto handed = QtConcurrent::run([path, arguments] { return SingleInstance(path).handOver(arguments, 3000); });
        EXPECT_TRUE(test::spinUntil([&] { return handed.isFinished(); }, 10000));
        // result() blocks until the worker is done, so it is asked for only once the worker has
        // finished; a wait that ran out counts as not handed over.
        return handed.isFinished() && handed.result();
    };
    const auto alpha = project("Alpha"), beta = project("Beta");
    EXPECT_TRUE(handOver({QString::fromStdString(alpha.string())}));
    ASSERT_TRUE(test::spinUntil([&] { return app->projectWindows().size() == 1; }, 10000));

    app->requestQuit();
    ASSERT_TRUE(app->isQuitting());
    EXPECT_FALSE(handOver({QString::fromStdString(beta.string())})) << "handed to an application that is ending";
    SingleInstance second(path);
    // Listens while the first instance still exists, only no longer taking launches. Quitting must
    // therefore have freed the path already, not leave that to the instance's destruction.
    ASSERT_TRUE(second.listen());
    QStringList received;
    QObject::connect(&second, &SingleInstance::received, [&](const QStringList& a) { received = a; });
    ASSERT_TRUE(test::spinUntil([&] { return quits == 1; }, 10000));
    for (auto* window : app->projectWindows()) EXPECT_NE(window->folder(), beta);
    // The moment the test is about: the old instance is destroyed after the new one took over the
    // path. If it removed the socket file on its way out, the hand-over below would find nobody.
    first.reset();
    EXPECT_TRUE(handOver({QStringLiteral("/p/Gamma")})) << "the ended application took the later launch's socket";
    EXPECT_EQ(received, QStringList{QStringLiteral("/p/Gamma")});
}

TEST_F(Windows, TheWindowMenuListsTheOpenProjects) {
    auto* a = app->showProject(project("Alpha"));
    app->showProject(project("Beta"));
    QMenu* windowMenu = MenuBar::of(*a)->menu("Window");
    ASSERT_NE(windowMenu, nullptr);
    // The list is brought up to date when the menu is about to show. Emitting the signal does that
    // without popping up a menu, which would need closing again.
    emit windowMenu->aboutToShow();
    QStringList titles;
    for (QAction* action : windowMenu->actions())
        if (!action->isSeparator()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Minimize", "Welcome to Quillmar", "Data Library", "Alpha", "Beta"}));
}

TEST_F(Windows, ProjectItemsFollowTheWindowInFront) {
    auto* welcome = app->showWelcome();
    auto* bar = MenuBar::of(*welcome);
    // The items' state is worked out on refresh(), so it is called before looking at them, here
    // and on the project's bar below.
    bar->refresh();
    EXPECT_FALSE(bar->action(kit::Command::saveLanguageReference)->isEnabled());
    EXPECT_TRUE(bar->action(kit::Command::newProject)->isEnabled());
    EXPECT_EQ(bar->action(kit::Command::cancelJob)->text(), "Cancel Run");

    auto* window = app->showProject(project("Alpha"));
    FakeProject p(window->folder());
    p.available = {kit::Command::run};
    p.job = runningJob(kit::JobKind::search, std::chrono::system_clock::now());
    window->setProject(&p);
    auto* projectBar = MenuBar::of(*window);
    projectBar->refresh();
    EXPECT_TRUE(projectBar->action(kit::Command::run)->isEnabled());
    EXPECT_FALSE(projectBar->action(kit::Command::optimize)->isEnabled());
    EXPECT_EQ(projectBar->action(kit::Command::cancelJob)->text(), "Cancel Search");
    projectBar->action(kit::Command::cancelJob)->trigger();
    EXPECT_EQ(p.cancels, 1);
    window->close();
}

TEST_F(Windows, SavingTheLanguageReferenceWritesItIntoTheProject) {
    auto alpha = project("Alpha");
    auto* window = app->showProject(alpha);
    auto* bar = MenuBar::of(*window);
    bar->refresh();
    ASSERT_TRUE(bar->action(kit::Command::saveLanguageReference)->isEnabled());
    app->perform(kit::Command::saveLanguageReference, window);
    // perform() returns before the file is there. The long limit is for a slow machine; the wait
    // ends as soon as the file exists, and what it holds isn't looked at.
    ASSERT_TRUE(test::spinUntil([&] { return std::filesystem::exists(alpha / "quillmar-language.md"); }, 60000));
    window->close();
}

TEST_F(Windows, TheCopiedToolPathIsTheEngineBesideTheApplication) {
    auto* welcome = app->showWelcome();
    // Emptied first, so that a path left by something else can't pass for the one copied here.
    QGuiApplication::clipboard()->clear();
    app->perform(kit::Command::copyToolPath, welcome);
    QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, QString(QM_QLM_PATH));
    EXPECT_TRUE(QFileInfo(copied).isExecutable());
    EXPECT_EQ(kit::AppModel::helperPath(), QCoreApplication::applicationDirPath() + "/qlm");
}

}  // namespace

TEST_F(Windows, TheWelcomeWindowListsRecentProjectsAndOpensThem) {
    auto alpha = project("Alpha");
    auto beta = project("Beta");
    // The order matters: the project noted last heads the list, so Beta is in row 0 and Alpha in
    // row 1.
    app->model().noteOpened(alpha);
    app->model().noteOpened(beta);
    auto* welcome = app->showWelcome();
    ASSERT_EQ(welcome->recentList()->count(), 2);
    // With recent projects the sample project comes third, and the most recent is selected.
    EXPECT_EQ(welcome->actionTitles(), (QStringList{"New Project\u2026", "Open Project\u2026", "Create Sample Project", "Data Library"}));
    EXPECT_EQ(welcome->recentList()->currentRow(), 0);
    EXPECT_TRUE(welcome->recentList()->item(0)->text().startsWith("Beta"));
    // Removing the first selects the next; opening one closes the welcome window.
    welcome->forgetRecent(0);
    ASSERT_EQ(welcome->recentList()->count(), 1);
    EXPECT_TRUE(welcome->recentList()->item(0)->text().startsWith("Alpha"));
    QPointer<WelcomeWindow> guard(welcome);
    // Row 0 again, but now Alpha: the rows moved up when Beta was forgotten, and the index means
    // the list as it stands.
    welcome->openRecent(0);
    ASSERT_EQ(app->projectWindows().size(), 1u);
    EXPECT_EQ(app->projectWindows().front()->folder(), alpha);
    test::spinUntil([&] { return !guard || !guard->isVisible(); }, 2000);
    // The window may be deleted on closing or just hidden; both count as closed, and the guard
    // keeps the check off a deleted window.
    EXPECT_TRUE(!guard || !guard->isVisible());
}

// A recent project moved or deleted on disk since it was listed: opening it from the welcome
// window says why it can't, and leaves the window showing, with no project window on the folder.
TEST_F(Windows, ARecentProjectGoneFromDiskIsRefusedWhereItWasAskedFor) {
    auto alpha = project("Alpha");
    auto beta = project("Beta");
    app->model().noteOpened(alpha);
    app->model().noteOpened(beta);
    auto* welcome = app->showWelcome();
    ASSERT_EQ(welcome->recentList()->count(), 2);
    ASSERT_TRUE(welcome->recentList()->item(0)->text().startsWith("Beta"));
    // Renamed only after the list was filled, so its row still stands for a folder that is no
    // longer there.
    std::filesystem::rename(beta, beta.parent_path() / "Beta moved");
    asked.clear();
    welcome->openRecent(0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, QuillmarApp::openFailedTitle);
    EXPECT_TRUE(asked[0].informative.contains("Beta")) << asked[0].informative.toStdString();
    EXPECT_TRUE(app->projectWindows().empty());
    EXPECT_TRUE(welcome->isVisible());
    // The other project still opens.
    welcome->openRecent(1);
    // Alpha was still in row 1, so the refused project kept its place above it: a failed opening
    // doesn't take the entry off the list.
    ASSERT_EQ(app->projectWindows().size(), 1u);
    EXPECT_EQ(app->projectWindows().front()->folder(), alpha);
}

TEST_F(Windows, HelpLinksOpenOnlyWebAddressesInTheBrowser) {
    auto* help = app->showHelp();
    std::vector<QUrl> opened;
    // Replaces the step that would start a browser, so the test opens nothing on the machine and
    // can count what would have been opened.
    help->openInBrowser = [&](const QUrl& url) { opened.push_back(url); };
    EXPECT_TRUE(help->follow(QUrl("https://example.com/guide")));
    EXPECT_TRUE(help->follow(QUrl("http://example.com")));
    EXPECT_FALSE(help->follow(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(help->follow(QUrl("javascript:alert(1)")));
    EXPECT_FALSE(help->follow(QUrl("quillmar://open?project=x")));
    // A bare fragment has no scheme at all, so it is turned away from the browser just as the
    // schemes other than http and https are. The count below confirms that the refused addresses
    // weren't passed on either.
    EXPECT_FALSE(help->follow(QUrl("#orders")));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), "https://example.com/guide");
}

// The Help menu's search field stands in from the menu's frame on both sides, as its items' text
// does, rather than running flush into the frame.
TEST_F(Windows, TheHelpMenuSearchFieldStandsInFromTheMenusEdges) {
    auto* welcome = app->showWelcome();
    QMenu* menu = MenuBar::of(*welcome)->menu("Help");
    ASSERT_NE(menu, nullptr);
    auto* search = menu->findChild<app::HelpMenuSearch*>();
    ASSERT_NE(search, nullptr);
    menu->setAttribute(Qt::WA_DontShowOnScreen);
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(test::spinUntil([&] { return menu->isVisible() && search->field()->isVisible(); }));
    // In the menu's own coordinates. QRect::right() is the last column inside the rectangle, hence
    // the "- 1" in the checks below: in a menu 200 wide, a field from 6 with a width of 188 ends
    // at 193, and 200 - 1 - 193 leaves 6 on the right, the same as on the left.
    const QRect field(search->field()->mapTo(menu, QPoint(0, 0)), search->field()->size());
    EXPECT_GE(field.left(), 5);
    EXPECT_LE(field.right(), menu->width() - 1 - 5);
    EXPECT_LE(std::abs(field.left() - (menu->width() - 1 - field.right())), 2) << "as far in on either side";
    EXPECT_GE(field.top(), 3);
    menu->hide();
}

TEST_F(Windows, TheHelpMenuSearchFindsHeadingsAndOpensThem) {
    auto* welcome = app->showWelcome();
    QMenu* menu = MenuBar::of(*welcome)->menu("Help");
    ASSERT_NE(menu, nullptr);
    auto* search = menu->findChild<app::HelpMenuSearch*>();
    ASSERT_NE(search, nullptr);
    // Stands for opening the menu. The reference is read in the background, so the search has to
    // wait for its topics; a text set before they are in would find nothing yet.
    emit menu->aboutToShow();
    // The menu reads the application's one reference, which the help window shows as well.
    kit::HelpModel& reference = app->model().helpModel();
    ASSERT_TRUE(test::spinUntil([&] { return !reference.topics().empty(); }));
    search->setText("lockbox");
    ASSERT_FALSE(search->shownTitles().isEmpty());
    EXPECT_TRUE(search->shownTitles().contains("The lockbox")) << search->shownTitles().join(", ").toStdString();
    // Choosing it opens the help window at that heading.
    for (QAction* a : menu->actions())
        if (a->text() == "The lockbox") a->trigger();
    // Help is a single window, so this returns the one the chosen item opened, and the selection
    // checked below is the one the item made.
    auto* help = app->showHelp();
    EXPECT_EQ(&help->model(), &reference);
    ASSERT_TRUE(test::spinUntil([&] { return !help->currentTopic().isEmpty(); }));
    EXPECT_EQ(help->model().selection(), kit::HelpItem::section("research", "the-lockbox"));
    // "Show All Help Topics" opens the help window's search with the text.
    search->setText("walk forward");
    search->showAll();
    // The text is carried over at once, whereas the results below may follow later.
    EXPECT_EQ(help->searchField()->text(), "walk forward");
    EXPECT_TRUE(test::spinUntil([&] { return help->results()->count() > 0; })) << "once the reference is in";
}
