// The scan rows as a user meets them: a header click sorts (a second click reverses), a click on
// a row selects it in the scan state, Copy writes the row's shown cells as tab-separated text,
// and the summary and no-rows sentences read as they should.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "app/Scan/ScanControls.h"
#include "app/Scan/ScanPane.h"
#include "app/Scan/ScanTableView.h"
#include "kit/Results/ScanFormat.h"

using namespace qm;
using namespace qm::app;
using Cell = kit::ScanTable::Cell;

namespace {

std::vector<std::vector<Cell>> sampleRows() {
    const auto day = Cell::ofText("2024-12-31");
    return {{Cell::ofNumber(11), day, Cell::ofText("AAA"), Cell::ofNumber(5.5), Cell::ofTruth(true)},
            {Cell::ofNumber(12), day, Cell::ofText("BBB"), Cell::unknown(), Cell::ofTruth(false)},
            {Cell::ofNumber(13), day, Cell::ofText("CCC"), Cell::ofNumber(2.25), Cell::ofTruth(true)}};
}

kit::ScanTable sampleTable(const std::vector<std::vector<Cell>>& rows = sampleRows()) {
    kit::ScanTable t;
    using Source = core::ScanColumnSource;
    t.columns = {{"id", Source::security, std::nullopt}, {"date", Source::bar, std::nullopt},
                 {"ticker", Source::security, std::nullopt}, {"rsi2", Source::binding, std::nullopt},
                 {"passes", Source::condition, std::string("Bool")}};
    for (const auto& cells : rows) t.append(cells);
    return t;
}

std::vector<std::string> tickers(ScanTableView& view) {
    std::vector<std::string> out;
    for (int r = 0; r < view.model()->rowCount(); ++r) out.push_back(view.model()->index(r, 0).data().toString().toStdString());
    return out;
}

struct Fixture {
    std::shared_ptr<kit::ScanState> state = std::make_shared<kit::ScanState>();
    ScanTableView view{state};
    Fixture(int64_t days = 1) {
        core::ScanResult result;
        result.days = days;
        state->finished(result, sampleTable());
        view.resize(600, 300);
        view.show();
        view.refresh(days == 1);
    }
};

}  // namespace

TEST(ScanTableView, HeaderClicksSortAndReverseWithEmptyCellsLast) {
    Fixture f;
    ASSERT_EQ(f.view.model()->columnCount(), 3);  // "id" and, on one day, "date" are hidden
    EXPECT_EQ(tickers(f.view), (std::vector<std::string>{"AAA", "BBB", "CCC"}));
    auto* header = f.view.horizontalHeader();
    const auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        f.view.refresh(true);
    };
    click(1);
    EXPECT_EQ(f.state->sortOrder(), (std::vector<kit::ScanSort>{{3, true}}));
    EXPECT_EQ(tickers(f.view), (std::vector<std::string>{"CCC", "AAA", "BBB"}));
    click(1);
    EXPECT_EQ(f.state->sortOrder(), (std::vector<kit::ScanSort>{{3, false}}));
    EXPECT_EQ(tickers(f.view), (std::vector<std::string>{"AAA", "CCC", "BBB"}));
    click(0);
    EXPECT_EQ(f.state->sortOrder(), (std::vector<kit::ScanSort>{{2, true}, {3, false}}));
}

TEST(ScanTableView, ClickSelectsAndCopyWritesTheShownCells) {
    Fixture f;
    QGuiApplication::clipboard()->setText("before");
    f.view.copySelected();  // nothing selected: the clipboard stays
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    const QRect second = f.view.visualRect(f.view.model()->index(1, 0));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(f.state->selectedRow(), 1);
    f.view.setFocus();
    QTest::keySequence(&f.view, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "BBB\tUnknown\tFalse");
    EXPECT_EQ(f.view.model()->index(1, 1).data().toString(), QStringLiteral("–"));

    // The selection follows the row's id through a new sort.
    f.state->setSortOrder({{3, true}});
    f.view.refresh(true);
    ASSERT_EQ(f.view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(f.view.selectionModel()->selectedRows().front().row(), 2);
}

// The view shows the table it was last refreshed with, shared rather than copied: a new scan's
// rows appear sorted by the kept keys once refreshed, and the same rows answered again keep the
// scroll position and selection.
TEST(ScanTableView, NewRowsShowByTheKeptSortAndTheSameRowsKeepThePlace) {
    Fixture f;
    f.state->setSortOrder({{3, false}});
    f.view.refresh(true);
    EXPECT_EQ(tickers(f.view), (std::vector<std::string>{"AAA", "CCC", "BBB"}));

    auto otherRows = sampleRows();
    otherRows[0][2] = Cell::ofText("DDD");
    otherRows[1][3] = Cell::ofNumber(9);
    const auto other = sampleTable(otherRows);
    core::ScanResult result;
    result.days = 1;
    f.state->finished(result, other);
    EXPECT_EQ(tickers(f.view), (std::vector<std::string>{"AAA", "CCC", "BBB"}));  // not yet refreshed
    f.view.refresh(true);
    EXPECT_EQ(tickers(f.view), (std::vector<std::string>{"BBB", "DDD", "CCC"}));

    f.view.resize(600, 60);
    QApplication::processEvents();
    f.state->setSelectedRow(2);
    f.view.refresh(true);
    f.view.verticalScrollBar()->setValue(f.view.verticalScrollBar()->maximum());
    const int scrolled = f.view.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    f.state->finished(result, other);
    f.view.refresh(true);
    EXPECT_EQ(f.view.verticalScrollBar()->value(), scrolled);
    ASSERT_EQ(f.view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(f.view.selectionModel()->selectedRows().front().row(), 2);
}

TEST(ScanTableView, ARangeShowsAndCopiesTheDate) {
    Fixture f(5);
    ASSERT_EQ(f.view.model()->columnCount(), 4);
    const auto text = f.view.rowsModel().text(0);
    EXPECT_NE(text.find("2024"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 3);
    EXPECT_EQ(f.view.rowsModel().text(99), "");
}

TEST(ScanTexts, SummaryAndNoRowsSentences) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    core::ScanResult r;
    r.from = r.to = *core::Moment::fromIso("2024-03-05");
    r.days = 1;
    r.rows = 1;
    r.members = 1450;
    EXPECT_EQ(ScanControls::summary(r, english), "1 row of 1,450 members · " + kit::ScanFormat::moment(r.to, english));
    r.days = 0;
    r.rows = 0;
    EXPECT_EQ(ScanControls::summary(r, english), "0 rows · 0 days · " + kit::ScanFormat::moment(r.from, english) + " to " +
                                                    kit::ScanFormat::moment(r.to, english));
    QLocale::setDefault(english);
    r.days = 1;
    r.kind = core::ScriptKind::scan;
    EXPECT_EQ(ScanPane::emptyText(r), "No member of its universe passes its filter on " + kit::ScanFormat::moment(r.from) + ".");
    r.kind = core::ScriptKind::strategy;
    r.days = 3;
    r.to = *core::Moment::fromIso("2024-03-07");
    EXPECT_EQ(ScanPane::emptyText(r), "No security could have been entered from " + kit::ScanFormat::moment(r.from) +
                                          " to " + kit::ScanFormat::moment(r.to) + ".");
}
