// The menu bar's items as a person finds them, opened by clicks, in each state of the window in
// front: with only the welcome window, a script, a run, a search, a portfolio or a live account
// selected, and while a job runs.
#include <QApplication>
#include <map>

#include "app/Shell/WelcomeWindow.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/LiveState.h"
#include "kit/Model/ProjectStudies.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectJobs.h"

namespace qm::drive {
namespace {

// An item expected enabled (true) or disabled (false), as "Menu/Item".
using Expected = std::vector<std::pair<QString, bool>>;

class MenuStates : public DriveTest {
protected:
    // The items of a submenu as they show when it opens from its menu (an empty list when it
    // doesn't open); the menus are closed again.
    static std::vector<MenuEntry> submenuEntries(QWidget* front, const QString& menu, const QString& submenu) {
        std::vector<MenuEntry> entries;
        QWidget* popup = openMenu(front, menu);
        QAccessibleInterface* opener = popup ? find(submenu, QAccessible::MenuItem, popup) : nullptr;
        if (opener && isEnabled(opener)) {
            click(opener);
            waitUntil([popup] { return QApplication::activePopupWidget() && QApplication::activePopupWidget() != popup; }, 5000);
            settle(60);
            QWidget* sub = QApplication::activePopupWidget();
            if (sub && sub != popup) entries = popupEntries(sub);
        }
        closeMenus();
        return entries;
    }
    // Opens each menu named in `expected` once and checks its items.
    void expectStates(QWidget* front, const Expected& expected, const char* state) {
        std::map<QString, std::vector<MenuEntry>> menus;
        for (const auto& [path, enabled] : expected) {
            // "Menu/Submenu/Item" reads the submenu's items.
            const QString menu = path.section(u'/', 0, -2);
            const QString item = path.section(u'/', -1);
            if (!menus.count(menu))
                menus[menu] = menu.contains(u'/') ? submenuEntries(front, menu.section(u'/', 0, 0), menu.section(u'/', 1))
                                                  : menuEntries(front, menu);
            const auto& entries = menus[menu];
            ASSERT_FALSE(entries.empty()) << "no menu " << menu.toStdString() << " (" << state << ")";
            auto found = std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) { return e.title == item; });
            ASSERT_NE(found, entries.end()) << path.toStdString() << " is not in the menu (" << state << ")";
            EXPECT_EQ(found->enabled, enabled) << path.toStdString() << " (" << state << ")";
        }
    }
};

TEST_F(MenuStates, WelcomeWindowOnly) {
    QWidget* welcome = app->showWelcome();
    ASSERT_TRUE(activate(welcome));
    expectStates(welcome,
                 {{"File/New Script", false},
                  {"File/New Scan", false},
                  {"File/New Portfolio", false},
                  {"File/New Script from Example", false},
                  {"File/New Project\u2026", true},
                  {"File/Open Project\u2026", true},
                  {"File/Open Quickly\u2026", false},
                  {"File/Open Recent", true},
                  {"File/Create Sample Project", true},
                  {"File/Export", false},
                  {"File/Import Broker File\u2026", false},
                  {"File/Save Language Reference to Project", false},
                  {"View/Go Back", false},
                  {"View/Summary", false},
                  {"View/Hide Editor", false},
                  {"Editor/Show Completions", false},
                  {"Run/Run", false},
                  {"Run/Scan Candidates", false},
                  {"Run/Optimize", false},
                  {"Run/Evening Routine\u2026", false},
                  {"Run/Cancel Run", false},
                  {"Window/Welcome to Quillmar", true},
                  {"Window/Data Library", true},
                  {"Help/Quillmar Help", true},
                  {"Help/Report a Wrong Result\u2026", false},
                  {"Help/Copy Command-Line Tool Path", true}},
                 "welcome window only");
}

TEST_F(MenuStates, ScriptRunPortfolioAndJob) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();

    // A script that has never run.
    m.setSelection(kit::SidebarItem::script("ma_trend.qlm"));
    ASSERT_TRUE(waitUntil([&] { return m.canRunSelection(); }, 60000));
    settle(300);
    expectStates(window,
                 {{"File/New Script", true},
                  {"File/New Scan", true},
                  {"File/New Portfolio", true},
                  {"File/New Script from Example", true},
                  {"File/Open Quickly\u2026", true},
                  {"File/Save Language Reference to Project", true},
                  {"File/Import Broker File\u2026", false},
                  {"View/Project", true},
                  {"View/Runs", true},
                  {"View/Hide Editor", true},
                  {"View/Run Settings", true},
                  {"Editor/Show Completions", true},
                  {"Run/Run", true},
                  {"Run/Run Automatically", true},
                  {"Run/Evening Routine\u2026", true},
                  {"Run/Cancel Run", false}},
                 "a script selected");

    // A finished run shown.
    const std::string run = runThroughModel("rsi2_pullback.qlm");
    m.setSelection(kit::SidebarItem::run(run));
    ASSERT_TRUE(waitUntil([&] { return m.selectedRun().has_value() && paneShows(window); }, 60000));
    settle(300);
    expectStates(window,
                 {{"File/Export", true},
                  {"View/Summary", true},
                  {"View/Trades", true},
                  {"View/Orders", true},
                  {"Run/Run", true},
                  {"Run/Trade Live\u2026", true},
                  {"Run/Compare with Random Entries", true},
                  {"Run/Stress Test", true},
                  {"Help/Report a Wrong Result\u2026", true}},
                 "a run selected");

    // A portfolio: New Portfolio makes one and Run runs it.
    ASSERT_TRUE(chooseMenu(window, "File", "New Portfolio"));
    ASSERT_TRUE(waitUntil([&] { return m.selectedPortfolio().has_value(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return m.canRunSelection(); }, 60000));
    settle(300);
    expectStates(window, {{"File/New Portfolio", true}, {"Run/Run", true}, {"View/Hide Editor", true}},
                 "a portfolio selected");

    // During a job: only the cancel item, named for the job, and Run off. (The portfolio's run may
    // take a second: on a loaded machine it can have ended by the time the menu has closed.)
    const size_t runsBefore = m.runs().size();
    ASSERT_TRUE(chooseMenu(window, "Run", "Run"));
    ASSERT_TRUE(waitUntil([&] { return m.jobs().activeRun().has_value() || m.runs().size() > runsBefore; }, 10000))
        << "Run started no job";
    const auto entries = menuEntries(window, "Run");
    if (m.jobs().activeRun()) {
        auto item = [&](const QString& title) {
            return std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) { return e.title == title; });
        };
        ASSERT_NE(item("Cancel Run"), entries.end());
        EXPECT_TRUE(item("Cancel Run")->enabled) << "Cancel Run is off while a run goes";
        EXPECT_FALSE(item("Run")->enabled) << "Run is on while a run goes";
    }
    waitUntil([&] { return !m.jobs().activeRun(); }, 300000);
}

// A search made with Run ▸ Optimize and shown: the whole Export submenu is there but only the
// report, the study's own, is on; the editor and inspector items are on; what needs a run is off.
TEST_F(MenuStates, SearchSelected) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    ASSERT_TRUE(clickNavigatorItem("down_days_overtuned"));
    // Optimize is on as soon as the script can run, but starts nothing until the script's check
    // has given its parameters (the plan): a person waits for the inspector's trial count.
    ASSERT_TRUE(waitUntil([&] { return m.studies().canSearch() && m.studies().searchPlan(); }, 60000))
        << "the script offers no search";
    ASSERT_TRUE(chooseMenu(window, "Run", "Optimize"));
    ASSERT_TRUE(waitUntil([&] { return m.jobs().activeRun().has_value(); }, 10000)) << "Optimize started no search";
    ASSERT_TRUE(waitUntil([&] { return !m.jobs().activeRun(); }, 900000));
    ASSERT_TRUE(waitUntil([&] { return m.selectedSearch().has_value(); }, 30000)) << "the finished search is not shown";
    ASSERT_FALSE(m.selectedRun().has_value());
    settle(300);
    expectStates(window,
                 {{"File/Export", true},
                  {"File/Export/Report (HTML)\u2026", true},
                  {"File/Export/Trades and Equity (CSV)\u2026", false},
                  {"File/Export/For Python\u2026", false},
                  {"File/Import Broker File\u2026", false},
                  {"View/Summary", false},
                  {"View/Orders", false},
                  {"View/Hide Editor", true},
                  {"View/Run Settings", true},
                  {"View/Holdings", true},
                  {"Run/Trade Live\u2026", false},
                  {"Run/Cancel Run", false},
                  {"Help/Report a Wrong Result\u2026", false}},
                 "a search selected");
}

// A live account made from a run and shown: its broker import is on; the editor, inspector and
// export items are off, as the account has neither editor nor inspector.
TEST_F(MenuStates, LiveAccountSelected) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    const std::string run = runThroughModel("rsi2_pullback.qlm");
    m.setSelection(kit::SidebarItem::run(run));
    ASSERT_TRUE(waitUntil([&] { return m.selectedRun().has_value(); }, 30000));
    m.live().startTradeLive();
    kit::TradeLiveModel* sheet = m.live().liveState().tradeLive();
    ASSERT_NE(sheet, nullptr);
    sheet->setFirstSession(core::Day{2024, 3, 4});
    QFuture<void> made = m.live().createLiveAccount(sheet);
    ASSERT_TRUE(waitUntil([&] { return made.isFinished(); }, 300000));
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    const QString account = QString::fromStdString(m.live().liveAccounts().front().id());
    // Shown as a person shows it: a click on its row in the navigator.
    m.tabs().showNavigator(kit::NavigatorTab::project);
    settle(300);
    if (!m.live().selectedLive()) {
        ASSERT_TRUE(clickNavigatorItem(account)) << account.toStdString() << " is not in the navigator";
    }
    ASSERT_TRUE(waitUntil([&] { return m.live().selectedLive().has_value(); }, 30000));
    ASSERT_FALSE(m.selectedRun().has_value());
    ASSERT_FALSE(m.selectedSearch().has_value());
    settle(300);
    expectStates(window,
                 {{"File/Import Broker File\u2026", true},
                  {"File/Export", false},
                  {"File/New Script", true},
                  {"View/Summary", false},
                  {"View/Hide Editor", false},
                  {"View/Run Settings", false},
                  {"View/Inspection Range", false},
                  {"View/Holdings", false},
                  {"Editor/Show Completions", false},
                  {"Run/Trade Live\u2026", false},
                  {"Run/Evening Routine\u2026", true},
                  {"Help/Report a Wrong Result\u2026", m.live().liveAccounts().front().hasReplay()}},
                 "a live account selected");
}

}  // namespace
}  // namespace qm::drive
