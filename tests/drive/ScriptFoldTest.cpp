// The script as run ends a run's Assumptions tab (Ctrl+6) behind a fold: a click on its title
// "Script" opens it with every line laid out in the page (the box itself never scrolls up and
// down), and a second click on the title folds it away again.
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "app/Results/AssumptionsTab.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class ScriptFold : public DriveTest {};

TEST_F(ScriptFold, TheScriptsTitleOpensAndClosesItsFold) {
    ASSERT_TRUE(sampleWithRun());
    ASSERT_TRUE(activate(window));
    press("Ctrl+6");
    app::AssumptionsTab* tab = nullptr;
    QWidget* header = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* t : window->findChildren<app::AssumptionsTab*>())
                if (t->isVisible()) tab = t;
            header = tab ? tab->findChild<QWidget*>("script-header") : nullptr;
            return header != nullptr && header->isVisible();
        },
        30000))
        << "Ctrl+6 showed no script at the end of the Assumptions tab";
    ASSERT_EQ(tab->scriptView(), nullptr) << "the script was open before it was asked for";

    auto title = [&]() -> QLabel* {
        QWidget* h = tab->findChild<QWidget*>("script-header");
        if (!h) return nullptr;
        for (auto* l : h->findChildren<QLabel*>())
            if (l->text() == "Script") return l;
        return nullptr;
    };
    // The fold is at the page's foot: the page is scrolled to it as a person would, then its
    // title (not the chevron beside it) is clicked.
    auto clickTitle = [&] {
        QLabel* t = title();
        if (!t) return false;
        if (auto* scroll = tab->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(t);
        settle(200);
        clickAt(t->mapToGlobal(t->rect().center()));
        return true;
    };
    ASSERT_TRUE(clickTitle());
    ASSERT_TRUE(waitUntil([&] { return tab->scriptView() && tab->scriptView()->isVisible(); }, 10000))
        << "a click on the title did not open the script";
    settle(200);
    QPlainTextEdit* view = tab->scriptView();
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "the script box scrolls inside itself";
    EXPECT_GE(view->document()->blockCount(), 10);

    ASSERT_TRUE(clickTitle());
    EXPECT_TRUE(waitUntil([&] { return tab->scriptView() == nullptr; }, 10000))
        << "a second click on the title left the script open";
    app::AssumptionsTab::showsScript() = false;
}

}  // namespace
}  // namespace qm::drive
