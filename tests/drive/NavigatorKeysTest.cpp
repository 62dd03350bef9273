// The navigator's selection follows the arrow keys: a script row reached with Down or Up is what
// the toolbar's Run names and what Ctrl+R runs, without Return.
#include <QAbstractButton>
#include <QApplication>
#include <QTreeWidget>
#include <set>

#include "app/Editor/ScriptTextView.h"
#include "app/History/RunTable.h"
#include "app/Design/SelectorBar.h"
#include "app/Shell/Navigator.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectRunning.h"

namespace qm::drive {
namespace {

class NavigatorKeys : public DriveTest {
protected:
    // The script row highlighted in the navigator now.
    QString highlighted() {
        auto* navigator = window->findChild<app::Navigator*>();
        if (!navigator || !navigator->list()->currentItem()) return {};
        return navigator->list()->currentItem()->text(0);
    }
    // What the toolbar's Run says it would run (its help, as a screen reader reads it).
    QString runSays() {
        QAccessibleInterface* run = find(QStringLiteral("Run (toolbar)"), QAccessible::Button, window);
        return run ? run->text(QAccessible::Description) : QString();
    }
};

TEST_F(NavigatorKeys, TheHighlightedScriptIsTheOneRunNamesAndCtrlRRuns) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    ASSERT_TRUE(waitUntil([&] { return m.running().runTarget() && m.running().runTarget()->name() == "rsi2_pullback"; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return runSays().contains(QStringLiteral("rsi2_pullback")); }, 10000)) << runSays().toStdString();

    // Up twice, Down, Up: each row reached is named by Run at once (no Return pressed).
    QStringList reached{QStringLiteral("rsi2_pullback")};
    for (const char* key : {"Up", "Up", "Down", "Up"}) {
        SCOPED_TRACE(key);
        const QString before = highlighted();
        press(key);
        ASSERT_TRUE(waitUntil([&] { return !highlighted().isEmpty() && highlighted() != before; }, 5000))
            << key << " moved no highlight from " << before.toStdString();
        const QString now = highlighted();
        reached << now;
        ASSERT_TRUE(waitUntil([&] { return runSays().contains(now); }, 5000))
            << "Run says \"" << runSays().toStdString() << "\" with " << now.toStdString() << " highlighted";
        ASSERT_TRUE(m.running().runTarget() && QString::fromStdString(m.running().runTarget()->name()) == now);
    }
    // Three scripts: the one clicked, the one above it and the one above that, which Down left
    // and Up reached again.
    EXPECT_NE(reached[1], reached[0]);
    EXPECT_NE(reached[2], reached[1]);
    EXPECT_EQ(reached[3], reached[1]);
    EXPECT_EQ(reached[4], reached[2]);

    // Ctrl+R runs the highlighted script (a strategy in the sample), not the one clicked.
    const QString target = highlighted();
    const auto script = m.selectedScript();
    ASSERT_TRUE(script && QString::fromStdString(script->name()) == target);
    // A scan script passed on the way scans itself when shown: Run waits for it, as a person would.
    ASSERT_TRUE(waitUntil([&] { return !m.jobs().activeRun() && isEnabled(find(QStringLiteral("Run (toolbar)"), QAccessible::Button, window)); },
                          300000))
        << "Run never became enabled";
    std::set<std::string> before;
    for (const auto& r : m.runs()) before.insert(r.id());
    press("Ctrl+R");
    std::optional<kit::RunEntry> made;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (m.jobs().activeRun()) return false;
            for (const auto& r : m.runs())
                if (!before.count(r.id())) made = r;
            return made.has_value() && m.selection() == kit::SidebarItem::run(made->id());
        },
        300000))
        << "Ctrl+R made no run of " << target.toStdString() << ", or the run was never picked";
    EXPECT_EQ(QString::fromStdString(made->script), target);
}

}  // namespace
}  // namespace qm::drive

namespace qm::drive {
namespace {

// Ctrl+Alt+2 from the script's editor takes the keys to the runs table the detail now shows, not
// to the first button of its bar; Ctrl+Alt+1 takes them back to the editor.
TEST_F(NavigatorKeys, TheRunsShortcutTakesTheKeysToTheRunsTable) {
    ASSERT_TRUE(sampleWithRun());
    auto* editor = waitShown<app::ScriptTextView>();
    ASSERT_NE(editor, nullptr);
    clickAt(editor->viewport()->mapToGlobal(QPoint(editor->viewport()->width() / 2, 40)));
    ASSERT_TRUE(waitUntil([&] { return focusedIn<app::ScriptTextView>() != nullptr; }, 5000));

    press("Ctrl+Alt+2");
    auto* table = waitShown<app::RunTable>();
    ASSERT_NE(table, nullptr) << "Ctrl+Alt+2 showed no runs table";
    ASSERT_TRUE(waitUntil([&] { return focusedIn<app::RunTable>() == table; }, 5000))
        << "the keys went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
        << " " << (qobject_cast<QAbstractButton*>(QApplication::focusWidget())
                       ? qobject_cast<QAbstractButton*>(QApplication::focusWidget())->text().toStdString()
                       : std::string());
    settle(300);
    EXPECT_EQ(focusedIn<app::RunTable>(), table) << "the table lost the keys once the page settled";

    press("Ctrl+Alt+1");
    EXPECT_TRUE(waitUntil([&] { return focusedIn<app::ScriptTextView>() != nullptr; }, 5000));
}

// A section's title is not a place for the keys: the list reached with Tab while no row is chosen
// starts at the first script, the title "Scripts" never framed.
TEST_F(NavigatorKeys, TabIntoTheListStartsAtARowNotASectionTitle) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    m.setSelection(std::nullopt);
    auto* navigator = window->findChild<app::Navigator*>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidget* list = navigator->list();
    ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() > 0 && list->selectedItems().isEmpty(); }, 10000));
    ASSERT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Scripts"));
    QWidget* strip = navigator->tabBar()->focusProxy() ? navigator->tabBar()->focusProxy() : nullptr;
    for (auto* b : navigator->tabBar()->findChildren<QAbstractButton*>())
        if (!strip && b->isVisible() && b->focusPolicy() & Qt::TabFocus) strip = b;
    ASSERT_NE(strip, nullptr);
    strip->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return strip->hasFocus(); }, 5000));
    for (int i = 0; i < 6 && !list->hasFocus(); ++i) {
        press("Tab");
        settle(100);
    }
    ASSERT_TRUE(list->hasFocus()) << "Tab never reached the navigator's list";
    QTreeWidgetItem* current = list->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current->parent(), nullptr) << "the section title \"" << current->text(0).toStdString() << "\" holds the keys";
    EXPECT_EQ(current->text(0).toStdString(), m.scripts().front().name());
    // Reaching the list chooses nothing.
    EXPECT_FALSE(m.selection().has_value());
    EXPECT_TRUE(list->selectedItems().isEmpty());
}

// The arrow keys step over a section's title too: Down from the last script goes to the first row
// under "Portfolios", Up comes back to that script, and Up from the first script stays there.
TEST_F(NavigatorKeys, TheArrowKeysStepOverSectionTitles) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    auto* navigator = window->findChild<app::Navigator*>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidget* list = navigator->list();
    const QString first = QString::fromStdString(m.scripts().front().name());
    const QString last = QString::fromStdString(m.scripts().back().name());
    QTreeWidgetItem* lastRow = nullptr;
    for (QTreeWidgetItemIterator it(list); *it; ++it)
        if ((*it)->text(0) == last && (*it)->parent()) lastRow = *it;
    ASSERT_NE(lastRow, nullptr);
    clickAt(list->viewport()->mapToGlobal(list->visualItemRect(lastRow).center()));
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus() && highlighted() == last; }, 5000));

    struct Step {
        const char* key;
        QString lands;  // the row the keys are on after it; empty: any row under "Portfolios"
    };
    const std::vector<Step> steps = {{"Down", {}}, {"Up", last}};
    for (const Step& step : steps) {
        press(step.key);
        settle(200);
        QTreeWidgetItem* current = list->currentItem();
        ASSERT_NE(current, nullptr);
        EXPECT_NE(current->parent(), nullptr) << step.key << " left the keys on the title \u201c" << current->text(0).toStdString() << "\u201d";
        if (!step.lands.isEmpty()) EXPECT_EQ(current->text(0), step.lands) << step.key;
        else if (current->parent()) EXPECT_EQ(current->parent()->text(0), QStringLiteral("Portfolios")) << step.key;
    }
    // Up from the first script: only the title "Scripts" lies that way, and the keys stay.
    for (size_t i = 1; i < m.scripts().size(); ++i) press("Up", 100);
    ASSERT_TRUE(waitUntil([&] { return highlighted() == first; }, 5000));
    press("Up");
    settle(200);
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(0), first);
}

}  // namespace
}  // namespace qm::drive
