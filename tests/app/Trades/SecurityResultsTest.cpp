// The By Security view as a user meets it: waiting for the engine's breakdown or its failure (and a
// retry on choosing the view again), rows by P&L with their help texts, the sector grouping with its
// note, the reconciliation under the table, and the chart opened on a security's traded days.
#include <gtest/gtest.h>
#include <QScrollBar>

#include <QCoreApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QPromise>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QTableWidget>
#include <stdexcept>

#include "app/Design/TableStyle.h"
#include "app/Trades/SecurityResults.h"
#include "app/Trades/TradesPane.h"
#include "kit/Trades/TradeRuns.h"
#include "support/DrawnPlots.h"
#include "support/TableLook.h"

using namespace qm;
using app::SecurityResults;
using Result = core::RunBreakdown::SecurityResult;

namespace {

core::Day day(const char* iso) { return *core::Day::fromIso(iso); }

Result security(int64_t id, std::string ticker, double pnl, std::optional<std::string> sector, const char* first,
                std::optional<const char*> last) {
    Result r;
    r.id = core::SecurityID{id};
    r.ticker = std::move(ticker);
    r.sector = std::move(sector);
    r.closed = 2;
    r.wins = 1;
    r.winRate = 0.5;
    r.pnl = pnl;
    r.firstEntry = day(first);
    if (last) r.lastExit = day(*last);
    return r;
}

core::RunBreakdown breakdown() {
    core::RunBreakdown b;
    Result open = security(3, "CCC", 40, " Energy\t", "2021-02-01", std::nullopt);
    open.closed = 3;
    open.open = 1;
    open.pnlOpen = 15;
    b.bySecurity = std::vector<Result>{
        security(1, "AAA", -10, std::nullopt, "2021-01-04", "2021-03-01"),
        open,
        // The engine's days the wrong way round: the chart still gets an ordered range.
        security(2, "BBB", 25, "Energy", "2021-06-10", "2021-05-20"),
    };
    b.notInTrades = core::RunBreakdown::NotInTrades{100000, 100055, 0, 55, 0};
    return b;
}

core::RunFolder run(std::string url) {
    return test::tradeRun({test::trade({.id = 1, .security = 1, .entry = "2021-01-04", .exit = "2021-03-01", .pnl = -10})}, std::move(url));
}

QStringList column(QTableWidget* t, int c) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, c)->text();
    return out;
}

}  // namespace

TEST(SecurityResults, RowsByPnlWithHelpAndTheReconciliation) {
    auto model = kit::TradesModel::model(run("/runs/bySecurity1"));
    model->setBreakdown(breakdown());
    SecurityResults view(model, {});
    ASSERT_FALSE(view.waiting());
    QTableWidget* t = view.table();
    EXPECT_EQ(column(t, 0), (QStringList{"CCC", "BBB", "AAA"}));
    EXPECT_EQ(t->item(0, 2)->toolTip(), "3 closed, 1 open");
    EXPECT_TRUE(t->item(1, 2)->toolTip().isEmpty());
    EXPECT_TRUE(t->item(0, 4)->toolTip().contains("of it in open trades, at the last close"));
    EXPECT_TRUE(t->item(1, 4)->toolTip().isEmpty());  // nothing open: no help
    EXPECT_EQ(t->item(0, 10)->text(), "Open");
    EXPECT_EQ(t->item(2, 0)->toolTip(), "Security 1");
    EXPECT_EQ(view.footerText(), "From $100,000 to $100,055: the trades made +$55 and nothing came from outside them.");

    // Ascending by last exit puts the open security after every dated one.
    t->sortItems(10, Qt::AscendingOrder);
    EXPECT_EQ(column(t, 0).last(), "CCC");
}

TEST(SecurityResults, SectorsSummedUnderAStrategyWithTheClassificationNote) {
    auto model = kit::TradesModel::model(run("/runs/bySecurity2"));
    core::RunBreakdown b = breakdown();
    b.byStrategySecurity = std::vector<core::RunBreakdown::StrategySecurities>{{0, *b.bySecurity}};
    model->setBreakdown(b);
    model->setStrategyFilter(0);
    model->setMoneyGroup(kit::MoneyGroup::sector);
    SecurityResults view(model, {});
    QTableWidget* t = view.table();
    EXPECT_EQ(column(t, 0), (QStringList{"Energy", "Unclassified"}));  // " Energy\t" and "Energy" are one group
    EXPECT_EQ(column(t, 1), (QStringList{"2", "1"}));
    EXPECT_EQ(column(t, 4), (QStringList{"+$65", "-$10"}));
    EXPECT_EQ(column(t, 5).first(), "+0.1%");  // summed over the account's start
    // A strategy hides the reconciliation; the grouping shows its note.
    EXPECT_EQ(view.footerText(), "Sectors and industries are your data\u2019s classification now, not as it was then.");

    model->setStrategyFilter(7);  // no entry for it: no rows
    EXPECT_EQ(t->rowCount(), 0);
    model->setMoneyGroup(kit::MoneyGroup::security);
    EXPECT_TRUE(view.placeholderText().contains("No Trades"));
}

TEST(SecurityResults, ShowsTheChartOverOrderedTradedDays) {
    auto model = kit::TradesModel::model(run("/runs/bySecurity3"));
    model->setBreakdown(breakdown());
    std::vector<std::tuple<int64_t, core::Day, core::Day>> shown;
    SecurityResults view(model, [&](core::SecurityID id, std::optional<int64_t> strategy, core::Day from, core::Day to) {
        EXPECT_FALSE(strategy.has_value());
        shown.emplace_back(id.rawValue, from, to);
    });
    for (int r = 0; r < 3; ++r) view.showRow(r);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], std::make_tuple(int64_t(3), day("2021-02-01"), day("2021-02-01")));  // open: its first day alone
    EXPECT_EQ(shown[1], std::make_tuple(int64_t(2), day("2021-05-20"), day("2021-06-10")));  // reversed days ordered
    EXPECT_EQ(shown[2], std::make_tuple(int64_t(1), day("2021-01-04"), day("2021-03-01")));

    model->setMoneyGroup(kit::MoneyGroup::industry);  // group rows open nothing
    view.showRow(0);
    EXPECT_EQ(shown.size(), 3u);
}

TEST(SecurityResults, AFailedBreakdownIsSaidAndChoosingTheViewAgainRetries) {
    int calls = 0;
    app::TradesPane::Project project;
    // Column choices stay in the test, out of the application's settings.
    project.loadColumns = [] { return QByteArray(); };
    project.saveColumns = [](const QByteArray&) {};
    project.openData = [] { return std::optional<core::OpenInfo>(); };
    project.bars.openStore = [] { return std::optional<core::OpenInfo>(); };
    project.bars.bars = [](core::SecurityID, std::optional<core::Day>, std::optional<core::Day>) {
        return QtFuture::makeReadyFuture(core::Bars{});
    };
    project.analyze = [&calls](const std::optional<std::string>&) -> QFuture<core::RunBreakdown> {
        if (++calls == 1) throw std::runtime_error("the engine is not running");
        return QtFuture::makeReadyFuture(breakdown());
    };
    app::TradesPane pane(run("/runs/bySecurity4"), project);
    ASSERT_TRUE(pane.waitForTrades());
    QComboBox* views = pane.viewPicker();
    const int at = views->findText("By Security");
    ASSERT_GE(at, 0);
    views->setCurrentIndex(at);
    emit views->activated(at);
    ASSERT_NE(pane.securityResults(), nullptr);
    EXPECT_EQ(pane.securityResults()->waitingText(), "The engine is not running.");
    EXPECT_FALSE(pane.groupPicker()->isHidden());

    emit views->activated(at);  // chosen again
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(pane.securityResults()->waiting());
    EXPECT_EQ(pane.securityResults()->table()->rowCount(), 3);
}

TEST(SecurityResults, LongSectorNamesTakeTheSpareWidthBeforeBeingCut) {
    auto model = kit::TradesModel::model(run("/runs/bySecurity5"));
    core::RunBreakdown b = breakdown();
    (*b.bySecurity)[0].sector = "Communication Services and Entertainment Holdings";
    model->setBreakdown(b);
    SecurityResults view(model, {});
    QTableWidget* t = view.table();
    const int row = column(t, 0).indexOf("AAA");
    ASSERT_GE(row, 0);
    const QString name = t->item(row, 1)->text();
    const int needed = t->fontMetrics().horizontalAdvance(name);

    struct Case {
        int width;
        bool whole;  // room enough for the whole name beside the other columns
    };
    for (const Case c : {Case{1600, true}, Case{700, false}}) {
        view.resize(c.width, 400);
        view.show();
        QCoreApplication::processEvents();
        const int sector = t->columnWidth(1);
        int others = 0;
        for (int i = 0; i < t->columnCount(); ++i)
            if (i != 1) others += t->columnWidth(i);
        if (c.whole) {
            EXPECT_GT(sector, needed) << "the name is cut while the table has room";
            EXPECT_LE(others + sector, t->viewport()->width() + 1);
        } else {
            // No room: the column keeps at least its ideal width and never pushes the table wider than needed.
            EXPECT_GE(sector, 150);
            EXPECT_LE(sector, std::max(150, t->viewport()->width() - others));
        }
    }
    // A pane too narrow for every column: columns step aside before the name is cut, and the table
    // stays in its pane.
    view.resize(800, 400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.steppedAside().empty());
    EXPECT_FALSE(view.steppedAside().count(1));
    EXPECT_GE(t->columnWidth(1) - 2 * app::TableStyle::cellMargin, needed);
    EXPECT_EQ(t->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(test::columnsEnd(*t), t->viewport()->width());
    // Grouped by sector, the name column stretches the same way.
    model->setMoneyGroup(kit::MoneyGroup::sector);
    view.resize(1600, 400);
    QCoreApplication::processEvents();
    EXPECT_GT(t->columnWidth(0), t->fontMetrics().horizontalAdvance(name));
}

// What the window draws when the engine's breakdown comes in after the table is on screen (as it does
// in a running application): the long sector name's cell is inked over the whole name, not cut to
// the column's first width with the last column stretched over the room beside it.
TEST(SecurityResults, ALongSectorNameIsDrawnWholeWhenTheBreakdownArrivesAfterTheTableIsShown) {
    for (const bool shownFirst : {true, false}) {
        SCOPED_TRACE(shownFirst ? "breakdown after the table is shown" : "breakdown before");
        auto model = kit::TradesModel::model(run("/runs/bySecurity6"));
        core::RunBreakdown b = breakdown();
        (*b.bySecurity)[0].sector = "Communication Services and Entertainment";
        SecurityResults view(model, {});
        view.resize(1280, 400);
        if (!shownFirst) model->setBreakdown(b);
        view.show();
        QCoreApplication::processEvents();
        if (shownFirst) model->setBreakdown(b);
        QCoreApplication::processEvents();
        QTableWidget* t = view.table();
        const int row = column(t, 0).indexOf("AAA");
        ASSERT_GE(row, 0);
        const QString name = t->item(row, 1)->text();
        const int needed = QFontMetrics(t->font()).horizontalAdvance(name);

        const QImage picture = t->viewport()->grab().toImage();
        const QRect cell = t->visualRect(t->model()->index(row, 1));
        ASSERT_TRUE(cell.isValid());
        const QRgb ground = picture.pixel(cell.right() - 1, cell.bottom() - 1);
        int inkedTo = -1;
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
                if (test::inked(picture.pixel(x, y), ground)) inkedTo = x;
        // An ellipsis ends the text short of the whole name; the whole name reaches across it.
        EXPECT_GE(inkedTo - cell.left(), needed - 2) << "the sector name is cut while the table has room";
        int columns = 0;
        for (int c = 0; c < t->columnCount() - 1; ++c) columns += t->columnWidth(c);
        EXPECT_LE(columns, t->viewport()->width());
    }
}

// Every title and every figure or date shows whole, at a wide and a narrow pane and grouped either
// way: a column is at least as wide as its widest text with the cell's margins (the table scrolls
// sideways instead), and only the sector or group name is ever cut, with an ellipsis.
TEST(SecurityResults, TitlesFiguresAndDatesShowWhole) {
    auto model = kit::TradesModel::model(run("/runs/bySecurity7"));
    core::RunBreakdown b = breakdown();
    Result& big = (*b.bySecurity)[1];
    big.pnl = -1234567.89;
    big.pnlPct = -12.3456;
    big.commissions = 98765.43;
    big.dividends = 12345.67;
    big.barsHeld = 123456;
    big.firstEntry = day("2019-11-29");
    model->setBreakdown(b);
    SecurityResults view(model, {});
    QTableWidget* t = view.table();
    for (const auto group : {kit::MoneyGroup::security, kit::MoneyGroup::sector}) {
        model->setMoneyGroup(group);
        for (const int width : {1280, 600}) {
            SCOPED_TRACE(width);
            view.resize(width, 400);
            view.show();
            QCoreApplication::processEvents();
            const int name = group == kit::MoneyGroup::security ? 1 : 0;
            for (int c = 0; c < t->columnCount(); ++c) {
                if (t->isColumnHidden(c)) continue;  // stepped aside for the narrow pane
                const int room = t->columnWidth(c) - 2 * app::TableStyle::cellMargin;
                const QString title = t->horizontalHeaderItem(c)->text();
                EXPECT_LE(QFontMetrics(t->horizontalHeader()->font()).horizontalAdvance(title), room) << title.toStdString();
                if (c == name) continue;
                for (int r = 0; r < t->rowCount(); ++r) {
                    const QTableWidgetItem* item = t->item(r, c);
                    const QVariant font = item->data(Qt::FontRole);
                    const QFontMetrics m(font.isValid() ? font.value<QFont>() : t->font());
                    EXPECT_LE(m.horizontalAdvance(item->text()), room)
                        << title.toStdString() << ": " << item->text().toStdString();
                }
            }
        }
    }
}

// Figures wider than the columns' set widths (a six-figure P&L, a share of the start above 100 %,
// dates with two-digit days, thousands of bars): every cell and title is drawn whole in the
// window's style, the rows run to the pane's edge and the table has the shared look.
TEST(SecurityResults, WideFiguresAndTitlesAreDrawnWholeAndTheColumnsFillThePane) {
    test::InTheApplicationsStyle style;
    auto model = kit::TradesModel::model(run("/runs/bySecurityWide"));
    core::RunBreakdown b = breakdown();
    auto& rows = *b.bySecurity;
    rows[0].pnl = 123456.78;
    rows[0].pnlPct = 1.2345;
    rows[0].closed = 12345;
    rows[0].barsHeld = 123456;
    rows[0].dividends = 12345.67;
    rows[0].commissions = 23456.78;
    rows[0].firstEntry = day("2021-11-22");
    rows[0].lastExit = day("2024-12-30");
    model->setBreakdown(b);
    SecurityResults view(model, {});
    view.resize(1280, 400);
    view.show();
    QCoreApplication::processEvents();
    QTableWidget* t = view.table();
    const auto cut = test::cutTexts(*t);
    EXPECT_TRUE(cut.empty()) << test::joined(cut);
    EXPECT_TRUE(test::rowsReachThePanesEdge(*t));
    EXPECT_TRUE(test::hasTheTableLook(*t));
}

// A table never scrolls sideways: at the least window's pane (beside the inspector and alone) and
// at wider panes, grouped by security or by sector, the columns that don't fit step aside in their
// order while the name, its trades and its P&L stay, every shown title and cell is drawn whole, and
// the columns come back as the pane widens, all of them on a wide pane.
TEST(SecurityResults, ColumnsStepAsideInsteadOfScrollingSideways) {
    test::InTheApplicationsStyle style;
    auto model = kit::TradesModel::model(run("/runs/bySecurityNarrow"));
    core::RunBreakdown b = breakdown();
    (*b.bySecurity)[0].sector = "Communication Services";
    (*b.bySecurity)[0].pnl = 287565.87;
    (*b.bySecurity)[0].commissions = 12345.67;
    (*b.bySecurity)[0].firstEntry = day("2021-11-22");
    (*b.bySecurity)[0].lastExit = day("2024-12-30");
    model->setBreakdown(b);
    SecurityResults view(model, {});
    QTableWidget* t = view.table();
    struct Group {
        kit::MoneyGroup group;
        std::vector<int> kept;        // the columns that always stay
        std::vector<int> asideOrder;  // the others, in the order they step aside
    };
    for (const Group& g : {Group{kit::MoneyGroup::security, {0, 2, 4}, {8, 7, 6, 9, 10, 5, 3, 1}},
                           Group{kit::MoneyGroup::sector, {0, 2, 4}, {5, 1, 3}}}) {
        model->setMoneyGroup(g.group);
        size_t asideBefore = g.asideOrder.size() + 1;
        for (const int width : {470, 731, 1280, 1920}) {
            SCOPED_TRACE(width);
            view.resize(width, 400);
            view.show();
            QCoreApplication::processEvents();
            EXPECT_EQ(t->horizontalScrollBar()->maximum(), 0);
            EXPECT_FALSE(t->horizontalScrollBar()->isVisible());
            EXPECT_LE(test::columnsEnd(*t), t->viewport()->width());
            const auto cut = test::cutTexts(*t);
            EXPECT_TRUE(cut.empty()) << test::joined(cut);
            for (const int c : g.kept) EXPECT_FALSE(t->isColumnHidden(c)) << c;
            // The columns aside are the first of the order, as many as the pane needs, and fewer as
            // it widens.
            const auto& aside = view.steppedAside();
            for (int c = 0; c < t->columnCount(); ++c) EXPECT_EQ(t->isColumnHidden(c), aside.count(c) > 0) << c;
            for (size_t k = 0; k < aside.size(); ++k) EXPECT_TRUE(aside.count(g.asideOrder[k])) << g.asideOrder[k];
            EXPECT_LE(aside.size(), asideBefore);
            asideBefore = aside.size();
            if (width == 470) EXPECT_FALSE(aside.empty());
            if (width == 1920) EXPECT_TRUE(aside.empty());
        }
        // Narrowed again, the same columns step aside as before.
        view.resize(470, 400);
        QCoreApplication::processEvents();
        EXPECT_FALSE(view.steppedAside().empty());
        EXPECT_EQ(t->horizontalScrollBar()->maximum(), 0);
    }
}
