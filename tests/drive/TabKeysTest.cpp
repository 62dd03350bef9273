// Keys pressed right after a tab opens act on it at once: the Trades tab's ↓, ↑ and Return, the
// Timeline's Ctrl+−, Ctrl+= and Escape wherever the focus is in the window.
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include "app/Chart/ChartTab.h"
#include "app/Results/TimelineTab.h"
#include "app/Shell/Navigator.h"
#include "app/Trades/TradeTable.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::drive {
namespace {

using TabKeys = DriveTest;

TEST_F(TabKeys, TradesTabTakesTheArrowsAndReturnAtOnce) {
    ASSERT_TRUE(sampleWithRun());
    press("Ctrl+4");
    auto* table = waitShown<app::TradeTable>();
    ASSERT_NE(table, nullptr) << "Ctrl+4 showed no trade table";
    ASSERT_TRUE(waitUntil([&] { return table->model() && table->model()->rowCount() > 2; }, 60000));
    settle(200);

    press("Down");
    const QString first = table->selectedText();
    ASSERT_FALSE(first.isEmpty()) << "↓ right after the tab opened selected no trade";
    press("Down");
    const QString second = table->selectedText();
    EXPECT_NE(second, first) << "the second ↓ did not move to the next trade";
    press("Up");
    EXPECT_EQ(table->selectedText(), first) << "↑ did not go back";

    press("Return");
    EXPECT_TRUE(waitUntil([&] { return project().tabs().runTab() == kit::RunTab::chart; }, 10000))
        << "Return on the selected trade did not open it on the Chart tab";
}

TEST_F(TabKeys, ChartTabTakesTheArrowsAtOnce) {
    ASSERT_TRUE(sampleWithRun());
    press("Ctrl+5");
    auto* chart = waitShown<app::ChartTab>();
    ASSERT_NE(chart, nullptr) << "Ctrl+5 showed no chart";
    ASSERT_TRUE(waitUntil([&] { return chart->areaState() == "chart"; }, 120000)) << chart->areaState().toStdString();
    settle(300);
    const QString security = chart->securityPlace();
    ASSERT_FALSE(security.isEmpty());
    press("Down");
    EXPECT_TRUE(waitUntil([&] { return chart->securityPlace() != security; }, 10000))
        << "↓ right after the tab opened did not go to the next security";
    // The last security's chart stays on screen while the next one's is on its way; → steps
    // through the trades of the chart drawn, so it waits, as a person does, for the Next Trade
    // button to come on.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* next = find(QStringLiteral("Next Trade"), QAccessible::Button, window);
            return chart->areaState() == "chart" && next && isEnabled(next);
        },
        120000))
        << "the next security's chart was not drawn with a trade to step to";
    const QString trade = chart->tradePlace();
    press("Right");
    EXPECT_TRUE(waitUntil([&] { return chart->tradePlace() != trade; }, 10000)) << "→ did not step to a trade";
}

class TimelineKeys : public DriveTest {
protected:
    app::TimelineTab* tab = nullptr;
    int64_t daysInView() const {
        const auto w = tab->window();
        return w.upper - w.lower + 1;
    }
    void open() {
        ASSERT_TRUE(sampleWithRun());
        press("Ctrl+2");
        tab = waitShown<app::TimelineTab>();
        ASSERT_NE(tab, nullptr) << "Ctrl+2 showed no timeline";
        ASSERT_TRUE(waitUntil([&] { return tab->data() != nullptr && tab->zoomInButton()->isVisible(); }, 120000));
        settle(200);
    }
};

TEST_F(TimelineKeys, ZoomKeysWorkWhereverTheFocusIs) {
    open();
    const int64_t whole = daysInView();
    ASSERT_GT(whole, 100);
    // The focus in the navigator's filter field, outside the timeline.
    auto* navigator = shown<app::Navigator>();
    ASSERT_NE(navigator, nullptr);
    clickAt(navigator->filterField()->mapToGlobal(navigator->filterField()->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return navigator->filterField()->hasFocus(); }, 5000));
    ASSERT_TRUE(tab->isVisible());

    press("Ctrl+equal");
    EXPECT_TRUE(waitUntil([&] { return daysInView() < whole; }, 5000)) << "Ctrl+= did not zoom in";
    const int64_t zoomed = daysInView();
    press("Ctrl+minus");
    EXPECT_TRUE(waitUntil([&] { return daysInView() > zoomed; }, 5000)) << "Ctrl+− did not zoom out";
}

TEST_F(TimelineKeys, EscapeClearsThePickedRangeAndTheZoomKeysStillWork) {
    open();
    // A range dragged across the tracks opens the range's trades below them.
    QWidget* tracks = tab->tracks();
    ASSERT_NE(tracks, nullptr);
    const QPoint from = tracks->mapToGlobal(QPoint(tab->axisStart() + 40, 20));
    const QPoint to = tracks->mapToGlobal(QPoint(tracks->width() - 40, 20));
    dragFromTo(from, to);
    ASSERT_TRUE(waitUntil([&] { return tab->span().range.has_value(); }, 5000)) << "the drag picked no range";
    // Into the range's trades, then away with Escape.
    if (auto* table = tab->rangeTable(); table && table->isVisible() && table->model()->rowCount() > 0)
        clickAt(table->viewport()->mapToGlobal(table->visualRect(table->model()->index(0, 0)).center()));
    press("Escape");
    EXPECT_TRUE(waitUntil([&] { return !tab->span().range.has_value(); }, 5000)) << "Escape left the range picked";
    settle(100);

    const int64_t before = daysInView();
    press("Ctrl+equal");
    EXPECT_TRUE(waitUntil([&] { return daysInView() < before; }, 5000))
        << "Ctrl+= did nothing after the range pane closed";
}

}  // namespace
}  // namespace qm::drive
