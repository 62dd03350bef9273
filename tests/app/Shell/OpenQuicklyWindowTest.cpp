// Open Quickly as a user reaches it: the File menu's command (Ctrl+Shift+O) on a project window.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include "ShellFixture.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/OpenQuicklyPanel.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "kit/App/HelpModel.h"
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
        EXPECT_TRUE(test::spinUntil([w] { return w->session()->model()->openData().has_value(); }, 120000));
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
    EXPECT_TRUE(m.showsOpenQuickly());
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
    EXPECT_FALSE(m.showsOpenQuickly());

    // The command again opens it afresh, with an empty query; the command once more closes it.
    command->trigger();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->field()->text().isEmpty());
    EXPECT_EQ(OpenQuicklyPanel::of(w), panel) << "one panel per window";
    command->trigger();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(m.showsOpenQuickly());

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

}  // namespace
