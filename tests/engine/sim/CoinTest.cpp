// Coins: they trade every day, long only, bought with cash, in steps of the coin decimals.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

data::SecurityData coin(int64_t id, const std::string& ticker, const std::vector<Bar>& bars, DayNumber first = kDay0) {
    auto s = security(id, ticker, bars, first);
    s.kind = data::SecurityKind::crypto;
    s.exchange = "CRYPTO";
    s.name = ticker;
    return s;
}

// A stock with bars Monday to Friday of the first week and the next Monday (kDay0 is a Monday).
data::SecurityData weekdayStock(double price) {
    auto s = security(2, "AAA", flat(5, price));
    s.addBar(kDay0 + 7, px(price), px(price), px(price), px(price), 1'000'000);
    return s;
}

std::string coinStrategy(const std::string& body) {
    return "language 1\nstrategy \"C\" {\n  universe crypto\n" + body + "\n}\n";
}

core::RunSettings coinDecimals(int n) {
    core::RunSettings s;
    s.quantity = core::QuantitySteps{.coinDecimals = n};
    return s;
}

}  // namespace

// $1,000 of a coin at 30,000 is 0.0333… coins: 3,333,333 steps at 8 decimals, 3 at 2, none at 0.
// The run steps through every calendar day, weekends too, and annualises over 365 periods.
TEST(SimCoins, TradeEveryDayInCoinSteps) {
    struct Case {
        int decimals;
        int64_t steps;
        int64_t value;  // micros paid
    };
    const std::vector<Case> cases = {{8, 3'333'333, 999'999'900}, {2, 3, 900'000'000}, {0, 0, 0}};
    data::MarketData d;
    d.securities.push_back(coin(1, "BTC", flat(8, 30'000)));
    d.securities.push_back(weekdayStock(10));
    auto store = makeStore(d, "coinsteps");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decimals);
        auto r = runScript(store, coinStrategy("  enter when close == 30000\n  size $1000\n  max 1 positions"),
                           coinDecimals(c.decimals), "coinsteps");
        ASSERT_EQ(r.folder.daily.size(), 8u);  // Saturday and Sunday included
        EXPECT_EQ(r.folder.daily[5].day, data::dayOf(kDay0 + 5));
        ASSERT_TRUE(r.folder.metrics.has_value());
        EXPECT_EQ(r.folder.metrics->periodsPerYear, 365);
        if (c.steps == 0) {
            EXPECT_TRUE(r.folder.fills.empty());
            continue;
        }
        ASSERT_FALSE(r.folder.fills.empty());
        EXPECT_EQ(r.folder.fills[0].qty.steps, c.steps);
        EXPECT_EQ(r.folder.fills[0].qty.decimals, c.decimals);
        EXPECT_EQ(r.folder.daily[1].cash.micros, 100'000'000'000 - c.value);
        auto sym = std::find_if(r.folder.symbols.begin(), r.folder.symbols.end(), [](const auto& s) { return s.id.rawValue == 1; });
        ASSERT_NE(sym, r.folder.symbols.end());
        EXPECT_EQ(sym->decimals.value_or(0), c.decimals);
        EXPECT_EQ(sym->kind, core::SecurityKind::crypto);
    }
}

// A saved start before any coin trades moves to the first coin's first day.
TEST(SimCoins, RunStartsWhenTheFirstCoinTrades) {
    data::MarketData d;
    d.securities.push_back(coin(1, "BTC", flat(5, 100), kDay0 + 3));
    d.securities.push_back(weekdayStock(10));
    auto store = makeStore(d, "coinstart");
    core::RunSettings s;
    s.start = data::dayOf(kDay0);
    auto r = runScript(store, coinStrategy("  enter when close > 1000\n  size $1000"), s, "coinstart");
    ASSERT_FALSE(r.folder.daily.empty());
    EXPECT_EQ(r.folder.daily.front().day, data::dayOf(kDay0 + 3));
}

// Coins are long only, also in a margin account.
TEST(SimCoins, AreNotSoldShort) {
    data::MarketData d;
    d.securities.push_back(coin(1, "BTC", flat(4, 100)));
    auto store = makeStore(d, "coinshort");
    auto r = runScript(store, coinStrategy("  enter short when close > 0\n  size 10 shares"),
                       core::RunSettings{.account = core::Account::regT()}, "coinshort");
    EXPECT_TRUE(r.folder.fills.empty());
    EXPECT_TRUE(std::any_of(r.folder.warnings.begin(), r.folder.warnings.end(), [](const auto& w) { return w.code == "COIN_SHORT"; }));
}

// In a margin account a coin is still bought with cash: 150 % of equity buys only what the cash pays.
TEST(SimCoins, AreBoughtWithCashInAMarginAccount) {
    data::MarketData d;
    d.securities.push_back(coin(1, "BTC", flat(4, 10'000)));
    auto store = makeStore(d, "coinmargin");
    core::RunSettings s = coinDecimals(0);
    s.account = core::Account::regT();
    auto r = runScript(store, coinStrategy("  enter when close > 0\n  size 150%\n  max 1 positions"), s, "coinmargin");
    ASSERT_FALSE(r.folder.fills.empty());
    EXPECT_EQ(r.folder.fills[0].qty.steps, 10);
    EXPECT_EQ(r.folder.fills[0].requested.steps, 15);
    for (const auto& row : r.folder.daily) EXPECT_GE(row.cash.micros, 0);
}

// With coins and stocks together, a stock's entry signalled on a Friday waits for Monday's open.
TEST(SimCoins, StockOrdersWaitForTheirNextSession) {
    data::MarketData d;
    d.securities.push_back(coin(1, "BTC", flat(8, 50)));
    // 9 from Monday to Thursday, 10 on Friday and the next Monday.
    auto stock = security(2, "AAA", {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {10, 10, 10, 10}});
    stock.addBar(kDay0 + 7, px(10), px(10), px(10), px(10), 1'000'000);
    d.securities.push_back(stock);
    auto store = makeStore(d, "coinmixed");
    auto script = "language 1\nstrategy \"M\" {\n  universe all, crypto\n  enter when close == 10\n  size 100 shares\n}\n";
    auto r = runScript(store, script, core::RunSettings{}, "coinmixed");
    ASSERT_EQ(r.folder.fills.size(), 1u);
    EXPECT_EQ(r.folder.fills[0].security.rawValue, 2);
    EXPECT_EQ(r.folder.fills[0].moment.day, data::dayOf(kDay0 + 7));
}
