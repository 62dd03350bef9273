// A script renamed by hand from its navigator row keeps its places: the Runs library's folder and
// search that showed its runs still show them under the new name, and Back (Alt+Left) returns to
// the script under its new name instead of skipping it.
#include <QToolButton>
#include <thread>

#include "app/History/HistoryPane.h"
#include "app/History/RunTable.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class RenameFollow : public DriveTest {
protected:
    // Places visited closer together than a second merge into one step of Back.
    static void apart() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }
};

TEST_F(RenameFollow, TheRunsLibraryAndBackFollowTheNewName) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    const std::string run = runThroughModel("rsi2_pullback.qlm");
    ASSERT_FALSE(run.empty());

    // The Runs library on the script's folder, searched for its runs.
    press("Ctrl+Alt+2");
    auto* pane = waitShown<app::HistoryPane>();
    ASSERT_NE(pane, nullptr) << "Ctrl+Alt+2 showed no Runs pane";
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    ASSERT_TRUE(waitUntil([&] { return m.runsView().folder() == kit::LibraryFolder::script("rsi2_pullback"); }, 10000));
    ASSERT_TRUE(click(QStringLiteral("Search Runs"), QAccessible::EditableText, window)) << "no search field";
    type(QStringLiteral("script:rsi2_pullback\n"));
    ASSERT_TRUE(waitUntil([&] { return m.runsView().searchTokens().size() == 1; }, 10000)) << "Return made no search token";
    ASSERT_TRUE(waitUntil([&] { return pane->table()->shownIds().size() == 1; }, 10000));

    // The script shown, then another, then the rename from the first one's row.
    press("Ctrl+Alt+1");
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("ma_trend")));
    ASSERT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::script("ma_trend.qlm"); }, 10000));
    apart();
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    ASSERT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::script("rsi2_pullback.qlm"); }, 10000));
    apart();
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("ma_trend")));
    ASSERT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::script("ma_trend.qlm"); }, 10000));
    apart();
    ASSERT_TRUE(chooseFromRow(QStringLiteral("rsi2_pullback"), QStringLiteral("Rename\u2026")));
    ASSERT_NE(waitFor(QStringLiteral("Rename \u201crsi2_pullback\u201d"), QAccessible::NoRole, nullptr, 10000), nullptr);
    press("Ctrl+a");
    type(QStringLiteral("dip"));
    press("Return");
    ASSERT_TRUE(waitUntil([&] { return listed("dip.qlm"); }, 10000)) << "the rename did not happen";
    ASSERT_TRUE(activate(window));

    // Back from ma_trend walks the places in turn, those visited before the rename too: each
    // visit of the renamed script returns to it, none is skipped.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("ma_trend")));
    ASSERT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::script("ma_trend.qlm"); }, 10000));
    for (const char* expected : {"dip.qlm", "ma_trend.qlm", "dip.qlm", "ma_trend.qlm"}) {
        press("Alt+Left");
        EXPECT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::script(expected); }, 10000))
            << "Back went to " << (m.selection() ? m.selection()->payload : std::string("nothing")) << ", not " << expected;
    }

    // The Runs library still lists the run, on the folder and the search of the new name.
    press("Ctrl+Alt+2");
    pane = waitShown<app::HistoryPane>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(m.runsView().folder(), kit::LibraryFolder::script("dip"));
    EXPECT_EQ(m.runsView().searchTokens(), std::vector<kit::RunFilter>{kit::RunFilter::script("dip")});
    EXPECT_TRUE(waitUntil([&] { return pane->table()->shownIds().size() == 1; }, 10000))
        << "the runs library lists no run of the renamed script";
    // The search field's chip, as the window shows it.
    QStringList chips;
    for (auto* b : window->findChildren<QToolButton*>())
        if (b->isVisible() && b->text().startsWith(QStringLiteral("Script: "))) chips << b->text();
    EXPECT_EQ(chips, QStringList{QStringLiteral("Script: dip  \u00d7")}) << "the search chip keeps the old name";
}

// A script renamed in a file manager while the window is in the background, not the one shown:
// back in the window its run is listed under the new name in the Runs library (its folder there
// and the table's Script column), and the script's own page shows the run as its result.
TEST_F(RenameFollow, AScriptRenamedInAFileManagerKeepsItsRun) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    const std::string run = runThroughModel("rsi2_pullback.qlm");
    ASSERT_FALSE(run.empty());
    press("Ctrl+Alt+1");
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("ma_trend")));
    ASSERT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::script("ma_trend.qlm"); }, 10000));

    const std::filesystem::path folder = m.folder();
    ASSERT_TRUE(awayWhile([&] { std::filesystem::rename(folder / "rsi2_pullback.qlm", folder / "dip.qlm"); }));
    ASSERT_TRUE(waitUntil([&] { return listed("dip.qlm"); }, 10000)) << "the renamed script is not listed";

    press("Ctrl+Alt+2");
    auto* pane = waitShown<app::HistoryPane>();
    ASSERT_NE(pane, nullptr) << "Ctrl+Alt+2 showed no Runs pane";
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("dip"))) << "the Runs library has no folder of the renamed script";
    ASSERT_TRUE(waitUntil([&] { return m.runsView().folder() == kit::LibraryFolder::script("dip"); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return pane->table()->shownIds() == std::vector<std::string>{run}; }, 10000))
        << "the renamed script's folder doesn't list its run";
    app::RunTable* table = pane->table();
    const QModelIndex at = table->indexOf(run);
    ASSERT_TRUE(at.isValid());
    EXPECT_EQ(at.siblingAtColumn(table->column("script")).data(Qt::DisplayRole).toString(), QStringLiteral("dip"));

    press("Ctrl+Alt+1");
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("dip")));
    ASSERT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::script("dip.qlm"); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return m.selectedRun() && m.selectedRun()->id() == run && paneShows(window); }, 10000))
        << "the renamed script shows no run";
}

}  // namespace
}  // namespace qm::drive
