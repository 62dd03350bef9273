// The trade table's texts: the copy line of closed, open and foreign trades, with and without a
// portfolio's strategy, and the quantity column's width.
#include <gtest/gtest.h>

#include <QStringList>

#include "kit/Trades/TradeText.h"
#include "kit/Trades/TradeRuns.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;

namespace {

QStringList fields(const std::string& line) { return QString::fromStdString(line).split('\t'); }
using qmtest::english;

}  // namespace

TEST(TradeText, CopyLineOfAClosedTrade) {
    auto run = test::tradeRun({test::trade({.id = 1, .security = 20, .entry = "2021-03-01", .exit = "2021-03-09", .pnl = 125.5,
                                            .barsHeld = 1234, .reason = core::FillReason::stop, .entryPrice = 100, .qty = 10})});
    const std::string line = TradeText::copyLine(TradeItem(run.trades[0], run), core::Currency::usd(), false, english);
    const auto f = fields(line);
    ASSERT_EQ(f.size(), 11) << line;
    EXPECT_EQ(f[0], "BB");
    EXPECT_EQ(f[1], "Long");
    EXPECT_EQ(f[2], "Mar 1, 2021");
    EXPECT_EQ(f[3], "Mar 9, 2021");
    EXPECT_EQ(f[4], "+$125.50");
    EXPECT_EQ(f[5], "+12.55%");
    EXPECT_EQ(f[6], "10");
    EXPECT_EQ(f[7], "$100.00");
    EXPECT_EQ(f[9], "1,234");
    EXPECT_EQ(f[10], "Stop loss");
    EXPECT_EQ(line.back(), 's');  // no line break at the end
}

TEST(TradeText, CopyLineOfAnOpenForeignTradeInAPortfolio) {
    auto row = test::trade({.id = 2, .security = 10, .entry = "2021-03-01", .pnl = -3, .strategy = 1});
    row.foreign = true;
    auto run = test::tradeRun({row});
    run.portfolio = core::RunPortfolio{};
    run.portfolio->strategies.push_back({.index = 1, .name = "Dips"});
    const auto f = fields(TradeText::copyLine(TradeItem(run.trades[0], run), core::Currency::usd(), true, english));
    ASSERT_EQ(f.size(), 12);
    EXPECT_EQ(f[3], "Open");
    EXPECT_EQ(f[4], "-$3.00");
    EXPECT_EQ(f[5], "\u2014");
    EXPECT_EQ(f[8], "\u2014");
    EXPECT_EQ(f[10], "Still open");
    EXPECT_EQ(f[11], "Dips");
}

TEST(TradeText, QuantityWidthFollowsTheFinestSecurity) {
    auto run = test::tradeRun({});
    EXPECT_EQ(TradeText::qtyWidth(run), 56);
    run.symbols[1].decimals = 8;
    run.symbols[0].decimals = 2;
    EXPECT_EQ(TradeText::qtyWidth(run), 120);
}
