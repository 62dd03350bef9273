// The results menu at the end of the script page's path bar: the item with the check mark is what
// the results show, so clicking it leaves the script selected.
#include "app/Shell/ProjectWindowPane.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class ResultsMenuChecked : public DriveTest {};

TEST_F(ResultsMenuChecked, ClickingTheCheckedRunKeepsTheScriptSelected) {
    ASSERT_NE(sampleWithRun(), nullptr);
    // The script, showing the run just made.
    const auto script = kit::SidebarItem::script("rsi2_pullback.qlm");
    project().setSelection(script);
    ASSERT_TRUE(waitUntil([&] { return project().selection() == std::optional(script) && project().selectedRun(); }));
    QToolButton* button = window->view()->pane()->resultsMenuButton();
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->isEnabled(); }));
    settle(300);

    QString checked;
    bool clicked = false;
    whenPopupShows([&](QWidget* popup) {
        for (const auto& e : popupEntries(popup))
            if (e.checked && e.title.startsWith(QStringLiteral("Run "))) checked = e.title;
        if (!checked.isEmpty()) clicked = click(checked, QAccessible::MenuItem, popup);
        else closeMenus();
    });
    clickAt(button->mapToGlobal(button->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return !checked.isEmpty(); }, 10000)) << "no run item carried the check mark";
    ASSERT_TRUE(clicked);
    settle(300);
    EXPECT_EQ(project().selection(), std::optional(script)) << "clicking " << checked.toStdString() << " moved the selection";
}

}  // namespace
}  // namespace qm::drive
