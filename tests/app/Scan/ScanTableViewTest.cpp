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
#include "support/TableLook.h"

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

namespace {

// A strategy's candidates as the engine writes them: the security, its place and score, the day's
// bar and the script's own values and conditions.
kit::ScanTable candidatesTable(bool range) {
    using Source = core::ScanColumnSource;
    const std::optional<std::string> none, boolean("Bool"), price("Price");
    kit::ScanTable t;
    t.columns = {{"id", Source::security, none},        {"ticker", Source::security, none},
                 {"name", Source::security, none},      {"kind", Source::security, none},
                 {"position", Source::rank, none},      {"score", Source::rank, none},
                 {"side", Source::rank, none},          {"passes", Source::rank, boolean},
                 {"open", Source::bar, none},           {"high", Source::bar, none},
                 {"low", Source::bar, none},            {"close", Source::bar, none},
                 {"volume", Source::bar, none},         {"trend", Source::binding, price},
                 {"rsi2", Source::binding, none},       {"filter", Source::condition, boolean},
                 {"enter_long", Source::condition, boolean}};
    if (range) t.columns.insert(t.columns.begin() + 1, {"date", Source::bar, none});
    const char* names[] = {"Ember Partners Corp.", "Delta Therapeutics Corp.", "Foxglove Logistics Inc.", "Atlas Foods Inc."};
    for (int r = 0; r < 40; ++r) {
        std::vector<Cell> cells = {Cell::ofNumber(r),
                                   Cell::ofText("T" + std::to_string(1000 + r)),
                                   Cell::ofText(names[r % 4]),
                                   Cell::ofText("STOCK"),
                                   Cell::ofNumber(r + 1),
                                   Cell::ofNumber(-0.772 - r * 0.25),
                                   Cell::ofText("LONG"),
                                   Cell::ofTruth(r % 3 != 0),
                                   Cell::ofNumber(161.22 + r),
                                   Cell::ofNumber(1163.91 + r),
                                   Cell::ofNumber(156.45 + r),
                                   Cell::ofNumber(159.57 + r),
                                   Cell::ofNumber(3591032 + r * 1000),
                                   Cell::ofNumber(157.43 + r),
                                   Cell::ofNumber(0.786 + r),
                                   Cell::ofTruth(true),
                                   Cell::ofTruth(r % 2 == 0)};
        if (range) cells.insert(cells.begin() + 1, Cell::ofText(r % 2 ? "2024-12-24" : "2024-12-2"));
        t.append(cells);
    }
    return t;
}

struct Shown {
    int scrolls = 0;                     // how far the table scrolls sideways
    std::vector<std::string> cut;        // texts and titles drawn cut
    std::vector<std::string> aside;      // the columns stepped aside
    int columnsEnd = 0, viewport = 0;    // where the columns end, and the viewport's width
    int nameWidth = -1;                  // the Name column's width, when shown
};

Shown shownAt(ScanTableView& view, int width) {
    view.resize(width, 400);
    QApplication::processEvents();
    QApplication::processEvents();
    Shown out;
    out.scrolls = view.horizontalScrollBar()->maximum();
    out.cut = test::cutTexts(view);
    for (const int c : view.steppedAside()) out.aside.push_back(view.rowsModel().columns()[size_t(c)].column.name);
    out.columnsEnd = test::columnsEnd(view);
    out.viewport = view.viewport()->width();
    for (size_t c = 0; c < view.rowsModel().columns().size(); ++c)
        if (view.rowsModel().columns()[c].column.name == "name" && !view.isColumnHidden(int(c))) out.nameWidth = view.columnWidth(int(c));
    return out;
}

}  // namespace

// The candidates in the panes they are shown in, from a wide window to the least: the table never
// scrolls sideways, its columns end at the pane's edge, no figure, date, ticker or title is cut (a
// name only while the pane is short of room, and never narrower than its least), and columns step aside only where the pane
// is too narrow for every column at its least, the day's bar first; given room again they come back.
TEST(ScanTableView, ColumnsShareThePaneWithoutScrollingSidewaysOrCuttingFigures) {
    test::InTheApplicationsStyle style;
    const int nameLeast = kit::ScanFormat::width({"name", core::ScanColumnSource::security, std::nullopt}).min;
    for (const bool range : {false, true}) {
        SCOPED_TRACE(range ? "range" : "one day");
        auto state = std::make_shared<kit::ScanState>();
        core::ScanResult result;
        result.days = range ? 21 : 1;
        state->finished(result, candidatesTable(range));
        ScanTableView view(state);
        view.resize(1600, 400);
        view.show();
        view.refresh(!range);
        struct Case {
            int width;
            bool allShown;
        };
        for (const Case& c : {Case{1600, true}, Case{1000, false}, Case{780, false}, Case{640, false},
                              Case{range ? 560 : 470, false}, Case{1600, true}}) {
            SCOPED_TRACE(c.width);
            const Shown shown = shownAt(view, c.width);
            EXPECT_EQ(shown.scrolls, 0) << "the table scrolls sideways";
            EXPECT_GE(shown.columnsEnd, shown.viewport - 1) << "the columns end short of the pane";
            for (const auto& text : shown.cut) {
                EXPECT_EQ(text.rfind("Name: ", 0), 0u) << "cut: " << text;
                EXPECT_GE(shown.nameWidth, nameLeast) << "a name cut below its column's least";
            }
            if (c.allShown) {
                EXPECT_TRUE(shown.aside.empty()) << shown.aside.front();
                EXPECT_TRUE(shown.cut.empty()) << test::joined(shown.cut);
            }
            // Only columns the engine adds step aside, in their order: none while one before it stays.
            const char* order[] = {"open", "high", "low", "kind", "currency", "side", "volume", "close", "position", "name"};
            size_t taken = 0;
            for (const char* name : order)
                if (std::find(shown.aside.begin(), shown.aside.end(), name) != shown.aside.end()) ++taken;
            EXPECT_EQ(taken, shown.aside.size()) << "a column of the script's own stepped aside";
            const auto isAside = [&](const char* name) {
                return std::find(shown.aside.begin(), shown.aside.end(), name) != shown.aside.end();
            };
            EXPECT_TRUE(isAside("open") == isAside("high") && isAside("high") == isAside("low"))
                << "the day's open, high and low step aside together";
            bool stays = false;
            for (const char* name : order) {
                if (std::string(name) == "currency") continue;  // not in this table
                const bool aside = std::find(shown.aside.begin(), shown.aside.end(), name) != shown.aside.end();
                EXPECT_FALSE(aside && stays) << name << " stepped aside while a column before it stays";
                stays = stays || !aside;
            }
        }
    }
}
