// The grid of next-session orders: its heading and columns by what the list holds, the lines under
// a ticker, the inks of the actions and the late warning, and choosing and copying rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "app/Design/Palette.h"
#include "app/Orders/OrderGrid.h"
#include "support/SampleRun.h"

using namespace qm;
using Order = core::NextOrders::Order;

namespace {

Order stock(const char* ticker, core::Side side, int64_t shares, int64_t valueUnits) {
    Order o;
    o.ticker = ticker;
    o.action = side;
    o.steps = shares;
    o.value = core::Money{valueUnits * 1'000'000};
    o.strategy = "rsi2_pullback";
    o.reason = "rsi2 < entry_level";
    return o;
}

Order future(std::optional<int64_t> pointValueUnits) {
    Order o = stock("ES", core::Side::short_, 2, 520'000);
    o.contract = "ESH6";
    if (pointValueUnits) o.pointValue = core::Money{*pointValueUnits * 1'000'000};
    return o;
}

Order yenPair() {
    Order o = stock("USDJPY", core::Side::buy, 100'000, 15'432'123);
    o.forex = true;
    o.currency = *core::Currency::fromRaw("JPY");
    o.value = core::Money{15'432'123'456'789};
    return o;
}

class OrderGridTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

}  // namespace

TEST_F(OrderGridTest, TheQuantityHeadingFollowsTheWholeList) {
    struct Case {
        std::vector<Order> orders;
        QString heading;
    };
    Order coin = stock("BTC", core::Side::buy, 12'345, 800);
    coin.coin = true;
    coin.decimals = 4;
    const std::vector<Case> cases = {
        {{stock("AAA", core::Side::buy, 100, 5'000)}, QStringLiteral("Shares")},
        {{stock("AAA", core::Side::buy, 100, 5'000), yenPair()}, QStringLiteral("Shares")},
        {{stock("AAA", core::Side::buy, 100, 5'000), stock("BBB", core::Side::sell, 5, 300), coin}, QStringLiteral("Quantity")},
        {{future(50), stock("AAA", core::Side::buy, 100, 5'000)}, QStringLiteral("Quantity")},
        {{}, QStringLiteral("Shares")},
    };
    for (const auto& c : cases) {
        app::OrderGrid grid(c.orders, false);
        EXPECT_EQ(grid.headers().at(2), c.heading);
    }
    app::OrderGrid coins({coin}, false);
    EXPECT_EQ(coins.cellTexts(0).at(2), QStringLiteral("1.2345"));
}

TEST_F(OrderGridTest, TheStrategyColumnSitsBetweenValueAndReason) {
    const std::vector<Order> orders{stock("AAA", core::Side::buy, 100, 5'000)};
    app::OrderGrid plain(orders, false);
    EXPECT_EQ(plain.headers(), (QStringList{"Ticker", "Action", "Shares", "Order", "Est. value", "Reason"}));
    app::OrderGrid portfolio(orders, true);
    EXPECT_EQ(portfolio.headers(), (QStringList{"Ticker", "Action", "Shares", "Order", "Est. value", "Strategy", "Reason"}));
    EXPECT_EQ(portfolio.cellTexts(0),
              (QStringList{"AAA", "Buy", "100", "Market on open", "$5,000", "rsi2_pullback", "rsi2 < entry_level"}));
    // An empty list has its header and nothing else.
    app::OrderGrid empty({}, true);
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_EQ(empty.columnCount(), 7);
    EXPECT_EQ(empty.copyText(), portfolio.headers().join('\t') + "\n");
}

TEST_F(OrderGridTest, UnderTheTickerComeTheContractOrPairThenTheName) {
    Order named = future(50);
    named.name = "E-mini S&P 500";
    Order limitless = stock("CCC", core::Side::buy, 10, 900);
    limitless.kind = core::OrderKind::limit;
    Order stop = stock("DDD", core::Side::sell, 10, 900);
    stop.kind = core::OrderKind::stop;
    stop.stop = core::Money{9'800'000};
    stop.name = "Delta Corp";
    app::OrderGrid grid({named, future(std::nullopt), yenPair(), limitless, stop}, false);
    EXPECT_EQ(grid.cellTexts(0).at(0), QStringLiteral("ES\nESH6, $50.00 a point\nE-mini S&P 500"));
    EXPECT_EQ(grid.cellTexts(1).at(0), QStringLiteral("ES\nESH6"));
    EXPECT_EQ(grid.cellTexts(2).at(0), QStringLiteral("USDJPY\nForex pair, in JPY"));
    // A yen value has no decimals.
    EXPECT_EQ(grid.cellTexts(2).at(4), QStringLiteral("\u00a515,432,123"));
    EXPECT_EQ(grid.cellTexts(3).at(3), QStringLiteral("Limit \u2014"));
    EXPECT_EQ(grid.cellTexts(4).at(3), QStringLiteral("Stop $9.80"));
    EXPECT_EQ(grid.cellTexts(4).at(0), QStringLiteral("DDD\nDelta Corp"));
    Order unvalued = stock("EEE", core::Side::buy, 1, 1);
    unvalued.value.reset();
    EXPECT_EQ(app::OrderGrid({unvalued}, false).cellTexts(0).at(4), QStringLiteral("\u2014"));
}

TEST_F(OrderGridTest, ActionsAreTonedAndLateOrdersWarn) {
    Order late = stock("BBB", core::Side::sell, 5, 300);
    late.dueSince = "2025-01-03";
    Order odd = stock("CCC", core::Side::cover, 5, 300);
    odd.dueSince = "soon";
    app::OrderGrid grid({stock("AAA", core::Side::buy, 100, 5'000), late, stock("DDD", core::Side::short_, 1, 1), odd}, false);
    using Ink = app::OrderGrid::Ink;
    const std::vector<std::pair<QString, Ink>> actions = {
        {"Buy", Ink::gain}, {"Sell", Ink::loss}, {"Short", Ink::loss}, {"Cover", Ink::gain}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(grid.cellTexts(r).at(1), actions[size_t(r)].first);
        EXPECT_EQ(grid.ink(r, 1), actions[size_t(r)].second);
    }
    EXPECT_EQ(grid.cellTexts(0).at(5), QStringLiteral("rsi2 < entry_level"));
    EXPECT_EQ(grid.cellTexts(1).at(5), QStringLiteral("rsi2 < entry_level\nLate: due since Jan 3, 2025"));
    EXPECT_EQ(grid.cellTexts(3).at(5), QStringLiteral("rsi2 < entry_level\nLate: due since soon"));
    EXPECT_EQ(grid.ink(1, 5, 0), Ink::secondary);
    EXPECT_EQ(grid.ink(1, 5, 1), Ink::warning);
    EXPECT_EQ(grid.ink(0, 0, 0), Ink::primary);
    EXPECT_EQ(grid.color(Ink::warning), app::Palette::warningInk(grid.palette()));
    EXPECT_EQ(grid.color(Ink::gain), app::Palette::gainInk(grid.palette()));
    EXPECT_EQ(grid.color(Ink::loss), app::Palette::lossInk(grid.palette()));
    // A row with two lines is taller than a row with one; rows don't overlap.
    EXPECT_GT(grid.cellRect(1, 5).height(), grid.cellRect(0, 5).height());
    for (int r = 1; r < 4; ++r) EXPECT_GT(grid.cellRect(r, 0).top(), grid.cellRect(r - 1, 5).bottom());
}

TEST_F(OrderGridTest, RowsAreChosenByClicksAndCopiedAsTabbedLines) {
    Order late = stock("BBB", core::Side::sell, 5, 300);
    late.dueSince = "2025-01-03";
    app::OrderGrid grid({stock("AAA", core::Side::buy, 100, 5'000), late, stock("CCC", core::Side::buy, 7, 70)}, false);
    grid.resize(900, 300);
    grid.show();
    QApplication::processEvents();
    const QString header = "Ticker\tAction\tShares\tOrder\tEst. value\tReason\n";
    const QString a = "AAA\tBuy\t100\tMarket on open\t$5,000\trsi2 < entry_level\n";
    const QString b = "BBB\tSell\t5\tMarket on open\t$300\trsi2 < entry_level (Late: due since Jan 3, 2025)\n";
    const QString c = "CCC\tBuy\t7\tMarket on open\t$70\trsi2 < entry_level\n";
    // Nothing chosen: every row.
    EXPECT_EQ(grid.copyText(), header + a + b + c);

    // A click on a row chooses it; Ctrl adds one.
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, grid.cellRect(2, 5).center());
    EXPECT_EQ(grid.selectedRows(), std::vector<int>{2});
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, grid.cellRect(0, 3).center());
    EXPECT_EQ(grid.selectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(grid.copyText(), header + a + c);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), header + a + c);
    // Shift extends from the last row clicked.
    grid.selectRow(1, Qt::ShiftModifier);
    EXPECT_EQ(grid.selectedRows(), (std::vector<int>{0, 1}));
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_TRUE(grid.selectedRows().empty());

    // The context menu over a row outside the choice copies that row; Copy All copies every one.
    QMenu* menu = grid.contextMenu(1);
    EXPECT_EQ(grid.selectedRows(), std::vector<int>{1});
    QStringList items;
    for (QAction* act : menu->actions())
        if (!act->isSeparator()) items << act->text();
    EXPECT_EQ(items, (QStringList{"Copy", "Copy All Orders", "Select All"}));
    menu->actions().at(0)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), header + b);
    menu->actions().at(1)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), header + a + b + c);
    delete menu;
    grid.selectAll();
    EXPECT_EQ(grid.contextMenu(0)->actions().at(0)->text(), QStringLiteral("Copy 3 Orders"));
    // A row is found where its cells are drawn, and in the gaps beside them.
    EXPECT_EQ(grid.rowAt(grid.cellRect(1, 0).center()), 1);
    EXPECT_EQ(grid.rowAt(grid.cellRect(1, 0).topLeft() - QPoint(0, 3)), 1);
    EXPECT_EQ(grid.rowAt(QPoint(5, 2)), -1);  // the header
    EXPECT_EQ(grid.rowAt(QPoint(5, grid.sizeHint().height() + 20)), -1);
    // A click outside the rows clears the choice.
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, QPoint(5, 2));
    EXPECT_TRUE(grid.selectedRows().empty());
}

// A reason wider than its column wraps at its words onto lines of its own inside the column, each
// whole; only a word longer than the column is cut, with "…", and shows whole in its tooltip.
TEST_F(OrderGridTest, AReasonWiderThanItsColumnWrapsAtItsWords) {
    Order o = stock("AAA", core::Side::sell, 4'827, 5'000);
    o.reason = "exit signal (the account holds 4,827, the strategy 1,262)";
    Order odd = stock("BBB", core::Side::buy, 10, 100);
    odd.reason = "entry_when_the_fast_average_crosses_over_the_slow_one";
    app::OrderGrid grid({o, odd}, false);
    const int reason = grid.columnCount() - 1;
    grid.resize(grid.sizeHint());
    EXPECT_EQ(grid.shownLines(0, reason), QStringList{QString::fromStdString(o.reason)});
    const int wide = grid.cellRect(0, reason).height();

    grid.resize(grid.cellRect(0, reason).left() + app::OrderGrid::leastReasonWidth, grid.sizeHint().height());
    const QStringList lines = grid.shownLines(0, reason);
    ASSERT_GE(lines.size(), 2) << "the reason keeps to its column";
    EXPECT_EQ(lines.join(' '), QString::fromStdString(o.reason)) << "every word is drawn, none cut";
    const QRect cell = grid.cellRect(0, reason);
    EXPECT_GT(cell.height(), wide) << "the row grows by the reason's lines";
    for (const QString& line : lines) EXPECT_LE(grid.fontMetrics().horizontalAdvance(line), cell.width()) << line.toStdString();
    EXPECT_LE(cell.right(), grid.width() - 1);
    EXPECT_EQ(grid.heightForWidth(grid.width()), grid.sizeHint().height() + (cell.height() - wide))
        << "the grid asks for the height its wrapped rows take";
    // The next row starts below the wrapped reason.
    EXPECT_GT(grid.cellRect(1, 0).top(), cell.bottom());
    // A single word too long for the column is cut at its end.
    const QStringList cut = grid.shownLines(1, reason);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut.front().endsWith(QChar(0x2026))) << cut.front().toStdString();
    // The other columns keep their text.
    EXPECT_EQ(grid.shownLines(0, 0), grid.cellTexts(0).at(0).split('\n'));
}

// A column is as wide as its widest line, so at its own width the grid cuts nothing: each name under
// a ticker is drawn whole, the widest one included, whatever fraction of a pixel its letters add up
// to.
TEST_F(OrderGridTest, AtItsOwnWidthEveryLineIsDrawnWhole) {
    const std::vector<std::string> names = {"Falcon Labs Corp.",        "Mariner Energy Inc.",  "Delta Therapeutics Corp.",
                                            "Yarrow Therapeutics Inc.", "Granite Brands Inc.", "Meridian Power Inc.",
                                            "Ironbridge Holdings Inc.", "Tidewater Industries Corp."};
    for (size_t widest = 0; widest < names.size(); ++widest) {
        SCOPED_TRACE(names[widest]);
        // Each name in turn is the longest of its list.
        std::vector<Order> orders;
        for (size_t i = 0; i <= widest; ++i) {
            Order o = stock("AAA", core::Side::buy, 100, 1'000);
            o.name = names[i];
            if (i != widest) o.name->resize(std::min(o.name->size(), size_t(8)));
            orders.push_back(o);
        }
        app::OrderGrid grid(orders, false);
        grid.resize(grid.sizeHint());
        for (int r = 0; r < grid.rowCount(); ++r)
            for (int c = 0; c < grid.columnCount(); ++c) {
                const QStringList lines = grid.cellTexts(r).at(c).split('\n');
                for (int l = 0; l < int(lines.size()); ++l) {
                    EXPECT_EQ(grid.shownLines(r, c).value(l).toStdString(), lines[l].toStdString()) << "row " << r << ", column " << c;
                }
            }
    }
}

// A grid narrower than its columns side by side (the Orders tab in the least window) keeps the
// Reason column under its heading, beside the row's other cells: the heading is drawn over it, each
// reason starts on its row's first line and wraps inside the column, and the rows grow by its lines
// and never overlap; given room again each reason goes back on one line.
TEST_F(OrderGridTest, ANarrowGridKeepsItsReasonsInTheirColumn) {
    Order a = stock("BEFI", core::Side::sell, 4'827, 37'940);
    a.reason = "exit signal: the account holds 4,827 and the strategy none";
    Order b = stock("LYR", core::Side::buy, 594, 10'211);
    b.reason = "entry signal";
    app::OrderGrid grid({a, b}, false);
    const int reason = grid.columnCount() - 1;
    grid.resize(grid.sizeHint());
    grid.show();
    QApplication::processEvents();
    const int wideHeight = grid.height();
    const int left = grid.cellRect(0, reason).left();

    const int narrow = left + app::OrderGrid::leastReasonWidth;
    ASSERT_LT(narrow, grid.sizeHint().width());
    // Narrower still, the gaps between the columns narrow, to 8 at the least, before the grid asks
    // to scroll; the reasons keep their least column.
    const int least = grid.minimumSizeHint().width();
    EXPECT_LT(least, narrow) << "the least grid narrows its gaps";
    grid.resize(least, grid.heightForWidth(least));
    QApplication::processEvents();
    EXPECT_EQ(grid.cellRect(0, reason).width(), app::OrderGrid::leastReasonWidth);
    EXPECT_EQ(grid.cellRect(0, reason).right() + 1, least);
    for (int c = 1; c < grid.columnCount(); ++c)
        EXPECT_GE(grid.cellRect(0, c).left() - grid.cellRect(0, c - 1).right() - 1, 8) << "column " << c;
    grid.resize(narrow, grid.heightForWidth(narrow));
    QApplication::processEvents();
    EXPECT_GT(grid.height(), wideHeight) << "the rows grew by the reason's lines";
    const QImage picture = grid.grab().toImage();
    const QColor ground = picture.pixelColor(grid.width() - 1, grid.height() - 1);
    const auto inked = [&](const QRect& box) {
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 90)
                    return true;
            }
        return false;
    };
    // The heading "Reason" over its column, on the header's line.
    const int headerBottom = grid.cellRect(0, 0).top() - 10;
    EXPECT_TRUE(inked(QRect(left, 0, grid.width() - left, headerBottom))) << "no Reason heading";
    for (int r = 0; r < grid.rowCount(); ++r) {
        SCOPED_TRACE(r);
        const QRect cell = grid.cellRect(r, reason), ticker = grid.cellRect(r, 0);
        EXPECT_EQ(cell.top(), ticker.top()) << "the reason starts on its row's line";
        EXPECT_EQ(cell.left(), left);
        EXPECT_LE(cell.right(), grid.width() - 1);
        EXPECT_EQ(grid.shownLines(r, reason).join(' '), grid.cellTexts(r).at(reason));
        EXPECT_TRUE(inked(cell.intersected(grid.rect()))) << "no reason drawn in its column";
        if (r + 1 < grid.rowCount()) EXPECT_LT(cell.bottom(), grid.cellRect(r + 1, 0).top());
    }
    // The first reason's second line is drawn in its column, under its first; the row's other
    // cells have one line, so nothing else is drawn on that line.
    ASSERT_GE(grid.shownLines(0, reason).size(), 2);
    const QRect first = grid.cellRect(0, reason);
    const int line = grid.fontMetrics().height();
    const QRect second(0, first.top() + line + 2, grid.width(), line - 2);
    EXPECT_TRUE(inked(QRect(left, second.top(), first.width(), second.height()))) << "no second line drawn";
    EXPECT_FALSE(inked(QRect(0, second.top(), left - 4, second.height()))) << "the second line strays out of its column";

    grid.resize(grid.sizeHint());
    QApplication::processEvents();
    EXPECT_EQ(grid.shownLines(0, reason).size(), 1);
    EXPECT_EQ(grid.height(), wideHeight);
}

// A row's cells stand on one baseline, as drawn: the ticker, the smaller action word and the figures
// beside them end their letters (none of them with a descender) on the same pixel row.
TEST_F(OrderGridTest, ARowsCellsStandOnOneBaseline) {
    Order o = stock("BEFI", core::Side::sell, 4827, 37'940);
    o.kind = core::OrderKind::marketOpen;
    app::OrderGrid grid({o}, false);
    grid.resize(grid.sizeHint());
    grid.show();
    QApplication::processEvents();
    const QImage picture = grid.grab().toImage();
    const QColor ground = grid.palette().color(QPalette::Window);
    // The lowest pixel row in the cell's first line band that holds ink well apart from the ground:
    // the baseline of letters and digits without descenders.
    const auto baseline = [&](int column, int from, int to) {
        const QRect cell = grid.cellRect(0, column);
        int lowest = -1;
        for (int y = cell.top(); y < cell.top() + 20 && y < picture.height(); ++y)
            for (int x = cell.left() + from; x < std::min(cell.left() + to, picture.width()); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 180)
                    lowest = y;
            }
        return lowest;
    };
    const int ticker = baseline(0, 0, 30);                         // "BEFI"
    const int action = baseline(1, 0, 18);                         // "Sell"
    const QRect shares = grid.cellRect(0, 2);                       // "4,827", its last three digits
    const int figures = baseline(2, shares.width() - 18, shares.width());
    ASSERT_GE(ticker, 0);
    ASSERT_GE(action, 0);
    ASSERT_GE(figures, 0);
    EXPECT_EQ(action, ticker);
    EXPECT_EQ(figures, ticker);
}

// The rule under the header is drawn in the colour of the design's dividers (the candidates' grid
// draws its rule so), in both appearances, from the grid's leading edge to its trailing edge.
TEST_F(OrderGridTest, TheHeadersRuleIsTheDesignsDivider) {
    qm::test::inLightAndDark([](bool dark) {
        app::OrderGrid grid({stock("AAA", core::Side::buy, 100, 5'000)}, false);
        grid.resize(grid.sizeHint());
        const QImage picture = grid.grab().toImage();
        const QColor mid = grid.palette().color(QPalette::Mid);
        for (const int x : {0, grid.width() / 2, grid.width() - 1})
            EXPECT_EQ(picture.pixelColor(x, grid.dividerTop()).rgb(), mid.rgb()) << (dark ? "dark" : "light") << " at " << x;
    });
}

// Short of room, the names under the tickers give way first: cut with "…" (whole in the tooltip)
// while each reason keeps its line; the reasons wrap only once the names are down to a few
// letters; at its least width the grid still shows every column, every ticker and every word of
// every reason inside its edge.
TEST_F(OrderGridTest, TheNamesUnderTheTickersGiveWayBeforeTheReasonsWrap) {
    Order a = stock("BEFI", core::Side::sell, 4'827, 37'940);
    a.name = "Delta Therapeutics Corporation";
    a.reason = "exit signal";
    Order b = stock("LYR", core::Side::buy, 594, 10'211);
    b.name = "Granite Brands Inc.";
    b.reason = "entry signal after a long fall";
    app::OrderGrid grid({a, b}, false);
    const int reason = grid.columnCount() - 1;
    grid.resize(grid.sizeHint());
    const int wideTicker = grid.cellRect(0, 0).width();

    grid.resize(grid.sizeHint().width() - 30, grid.sizeHint().height());
    EXPECT_LT(grid.cellRect(0, 0).width(), wideTicker) << "the names gave no room";
    const QStringList name = grid.shownLines(0, 0);
    ASSERT_EQ(name.size(), 2);
    EXPECT_EQ(name.at(0), QStringLiteral("BEFI"));
    EXPECT_TRUE(name.at(1).endsWith(QChar(0x2026))) << name.at(1).toStdString();
    EXPECT_EQ(grid.shownLines(1, reason), QStringList{QString::fromStdString(b.reason)}) << "a reason wrapped while a name could give";

    const int least = grid.minimumSizeHint().width();
    grid.resize(least, grid.heightForWidth(least));
    for (int r = 0; r < grid.rowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_LE(grid.cellRect(r, reason).right(), grid.width() - 1);
        EXPECT_EQ(grid.shownLines(r, 0).front(), grid.cellTexts(r).at(0).split('\n').front()) << "a ticker is cut";
        EXPECT_EQ(grid.shownLines(r, reason).join(' '), grid.cellTexts(r).at(reason));
        for (int c = 1; c < reason; ++c) EXPECT_EQ(grid.shownLines(r, c), grid.cellTexts(r).at(c).split('\n'));
    }
    EXPECT_GT(grid.shownLines(1, reason).size(), 1) << "at its least the long reason wraps";
}
