// A job that finishes while the person is in another application posts a notice on the desktop
// (a real notification server, dunst, drawing on the test's X server). A click on the notice
// brings the project window to the front with what finished shown: the run, the search's or the
// walk-forward's pages, or the run's Robustness tab for a check made of it; for a job that failed,
// the failure and the way to the script's issues; for the scheduled evening routine, the window,
// with the routine's sheet when the routine stopped.
#include <QDBusConnection>
#include <QDialog>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <csignal>

#include "app/Evening/EveningSheet.h"
#include "app/History/HistoryPane.h"
#include "core/io/Files.h"
#include "drive/DriveFixture.h"
#include "kit/Model/EveningAgent.h"
#include "kit/Model/EveningRoutine.h"
#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Run/RunChecks.h"

namespace qm::drive {
namespace {

class NoticeLinks : public DriveTest {
public:
    std::string runMade(const std::string& script) { return runThroughModel(script); }
    app::ProjectWindow* front() const { return window; }
    using DriveTest::project;
    using DriveTest::waitShown;

protected:
    NotificationServer desktop;
    std::unique_ptr<OtherWindow> other;
    QString connection;
    std::unique_ptr<QTemporaryDir> units;
    QByteArray previousConfig;

    void SetUp() override {
        DriveTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(desktop.start()) << desktop.failure();
        connection = QStringLiteral("quillmar-drive-notices");
        app->useBus(QDBusConnection::connectToBus(desktop.busAddress(), connection));
    }
    void TearDown() override {
        DriveTest::TearDown();
        other.reset();
        QDBusConnection::disconnectFromBus(connection);
        desktop.stop();
        if (units) {
            if (previousConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
            else qputenv("XDG_CONFIG_HOME", previousConfig);
        }
    }

public:
    // The project's evening routine scheduled in a user systemd folder of the test's own (the units
    // written as Save writes them; systemd itself is not asked), with `routine` as its routine.
    void schedule(const kit::EveningRoutine& routine) {
        units = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(units->isValid());
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", units->path().toUtf8());
        kit::EveningAgent{window->folder()}.install({21, 0}, kit::EveningRoutine::Days::weekdays,
                                                   kit::EveningAgent::defaultFolder(),
                                                   [](const std::vector<std::string>&) {});
        routine.write(window->folder());
    }
    // The schedule's timer goes off: the evening address reaches the running application, as the
    // unit's opener hands it over.
    void eveningArrives() {
        const QString address = QString::fromStdString(kit::EveningAgent{window->folder()}.address());
        app->handleArguments({address});
    }
    // The shown dialog of type T (a sheet over the window), or null.
    template <class T>
    static T* sheet() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
        return nullptr;
    }
    // Whether a shown text under `within` reads `text` somewhere in it.
    static bool showsText(const QString& text, QWidget* within) {
        for (auto* e : findAll(QAccessible::StaticText, within))
            if (e->text(QAccessible::Name).contains(text)) return true;
        return false;
    }

    // The person goes to another application: a click on its window takes the focus.
    void leave() {
        other = std::make_unique<OtherWindow>(QRect(40, 120, 520, 360));
        ASSERT_TRUE(other->show()) << "the other application's window never showed";
        clickAt(other->rect().center());
        ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 10000))
            << "the application stayed active after a click on another application's window";
    }
public:
    // The title of the path bar's menu of the owner's runs and searches, as it reads.
    QString resultsTitle() const {
        auto* menu = window->findChild<QToolButton*>(QStringLiteral("resultsMenu"));
        return menu && menu->isVisible() ? menu->text() : QString();
    }
    // Whether the tab list `list` shows a tab `tab` (chosen, when `chosen`).
    bool showsTab(const QString& list, const QString& tab, bool chosen) const {
        auto* tabs = find(list, QAccessible::PageTabList, window);
        if (!tabs) return false;
        for (auto* t : findAll(QAccessible::PageTab, widgetOf(tabs)))
            if (t->text(QAccessible::Name) == tab) return !chosen || t->state().checked;
        return false;
    }
};

// A flow's own steps: what it gets ready while the window is in front, the job it starts once the
// person has gone to another application (and what the notice's click is to select: none when the
// click leaves the window's selection as it was), what the person is to see after the click, and
// the keys that then reach the window.
struct Link {
    const char* name;
    std::function<void(NoticeLinks&, kit::ProjectModel&)> prepare;
    std::function<std::optional<kit::SidebarItem>(NoticeLinks&, kit::ProjectModel&)> start;
    // Waits for what the window is to show after the click; what it missed, or empty.
    std::function<std::string(NoticeLinks&, kit::ProjectModel&)> shows;
    // Keys pressed at once after the click reach the window (or its sheet); what failed, or empty.
    std::function<std::string(NoticeLinks&, kit::ProjectModel&)> keys;
};

void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }

std::optional<kit::SidebarItem> studyStarted(kit::ProjectModel& m, void (kit::ProjectStudies::*start)()) {
    (m.studies().*start)();
    EXPECT_TRUE(m.jobs().activeRun().has_value()) << "no job started";
    if (!m.jobs().activeRun()) return kit::SidebarItem::history();
    return kit::SidebarItem::search(m.jobs().activeRun()->folder.filename().string());
}

// The results of what finished: the path bar's results menu title starting with `title`, and the
// tab list `tabList` showing `tab` (chosen, when `chosen`).
std::function<std::string(NoticeLinks&, kit::ProjectModel&)> results(QString title, QString tabList, QString tab,
                                                                       bool chosen) {
    return [=](NoticeLinks& t, kit::ProjectModel&) -> std::string {
        if (!waitUntil([&] { return t.resultsTitle().startsWith(title); }, 30000))
            return "the path bar's results menu reads \"" + t.resultsTitle().toStdString() + "\"";
        if (!waitUntil([&] { return t.showsTab(tabList, tab, chosen); }, 60000))
            return tab.toStdString() + " is not shown" + (chosen ? " chosen" : "") + " in " + tabList.toStdString();
        return {};
    };
}

// The key that shows the Runs pane works.
std::string runsPaneKey(NoticeLinks& t, kit::ProjectModel&) {
    press(QStringLiteral("Ctrl+Alt+2"));
    if (!t.waitShown<app::HistoryPane>(10000)) return "keys pressed after the click did not reach the window";
    return {};
}

// A script whose run the engine refuses.
constexpr const char* brokenScript = "language 1\nstrategy \"Broken\" {\n  enter long when nonsense(\n}\n";

const Link links[] = {
    {"Run",
     [](NoticeLinks&, kit::ProjectModel& m) { selectScript(m, "rsi2_pullback.qlm"); },
     [](NoticeLinks&, kit::ProjectModel& m) -> std::optional<kit::SidebarItem> {
         m.running().runCurrent(*m.selectedScript(), m.file().run);
         EXPECT_TRUE(m.jobs().activeRun().has_value()) << "no run started";
         return m.jobs().activeRun() ? kit::SidebarItem::run(m.jobs().activeRun()->folder.filename().string())
                              : kit::SidebarItem::history();
     },
     results(QStringLiteral("Run "), QStringLiteral("Run tabs"), QStringLiteral("Summary"), false), runsPaneKey},
    {"Search",
     [](NoticeLinks&, kit::ProjectModel& m) {
         selectScript(m, "rsi2_pullback.qlm");
         EXPECT_TRUE(waitUntil([&] { return m.studies().canSearch() && m.studies().searchPlan(); }, 60000))
             << "the search can't start";
     },
     [](NoticeLinks&, kit::ProjectModel& m) { return studyStarted(m, &kit::ProjectStudies::startSearch); },
     results(QStringLiteral("Search, "), QStringLiteral("Study pages"), QStringLiteral("Stability"), false), runsPaneKey},
    {"WalkForward",
     [](NoticeLinks&, kit::ProjectModel& m) {
         selectScript(m, "rsi2_pullback.qlm");
         EXPECT_TRUE(waitUntil([&] { return m.studies().canWalkForward(); }, 60000)) << "the walk-forward can't start";
     },
     [](NoticeLinks&, kit::ProjectModel& m) { return studyStarted(m, &kit::ProjectStudies::startWalkForward); },
     results(QStringLiteral("Walk-forward, "), QStringLiteral("Study pages"), QStringLiteral("Folds"), false),
     runsPaneKey},
    {"RandomEntriesCheck",
     [](NoticeLinks& t, kit::ProjectModel& m) {
         const std::string id = t.runMade("rsi2_pullback.qlm");
         m.setSelection(kit::SidebarItem::run(id));
         EXPECT_TRUE(waitUntil([&] { return m.runChecks().canStartCheck(kit::RunCheck::randomEntries); }, 60000))
             << "random entries can't start on the run";
     },
     [](NoticeLinks&, kit::ProjectModel& m) -> std::optional<kit::SidebarItem> {
         const auto run = m.selectedRun();
         m.runChecks().startCheck(kit::RunCheck::randomEntries);
         EXPECT_TRUE(m.jobs().activeRun().has_value()) << "no check started";
         return run ? kit::SidebarItem::run(run->id()) : kit::SidebarItem::history();
     },
     results(QStringLiteral("Run "), QStringLiteral("Run tabs"), QStringLiteral("Robustness"), true), runsPaneKey},
    // A run the engine refuses: the notice says it failed; after the click the window tells why,
    // and its Show Issues leads to the script's issues.
    {"FailedRun",
     [](NoticeLinks& t, kit::ProjectModel& m) {
         core::writeFileAtomically(t.front()->folder() / "broken.qlm", brokenScript);
         EXPECT_TRUE(waitUntil([&] {
             m.setSelection(kit::SidebarItem::script("broken.qlm"));
             return m.selectedScript().has_value();
         }, 30000)) << "the new script never showed in the project";
     },
     [](NoticeLinks&, kit::ProjectModel& m) -> std::optional<kit::SidebarItem> {
         m.running().runCurrent(*m.selectedScript(), m.file().run);
         EXPECT_TRUE(m.jobs().activeRun().has_value()) << "no run started";
         return std::nullopt;
     },
     [](NoticeLinks& t, kit::ProjectModel& m) -> std::string {
         QAccessibleInterface* issues = nullptr;
         if (!waitUntil([&] { return (issues = find(QStringLiteral("Show Issues"), QAccessible::Button, t.front())); }, 30000))
             return "the window shows no failure with Show Issues";
         if (!NoticeLinks::showsText(QStringLiteral("broken didn\u2019t run"), t.front()))
             return "the failure shown does not name the script";
         click(issues);
         if (!waitUntil([&] { return m.selection() == kit::SidebarItem::script("broken.qlm"); }, 10000))
             return "Show Issues did not select the script";
         if (!waitUntil([&] { return m.tabs().navigator() == kit::NavigatorTab::issues; }, 10000))
             return "Show Issues did not show the issues";
         return {};
     },
     runsPaneKey},
    // The engine ends in the middle of a walk-forward (killed): the notice says it failed; after
    // the click the window tells which job stopped.
    {"EngineKilled",
     [](NoticeLinks&, kit::ProjectModel& m) {
         selectScript(m, "rsi2_pullback.qlm");
         EXPECT_TRUE(waitUntil([&] { return m.studies().canWalkForward(); }, 60000)) << "the walk-forward can't start";
     },
     [](NoticeLinks&, kit::ProjectModel& m) -> std::optional<kit::SidebarItem> {
         m.studies().startWalkForward();
         EXPECT_TRUE(m.jobs().activeRun().has_value()) << "no walk-forward started";
         kit::EngineClient& engine = m.engine();
         EXPECT_TRUE(waitUntil([&] { return engine.currentJob().has_value() && engine.processIdentifier(); }, 60000))
             << "the engine never took the job";
         if (auto pid = engine.processIdentifier()) ::kill(static_cast<pid_t>(*pid), SIGKILL);
         return std::nullopt;
     },
     [](NoticeLinks& t, kit::ProjectModel&) -> std::string {
         if (!waitUntil([&] { return NoticeLinks::showsText(QStringLiteral("The walk-forward of rsi2_pullback stopped"), t.front()); },
                        30000))
             return "the window does not tell that the walk-forward stopped";
         return {};
     },
     runsPaneKey},
    // The scheduled routine went through: the notice lists what it did; the click brings the
    // window forward, and nothing is put over it.
    {"EveningDone",
     [](NoticeLinks& t, kit::ProjectModel& m) {
         ASSERT_FALSE(m.evening().scanPaths().empty()) << "the sample has no scan script";
         kit::EveningRoutine routine;
         routine.scans = {{m.evening().scanPaths().front()}};
         t.schedule(routine);
     },
     [](NoticeLinks& t, kit::ProjectModel&) -> std::optional<kit::SidebarItem> {
         t.eveningArrives();
         return std::nullopt;
     },
     [](NoticeLinks&, kit::ProjectModel& m) -> std::string {
         if (NoticeLinks::sheet<app::EveningSheet>() || m.evening().eveningSheet()) return "a routine that went through opened its sheet";
         return {};
     },
     runsPaneKey},
    // The scheduled routine stopped: the click brings the window forward with the routine's sheet
    // over it, showing where it stopped; Esc closes the sheet.
    {"EveningStopped",
     [](NoticeLinks& t, kit::ProjectModel&) {
         kit::EveningRoutine routine;
         routine.scans = {{"scans/gone.qlm"}};
         t.schedule(routine);
     },
     [](NoticeLinks& t, kit::ProjectModel&) -> std::optional<kit::SidebarItem> {
         t.eveningArrives();
         return std::nullopt;
     },
     [](NoticeLinks&, kit::ProjectModel&) -> std::string {
         app::EveningSheet* shown = nullptr;
         if (!waitUntil([&] { return (shown = NoticeLinks::sheet<app::EveningSheet>()) != nullptr; }, 10000))
             return "the routine's sheet is not shown";
         if (!waitUntil([&] { return shown->isActiveWindow(); }, 10000)) return "the routine's sheet is not in front";
         if (!NoticeLinks::showsText(QStringLiteral("The project has no script scans/gone.qlm."), shown))
             return "the sheet does not show where the routine stopped";
         return {};
     },
     [](NoticeLinks& t, kit::ProjectModel&) -> std::string {
         press(QStringLiteral("Escape"));
         if (!waitUntil([] { return NoticeLinks::sheet<app::EveningSheet>() == nullptr; }, 10000))
             return "Esc did not close the routine's sheet";
         // The window under it has the keys again once the window manager gave it the focus back.
         if (!waitUntil([&] { return t.front()->isActiveWindow(); }, 10000))
             return "the window did not take the focus back from its closed sheet";
         return runsPaneKey(t, t.project());
     }},
};

class NoticeLink : public NoticeLinks, public ::testing::WithParamInterface<Link> {};

// Jobs that only need to finish run on the small synthetic data: on the sample data a check of
// random entries alone takes minutes of processor time. A walk-forward needs the sample's years
// for its folds, and the routines its scan script.
bool onSmallData(const Link& link) {
    const std::string name = link.name;
    return name == "Search" || name == "RandomEntriesCheck";
}

TEST_P(NoticeLink, AClickOnTheNoticeShowsWhatFinished) {
    const Link& link = GetParam();
    ASSERT_TRUE(onSmallData(link) ? onScreen(smallProject("Sample")) : sampleOnScreen());
    kit::ProjectModel& m = project();
    // Any job counts as long enough to be told about: how long one takes depends on the machine.
    m.jobs().noticeAfterSeconds = 0;
    link.prepare(*this, m);
    if (HasFailure()) return;

    leave();
    if (HasFatalFailure()) return;
    const std::optional<kit::SidebarItem> finished = link.start(*this, m);
    if (HasFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return !m.jobs().activeRun().has_value() && !m.evening().eveningRunning(); }, 600000))
        << "the job never finished";
    std::vector<QRect> notices;
    ASSERT_TRUE(waitUntil([&] { return !(notices = desktop.notices()).empty(); }, 60000))
        << "no notice showed on the desktop";
    EXPECT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive)
        << "the application took the focus from the other application before the notice was clicked";
    // Meanwhile the window shows something else.
    const kit::SidebarItem elsewhere = kit::SidebarItem::script("ma_trend.qlm");
    m.setSelection(elsewhere);

    clickAt(notices.front().center());
    EXPECT_TRUE(waitUntil([&] { return desktop.notices().empty(); }, 10000)) << "the clicked notice stayed";
    // The window, or a sheet over it, is the active window.
    auto inFront = [&] {
        QWidget* active = QApplication::activeWindow();
        return active && (active == window || (active->parentWidget() && active->parentWidget()->window() == window));
    };
    EXPECT_TRUE(waitUntil(inFront, 10000)) << "the project window did not come to the front";
    if (finished) {
        EXPECT_TRUE(waitUntil([&] { return m.selection() == *finished; }, 10000)) << "the window shows another item";
    } else {
        settle(300);
        EXPECT_EQ(m.selection(), elsewhere) << "the click changed what the window shows";
    }
    const std::string missed = link.shows(*this, m);
    EXPECT_TRUE(missed.empty()) << missed;
    // And the window takes keys at once.
    const std::string deaf = link.keys(*this, m);
    EXPECT_TRUE(deaf.empty()) << deaf;
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoticeLink, ::testing::ValuesIn(links),
                         [](const ::testing::TestParamInfo<Link>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::drive
