// The Data page in a real project window on the sample project: reached from the sidebar's Data
// item, it shows the entry with its lockbox and look-up, and "Show on Chart" turns to the newest
// run's Chart tab on the looked-up security.
#include <gtest/gtest.h>

#include <QPushButton>

#include "ShellFixture.h"
#include "app/Chart/ChartTab.h"
#include "app/Data/SecurityLookup.h"
#include "app/Lockbox/LockboxSection.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Shell/ProjectDataView.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ChartModel.h"

using namespace qm;
using namespace qm::app;

namespace {

// Takes one project window from a new sample project to a chart: the project is made, its data
// opened, a script run, the Data page shown and its chart button clicked. Each stage is started by
// a call and finishes later, so the test spins the event loop until the state that the next stage
// reads has arrived. The security looked up on the Data page is kept before the click and compared
// with the chart's at the end.
class DataPageWindowTest : public test::ShellTest {};

TEST_F(DataPageWindowTest, TheDataItemShowsThePageAndShowOnChartOpensTheNewestRun) {
    const auto folder = home() / "Projects" / "Sample";
    auto made = app->model().createSampleProject(folder);
    ASSERT_TRUE(test::spinUntil([&] { return made.isFinished(); }, 300000));
    ProjectWindow* w = app->showProject(made.result());
    ASSERT_NE(w, nullptr);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    ASSERT_NE(w->session(), nullptr);
    ASSERT_NE(w->session()->model(), nullptr);
    kit::ProjectModel& m = *w->session()->model();
    ASSERT_TRUE(test::spinUntil([&] { return m.projectData().openData().has_value(); }, 120000));
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    ASSERT_TRUE(m.running().runTarget());
    // The click further down is expected to land on a run's Chart tab, so a run must be made and
    // picked first.
    m.running().runCurrent(*m.running().runTarget(), m.file().run);
    ASSERT_TRUE(test::spinUntil([&] { return runPicked(m); }, 300000));

    m.setSelection(kit::SidebarItem::data());
    auto* page = qobject_cast<ProjectDataView*>(w->view()->detail());
    ASSERT_NE(page, nullptr) << "the Data item shows the project's Data page";
    ASSERT_NE(page->lockbox(), nullptr);
    ASSERT_NE(page->lookup(), nullptr);
    SecurityLookup* lookup = page->lookup();
    // Both parts are needed: the lines below dereference picked() and expect the button enabled.
    // On a timeout, the two counts tell a search that was not sent from one that was not answered.
    ASSERT_TRUE(test::spinUntil([&] { return lookup->picked() && lookup->bars(); }, 60000))
        << "sent " << lookup->searchesSent() << " answered " << lookup->searchesAnswered() << " visible "
        << lookup->isVisible() << " page visible " << page->isVisible() << " problem "
        << lookup->barsProblem().value_or("none");
    ASSERT_TRUE(lookup->chartButton()->isEnabled());
    // Copied before the click, so the last comparison doesn't read the look-up after the window
    // has turned away from the Data page.
    const auto security = lookup->picked()->id;
    EXPECT_EQ(lookup->chartButton()->toolTip(),
              QStringLiteral("Show %1 on the Chart of the run the Project view shows").arg(QString::fromStdString(lookup->picked()->ticker)));

    lookup->chartButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return m.tabs().runTab() == kit::RunTab::chart && m.selectedRun().has_value(); }, 30000));
    EXPECT_EQ(m.tabs().navigator(), kit::NavigatorTab::project);
    ChartTab* chart = nullptr;
    // The cast gives null while the pane holds another kind of tab, so the wait repeats it until a
    // ChartTab is there.
    ASSERT_TRUE(test::spinUntil([&] {
        chart = qobject_cast<ChartTab*>(w->view()->pane()->results()->pane()->tabWidget());
        return chart != nullptr;
    }, 60000));
    // Compared as an optional, so a chart with no security yet counts as unequal and the wait goes
    // on.
    ASSERT_TRUE(test::spinUntil([&] { return chart->model()->security() == std::optional(security); }, 30000));
    w->close();
}

}  // namespace
