// The tray's menu: running jobs, the first eight recent projects and the three fixed items.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "../../kit/App/FakeProject.h"
#include "ShellFixture.h"
#include "app/Shell/ProjectWindow.h"

using namespace qm;
using namespace qm::app;

namespace {

// Builds the tray's menu from the application's present state and compares it as a list of
// strings. Each items() call fills a new QMenu and writes separators as "---", so a test can
// change a job or project and call it again to see the effect.
class DockMenu : public test::ShellTest {
protected:
    QStringList items() {
        QMenu menu;
        app->buildDockMenu(menu);
        QStringList out;
        for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("---") : a->text());
        return out;
    }
};

TEST_F(DockMenu, WithNothingOpenItHoldsOnlyTheFixedItems) {
    EXPECT_EQ(items(), (QStringList{"New Project\u2026", "Open Project\u2026", "Data Library"}));
}

TEST_F(DockMenu, ItListsRunningJobsAndTheFirstEightRecents) {
    // With Alpha opened afterwards there are eleven recents, newest first. Eight fit, Alpha and
    // P10 down to P4, so P3, P2 and P1 drop out.
    for (int i = 1; i <= 10; ++i) app->model().noteOpened(project("P" + std::to_string(i)));
    auto* window = app->showProject(project("Alpha"));
    test::FakeProject busy(window->folder());
    busy.job = test::runningJob(kit::JobKind::search, std::chrono::system_clock::now(), "rsi2_pullback");
    // The window works with this very object, not a copy: the change to busy.job below shows in
    // the next menu. It must therefore outlive its use by the window.
    window->setProject(&busy);
    QStringList shown = items();
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[0], "rsi2_pullback \u00b7 running");
    EXPECT_EQ(shown[1], "---");
    // Index 0 is the job and 1 a separator, so the recents fill 2 to 9 and the closing separator
    // is at 10.
    QStringList recents = shown.mid(2, 8);
    EXPECT_EQ(recents, (QStringList{"Alpha", "P10", "P9", "P8", "P7", "P6", "P5", "P4"}));
    EXPECT_EQ(shown.mid(10), (QStringList{"---", "New Project\u2026", "Open Project\u2026", "Data Library"}));
    {
        // Jobs and projects carry their symbols, drawn here where the icon theme has none.
        QMenu menu;
        app->buildDockMenu(menu);
        EXPECT_FALSE(menu.actions()[0]->icon().isNull());
        EXPECT_FALSE(menu.actions()[2]->icon().isNull());
        EXPECT_TRUE(menu.actions().back()->icon().isNull());
    }
    busy.job->timeLeft = "12 min left";
    EXPECT_EQ(items()[0], "rsi2_pullback \u00b7 12 min left");
    EXPECT_EQ(app->runningJobsText(), "rsi2_pullback\u2019s search is running, 12 min left.");
    window->close();
}

}  // namespace
