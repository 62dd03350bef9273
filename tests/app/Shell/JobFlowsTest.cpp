// A search with the real engine, followed from outside its window: the
// window title, the launcher entry and the tray's running jobs show its progress while it runs,
// Ctrl+. stops it without leaving a study folder, and a long one finished in the background
// posts a notice whose click brings the window forward with the search shown.
#include <gtest/gtest.h>


#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QRegularExpression>

#include "../Support/PrivateBus.h"
#include "ShellFixture.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/StudyPage.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Support/Notices.h"
#include "app/Support/ProgressShow.h"
#include "core/io/Files.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectStudies.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

class JobFlows : public test::ShellTest {
protected:
    test::PrivateBus bus;
    QThread serverThread;
    test::FakeNotificationServer* server = nullptr;
    std::unique_ptr<QDBusConnection> serverBus;
    test::SignalListener launcher;
    // Connections are named per test: a name still in use would hand back an earlier test's bus.
    QString desktopName, appName;

    void SetUp() override {
        static int serial = 0;
        ++serial;
        desktopName = QStringLiteral("desktop-%1").arg(serial);
        appName = QStringLiteral("quillmar-%1").arg(serial);
        test::ShellTest::SetUp();
        ASSERT_TRUE(bus.isRunning());
        serverThread.start();
        server = new test::FakeNotificationServer;
        server->moveToThread(&serverThread);
        serverBus = std::make_unique<QDBusConnection>(bus.connect(desktopName));
        ASSERT_TRUE(serverBus->registerService(Notices::service));
        ASSERT_TRUE(serverBus->registerObject(Notices::path, server, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serverBus->connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &launcher,
                                       SLOT(update(QDBusMessage))));
        app->useBus(bus.connect(appName));
    }
    void TearDown() override {
        test::ShellTest::TearDown();
        serverThread.quit();
        serverThread.wait();
        delete server;
        serverBus.reset();
        QDBusConnection::disconnectFromBus(desktopName);
        QDBusConnection::disconnectFromBus(appName);
    }

    // The sample project with one more script whose search is large enough to outlast any check
    // made while it runs, on however fast a machine: rsi2_pullback with its exit level as a third
    // searched param.
    fs::path sampleWithWideSearch() {
        const fs::path folder = sample();
        std::string text = core::readFile(folder / "rsi2_pullback.qlm");
        const auto exit = text.find("rsi2 > 70");
        EXPECT_NE(exit, std::string::npos);
        if (exit == std::string::npos) return folder;
        text.replace(exit, 9, "rsi2 > exit_level");
        const auto end = text.rfind('}');
        text.insert(end, "  param      exit_level = 70 in 50..90 step 10\n");
        core::writeFileAtomically(folder / "rsi2_wide.qlm", text);
        return folder;
    }
    ProjectWindow* openStarted(const fs::path& folder) {
        ProjectWindow* w = app->showProject(folder);
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        EXPECT_TRUE(test::spinUntil([w] { return model(w).projectData().openData().has_value(); }, 120000));
        return w;
    }
    static kit::ProjectModel& model(ProjectWindow* w) { return *w->session()->model(); }
    // The search's subject: rsi2_pullback over every whole entry level from 5 to 30 and stop size
    // from 4 to 16: 338 trials.
    // With `wide`, rsi2_wide with every whole exit level from 50 to 78 as well: 9,802 trials.
    static void chooseSearch(kit::ProjectModel& m, bool wide = false) {
        m.setSelection(kit::SidebarItem::script(wide ? "rsi2_wide.qlm" : "rsi2_pullback.qlm"));
        ASSERT_TRUE(test::spinUntil([&] { return m.studies().canSearch(); }, 60000));
        auto subject = m.studies().searchSubject();
        ASSERT_TRUE(subject);
        m.studies().setSpace("entry_level", kit::SpaceAxis{core::SearchRange{5, 30, 1}, true}, *subject);
        m.studies().setSpace("stop_pct", kit::SpaceAxis{core::SearchRange{4, 16, 1}, true}, *subject);
        if (wide) m.studies().setSpace("exit_level", kit::SpaceAxis{core::SearchRange{50, 78, 1}, true}, *subject);
        // The project file the space is saved in is read again, and the script checked with it.
        ASSERT_TRUE(test::spinUntil([&] { return m.studies().searchPlan().has_value(); }, 60000));
        auto plan = m.studies().searchPlan();
        ASSERT_EQ(plan->trialCount(), std::optional<int64_t>(wide ? 9802 : 338));
        ASSERT_TRUE(m.studies().canSearch()) << plan->blocker().value_or("");
    }
    static fs::path studiesOf(const fs::path& folder) { return folder / "searches"; }
    static size_t studyCount(const fs::path& folder) {
        std::error_code ec;
        size_t n = 0;
        // Hidden entries (a job's owner mark, the engine's private staging folder) are not studies.
        for (fs::directory_iterator it(studiesOf(folder), ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind('.', 0) != 0) ++n;
        return n;
    }
    QVariantMap lastLauncherUpdate() const {
        if (launcher.updates.empty()) return {};
        return qdbus_cast<QVariantMap>(launcher.updates.back().value(1));
    }
};

TEST_F(JobFlows, ASearchShowsItsProgressOutsideTheWindowAndCtrlDotStopsItLeavingNoStudy) {
    const fs::path folder = sampleWithWideSearch();
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    chooseSearch(m, true);
    auto* bar = MenuBar::of(*w);
    bar->refresh();
    QAction* optimize = bar->action(kit::Command::optimize);
    ASSERT_TRUE(optimize->isEnabled());
    EXPECT_EQ(optimize->shortcut(), QKeySequence("Ctrl+Alt+R"));
    optimize->trigger();
    ASSERT_TRUE(m.jobs().activeRun().has_value());
    EXPECT_EQ(m.jobs().activeRun()->kind, kit::JobKind::search);
    bar->refresh();
    QAction* cancel = bar->action(kit::Command::cancelJob);
    EXPECT_EQ(cancel->text(), "Cancel Search");
    EXPECT_EQ(cancel->shortcut(), QKeySequence("Ctrl+."));

    // Shown once the search has run 1.5 seconds and its trials are counted.
    static const QRegularExpression titled("^Sample \u2014 (\\d+)%$");
    ASSERT_TRUE(test::spinUntil([&] { return titled.match(w->windowTitle()).hasMatch(); }, 120000))
        << w->windowTitle().toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return lastLauncherUpdate().value("progress-visible").toBool(); }, 5000));
    const QVariantMap shown = lastLauncherUpdate();
    EXPECT_EQ(launcher.updates.back().value(0).toString(), "application://quillmar.desktop");
    EXPECT_EQ(shown.value("count").toLongLong(), 1);
    const double fraction = shown.value("progress").toDouble();
    EXPECT_GE(fraction, 0.0);
    EXPECT_LT(fraction, 1.0);
    const int percent = titled.match(w->windowTitle()).captured(1).toInt();
    EXPECT_LE(std::abs(percent - qRound(fraction * 100)), 2) << "title and launcher show the same job";
    // The tray's tooltip names the running search.
    EXPECT_TRUE(app->runningJobsText().contains("rsi2_wide")) << app->runningJobsText().toStdString();
    EXPECT_EQ(app->progressShow()->tray(), nullptr) << "no tray on the offscreen desktop";
    EXPECT_EQ(studyCount(folder), 1u) << "the engine writes into its study folder";

    cancel->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun().has_value(); }, 30000));
    ASSERT_TRUE(test::spinUntil([&] { return studyCount(folder) == 0; }, 10000)) << "the unfinished study is removed";
    EXPECT_EQ(w->windowTitle(), "Sample");
    ASSERT_TRUE(test::spinUntil([&] { return !lastLauncherUpdate().value("progress-visible").toBool(); }, 5000));
    EXPECT_EQ(lastLauncherUpdate().value("count").toLongLong(), 0);
    EXPECT_LE(app->progressShow()->launcherUpdates(), 110) << "sent on change only";
    EXPECT_TRUE(server->posted().empty()) << "a stopped search posts nothing";
    w->close();
}

TEST_F(JobFlows, ASearchOfTenSecondsIsAskedAboutBeforeClosingAndStopAndQuitLeavesNoStudy) {
    const fs::path folder = sampleWithWideSearch();
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    chooseSearch(m, true);
    m.studies().startSearch();
    ASSERT_TRUE(m.jobs().activeRun().has_value());
    const auto started = m.jobs().activeRun()->started;

    // Younger than 10 seconds: closing isn't asked about (the window is kept here by Cancel below).
    ASSERT_TRUE(test::spinUntil([&] { return std::chrono::system_clock::now() - started >= std::chrono::seconds(10); },
                                20000));
    ASSERT_TRUE(m.jobs().activeRun().has_value()) << "the search must outlast 10 seconds";
    answer = 1;  // Cancel
    w->close();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].buttons.contains("Cancel"));
    EXPECT_TRUE(w->isVisible()) << "Cancel keeps the window";
    EXPECT_TRUE(m.jobs().activeRun().has_value()) << "and the job";

    app->requestQuit();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].buttons, (QStringList{"Stop and Quit", "Cancel"}));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(m.jobs().activeRun().has_value());

    answer = 0;  // Stop and Quit
    QElapsedTimer quitting;
    quitting.start();
    app->requestQuit();
    ASSERT_TRUE(test::spinUntil([&] { return quits == 1; }, 10000));
    EXPECT_LT(quitting.elapsed(), 5500) << "at most 5 seconds";
    EXPECT_EQ(studyCount(folder), 0u) << "no unfinished study folder is left";
}

TEST_F(JobFlows, ASearchFinishedInTheBackgroundPostsANoticeWhoseClickShowsIt) {
    const fs::path folder = smallProject("Sample");
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    // The user is in another application.
    m.jobs().isApplicationActive = [] { return false; };
    // Any search counts as long here: how long 338 trials take depends on the machine.
    m.jobs().noticeAfterSeconds = 0;
    chooseSearch(m);
    m.studies().startSearch();
    ASSERT_TRUE(m.jobs().activeRun().has_value());
    const fs::path study = m.jobs().activeRun()->folder;
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun().has_value(); }, 600000));
    ASSERT_TRUE(m.jobs().lastFinished().has_value());

    ASSERT_TRUE(test::spinUntil([&] { return !server->posted().empty(); }, 5000));
    auto posted = server->posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].summary, "Sample");
    EXPECT_TRUE(posted[0].body.startsWith("rsi2_pullback search finished: ")) << posted[0].body.toStdString();
    ASSERT_EQ(app->notices().posted().count(posted[0].id), 1u);
    const kit::NoticeTarget& target = app->notices().posted().at(posted[0].id);
    EXPECT_EQ(target.job, study);
    EXPECT_EQ(target.kind, std::optional<std::string>("search"));

    // The user moved on, then clicks the notice.
    m.setSelection(kit::SidebarItem::script("ma_trend.qlm"));
    QWidget other;
    other.setAttribute(Qt::WA_DontShowOnScreen);
    other.show();
    other.activateWindow();
    test::spinUntil([&] { return QApplication::activeWindow() == &other; }, 2000);
    QDBusMessage click = QDBusMessage::createSignal(Notices::path, Notices::service, "ActionInvoked");
    click << posted[0].id << QStringLiteral("default");
    serverBus->send(click);
    ASSERT_TRUE(test::spinUntil([&] { return m.selection() == kit::SidebarItem::search(study.filename().string()); },
                                5000));
    EXPECT_EQ(app->projectWindows().size(), 1u);
    EXPECT_TRUE(test::spinUntil([&] { return QApplication::activeWindow() == w; }, 3000)) << "the window comes forward";
    ResultsArea* area = w->view()->pane()->results();
    ASSERT_TRUE(test::spinUntil([&] { return area->studyPage() && area->studyPage()->study(); }, 60000));
    EXPECT_EQ(area->currentContent(), area->studyPage());
    w->close();
}

}  // namespace
