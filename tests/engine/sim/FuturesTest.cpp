// Futures chains: settled in cash at every close, worth price × point value, margined (or fully
// backed in a cash account), rolled at the close with costs on both contracts.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sim/Simulation.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

// A chain with a point value of 50.
data::SecurityData chain(const std::vector<Bar>& bars) {
    auto s = security(5, "ES", bars);
    s.kind = data::SecurityKind::future;
    s.exchange = "FUT";
    s.name = "E-mini";
    s.pointValue = 50'000'000;
    return s;
}

std::string futuresStrategy(const std::string& body) {
    return "language 1\nstrategy \"F\" {\n  universe futures\n" + body + "\n}\n";
}

}  // namespace

// Two contracts bought at 100 settle +2 and then -1 points in cash; nothing is paid for them but
// their settlements, while a cash account holds their whole value back from its buying power.
TEST(SimFutures, SettleInCashEveryClose) {
    data::MarketData d;
    d.securities.push_back(chain({{100, 100, 100, 100}, {100, 102, 100, 102}, {103, 103, 101, 101}, {101, 101, 101, 101}}));
    auto store = makeStore(d, "futsettle");
    auto r = runScript(store, futuresStrategy("  enter when close == 100 and open == 100\n  size 2 shares\n  max bars 2"),
                       core::RunSettings{}, "futsettle");
    ASSERT_EQ(r.folder.daily.size(), 4u);
    const auto& d1 = r.folder.daily[1];
    EXPECT_EQ(d1.cash.micros, px(100'200));
    EXPECT_EQ(d1.longValue.micros, 0);
    ASSERT_TRUE(d1.futuresLong.has_value());
    EXPECT_EQ(d1.futuresLong->micros, px(10'200));
    EXPECT_EQ(d1.futuresShort->micros, 0);
    EXPECT_EQ(d1.equity.micros, px(100'200));
    EXPECT_EQ(d1.buyingPower.micros, px(90'000));
    EXPECT_EQ(r.folder.daily[2].cash.micros, px(100'100));
    EXPECT_EQ(r.folder.daily.back().cash.micros, px(100'100));
    EXPECT_EQ(r.folder.daily.back().futuresLong->micros, 0);
    auto settlements = rowsWhere(r.folder.events, [](const core::EventRow& e) { return e.kind == core::EventKind::settlement; });
    ASSERT_EQ(settlements.size(), 2u);
    EXPECT_EQ(settlements[0].amount.micros, px(200));
    EXPECT_EQ(settlements[1].amount.micros, px(-100));
    ASSERT_EQ(r.folder.trades.size(), 1u);
    EXPECT_EQ(r.folder.trades[0].pnl.micros, px(100));
    EXPECT_EQ(r.folder.trades[0].exitPrice->micros, px(101));
}

// 30 contracts at 100 × 50 are worth 150,000: a cash account backs only 20, a margin account at the
// 10 % default takes all 30, and a chain's own 80 % initial margin allows 25.
TEST(SimFutures, MarginsAndFullBacking) {
    core::MarginConfig own;
    core::SettledMargin fut;
    fut.overrides = std::map<std::string, core::SettledRates>{{"ES", core::SettledRates{core::Ppm{800'000}, core::Ppm{700'000}}}};
    own.futures = fut;
    struct Case {
        std::string name;
        core::RunSettings settings;
        int64_t contracts;
    };
    const std::vector<Case> cases = {
        {"cash account", {}, 20},
        {"margin account", {.account = core::Account::regT()}, 30},
        {"chain override", {.account = core::Account::regT(own)}, 25},
    };
    data::MarketData d;
    d.securities.push_back(chain(flat(4, 100)));
    auto store = makeStore(d, "futmargin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runScript(store, futuresStrategy("  enter when close == 100\n  size 30 shares\n  max 1 positions"), c.settings,
                           "futmargin");
        ASSERT_FALSE(r.folder.fills.empty());
        EXPECT_EQ(r.folder.fills[0].qty.steps, c.contracts);
        EXPECT_EQ(r.folder.daily.back().cash.micros, px(100'000));
    }
}

// A chain held through a roll: the old contract settles at its close of 101 and is sold there, the
// new one bought at 112, a commission on each. The trade keeps the first contract's entry price,
// carries flag 16 and makes (115 − 100 + 101 − 112) × 50 less four commissions.
TEST(SimFutures, RollAtTheCloseWithCostsOnBothContracts) {
    data::MarketData d;
    auto es = chain({{100, 100, 100, 100}, {100, 100, 100, 100}, {110, 112, 110, 112}, {113, 113, 113, 113}, {115, 115, 115, 115}});
    data::Action roll;
    roll.date = kDay0 + 2;
    roll.kind = data::ActionKind::roll;
    roll.contract = "ESM4";
    roll.price = px(112);
    roll.from = px(101);
    es.actions.push_back(roll);
    d.securities.push_back(es);
    auto store = makeStore(d, "futroll");
    core::RunSettings settings{.commission = core::Commission{.perTrade = core::Money{px(1)}}};
    // The chain before the roll reads 100 × 112 ÷ 101 ≈ 110.9 to the script.
    auto r = runScript(store, futuresStrategy("  enter when close > 110 and close < 111\n  size 1 shares\n  max bars 3"), settings,
                       "futroll");
    ASSERT_EQ(r.folder.fills.size(), 4u);
    auto rolls = rowsWhere(r.folder.fills, [](const core::FillRow& f) { return f.reason == core::FillReason::roll; });
    ASSERT_EQ(rolls.size(), 2u);
    EXPECT_EQ(rolls[0].side, core::Side::sell);
    EXPECT_EQ(rolls[0].price.micros, px(101));
    EXPECT_EQ(rolls[1].side, core::Side::buy);
    EXPECT_EQ(rolls[1].price.micros, px(112));
    EXPECT_EQ(rolls[0].moment.day, data::dayOf(kDay0 + 2));
    ASSERT_EQ(r.folder.trades.size(), 1u);
    const auto& t = r.folder.trades[0];
    EXPECT_EQ(t.entryPrice.micros, px(100));
    EXPECT_EQ(t.exitPrice->micros, px(115));
    EXPECT_TRUE(t.flags.contains(core::TradeFlags::rolled()));
    EXPECT_EQ(t.commissions.micros, px(4));
    EXPECT_EQ(t.pnl.micros, px(196));
    EXPECT_EQ(r.folder.daily.back().cash.micros, px(100'196));
}

// Indicators read the chain adjusted by ratio across the roll: 100 × 112 ÷ 101 ≈ 110.9 before it,
// so a rule for closes between 110 and 111 fires on the first day, and fills at the traded 100.
TEST(SimFutures, IndicatorsReadTheRatioAdjustedChain) {
    data::MarketData d;
    auto es = chain({{100, 100, 100, 100}, {100, 100, 100, 100}, {110, 112, 110, 112}, {113, 113, 113, 113}});
    data::Action roll;
    roll.date = kDay0 + 2;
    roll.kind = data::ActionKind::roll;
    roll.contract = "ESM4";
    roll.price = px(112);
    roll.from = px(101);
    es.actions.push_back(roll);
    d.securities.push_back(es);
    auto store = makeStore(d, "futadj");
    auto r = runScript(store, futuresStrategy("  enter when close > 110 and close < 111\n  size 1 shares\n  max 1 positions"),
                       core::RunSettings{}, "futadj");
    ASSERT_FALSE(r.folder.fills.empty());
    EXPECT_EQ(r.folder.fills[0].moment.day, data::dayOf(kDay0 + 1));
    EXPECT_EQ(r.folder.fills[0].price.micros, px(100));
}

// A stock run writes no futures columns.
TEST(SimFutures, StockRunsHaveNoFuturesColumns) {
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(3, 10)));
    auto store = makeStore(d, "futnone");
    auto r = runScript(store, strategy("  enter when close == 10\n  size 1 shares"), core::RunSettings{}, "futnone");
    ASSERT_FALSE(r.folder.daily.empty());
    EXPECT_FALSE(r.folder.daily[0].futuresLong.has_value());
}

// Futures and forex margins lie in (0, 100 %], maintenance no higher than initial.
TEST(SimFutures, MarginSettingsAreChecked) {
    auto with = [](std::optional<int64_t> initial, std::optional<int64_t> maint, bool futures) {
        core::SettledMargin sm;
        if (initial) sm.initial = core::Ppm{*initial};
        if (maint) sm.maint = core::Ppm{*maint};
        core::MarginConfig m;
        (futures ? m.futures : m.forex) = sm;
        return core::RunSettings{.account = core::Account::regT(m)};
    };
    struct Case {
        std::string name;
        core::RunSettings settings;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"defaults", with(std::nullopt, std::nullopt, true), true},
        {"maintenance above the default initial", with(std::nullopt, 200'000, true), false},
        {"zero initial", with(0, std::nullopt, true), false},
        {"above 100 %", with(1'100'000, 1'000'000, false), false},
        {"forex 20 % and 10 %", with(200'000, 100'000, false), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ok) EXPECT_NO_THROW(engine::sim::validateSettings(c.settings));
        else EXPECT_THROW(engine::sim::validateSettings(c.settings), engine::sim::SimError);
    }
}
