// The trade table's texts: the copy line of closed, open and foreign trades, with and without a
// portfolio's strategy, and the quantity column's width.
#include <gtest/gtest.h>

#include <QStringList>

#include "kit/Trades/TradeText.h"
#include "kit/Trades/TradeRuns.h"
#include "support/RunFixture.h"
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

// The alpha run's trade 4 in CC (security 30) is open. When the run says CC's bars ended while it
// was held, its exit reads open with the day of its last bar, in the list, its tooltip and its copy;
// a warning about another security, or none, leaves it plainly open.
TEST(TradeText, AnOpenTradeWhoseBarsEndedShowsItsLastBar) {
    struct Case {
        std::string name;
        std::string warnings;
        std::string exit;
        std::string numeric;
        std::string help;
    };
    const std::string plainHelp = "Still open at the end of the run: its P&L is marked at the last close";
    const std::vector<Case> cases = {
        {"bars ended", R"([{"code":"DATA_ENDS_WHILE_HELD","date":"2024-01-09","id":30,"message":"CC has no bars after 2024-01-09"}])",
         "Open \u00b7 last bar Jan 9, 2024", "Open \u00b7 last bar 1/9/24",
         "Still open at the end of the run: CC has no bars after Jan 9, 2024, so its P&L is marked at that day\u2019s close"},
        {"another security's", R"([{"code":"DATA_ENDS_WHILE_HELD","date":"2024-01-08","id":20,"message":"BB has no bars after 2024-01-08"}])",
         "Open", "Open", plainHelp},
        {"another code", R"([{"code":"SYMBOL_STARTS_LATE","date":"2024-01-09","id":30,"message":"CC starts late"}])", "Open", "Open",
         plainHelp},
        {"no warning", "[]", "Open", "Open", plainHelp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunTempDir dir;
        auto files = test::alphaRun();
        files["warnings.json"] = c.warnings;
        test::writeRunFiles(dir / "run", files);
        const auto run = core::RunFolder::read(dir / "run");
        const auto items = TradeItem::all(run);
        ASSERT_EQ(items.size(), 4u);
        const TradeItem& open = items[3];
        ASSERT_TRUE(open.trade.isOpen());
        EXPECT_EQ(TradeText::exit(open, false, english), c.exit);
        EXPECT_EQ(TradeText::exit(open, true, english), c.numeric);
        EXPECT_EQ(TradeText::exitHelp(open, english), c.help);
        const auto f = fields(TradeText::copyLine(open, core::Currency::usd(), false, english));
        ASSERT_EQ(f.size(), 11);
        EXPECT_EQ(f[3].toStdString(), c.exit);
        EXPECT_EQ(f[10], "Still open");
        // A closed trade reads its own exit, whatever the warnings say.
        EXPECT_EQ(TradeText::exit(items[0], false, english), "Jan 4, 2024");
    }
}

TEST(TradeText, QuantityWidthFollowsTheFinestSecurity) {
    auto run = test::tradeRun({});
    EXPECT_EQ(TradeText::qtyWidth(run), 56);
    run.symbols[1].decimals = 8;
    run.symbols[0].decimals = 2;
    EXPECT_EQ(TradeText::qtyWidth(run), 120);
}

namespace {

// Bought 244 at $90.39; a cash merger closed it at the last trade of $90.28 and paid $3,350.12
// beyond it (the shares went at $104.01 each).
kit::TradeItem mergedItem(bool foreign) {
    auto row = test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-09", .pnl = 3323.28,
                            .reason = core::FillReason::corporateAction, .entryPrice = 90.39, .qty = 244});
    row.exitPrice = core::Money{90'280'000};
    row.foreign = foreign;
    if (foreign) row.currency = *core::Currency::fromRaw("EUR");
    auto run = test::tradeRun({row});
    core::EventRow close;
    close.moment = core::Moment{test::day("2021-03-09"), std::nullopt};
    close.kind = core::EventKind::corporateActionClose;
    close.security = core::SecurityID{10};
    close.amount = core::Money{3'350'120'000};
    close.qty = core::Quantity{244, 0};
    run.events = {close};
    return kit::TradeItem(run.trades[0], run);
}

}  // namespace

TEST(TradeText, ExitPriceOfAMergedTradeIsTheDealsValue) {
    const auto item = mergedItem(false);
    EXPECT_EQ(TradeText::exitPrice(item, core::Currency::usd(), english), "$104.01");
    EXPECT_EQ(TradeText::exitPriceHelp(item, core::Currency::usd(), english),
              "The deal\u2019s value per share. The last trade was at $90.28; the deal\u2019s cash beyond it came to "
              "+$3,350.12.");
    EXPECT_EQ(fields(TradeText::copyLine(item, core::Currency::usd(), false, english))[8], "$104.01");
    // Prices in another currency than the cash: the last trade, and the cash beside it.
    const auto foreign = mergedItem(true);
    EXPECT_EQ(TradeText::exitPrice(foreign, core::Currency::usd(), english), "\u20ac90.28 \u00b7 +$3,350.12 cash");
    EXPECT_EQ(TradeText::exitPriceHelp(foreign, core::Currency::usd(), english),
              "The last trade was at \u20ac90.28; the deal\u2019s cash beyond it came to +$3,350.12.");
    // Every other trade has no such tooltip.
    auto run = test::tradeRun({test::trade({.id = 1, .exit = "2021-03-09", .pnl = 5})});
    EXPECT_EQ(TradeText::exitPriceHelp(kit::TradeItem(run.trades[0], run), core::Currency::usd(), english), "");
}
