// The trade list as a user works it: the columns shown at first, sorting from the header, the
// selection that the model and the table share, copying a trade, the context menu, and the notice
// when nothing is listed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <map>
#include <tuple>

#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/TableStyle.h"
#include "app/Trades/TradeTable.h"
#include "kit/Design/DateText.h"
#include "kit/Trades/TradeRuns.h"
#include "kit/Trades/TradeText.h"
#include "support/TableLook.h"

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

TEST(TradeTable, TickerTooltipsAndTheDoubtfulMarkShowTheFirstDoubtfulDay) {
    auto run = test::tradeRun({
        test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-09", .pnl = 5}),
        test::trade({.id = 2, .security = 99, .entry = "2021-04-01", .exit = "2021-04-05", .pnl = 3}),
        test::trade({.id = 3, .security = 20, .entry = "2021-05-03", .exit = "2021-05-07", .pnl = 1}),
    }, "/runs/tableDoubtful");
    run.symbols[1].exchange = core::Exchange{""};  // Beta without an exchange
    auto model = kit::TradesModel::model(run);
    TradeTable table(model);
    table.resize(900, 300);
    table.show();
    auto* m = table.tableModel();
    auto tip = [&](int row) { return m->data(m->index(row, 0), Qt::ToolTipRole).toString(); };
    EXPECT_EQ(tip(0), QString::fromStdString("Alpha Corp \u00B7 " + core::Exchange{"NYSE"}.name()));
    EXPECT_EQ(tip(1), "Security 99");
    EXPECT_EQ(tip(2), "Beta Inc");
    EXPECT_FALSE(table.doubtfulMarkAt(table.visualRect(m->index(0, 0)).center()));

    // Trade 1 held through two doubted days: one mark naming both, the first day to see.
    core::RunBreakdown analysis;
    analysis.doubtful = core::RunBreakdown::Doubtful{};
    core::RunBreakdown::DoubtfulTrade doubted;
    doubted.tradeID = 1;
    doubted.findings = {{"SUSPECT_SPLIT", test::day("2021-03-04")}, {"PRICE_SPIKE", test::day("2021-03-02")}};
    analysis.doubtful->trades.push_back(doubted);
    model->takeDoubtful(std::string("fp"), analysis);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(kit::TradeText::doubtfulHelp(doubted.findings, us),
              "Held through days the quality report doubts: Possible missing splits on Mar 4, 2021; PRICE_SPIKE on Mar 2, "
              "2021. "
              "Click to see Mar 4, 2021 on the Chart.");
    EXPECT_TRUE(tip(0).startsWith(QString::fromStdString("Alpha Corp \u00B7 ")));
    EXPECT_TRUE(tip(0).contains("Possible missing splits on ")) << tip(0).toStdString();
    EXPECT_TRUE(m->data(m->index(0, 0), Qt::DisplayRole).toString().endsWith(QStringLiteral("\u26A0")));
    EXPECT_FALSE(m->data(m->index(1, 0), Qt::DisplayRole).toString().contains(QStringLiteral("\u26A0")));

    std::vector<std::tuple<int64_t, core::Day, core::Day>> shown;
    table.setShowOnChart([&](const kit::TradeItem& item, core::Day from, core::Day to) { shown.emplace_back(item.tradeID(), from, to); });
    const QRect cell = table.visualRect(m->index(0, 0));
    const QPoint onMark(cell.right() - 3, cell.center().y());
    ASSERT_EQ(table.doubtfulMarkAt(onMark), model->items()[0].id());
    EXPECT_FALSE(table.doubtfulMarkAt(QPoint(cell.left() + 2, cell.center().y())));  // on the ticker's text
    QMouseEvent down(QEvent::MouseButtonPress, onMark, table.viewport()->mapToGlobal(onMark), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, onMark, table.viewport()->mapToGlobal(onMark), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &down);
    QApplication::sendEvent(table.viewport(), &up);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::get<0>(shown[0]), 1);
    EXPECT_EQ(std::get<1>(shown[0]), test::day("2021-03-04"));  // the first finding's day, not the earlier second
    EXPECT_EQ(std::get<2>(shown[0]), test::day("2021-03-04"));
}

TEST(TradeTable, ColumnsOpenAtTheirIdealWidthAndResizeWithinTheirBounds) {
    auto run = sampleRun("/runs/tableWidths");
    TradeTable table(kit::TradesModel::model(run));
    const auto& cols = table.tableModel()->columns();
    auto at = [&](TradeColumn c) { return int(std::find(cols.begin(), cols.end(), c) - cols.begin()); };
    EXPECT_EQ(table.columnWidth(at(TradeColumn::ticker)), 70);
    EXPECT_EQ(table.columnWidth(at(TradeColumn::qty)), 56);
    table.horizontalHeader()->resizeSection(at(TradeColumn::ticker), 400);
    EXPECT_EQ(table.columnWidth(at(TradeColumn::ticker)), 120);
    table.horizontalHeader()->resizeSection(at(TradeColumn::pnl), 10);
    EXPECT_EQ(table.columnWidth(at(TradeColumn::pnl)), 72);
    table.horizontalHeader()->resizeSection(at(TradeColumn::qty), 500);
    EXPECT_EQ(table.columnWidth(at(TradeColumn::qty)), 96);
    // A security traded in steps of 10^-8 widens the quantity column.
    run.symbols[0].decimals = 8;
    EXPECT_EQ(app::TradeTableModel::widths(TradeColumn::qty, run).ideal, 120);
    EXPECT_EQ(app::TradeTableModel::widths(TradeColumn::qty, run).max, 160);
}

// Every cell's text shows whole, its figures never cut to an ellipsis: a column is as wide as its
// widest text with the cell's margins, at first and after the user narrows it, and a pane too narrow
// for them all scrolls sideways.
TEST(TradeTable, EveryCellsTextShowsWholeWhenThePaneNarrows) {
    auto run = test::tradeRun({
        test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-12-28", .pnl = -123456.78,
                     .reason = core::FillReason::corporateAction, .entryPrice = 1234.5, .qty = 1000}),
        test::trade({.id = 2, .security = 20, .entry = "2021-04-01", .exit = "2021-09-30", .pnl = 98765.43,
                     .reason = core::FillReason::trailingStop, .entryPrice = 2.5, .qty = 40000}),
        test::trade({.id = 3, .security = 20, .entry = "2021-01-04", .exit = "2021-01-08", .pnl = 10}),
    }, "/runs/tableWhole");
    TradeTable table(kit::TradesModel::model(run));
    for (int c = 0; c < table.model()->columnCount(); ++c) table.setColumnHidden(c, false);
    table.resize(520, 300);
    table.show();
    QApplication::processEvents();
    auto cutCells = [&] {
        QStringList cut;
        for (int c = 0; c < table.model()->columnCount(); ++c) {
            const auto column = table.tableModel()->columns()[size_t(c)];
            if (column == TradeColumn::flags) continue;  // free text, cut at its end
            if (table.isColumnHidden(c)) {
                EXPECT_TRUE(table.steppedAside().count(c)) << "a column hidden that the user shows";
                continue;
            }
            for (int r = 0; r < table.model()->rowCount(); ++r) {
                const QModelIndex i = table.model()->index(r, c);
                const QVariant font = i.data(Qt::FontRole);
                const QFontMetrics m(font.isValid() ? font.value<QFont>() : table.font());
                const QString text = i.data().toString();
                const int room = table.columnWidth(c) - 2 * app::TableStyle::cellMargin;
                if (m.horizontalAdvance(text) > room) cut << text;
            }
        }
        return cut;
    };
    EXPECT_EQ(cutCells(), QStringList());
    EXPECT_TRUE(table.horizontalScrollBar()->maximum() > 0) << "the columns run past a narrow pane";
    // Narrowed by hand as far as a column goes.
    for (int c = 0; c < table.model()->columnCount(); ++c) table.horizontalHeader()->resizeSection(c, 10);
    EXPECT_EQ(cutCells(), QStringList());
}

// A pane narrower than the columns as they open: the columns first give up the room they hold
// beyond their widest text, so the table stays in the pane whole; narrower still, the dates go
// short; given room again, every column takes back its width; and a pane too narrow for the
// figures, dates and tickers whole scrolls sideways rather than cut them.
TEST(TradeTable, ANarrowPaneKeepsTheTableInItWhileOnlyTheExitReasonNeedsToGiveWay) {
    test::InTheApplicationsStyle style;
    // More rows than the pane shows, so the vertical scroll bar takes its share of the width.
    std::vector<core::TradeRow> trades = {test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-12-28",
                                                       .pnl = -1234.56, .reason = core::FillReason::corporateAction})};
    for (int i = 2; i <= 40; ++i)
        trades.push_back(test::trade({.id = i, .security = 20, .entry = "2021-04-01", .exit = "2021-09-30", .pnl = 987.65,
                                      .reason = core::FillReason::exitSignal}));
    const auto run = test::tradeRun(trades, "/runs/tableNarrow");
    TradeTable table(kit::TradesModel::model(run));
    table.resize(1100, 300);
    table.show();
    QApplication::processEvents();
    const auto& cols = table.tableModel()->columns();
    const int reason = int(std::find(cols.begin(), cols.end(), TradeColumn::exitReason) - cols.begin());
    const QHeaderView* header = table.horizontalHeader();
    ASSERT_EQ(header->logicalIndex(header->count() - 1), int(cols.size()) - 1);
    ASSERT_FALSE(table.isColumnHidden(reason));
    const int chrome = table.width() - table.viewport()->width();
    // The widths the shown columns open at, what each needs for its widest text, and the least the
    // exit reason may take.
    std::map<int, int> opened;
    int openedSum = 0, wholeSum = 0;
    for (int c = 0; c < int(cols.size()); ++c) {
        if (table.isColumnHidden(c)) continue;
        const int whole = std::max(table.columnWidths(c).min, app::TableStyle::titleWidth(header, c));
        opened[c] = c == reason ? whole : table.columnWidth(c);
        openedSum += opened[c];
        wholeSum += whole;
    }
    const int reasonLeast = app::TradeTableModel::widths(TradeColumn::exitReason, run).min;
    const int leastSum = wholeSum - std::max(table.columnWidths(reason).min, app::TableStyle::titleWidth(header, reason)) + reasonLeast;
    ASSERT_GT(openedSum, wholeSum + 8) << "a column opens wider than its text";
    ASSERT_GT(wholeSum, leastSum + 20) << "the exit reason needs more than its least";
    const auto at = [&](int viewport) {
        table.resize(viewport + chrome, 300);
        QApplication::processEvents();
    };
    const QModelIndex corporate = table.model()->index(table.tableModel()->rowOf(1), reason);
    ASSERT_EQ(corporate.data().toString(), QStringLiteral("Corporate action"));

    // Room for every column as it opens, the exit reason as wide as its text.
    at(openedSum + 2);
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(test::columnsEnd(table), table.viewport()->width());
    for (const auto& [c, width] : opened)
        if (c != reason) {
            EXPECT_EQ(table.columnWidth(c), width) << app::TradeTableModel::title(cols[size_t(c)]).toStdString();
        }

    at(wholeSum + 2);
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(test::columnsEnd(table), table.viewport()->width());
    auto cut = test::cutTexts(table);
    EXPECT_TRUE(cut.empty()) << test::joined(cut);

    // Narrower, a column the trade's title line repeats steps aside before the exit reason is cut
    // (see the next test), and the dates stay whole.
    at((wholeSum + leastSum) / 2);
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(test::columnsEnd(table), table.viewport()->width());
    EXPECT_FALSE(table.steppedAside().empty());
    EXPECT_FALSE(table.tableModel()->shortDates());
    cut = test::cutTexts(table);
    EXPECT_TRUE(cut.empty()) << test::joined(cut);
    EXPECT_EQ(corporate.data(Qt::ToolTipRole).toString(), QStringLiteral("Corporate action"));

    at(1100 - chrome);
    for (const auto& [c, width] : opened)
        if (c != reason) {
            EXPECT_EQ(table.columnWidth(c), width) << app::TradeTableModel::title(cols[size_t(c)]).toStdString();
        }
    cut = test::cutTexts(table);
    EXPECT_TRUE(cut.empty()) << test::joined(cut);

    // Narrower, columns step aside before anything scrolls (see below); a pane too narrow for what
    // is left whole scrolls sideways rather than cut it.
    at(leastSum - 30);
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(table.steppedAside().empty());
    at(200);
    EXPECT_GT(table.horizontalScrollBar()->maximum(), 0) << "the figures and dates are kept whole";
    cut = test::cutTexts(table);
    EXPECT_TRUE(cut.empty()) << test::joined(cut);
    at(1100 - chrome);

    // A table sized before it is shown, its scroll bar coming as it shows, fits the pane it then has.
    TradeTable narrow(kit::TradesModel::model(run));
    narrow.resize(wholeSum + 2 + chrome, 300);
    narrow.show();
    QApplication::processEvents();
    ASSERT_TRUE(narrow.verticalScrollBar()->isVisible());
    EXPECT_EQ(narrow.horizontalScrollBar()->maximum(), 0);
    cut = test::cutTexts(narrow);
    EXPECT_TRUE(cut.empty()) << test::joined(cut);
}

// As the pane narrows past what the columns need whole, the table never scrolls sideways and cuts
// no figure, date or ticker: first Bars, Side and Qty step aside in that order (the trade's title
// line under the list says them); then the exit reason is cut, its title whole and the reason whole
// in its tooltip, and narrower still it steps aside too; only then do the dates take the locale's
// short figures, so down to the least window's pane a date reads as the title line writes it. They
// come back as the pane widens. The columns stepped aside stay the user's: the header's menu shows
// them checked and the stored choices show them.
TEST(TradeTable, ANarrowPaneStepsColumnsAsideThenWritesShortDatesRatherThanScroll) {
    test::InTheApplicationsStyle style;
    std::vector<core::TradeRow> trades = {test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-12-28",
                                                       .pnl = -1234.56, .reason = core::FillReason::corporateAction, .qty = 2500})};
    for (int i = 2; i <= 40; ++i)
        trades.push_back(test::trade({.id = i, .security = 20, .entry = "2021-04-01", .exit = "2021-09-30", .pnl = 987.65,
                                      .barsHeld = 123, .reason = core::FillReason::exitSignal}));
    const auto run = test::tradeRun(trades, "/runs/tableStepAside");
    TradeTable table(kit::TradesModel::model(run));
    table.resize(1100, 300);
    table.show();
    QApplication::processEvents();
    const auto& cols = table.tableModel()->columns();
    const auto logical = [&](TradeColumn c) { return int(std::find(cols.begin(), cols.end(), c) - cols.begin()); };
    const QStringList nine = shownTitles(table);
    ASSERT_EQ(nine.size(), 9);
    std::map<int, int> opened;
    for (int c = 0; c < int(cols.size()); ++c)
        if (!table.isColumnHidden(c)) opened[c] = table.columnWidth(c);
    const int chrome = table.width() - table.viewport()->width();
    const std::vector<int> order{logical(TradeColumn::bars), logical(TradeColumn::side), logical(TradeColumn::qty),
                                 logical(TradeColumn::exitReason)};
    const QModelIndex entry = table.model()->index(table.tableModel()->rowOf(1), logical(TradeColumn::entry));
    bool wasShort = false;
    size_t wasAside = 0;
    int steppedAt = 0;
    QByteArray narrowState;
    int shortAt = 0;
    // Down past the pane the least window leaves the Trades tab beside the inspector (about 430).
    for (int viewport = 700; viewport >= 360; viewport -= 10) {
        SCOPED_TRACE(viewport);
        table.resize(viewport + chrome, 300);
        QApplication::processEvents();
        EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0) << "the table scrolls sideways";
        EXPECT_LE(test::columnsEnd(table), table.viewport()->width());
        // Bars, Side, Qty and the exit reason in that order, then short dates; never back while
        // narrowing.
        const bool isShort = table.tableModel()->shortDates();
        const auto& aside = table.steppedAside();
        // Nothing cut but the exit reason, and that only once the three have stepped aside.
        for (const std::string& cut : test::cutTexts(table)) {
            EXPECT_EQ(cut, "Exit Reason: Corporate action");
            EXPECT_EQ(aside.size(), 3u) << cut;
        }
        EXPECT_TRUE(!isShort || aside.size() == order.size()) << "the dates went short while a column could step aside";
        for (size_t i = 0; i < aside.size(); ++i) EXPECT_TRUE(aside.count(order[i])) << "stepped aside out of order";
        EXPECT_GE(isShort, wasShort);
        EXPECT_GE(aside.size(), wasAside);
        for (const int c : aside) EXPECT_TRUE(table.isColumnHidden(c));
        wasShort = isShort;
        wasAside = aside.size();
        if (!aside.empty() && !steppedAt) steppedAt = viewport;
        if (isShort && !shortAt) shortAt = viewport;
        EXPECT_EQ(entry.data().toString(), QString::fromStdString(isShort ? kit::DateText::numeric(run.trades.front().entry)
                                                                           : kit::DateText::compact(run.trades.front().entry)));
        if (aside.size() >= 3 && narrowState.isEmpty()) {
            // The stepped-aside columns are still the user's: checked in the menu, stored as shown.
            QMenu* menu = table.columnMenu();
            for (QAction* a : menu->actions()) EXPECT_TRUE(a->isChecked() || !nine.contains(a->text())) << a->text().toStdString();
            delete menu;
            narrowState = table.columnState();
        }
    }
    EXPECT_TRUE(wasShort) << "the dates never went short";
    // In the least window's pane the dates still read as the trade's title line writes them.
    EXPECT_LT(shortAt, 430);
    EXPECT_GE(wasAside, 3u) << "Bars, Side and Qty never all stepped aside";
    EXPECT_GT(steppedAt, 0);
    EXPECT_EQ(entry.data(Qt::ToolTipRole).toString(), QString::fromStdString(kit::DateText::formatted(run.trades.front().entry)));
    // Too narrow even for what is left: it scrolls sideways rather than cut a figure or a date.
    table.resize(300 + chrome, 300);
    QApplication::processEvents();
    EXPECT_GT(table.horizontalScrollBar()->maximum(), 0);
    for (const std::string& cut : test::cutTexts(table)) EXPECT_EQ(cut, "Exit Reason: Corporate action");
    // Wide again: the dates compact, every column back at the width it opened at.
    table.resize(1100, 300);
    QApplication::processEvents();
    EXPECT_FALSE(table.tableModel()->shortDates());
    EXPECT_TRUE(table.steppedAside().empty());
    EXPECT_EQ(shownTitles(table), nine);
    for (const auto& [c, width] : opened)
        if (c != logical(TradeColumn::exitReason)) {
            EXPECT_EQ(table.columnWidth(c), width) << app::TradeTableModel::title(cols[size_t(c)]).toStdString();
        }
    // The choices stored at the narrowest pane, restored in a wide one, show all nine columns.
    ASSERT_FALSE(narrowState.isEmpty());
    TradeTable restored(kit::TradesModel::model(run));
    restored.resize(1100, 300);
    restored.show();
    restored.restoreColumnState(narrowState);
    QApplication::processEvents();
    EXPECT_EQ(shownTitles(restored), nine);
    EXPECT_EQ(restored.columnWidth(logical(TradeColumn::entry)), opened[logical(TradeColumn::entry)]);
}

// Figures wider than the columns' set widths (a five-figure P&L, a return of more than 10 %, a
// date with a two-digit day): every cell and title is drawn whole, the last column runs to the
// pane's edge and the table has the look every table shares.
TEST(TradeTable, WideFiguresAndTitlesAreDrawnWholeAndTheColumnsFillThePane) {
    test::InTheApplicationsStyle style;
    TradeTable table(kit::TradesModel::model(test::tradeRun({
        test::trade({.id = 1, .security = 10, .entry = "2021-12-22", .exit = "2021-12-29", .pnl = -23456.78, .barsHeld = 1234,
                     .reason = core::FillReason::stop, .entryPrice = 2000, .qty = 1000000}),
        test::trade({.id = 2, .security = 20, .entry = "2021-11-30", .exit = "2021-12-31", .pnl = 98765.43, .qty = 500}),
        test::trade({.id = 3, .security = 20, .entry = "2021-09-28", .pnl = 12.5}),
    }, "/runs/tableWide")));
    table.resize(1100, 300);
    table.show();
    QApplication::processEvents();
    const auto cut = test::cutTexts(table);
    EXPECT_TRUE(cut.empty()) << test::joined(cut);
    EXPECT_TRUE(test::rowsReachThePanesEdge(table));
    EXPECT_TRUE(test::hasTheTableLook(table));
}

TEST(TradeTable, ANewSortOrFilterRevealsTheSelectedTradeButTypingDoesNot) {
    std::vector<core::TradeRow> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back(test::trade({.id = i + 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-05", .pnl = double(i + 1)}));
    auto model = kit::TradesModel::model(test::tradeRun(rows, "/runs/tableReveal"));
    TradeTable table(model);
    table.resize(700, 300);
    table.show();
    QApplication::processEvents();
    model->setSelection(model->items()[150].id());
    QApplication::processEvents();
    EXPECT_GT(table.verticalScrollBar()->value(), 0);  // moving the selection brings it into view

    table.verticalScrollBar()->setValue(0);
    model->setQuery("pnl>100");  // the selected trade (P&L 151) stays listed, 50 rows down
    QApplication::processEvents();
    EXPECT_EQ(model->rows().size(), 100u);
    EXPECT_EQ(table.tableModel()->rowOf(model->selection()), 50);
    EXPECT_EQ(table.verticalScrollBar()->value(), 0);

    model->setSortOrder({{kit::TradeSort::Column::pnl, false}});  // a new sort shows it again
    QApplication::processEvents();
    EXPECT_GT(table.verticalScrollBar()->value(), 0);
    const QRect selected = table.visualRect(table.tableModel()->index(table.tableModel()->rowOf(model->selection()), 0));
    EXPECT_TRUE(table.viewport()->rect().intersects(selected));
}

// Under a locale whose figures are longer than the columns' set widths ("−187,68 US$", "−1,89 %",
// "19 okt. 2015"), each figure is drawn whole wherever the pane holds the columns whole: in a table
// opened fresh and in one restoring column choices stored under another locale, at the widths of
// a wide pane and of one beside the inspector; the exit reason alone may give way.
TEST(TradeTable, FiguresOfALongerLocaleShowWholeWhereThePaneHoldsThem) {
    test::InTheApplicationsStyle style;
    std::vector<core::TradeRow> trades;
    for (int i = 1; i <= 30; ++i)
        trades.push_back(test::trade({.id = i, .security = 10 + i % 3, .entry = "2015-10-19", .exit = "2015-10-23",
                                      .pnl = i % 2 ? -187.68 - i : 12345.67 + i, .reason = core::FillReason::exitSignal,
                                      .entryPrice = 26.99, .qty = 1021}));
    const auto run = test::tradeRun(trades, "/runs/tableLocale");
    // The column choices stored by a table under the locale the test runs in.
    QByteArray stored;
    {
        TradeTable table(kit::TradesModel::model(run));
        table.resize(1000, 300);
        table.show();
        QApplication::processEvents();
        stored = table.columnState();
    }
    const QLocale before;
    for (const char* name : {"sv_SE", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        for (const bool restored : {false, true})
            for (const int width : {1000, 760, 640}) {
                TradeTable table(kit::TradesModel::model(test::tradeRun(trades, std::string("/runs/tableLocale-") + name)));
                table.resize(width, 300);
                table.show();
                if (restored) table.restoreColumnState(stored);
                QApplication::processEvents();
                const std::string what = std::string(name) + (restored ? " restored" : " fresh") + " at " + std::to_string(width);
                const QModelIndex pnl = table.model()->index(0, int(TradeColumn::pnl));
                ASSERT_TRUE(pnl.data().toString().contains(QChar(','))) << what << " " << pnl.data().toString().toStdString();
                ASSERT_EQ(table.horizontalScrollBar()->maximum(), 0) << what;
                for (const std::string& cut : test::cutTexts(table))
                    EXPECT_EQ(cut.rfind("Exit Reason: ", 0), 0u) << what << ": " << cut;
            }
    }
    QLocale::setDefault(before);
}

// An open trade says what it is marked at: an ordinary one at the run's last close; one whose
// security's bars ended while it was held names its last bar in the cell, whole, and in the tooltip.
TEST(TradeTable, AnOpenTradeWhoseBarsEndedShowsItsLastBarInTheExitColumn) {
    test::InTheApplicationsStyle style;
    auto run = sampleRun("/runs/tableLastBar");
    run.trades.push_back(test::trade({.id = 4, .security = 10, .entry = "2021-05-03", .pnl = 4}));
    run.warnings.push_back({.code = "DATA_ENDS_WHILE_HELD", .date = test::day("2021-05-14"), .security = core::SecurityID{10},
                            .message = "AA has no bars after 2021-05-14: its position is held at that close to the end of the run"});
    TradeTable table(kit::TradesModel::model(run));
    table.resize(1000, 300);
    table.show();
    QApplication::processEvents();
    const auto& cols = table.tableModel()->columns();
    const int exit = int(std::find(cols.begin(), cols.end(), TradeColumn::exit) - cols.begin());
    std::map<int64_t, QModelIndex> byTrade;
    for (int r = 0; r < table.model()->rowCount(); ++r) {
        const QModelIndex at = table.model()->index(r, exit);
        byTrade[at.data(Qt::UserRole).toLongLong()] = at;
    }
    ASSERT_EQ(byTrade.size(), 4u);
    const QString lastBar = QString::fromStdString(kit::DateText::day(test::day("2021-05-14")));
    EXPECT_EQ(byTrade[4].data().toString(), QStringLiteral("Open \u00b7 last bar ") + lastBar);
    EXPECT_EQ(byTrade[4].data(Qt::ToolTipRole).toString(),
              QStringLiteral("Still open at the end of the run: AA has no bars after %1, so its P&L is marked at that day\u2019s close")
                  .arg(lastBar));
    // Trade 2 is open in BB, whose bars go on.
    EXPECT_EQ(byTrade[2].data().toString(), QStringLiteral("Open"));
    EXPECT_EQ(byTrade[2].data(Qt::ToolTipRole).toString(),
              QStringLiteral("Still open at the end of the run: its P&L is marked at the last close"));
    // Open, the exit is drawn in the open tag's ink; a closed trade's date in the table's own.
    const QColor tagInk = app::Palette::secondary(QApplication::palette());
    EXPECT_EQ(byTrade[4].data(Qt::ForegroundRole).value<QColor>(), tagInk);
    EXPECT_EQ(byTrade[2].data(Qt::ForegroundRole).value<QColor>(), tagInk);
    EXPECT_FALSE(byTrade[1].data(Qt::ForegroundRole).isValid());
    for (const std::string& cut : test::cutTexts(table)) EXPECT_EQ(cut.rfind("Exit Reason: ", 0), 0u) << cut;
}
