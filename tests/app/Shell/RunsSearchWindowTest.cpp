// The runs search in the project window: its field sits in the window's toolbar while the runs
// history shows, goes when another page shows and comes back with it; what is typed there and the
// suggestion chosen there become the runs view's search.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include "ShellFixture.h"
#include "app/History/HistoryPane.h"
#include "app/History/RunSearchField.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowToolbar.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/ProjectModel.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

class RunsSearchWindowTest : public test::ShellTest {
protected:
    ProjectWindow* open(const fs::path& folder) {
        ProjectWindow* w = app->showProject(folder);
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        return w;
    }
    static kit::ProjectModel& model(ProjectWindow* w) { return *w->session()->model(); }
    // The runs search shown in the toolbar (a page left behind is deleted later; its field is hidden).
    static RunSearchField* toolbarField(ProjectWindow* w) {
        auto* toolbar = w->findChild<ProjectToolbar*>();
        if (!toolbar) return nullptr;
        for (auto* field : toolbar->findChildren<RunSearchField*>())
            if (field->isVisible()) return field;
        return nullptr;
    }
};

TEST_F(RunsSearchWindowTest, TheRunsSearchSitsInTheToolbarWhileTheRunsHistoryShows) {
    const fs::path folder = project("Searching");
    fs::create_directories(folder / "runs");
    ProjectWindow* w = open(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);

    // No runs history shown: no runs search in the toolbar.
    EXPECT_EQ(toolbarField(w), nullptr);

    m.setSelection(kit::SidebarItem::history());
    ASSERT_TRUE(test::spinUntil([&] { return toolbarField(w) != nullptr; }, 5000));
    RunSearchField* field = toolbarField(w);
    auto* pane = w->findChild<HistoryPane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->searchField(), field);
    EXPECT_TRUE(field->isVisible());
    // Nothing of the search is left inside the pane.
    EXPECT_EQ(pane->findChild<RunSearchField*>(), nullptr);

    // Typing there is the runs view's search text; a suggestion chosen with the arrows and Return
    // becomes a token, shown as a chip before the text.
    QLineEdit* edit = field->lineEdit();
    edit->setFocus();
    QTest::keyClicks(edit, "flagged");
    EXPECT_EQ(m.runsView().searchText(), "flagged");
    ASSERT_TRUE(field->suggestionList()->isVisible());
    ASSERT_GE(field->suggestionList()->count(), 1);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(m.runsView().searchTokens().size(), 1u);
    EXPECT_EQ(m.runsView().searchTokens().front(), kit::RunFilter::flagged());
    EXPECT_TRUE(m.runsView().searchText().empty());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_NE(field->findChild<QToolButton*>(), nullptr);
    // Backspace at the start takes the chip away again.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(m.runsView().searchTokens().empty());

    // Another page: the field goes from the toolbar; back on the runs history it returns, with
    // the search the runs view still holds.
    m.runsView().setSearchText("sharpe > 0.5");
    m.setSelection(kit::SidebarItem::data());
    ASSERT_TRUE(test::spinUntil([&] { return toolbarField(w) == nullptr; }, 5000));
    m.setSelection(kit::SidebarItem::history());
    ASSERT_TRUE(test::spinUntil([&] { return toolbarField(w) != nullptr; }, 5000));
    EXPECT_EQ(toolbarField(w)->lineEdit()->text(), "sharpe > 0.5");
    // Once the page left behind is gone, its field has gone with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->findChild<ProjectToolbar*>()->findChildren<RunSearchField*>().size(), 1);

    // The window closes with the field in its toolbar.
    w->close();
    test::spinFor(50);
}

}  // namespace
