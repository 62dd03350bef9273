// The Timeline in the project window on the sample project with the real engine: what a new user
// sees and does on a run of rsi2_pullback, with the window's own model holding the span, and the tab
// following what other views store there.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>

#include "ShellFixture.h"
#include "app/Results/EquityPanel.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Results/ReturnsTab.h"
#include "app/Results/SummaryTab.h"
#include "app/Results/TimelineTab.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/ProjectWindowView.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectTabs.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

void timelineWindowKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

void timelineWindowMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class TimelineWindow : public test::ShellTest {
protected:
    // The window's run turned to its Timeline, once the tab has laid its table out; null if not.
    TimelineTab* laidOutTimeline(ProjectWindow* w) {
        model(w).tabs().setRunTab(kit::RunTab::timeline);
        TimelineTab* tab = nullptr;
        const bool shown = test::spinUntil([&] {
            tab = paneShows(w) ? qobject_cast<TimelineTab*>(pane(w)->tabWidget()) : nullptr;
            return tab && tab->stateText() == "laid out";
        }, 60000);
        return shown ? tab : nullptr;
    }
};

}  // namespace

TEST_F(TimelineWindow, ANewUserZoomsPicksADayDragsARangeAndClearsIt) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    const std::string run = m.selectedRun()->id();
    TimelineTab* tab = laidOutTimeline(w);
    ASSERT_NE(tab, nullptr);
    QCoreApplication::processEvents();

    // Five tracks (the market fund's trend among them), twelve lanes, and how many symbols it traded.
    const QStringList rows = tab->tracks()->rowTitles();
    ASSERT_GE(rows.size(), 5);
    EXPECT_EQ(rows.mid(0, 5), (QStringList{"Equity", "Drawdown", "Invested", "Benchmark trend", "Trades"}));
    const size_t lanes = tab->data()->lanes.size();
    EXPECT_EQ(size_t(rows.size()), 5 + std::min<size_t>(lanes, 12));
    if (lanes > 12) { EXPECT_EQ(tab->rulerLabel(), QString("%1 symbols traded").arg(lanes)); }

    // Ctrl+= halves the days in view; Whole Run widens again. The window's model holds the zoom.
    const int64_t n = tab->data()->count();
    tab->setFocus();
    timelineWindowKey(tab, Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_EQ(m.comparisons().timelines().count(run), 1u);
    ASSERT_TRUE(m.comparisons().timelines().at(run).zoom);
    EXPECT_EQ(m.comparisons().timelines().at(run).zoom->upper - m.comparisons().timelines().at(run).zoom->lower + 1, (n + 1) / 2);
    tab->wholeRunButton()->click();
    EXPECT_FALSE(m.comparisons().timelines().at(run).zoom);

    // A click on the tracks picks a day and turns the inspector to Holdings; the arrows move it.
    auto* tracks = tab->tracks();
    const double width = tracks->width() - tab->axisStart();
    auto xOf = [&](int64_t day) { return int(tab->axisStart() + width * double(day) / double(n - 1)); };
    m.tabs().setInspectorTab(kit::InspectorTab::info);
    timelineWindowMouse(tracks, QEvent::MouseButtonPress, QPoint(xOf(n / 2), 40), Qt::LeftButton);
    timelineWindowMouse(tracks, QEvent::MouseButtonRelease, QPoint(xOf(n / 2), 40), Qt::NoButton);
    ASSERT_TRUE(m.comparisons().timelines().at(run).day);
    const int64_t day = *m.comparisons().timelines().at(run).day;
    EXPECT_NEAR(double(day), double(n / 2), double(n) / width + 1);  // a pixel holds a few days
    EXPECT_EQ(m.tabs().inspectorTab(), kit::InspectorTab::holdings);
    timelineWindowKey(tab, Qt::Key_Right);
    EXPECT_EQ(m.comparisons().timelines().at(run).day, day + 1);

    // A drag across the tracks picks a range, shown in the bar with Clear and its trades listed.
    timelineWindowMouse(tracks, QEvent::MouseButtonPress, QPoint(xOf(n / 4), 120), Qt::LeftButton);
    timelineWindowMouse(tracks, QEvent::MouseMove, QPoint(xOf(n / 2), 120), Qt::LeftButton);
    timelineWindowMouse(tracks, QEvent::MouseButtonRelease, QPoint(xOf(n / 2), 120), Qt::NoButton);
    ASSERT_TRUE(m.comparisons().timelines().at(run).range);
    EXPECT_EQ(m.tabs().inspectorTab(), kit::InspectorTab::range);
    EXPECT_TRUE(tab->clearButton()->isVisibleTo(tab));
    EXPECT_GT(tab->rangeTable()->model()->rowCount(), 0);

    // Another view clears the range (the Range inspector does): the bar's hint comes back at once.
    auto spans = m.comparisons().timelines();
    spans[run].range.reset();
    m.comparisons().setTimelines(spans);
    EXPECT_TRUE(tab->hintLabel()->isVisibleTo(tab));
    EXPECT_FALSE(tab->rangeTable()->isVisibleTo(tab));

    // Dragged again and cleared with Escape: the inspector leaves Range for Info.
    timelineWindowMouse(tracks, QEvent::MouseButtonPress, QPoint(xOf(n / 3), 120), Qt::LeftButton);
    timelineWindowMouse(tracks, QEvent::MouseMove, QPoint(xOf(n / 2), 120), Qt::LeftButton);
    timelineWindowMouse(tracks, QEvent::MouseButtonRelease, QPoint(xOf(n / 2), 120), Qt::NoButton);
    ASSERT_TRUE(m.comparisons().timelines().at(run).range);
    timelineWindowKey(tab, Qt::Key_Escape);
    EXPECT_FALSE(m.comparisons().timelines().at(run).range);
    EXPECT_EQ(m.tabs().inspectorTab(), kit::InspectorTab::info);
    w->close();
}

TEST_F(TimelineWindow, ARunSetBesideShowsOnReturnsAndTimelineUntilUnticked) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    // A second run of the script, set beside the first.
    m.running().runCurrent(*m.selectedScript(), m.file().run);
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_TRUE(test::spinUntil([&] { return m.selectedRun() && m.runNumber(*m.selectedRun()) == 2 && paneShows(w); }, 60000));
    auto choices = m.comparisons().compareChoices();
    choices[m.selectedRun()->id()] = kit::CompareChoice::previous();
    m.comparisons().setCompareChoices(choices);
    ASSERT_TRUE(m.comparisons().comparedRun(*m.selectedRun()).has_value());

    // Returns: the compared run's column and Change beside the years.
    m.tabs().setRunTab(kit::RunTab::returns);
    ReturnsTab* returns = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        returns = paneShows(w) ? qobject_cast<ReturnsTab*>(pane(w)->tabWidget()) : nullptr;
        return returns && returns->yearTable()->headers().contains("Change");
    }, 60000));
    EXPECT_TRUE(returns->yearTable()->headers().contains("Run 1"));

    // Timeline: the compared run's dashed lines, with the same toggle in its bar.
    m.tabs().setRunTab(kit::RunTab::timeline);
    TimelineTab* timeline = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        timeline = paneShows(w) ? qobject_cast<TimelineTab*>(pane(w)->tabWidget()) : nullptr;
        return timeline && timeline->stateText() == "laid out" && timeline->drawsCompared();
    }, 60000));
    ASSERT_TRUE(timeline->comparedToggle()->isVisibleTo(timeline));
    EXPECT_EQ(timeline->comparedToggle()->text(), "Beside Run 1");
    EXPECT_TRUE(timeline->comparedToggle()->isChecked());

    // Unticked there: gone from the Timeline, and from the Returns tab's table too.
    timeline->comparedToggle()->click();
    EXPECT_FALSE(m.comparisons().comparesOnTabs());
    ASSERT_TRUE(test::spinUntil([&] { return !timeline->drawsCompared(); }, 30000));
    m.tabs().setRunTab(kit::RunTab::returns);
    ASSERT_TRUE(test::spinUntil([&] {
        returns = paneShows(w) ? qobject_cast<ReturnsTab*>(pane(w)->tabWidget()) : nullptr;
        return returns && !returns->yearTable()->headers().isEmpty();
    }, 60000));
    EXPECT_FALSE(returns->yearTable()->headers().contains("Change"));
    EXPECT_FALSE(returns->comparedToggle()->isChecked());
    w->close();
}

TEST_F(TimelineWindow, TheNavigatorAndTheLabelColumnGiveTheAxisRoomInANarrowWindow) {
    // At the least size the navigator narrows and the label column with it, eliding what no longer
    // fits; on a 1920-wide screen both are as wide as they go. Measured on what is laid out.
    const QSize least(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight);
    ProjectWindow* w = windowWithRun(least);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    TimelineTab* tab = laidOutTimeline(w);
    ASSERT_NE(tab, nullptr);
    const struct {
        QSize size;
        int navigatorLeast, navigatorMost;
        bool narrowed;  // the label column narrower than its most
        int axisLeast;
    } cases[] = {
        // 3/16 of 900 is 168 (or what the navigator's names need whole, when more); the axis had
        // 235 px beside a 200 px navigator and a 190 px column.
        {least, ProjectView::navigatorLeastWidth, 168, true, 300},
        // Widened again, the navigator has its first width back.
        {QSize(1920, 1080), 240, ProjectView::navigatorMostWidth, false, 900},
    };
    for (const auto& c : cases) {
        w->resize(c.size);
        QWidget* navigator = w->view()->sidebar();
        auto* names = qobject_cast<Navigator*>(navigator);
        ASSERT_NE(names, nullptr);
        const int navigatorMost =
            std::max(c.navigatorMost, std::min(names->namesWidth(), ProjectView::navigatorNamesMostWidth));
        // The splitter gives the navigator its bounds once the window's layout has run.
        test::spinUntil([&] {
            return w->size() == c.size && navigator->width() <= navigatorMost && navigator->width() >= c.navigatorLeast &&
                   (tab->labelWidth() < TimelineTab::labelWidthMost) == c.narrowed;
        }, 5000);
        EXPECT_GE(navigator->width(), c.navigatorLeast) << c.size.width();
        EXPECT_LE(navigator->width(), navigatorMost) << c.size.width();
        EXPECT_EQ(tab->labelWidth() < TimelineTab::labelWidthMost, c.narrowed) << c.size.width();
        EXPECT_GE(tab->labelWidth(), TimelineTab::labelWidthLeast) << c.size.width();
        const int axis = tab->tracks()->width() - tab->axisStart();
        EXPECT_GE(axis, c.axisLeast) << c.size.width();
        // The ruler's label keeps inside the label column, whole in its tooltip when cut.
        QLabel* ruler = nullptr;
        for (auto* l : tab->findChildren<QLabel*>())
            if (l->width() == tab->labelWidth() && !l->text().isEmpty()) ruler = l;
        ASSERT_NE(ruler, nullptr) << c.size.width();
        const QMargins margins = ruler->contentsMargins();
        EXPECT_LE(ruler->fontMetrics().horizontalAdvance(ruler->text()), ruler->width() - margins.left() - margins.right());
        if (ruler->text() != tab->rulerLabel()) { EXPECT_EQ(ruler->toolTip(), tab->rulerLabel()); }
    }

    // At 1920 the Summary's growth chart takes the page's width beside the figures, to its margin.
    m.tabs().setRunTab(kit::RunTab::overview);
    SummaryTab* summary = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        summary = paneShows(w) ? qobject_cast<SummaryTab*>(pane(w)->tabWidget()) : nullptr;
        return summary && summary->equityPanel() && summary->equityPanel()->isVisible() && summary->equityPanel()->width() > 0;
    }, 60000));
    auto* page = summary->findChild<QScrollArea*>();
    ASSERT_NE(page, nullptr);
    QWidget* chart = summary->equityPanel();
    test::spinUntil([&] { return chart->mapTo(page->viewport(), QPoint(chart->width(), 0)).x() >= page->viewport()->width() - 40; }, 5000);
    EXPECT_GE(chart->mapTo(page->viewport(), QPoint(chart->width(), 0)).x(), page->viewport()->width() - 40)
        << "the chart ends short of the page's margin";
}
