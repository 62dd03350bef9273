// A mistake typed into a script shows in the toolbar's strip as the error symbol and its count;
// a click there turns the navigator to its Issues tab.
#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptTextView.h"
#include "app/Shell/ProjectWindowToolbar.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::drive {
namespace {

using IssueCounts = DriveTest;

TEST_F(IssueCounts, AnErrorTypedShowsItsSymbolAndCountAndAClickShowsTheIssues) {
    ASSERT_TRUE(sampleOnScreen());
    app::EditorPane* editor = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_NE(editor, nullptr) << "the script's editor never showed checked";
    app::ActivityView* strip = window->findChild<app::ProjectToolbar*>()->activity();
    EXPECT_FALSE(strip->issuesButton()->isVisible()) << "the script has no issues yet";

    clickAt(editor->textView()->viewport()->mapToGlobal(QPoint(60, 10)));
    press("Ctrl+End");
    type(QStringLiteral("oops "));
    QToolButton* counts = strip->issuesButton();
    ASSERT_TRUE(waitUntil([&] { return counts->isVisible(); }, 60000)) << "no issue counts showed";
    EXPECT_TRUE(strip->errorCounts()->isVisible());
    EXPECT_FALSE(strip->warningCounts()->isVisible());
    EXPECT_EQ(counts->accessibleName(), QStringLiteral("1 errors, 0 warnings"));
    EXPECT_TRUE(counts->text().isEmpty());

    clickAt(counts->mapToGlobal(counts->rect().center()));
    EXPECT_TRUE(waitUntil([&] { return project().tabs().navigator() == kit::NavigatorTab::issues; }, 10000))
        << "the click did not show the issues";
}

}  // namespace
}  // namespace qm::drive
