// Open Quickly as a user reaches it: the File menu's command (Ctrl+Shift+O) on a project window.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ShellFixture.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/OpenQuicklyPanel.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "kit/App/HelpModel.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

class OpenQuicklyWindow : public test::ShellTest {
protected:
    ProjectWindow* openSample() {
        const fs::path folder = home() / "Projects" / "Sample";
        auto made = app->model().createSampleProject(folder);
        EXPECT_TRUE(test::spinUntil([&] { return made.isFinished(); }, 300000));
        ProjectWindow* w = app->showProject(made.result());
        if (!w) return nullptr;
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        EXPECT_TRUE(
            test::spinUntil([w] { return w->session()->model()->projectData().openData().has_value(); }, 120000));
        return w;
    }
};

TEST_F(OpenQuicklyWindow, TheMenuCommandShowsThePanelOverTheWindowAndAChoiceGoesThere) {
    ProjectWindow* w = openSample();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = *w->session()->model();
    EXPECT_EQ(OpenQuicklyPanel::of(w), nullptr) << "made on first use";

    QAction* command = MenuBar::of(*w)->action(kit::Command::openQuickly);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    MenuBar::of(*w)->refresh();
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    OpenQuicklyPanel* panel = OpenQuicklyPanel::of(w);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(m.navigation().showsOpenQuickly());
    EXPECT_TRUE(panel->isVisible());
    // Centred over the window, its top 40 pixels below the window's.
    const QPoint corner = w->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(panel->width(), OpenQuicklyPanel::panelWidth);
    EXPECT_EQ(panel->pos().x(), corner.x() + (w->width() - OpenQuicklyPanel::panelWidth) / 2);
    EXPECT_EQ(panel->pos().y(), corner.y() + 40);

    // Typing a script's name and Return shows that script and closes the panel.
    QTest::keyClicks(panel->field(), "ma_tr");
    ASSERT_GT(panel->rowCount(), 0);
    EXPECT_EQ(panel->rowTitle(0), "ma_trend");
    QTest::keyClick(panel->field(), Qt::Key_Return);
    EXPECT_EQ(m.selection(), kit::SidebarItem::script("ma_trend.qlm"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(m.navigation().showsOpenQuickly());

    // The command again opens it afresh, with an empty query; the command once more closes it.
    command->trigger();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->field()->text().isEmpty());
    EXPECT_EQ(OpenQuicklyPanel::of(w), panel) << "one panel per window";
    command->trigger();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(m.navigation().showsOpenQuickly());

    // A heading of the reference opens the help window at it.
    command->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return !app->model().helpModel().topics().empty(); }, 60000));
    panel->setQuery("lockbox");
    ASSERT_GT(panel->rowCount(), 0);
    QTest::keyClick(panel->field(), Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    HelpWindow* help = app->showHelp();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->model().selection().has_value());
    EXPECT_EQ(help->model().selection()->kind, kit::HelpItem::Kind::section);
    EXPECT_EQ(help->currentTopic(), "research") << "the lockbox's heading lives in the research topic";
}

// A query that matches nothing shows, under a divider, the sentence that says so with 16 points of
// room on every side, the panel grown to hold it whole.
TEST_F(OpenQuicklyWindow, AQueryThatMatchesNothingSaysSoInsideThePanel) {
    ProjectWindow* w = openSample();
    ASSERT_NE(w, nullptr);
    QAction* command = MenuBar::of(*w)->action(kit::Command::openQuickly);
    ASSERT_NE(command, nullptr);
    MenuBar::of(*w)->refresh();
    command->trigger();
    OpenQuicklyPanel* panel = OpenQuicklyPanel::of(w);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    // Before: the footer under the first nine of many rows, 12 points in from the right, 8 above
    // the panel's foot.
    ASSERT_TRUE(test::spinUntil([&] { return panel->rowCount() >= 10; }, 60000)) << "fewer than ten places to go";
    test::spinUntil([] { return false; }, 100);
    QLabel* footer = nullptr;
    for (auto* label : panel->findChildren<QLabel*>())
        if (label->isVisible() && label->text().endsWith(QStringLiteral(" \u00b7 type more to narrow them"))) footer = label;
    ASSERT_NE(footer, nullptr);
    const QRect foot(footer->mapTo(panel, QPoint(0, 0)), footer->size());
    EXPECT_GE(footer->contentsMargins().right() + footer->margin(), 12) << footer->contentsMargins().right();
    EXPECT_GE(footer->contentsMargins().bottom() + footer->margin(), 8) << footer->contentsMargins().bottom();
    EXPECT_TRUE(panel->rect().contains(foot));
    QTest::keyClicks(panel->field(), "zzqx");
    test::spinUntil([] { return false; }, 100);
    ASSERT_EQ(panel->rowCount(), 0);
    QLabel* said = nullptr;
    for (auto* label : panel->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith(QStringLiteral("Nothing in "))) said = label;
    ASSERT_NE(said, nullptr) << "no sentence says that nothing matches";
    EXPECT_EQ(said->text(), QStringLiteral("Nothing in Sample matches \u201czzqx\u201d"));
    EXPECT_GE(said->height(), said->fontMetrics().height() + 32) << "the sentence is squeezed";
    const QRect at(said->mapTo(panel, QPoint(0, 0)), said->size());
    EXPECT_TRUE(panel->rect().contains(at)) << "the sentence runs past the panel";
    EXPECT_GE(said->contentsRect().left() + said->margin(), 16) << "the sentence starts at the panel's edge";
    EXPECT_GT(at.top(), panel->field()->mapTo(panel, QPoint(0, panel->field()->height())).y());
}

}  // namespace
