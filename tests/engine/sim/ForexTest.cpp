// Forex pairs: whole units of the base currency, settled in cash at every close, with the daily
// carry of the two currencies' rates (act/360), and no shorts in a cash account.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

data::SecurityData eurusd() {
    // 1.10, then 1.10 → 1.12, 1.12 → 1.11, 1.11.
    auto s = security(7, "EURUSD", {{1.1, 1.1, 1.1, 1.1}, {1.1, 1.12, 1.1, 1.12}, {1.12, 1.12, 1.11, 1.11}, {1.11, 1.11, 1.11, 1.11}});
    s.kind = data::SecurityKind::forex;
    s.exchange = "FX";
    s.name = "Euro / US dollar";
    return s;
}

std::string forexStrategy(const std::string& body) {
    return "language 1\nstrategy \"X\" {\n  universe forex\n" + body + "\n}\n";
}

const std::string kLong = "  enter when close == 1.1 and open == 1.1\n  size 10000 shares\n  max bars 2";

}  // namespace

// 10,000 EUR bought at 1.10 settle +200 and -100 USD; each night held pays EUR 4 % less USD 5 %
// on the pair's value at the last close, act/360: 11,200 × 1 % ÷ 360 and then 11,100 × 1 % ÷ 360.
// Without a USD rate the carry counts it as 0 and the trade is flagged.
TEST(SimForex, SettlesDailyAndCarries) {
    struct Case {
        std::string name;
        std::vector<data::RatePoint> rates;
        int64_t carry1, carry2;
        bool flagged;
    };
    const std::vector<Case> cases = {
        {"both rates", {{"EUR", kDay0 - 30, 40'000}, {"USD", kDay0 - 30, 50'000}}, -311'111, -308'333, false},
        {"no USD rate", {{"EUR", kDay0 - 30, 40'000}}, 1'244'444, 1'233'333, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data::MarketData d;
        d.securities.push_back(eurusd());
        d.rates = c.rates;
        auto store = makeStore(d, "fxcarry");
        auto r = runScript(store, forexStrategy(kLong), core::RunSettings{}, "fxcarry");
        ASSERT_EQ(r.folder.fills.size(), 2u);
        EXPECT_EQ(r.folder.fills[0].qty.steps, 10'000);
        ASSERT_EQ(r.folder.daily.size(), 4u);
        EXPECT_EQ(r.folder.daily[1].cash.micros, px(100'200));
        ASSERT_TRUE(r.folder.daily[1].forexLong.has_value());
        EXPECT_EQ(r.folder.daily[1].forexLong->micros, px(11'200));
        EXPECT_FALSE(r.folder.daily[1].futuresLong.has_value());
        EXPECT_EQ(r.folder.daily[1].longValue.micros, 0);
        std::vector<int64_t> carries;
        for (const auto& e : r.folder.events)
            if (e.kind == core::EventKind::carry) carries.push_back(e.amount.micros);
        EXPECT_EQ(carries, (std::vector<int64_t>{c.carry1, c.carry2}));
        const int64_t end = px(100'100) + c.carry1 + c.carry2;
        EXPECT_EQ(r.folder.daily.back().cash.micros, end);
        ASSERT_EQ(r.folder.trades.size(), 1u);
        EXPECT_EQ(r.folder.trades[0].pnl.micros, px(100) + c.carry1 + c.carry2);
        EXPECT_EQ(r.folder.trades[0].flags.contains(core::TradeFlags::rateAssumed()), c.flagged);
    }
}

// A cash account can't sell a pair short; a margin account can, at 5 % initial margin.
TEST(SimForex, ShortsNeedAMarginAccount) {
    data::MarketData d;
    d.securities.push_back(eurusd());
    auto store = makeStore(d, "fxshort");
    const std::string body = "  enter short when close == 1.1 and open == 1.1\n  size 10000 shares\n  max bars 2";
    auto cash = runScript(store, forexStrategy(body), core::RunSettings{}, "fxshort");
    EXPECT_TRUE(cash.folder.fills.empty());
    auto margin = runScript(store, forexStrategy(body), core::RunSettings{.account = core::Account::regT()}, "fxshort");
    ASSERT_EQ(margin.folder.fills.size(), 2u);
    EXPECT_EQ(margin.folder.fills[0].side, core::Side::short_);
    // Short 10,000 EUR from 1.10: -200 and then +100.
    EXPECT_EQ(margin.folder.daily[1].cash.micros, px(99'800));
    EXPECT_EQ(margin.folder.daily[1].forexShort->micros, px(-11'200));
    EXPECT_EQ(margin.folder.daily[1].maintenance.micros, px(448));  // 4 % of 11,200
    EXPECT_EQ(margin.folder.trades[0].pnl.micros, px(-100));
}
