// The Runs table's menu acts on the run that was under the pointer when it opened: a refresh of
// the list while the menu shows (a run trashed elsewhere moves the rows) changes nothing of what
// "Delete Run…" moves to the Trash.
#include "app/History/HistoryPane.h"
#include "app/History/RunTable.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectRuns.h"

namespace qm::drive {
namespace {

class RunsMenu : public DriveTest {
protected:
    // The row's middle on the screen, once the table has stood still for a moment (a refresh
    // in flight would move it).
    static QPoint settledRow(app::RunTable* table, const std::string& run) {
        QPoint at;
        int still = 0;
        waitUntil(
            [&] {
                const QModelIndex index = table->indexOf(run);
                const QPoint now = index.isValid() ? table->viewport()->mapToGlobal(table->visualRect(index).center()) : QPoint();
                still = index.isValid() && now == at ? still + 1 : 0;
                at = now;
                settle(60);
                return still >= 5;
            },
            20000);
        return at;
    }
};

TEST_F(RunsMenu, DeleteRunMovesTheRunRightClickedEvenWhenTheRowsMoveUnderTheOpenMenu) {
    ASSERT_TRUE(sampleWithRun());
    keepTrashInScratch();
    const std::string first = project().selectedRun()->id();
    const std::string second = runThroughModel("ma_trend.qlm");
    const std::string third = runThroughModel("momentum_rotation.qlm");
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(third.empty());

    press("Ctrl+Alt+2");
    auto* pane = waitShown<app::HistoryPane>();
    ASSERT_NE(pane, nullptr);
    app::RunTable* table = pane->table();
    ASSERT_TRUE(waitUntil([&] { return table->indexOf(first).isValid() && table->indexOf(third).isValid(); }, 30000));
    // The run right-clicked is the second listed; the first is trashed while the menu shows, so
    // the rows move up and the third comes to lie under the pointer.
    const auto shown = table->shownIds();
    ASSERT_GE(shown.size(), 3u);
    const std::string other = shown[0], target = shown[1], untouched = shown[2];

    bool chose = false;
    QString menuMissing;
    whenPopupShows([&](QWidget* menu) {
        // The list changes while the menu shows: a run above is trashed and its row goes.
        project().runLibrary().trashRuns({other});
        if (!waitUntil([&] { return !table->indexOf(other).isValid(); }, 60000)) menuMissing = QStringLiteral("the list never dropped the trashed run");
        settle(200);
        answerWhenAsked(QStringLiteral("Move to Trash"));
        chose = click(QStringLiteral("Delete Run\u2026"), QAccessible::MenuItem, menu);
    });
    rightClickAt(settledRow(table, target));
    ASSERT_TRUE(waitUntil([&] { return chose; }, 70000)) << "the menu offered no Delete Run\u2026 " << menuMissing.toStdString();
    EXPECT_TRUE(menuMissing.isEmpty()) << menuMissing.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !project().runEntry(target); }, 60000)) << target << " was not moved to the Trash";
    EXPECT_TRUE(std::filesystem::exists(trash / target));
    // The run that came to lie under the pointer stays.
    EXPECT_TRUE(project().runEntry(untouched).has_value()) << untouched << " was trashed in its place";
    EXPECT_FALSE(project().runEntry(other).has_value());
}

}  // namespace
}  // namespace qm::drive
