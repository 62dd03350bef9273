// The trade list as a user works it: the columns shown at first, sorting from the header, the
// selection that the model and the table share, copying a trade, the context menu, and the notice
// when nothing is listed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Trades/TradeTable.h"
#include "kit/Trades/TradeRuns.h"

using namespace qm;
using app::TradeColumn;
using app::TradeTable;

namespace {

core::RunFolder sampleRun(std::string url) {
    return test::tradeRun({
        test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-05", .pnl = -20, .reason = core::FillReason::stop}),
        test::trade({.id = 2, .security = 20, .entry = "2021-04-01", .pnl = 30}),
        test::trade({.id = 3, .security = 20, .entry = "2021-01-04", .exit = "2021-01-08", .pnl = 10}),
    }, std::move(url));
}

void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &down);
}

QStringList shownTitles(const TradeTable& table) {
    QStringList out;
    for (int i = 0; i < table.model()->columnCount(); ++i)
        if (!table.isColumnHidden(i)) out << table.model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

}  // namespace

TEST(TradeTable, NineColumnsShownAtFirstAndHiddenOnesFromTheHeaderMenu) {
    TradeTable table(kit::TradesModel::model(sampleRun("/runs/table1")));
    EXPECT_EQ(shownTitles(table), (QStringList{"Ticker", "Side", "Entry", "Exit", "P&L", "Return", "Qty", "Bars", "Exit Reason"}));
    QMenu* menu = table.columnMenu();
    QAction* mae = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "MAE") mae = a;
    ASSERT_NE(mae, nullptr);
    EXPECT_FALSE(mae->isChecked());
    mae->setChecked(true);
    EXPECT_TRUE(shownTitles(table).contains("MAE"));
    delete menu;
}

TEST(TradeTable, APortfolioRunHasAFixedStrategyColumnFirst) {
    auto run = sampleRun("/runs/table2");
    run.portfolio = core::RunPortfolio{};
    TradeTable table(kit::TradesModel::model(run));
    EXPECT_EQ(table.tableModel()->columns().front(), TradeColumn::strategy);
    QMenu* menu = table.columnMenu();
    for (QAction* a : menu->actions()) EXPECT_NE(a->text(), "Strategy");
    delete menu;
}

TEST(TradeTable, HeaderSortsAndSelectionFollowsBothWays) {
    auto model = kit::TradesModel::model(sampleRun("/runs/table3"));
    TradeTable table(model);
    table.resize(900, 400);
    table.show();
    const int exitColumn = 3;
    table.horizontalHeader()->setSortIndicator(exitColumn, Qt::AscendingOrder);
    ASSERT_EQ(model->rows().size(), 3u);
    EXPECT_EQ(model->rows()[0]->tradeID(), 3);
    EXPECT_EQ(model->rows()[2]->tradeID(), 2);  // open: last
    EXPECT_EQ(table.currentIndex().row(), 1);   // trade 1 stays selected where it now sits

    press(&table, Qt::Key_Down);
    EXPECT_EQ(model->selection(), 2);
    press(&table, Qt::Key_Up);
    press(&table, Qt::Key_Up);
    EXPECT_EQ(model->selection(), 3);
    model->setSelection(2);
    EXPECT_EQ(table.currentIndex().row(), 2);
}

TEST(TradeTable, CopyAndTheContextMenu) {
    auto model = kit::TradesModel::model(sampleRun("/runs/table4"));
    TradeTable table(model);
    table.resize(900, 400);
    table.show();
    std::vector<std::pair<core::Day, core::Day>> shown;
    table.setShowOnChart([&](const kit::TradeItem&, core::Day from, core::Day to) { shown.push_back({from, to}); });

    QApplication::clipboard()->setText("before");
    model->setSelection(std::nullopt);
    press(&table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");  // nothing selected: left alone
    model->setSelection(1);
    press(&table, Qt::Key_C, Qt::ControlModifier);
    const QStringList fields = QApplication::clipboard()->text().split('\t');
    ASSERT_EQ(fields.size(), 11);
    EXPECT_EQ(fields[0], "AA");
    EXPECT_EQ(fields[10], "Stop loss");

    // The menu of the row under the pointer: Show on Chart over the open trade's entry day.
    const QRect openRow = table.visualRect(table.model()->index(1, 0));
    QMenu* menu = table.rowMenu(openRow.center());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "Show on Chart");
    EXPECT_EQ(menu->actions()[2]->text(), "Copy");
    menu->actions()[0]->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, test::day("2021-04-01"));
    EXPECT_EQ(shown[0].second, test::day("2021-04-01"));
    menu->actions()[2]->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("BB\tLong"));
    delete menu;
    EXPECT_EQ(table.rowMenu(QPoint(10, 380)), nullptr);  // empty space below the rows

    model->setSelection(1);
    press(&table, Qt::Key_Return);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], std::make_pair(test::day("2021-03-01"), test::day("2021-03-05")));
}

TEST(TradeTable, NoticeWhenNothingIsListed) {
    auto model = kit::TradesModel::model(sampleRun("/runs/table5"));
    TradeTable table(model);
    EXPECT_TRUE(table.noticeTitle().isEmpty());
    model->setFilter(kit::TradeFilter::short_);
    EXPECT_EQ(table.noticeTitle(), "No Short Trades");
    EXPECT_EQ(table.noticeDescription(), "No trade in this run matches the filter.");
    model->setFilter(kit::TradeFilter::all);
    model->setQuery("xyz");
    EXPECT_EQ(table.noticeTitle(), "No Results for \u201Cxyz\u201D");
    EXPECT_EQ(table.noticeDescription(), "Check the spelling or try a new search.");
}

TEST(TradeTable, MoneyAndReturnCellsTakeTheirTonesInkAndExcursionsStayGrey) {
    auto zero = test::trade({.id = 4, .security = 10, .entry = "2021-05-03", .exit = "2021-05-07", .pnl = 0});
    auto foreign = test::trade({.id = 5, .security = 20, .entry = "2021-06-01", .exit = "2021-06-04", .pnl = 15});
    foreign.foreign = true;
    foreign.currency = *core::Currency::fromRaw("EUR");
    auto run = test::tradeRun({test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-05", .pnl = -20}),
                               test::trade({.id = 2, .security = 20, .entry = "2021-04-01", .exit = "2021-04-09", .pnl = 30}),
                               zero, foreign},
                              "/runs/tones");
    TradeTable table(kit::TradesModel::model(run));
    auto* m = table.tableModel();
    auto column = [&](TradeColumn c) {
        const auto& cols = m->columns();
        return int(std::find(cols.begin(), cols.end(), c) - cols.begin());
    };
    const QPalette pal = QApplication::palette();
    auto ink = [&](int row, TradeColumn c) { return m->index(row, column(c)).data(Qt::ForegroundRole).value<QColor>(); };
    auto text = [&](int row, TradeColumn c) { return m->index(row, column(c)).data(Qt::DisplayRole).toString(); };
    struct Case {
        int row;
        kit::Tone pnl, ret;
    };
    for (const Case& c : {Case{0, kit::Tone::loss, kit::Tone::loss}, Case{1, kit::Tone::gain, kit::Tone::gain},
                          Case{2, kit::Tone::neutral, kit::Tone::neutral}, Case{3, kit::Tone::gain, kit::Tone::missing}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(ink(c.row, TradeColumn::pnl), app::toneInk(c.pnl, pal));
        EXPECT_EQ(ink(c.row, TradeColumn::ret), app::toneInk(c.ret, pal));
        EXPECT_EQ(ink(c.row, TradeColumn::mae), app::Palette::secondary(pal));  // a loss, yet grey
        EXPECT_EQ(ink(c.row, TradeColumn::mfe), app::Palette::secondary(pal));
    }
    EXPECT_FALSE(text(2, TradeColumn::pnl).startsWith('+'));
    EXPECT_FALSE(text(2, TradeColumn::pnl).startsWith('-'));
    EXPECT_TRUE(text(1, TradeColumn::pnl).startsWith('+'));
    EXPECT_EQ(m->index(3, column(TradeColumn::ret)).data(Qt::ToolTipRole).toString(),
              QString::fromUtf8("No return: its prices are in EUR and its P&L in the account\u2019s currency"));
    EXPECT_EQ(m->index(0, column(TradeColumn::ret)).data(Qt::ToolTipRole).toString(),
              QString::fromUtf8("P&L over the entry notional (quantity \u00D7 entry price)"));
}

TEST(TradeTable, ReturnToneReadsTheTextsSign) {
    using M = app::TradeTableModel;
    EXPECT_EQ(M::returnTone("+1.25%", true), kit::Tone::gain);
    EXPECT_EQ(M::returnTone("-0.40%", true), kit::Tone::loss);
    EXPECT_EQ(M::returnTone(QString::fromUtf8("\u22120.40%"), true), kit::Tone::loss);
    EXPECT_EQ(M::returnTone("0.00%", true), kit::Tone::neutral);
    EXPECT_EQ(M::returnTone(QString::fromUtf8("\u2014"), false), kit::Tone::missing);
    EXPECT_EQ(M::returnTone("", false), kit::Tone::missing);
}
