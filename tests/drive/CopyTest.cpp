// Ctrl+C and Edit ▸ Copy in every table that offers Copy put its selection on the clipboard, as
// another application reads it.
#include <QClipboard>
#include <QGuiApplication>
#include <QTableView>
#include <QTreeView>

#include "app/Design/MetricTable.h"
#include "app/History/RunTable.h"
#include "app/Orders/OrderGrid.h"
#include "app/Results/SummaryTab.h"
#include "app/Scan/ScanTableView.h"
#include "app/Trades/TradeTable.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectRuns.h"

namespace qm::drive {
namespace {

class Copying : public DriveTest {
protected:
    static void putOnClipboard(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        settle();
    }
    // Ctrl+C, then Edit ▸ Copy, each with the clipboard holding something else before.
    void expectBothCopy(const QString& expected) {
        ASSERT_FALSE(expected.isEmpty()) << "nothing is selected to copy";
        putOnClipboard(QStringLiteral("held before"));
        press("Ctrl+C");
        EXPECT_EQ(clipboardText(), expected) << "Ctrl+C";
        putOnClipboard(QStringLiteral("held before"));
        ASSERT_TRUE(chooseMenu(window, "Edit", "Copy")) << "Edit ▸ Copy is missing or disabled";
        EXPECT_EQ(clipboardText(), expected) << "Edit ▸ Copy";
    }
    // Clicks the first row of an item view, as a person picks a row.
    static void clickFirstRow(QAbstractItemView* view, int column = 0) {
        ASSERT_TRUE(waitUntil([&] { return view->model() && view->model()->rowCount() > 0; }, 60000));
        QModelIndex at = view->model()->index(0, column);
        // A grouped tree's first row is a section title: its first child is the first run.
        if (view->model()->hasChildren(at)) at = view->model()->index(0, column, at);
        view->scrollTo(at);
        settle(100);
        clickAt(view->viewport()->mapToGlobal(view->visualRect(at).center()));
    }
};

TEST_F(Copying, TradeTable) {
    ASSERT_TRUE(sampleWithRun());
    press("Ctrl+4");
    auto* table = waitShown<app::TradeTable>();
    ASSERT_NE(table, nullptr);
    clickFirstRow(table, 1);
    expectBothCopy(table->selectedText());
}

TEST_F(Copying, ScanTable) {
    ASSERT_TRUE(sampleOnScreen());
    ASSERT_TRUE(clickNavigatorItem("oversold_above_trend"));
    ASSERT_TRUE(waitUntil([&] { return project().selectedScript().has_value(); }, 10000));
    press("Ctrl+R");
    auto* table = waitShown<app::ScanTableView>(300000);
    ASSERT_NE(table, nullptr) << "the scan shows no table";
    clickFirstRow(table);
    ASSERT_TRUE(waitUntil([&] { return table->selectionModel()->hasSelection(); }, 5000));
    const auto& rows = table->rowsModel();
    const int row = table->selectionModel()->selectedRows().value(0).row();
    expectBothCopy(QString::fromStdString(rows.text(rows.id(size_t(row)))));
}

// A strategy script's candidates, scanned with Ctrl+Shift+R: the row chosen is copied as the
// scan's own table would copy it.
TEST_F(Copying, CandidateGrid) {
    ASSERT_TRUE(sampleOnScreen());
    ASSERT_TRUE(clickNavigatorItem("rsi2_pullback"));
    ASSERT_TRUE(waitUntil([&] { return project().scans().canScanCandidates(); }, 60000));
    press("Ctrl+Shift+R");
    app::ScanTableView* table = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (table = shown<app::ScanTableView>()) && table->model() && table->model()->rowCount() > 0; },
                          300000))
        << "the candidate scan shows no rows";
    clickFirstRow(table);
    ASSERT_TRUE(waitUntil([&] { return table->selectionModel()->hasSelection(); }, 5000));
    const auto& rows = table->rowsModel();
    const int row = table->selectionModel()->selectedRows().value(0).row();
    const QString expected = QString::fromStdString(rows.text(rows.id(size_t(row))));
    // A candidate's row is its cells, tab-separated.
    EXPECT_TRUE(expected.contains(u'\t')) << expected.toStdString();
    expectBothCopy(expected);
}

TEST_F(Copying, RunsTable) {
    ASSERT_TRUE(sampleWithRun());
    press("Ctrl+Alt+2");
    auto* table = waitShown<app::RunTable>();
    ASSERT_NE(table, nullptr) << "Ctrl+Alt+2 showed no runs table";
    clickFirstRow(table);
    ASSERT_TRUE(waitUntil([&] { return project().runLibrary().selectedRunIDs().size() == 1; }, 5000));
    expectBothCopy(QString::fromStdString(table->copiedText(project().runLibrary().selectedRunIDs())));
}

TEST_F(Copying, SummaryMetricTable) {
    ASSERT_TRUE(sampleWithRun());
    press("Ctrl+1");
    // The Summary is laid out again when the run's breakdown arrives (its Costs section shows):
    // the table is picked from the page as it then stays.
    ASSERT_TRUE(waitUntil([&] {
        auto* summary = shown<app::SummaryTab>();
        return summary && summary->sectionTitles().contains(QStringLiteral("Costs"));
    }, 120000)) << "the Summary never showed its costs";
    settle(200);
    auto* table = waitShown<app::MetricTable>();
    ASSERT_NE(table, nullptr) << "the Summary shows no metric table";
    clickFirstRow(table);
    expectBothCopy(table->selectionText());
}

TEST_F(Copying, OrderGrid) {
    ASSERT_TRUE(sampleWithRun());
    press("Ctrl+8");
    auto* grid = waitShown<app::OrderGrid>(120000);
    ASSERT_NE(grid, nullptr) << "the Orders tab shows no order grid";
    ASSERT_GT(grid->rowCount(), 0);
    clickAt(grid->mapToGlobal(grid->cellRect(0, 0).center()));
    // A loaded machine takes the click in a moment.
    waitUntil([&] { return grid->selectedRows() == std::vector<int>{0}; }, 5000);
    ASSERT_EQ(grid->selectedRows(), std::vector<int>{0}) << "the click chose no row";
    expectBothCopy(grid->copyText());
}

}  // namespace
}  // namespace qm::drive
