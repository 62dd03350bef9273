// A job that finishes while the person is in another application posts a notice on the desktop
// (a real notification server, dunst, drawing on the test's X server). A click on the notice
// brings the project window to the front with what finished shown: the run, the search's or the
// walk-forward's pages, or the run's Robustness tab for a check made of it.
#include <QDBusConnection>
#include <QGuiApplication>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/History/HistoryPane.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Run/RunChecks.h"

namespace qm::drive {
namespace {

class NoticeLinks : public DriveTest {
public:
    std::string runMade(const std::string& script) { return runThroughModel(script); }

protected:
    NotificationServer desktop;
    std::unique_ptr<OtherWindow> other;
    QString connection;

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
    }

    // The person goes to another application: a click on its window takes the focus.
    void leave() {
        other = std::make_unique<OtherWindow>(QRect(40, 120, 520, 360));
        ASSERT_TRUE(other->show()) << "the other application's window never showed";
        clickAt(other->rect().center());
        ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 10000))
            << "the application stayed active after a click on another application's window";
    }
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
// person has gone to another application (what the notice's click is to select), and what the
// person is to see after the click.
struct Link {
    const char* name;
    std::function<void(NoticeLinks&, kit::ProjectModel&)> prepare;
    std::function<kit::SidebarItem(kit::ProjectModel&)> start;
    QString title;    // how the path bar's results menu title starts
    QString tabList;  // a tab list shown, with
    QString tab;      // this tab in it
    bool chosen;      // chosen
};

void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }

void selectScript(kit::ProjectModel& m, const char* script) {
    m.setSelection(kit::SidebarItem::script(script));
    ASSERT_TRUE(m.selectedScript()) << script;
}

kit::SidebarItem studyStarted(kit::ProjectModel& m, void (kit::ProjectModel::*start)()) {
    (m.*start)();
    EXPECT_TRUE(m.activeRun().has_value()) << "no job started";
    if (!m.activeRun()) return kit::SidebarItem::history();
    return kit::SidebarItem::search(m.activeRun()->folder.filename().string());
}

const Link links[] = {
    {"Run",
     [](NoticeLinks&, kit::ProjectModel& m) { selectScript(m, "rsi2_pullback.qlm"); },
     [](kit::ProjectModel& m) {
         m.runCurrent(*m.selectedScript(), m.file().run);
         EXPECT_TRUE(m.activeRun().has_value()) << "no run started";
         return m.activeRun() ? kit::SidebarItem::run(m.activeRun()->folder.filename().string())
                              : kit::SidebarItem::history();
     },
     QStringLiteral("Run "), QStringLiteral("Run tabs"), QStringLiteral("Summary"), false},
    {"Search",
     [](NoticeLinks&, kit::ProjectModel& m) {
         selectScript(m, "rsi2_pullback.qlm");
         EXPECT_TRUE(waitUntil([&] { return m.canSearch(); }, 60000)) << "the search can't start";
     },
     [](kit::ProjectModel& m) { return studyStarted(m, &kit::ProjectModel::startSearch); },
     QStringLiteral("Search, "), QStringLiteral("Study pages"), QStringLiteral("Stability"), false},
    {"WalkForward",
     [](NoticeLinks&, kit::ProjectModel& m) {
         selectScript(m, "rsi2_pullback.qlm");
         EXPECT_TRUE(waitUntil([&] { return m.canWalkForward(); }, 60000)) << "the walk-forward can't start";
     },
     [](kit::ProjectModel& m) { return studyStarted(m, &kit::ProjectModel::startWalkForward); },
     QStringLiteral("Walk-forward, "), QStringLiteral("Study pages"), QStringLiteral("Folds"), false},
    {"RandomEntriesCheck",
     [](NoticeLinks& t, kit::ProjectModel& m) {
         const std::string id = t.runMade("rsi2_pullback.qlm");
         m.setSelection(kit::SidebarItem::run(id));
         EXPECT_TRUE(waitUntil([&] { return m.canStartCheck(kit::RunCheck::randomEntries); }, 60000))
             << "random entries can't start on the run";
     },
     [](kit::ProjectModel& m) {
         const auto run = m.selectedRun();
         m.startCheck(kit::RunCheck::randomEntries);
         EXPECT_TRUE(m.activeRun().has_value()) << "no check started";
         return run ? kit::SidebarItem::run(run->id()) : kit::SidebarItem::history();
     },
     QStringLiteral("Run "), QStringLiteral("Run tabs"), QStringLiteral("Robustness"), true},
};

class NoticeLink : public NoticeLinks, public ::testing::WithParamInterface<Link> {};

TEST_P(NoticeLink, AClickOnTheNoticeShowsWhatFinished) {
    const Link& link = GetParam();
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    // Any job counts as long enough to be told about: how long one takes depends on the machine.
    m.noticeAfterSeconds = 0;
    link.prepare(*this, m);
    if (HasFatalFailure()) return;

    leave();
    if (HasFatalFailure()) return;
    const kit::SidebarItem finished = link.start(m);
    if (HasFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return !m.activeRun().has_value(); }, 600000)) << "the job never finished";
    std::vector<QRect> notices;
    ASSERT_TRUE(waitUntil([&] { return !(notices = desktop.notices()).empty(); }, 30000))
        << "no notice showed on the desktop";
    // Meanwhile the window shows something else.
    m.setSelection(kit::SidebarItem::script("ma_trend.qlm"));

    clickAt(notices.front().center());
    EXPECT_TRUE(waitUntil([&] { return desktop.notices().empty(); }, 10000)) << "the clicked notice stayed";
    EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 10000))
        << "the project window did not come to the front";
    EXPECT_TRUE(waitUntil([&] { return m.selection() == finished; }, 10000)) << "the window shows another item";
    EXPECT_TRUE(waitUntil([&] { return resultsTitle().startsWith(link.title); }, 30000))
        << "the path bar's results menu reads \"" << resultsTitle().toStdString() << "\"";
    EXPECT_TRUE(waitUntil([&] { return showsTab(link.tabList, link.tab, link.chosen); }, 60000))
        << link.tab.toStdString() << " is not shown" << (link.chosen ? " chosen" : "") << " in "
        << link.tabList.toStdString();
    // And the window takes keys at once: the key that shows the Runs pane works.
    press(QStringLiteral("Ctrl+Alt+2"));
    EXPECT_NE(waitShown<app::HistoryPane>(10000), nullptr) << "keys pressed after the click did not reach the window";
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoticeLink, ::testing::ValuesIn(links),
                         [](const ::testing::TestParamInfo<Link>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::drive
