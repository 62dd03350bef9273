// Futures chains: settled in cash at every close, worth price × point value, margined (or fully
// backed in a cash account), rolled at the close with costs on both contracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/data/Convert.h"
#include "engine/data/DataService.h"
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

// Two contracts converted into a chain and imported: ESH2024 trades 99.50-100.50 and closes at
// 100 on every weekday from 4 to 13 March 2024 (its last trading day), with a volume of 999 on
// the first day only; ESM2024 trades a point either side of `next` over the same days and on to
// 22 March. Rolling 2 sessions before the 13th, the chain rolls at the close of Friday 8 March
// and reads ESM2024 from Monday 11 March.
std::shared_ptr<const data::OpenStore> convertedChain(double next, const std::string& name) {
    const fs::path dir = tempDir("chain_" + name);
    fs::create_directories(dir / "src");
    auto write = [&](const std::string& file, const std::string& text) { std::ofstream(dir / "src" / file) << text; };
    write("roots.csv", "root,name,point_value,tick,roll_days\nES,E-mini,50,0.25,2\n");
    write("contracts.csv", "contract,root,last_trade_date\nESH2024,ES,2024-03-13\nESM2024,ES,2024-06-21\n");
    const std::vector<std::string> days = {"04", "05", "06", "07", "08", "11", "12", "13", "14", "15", "18", "19", "20", "21", "22"};
    std::string h = "Date,Open,High,Low,Close,Volume\n", m = h;
    for (size_t i = 0; i < days.size(); ++i) {
        if (i < 8) h += "2024-03-" + days[i] + ",100,100.5,99.5,100," + (i == 0 ? "999" : "100") + "\n";
        m += "2024-03-" + days[i] + "," + std::to_string(next) + "," + std::to_string(next + 0.5) + "," +
             std::to_string(next - 0.5) + "," + std::to_string(next) + ",100\n";
    }
    write("ESH2024.csv", h);
    write("ESM2024.csv", m);
    core::ConvertParams p;
    p.src = (dir / "src").string();
    p.out = (dir / "import").string();
    p.kind = "futures";
    data::convertData(p);
    data::importData(p.out, (dir / "store").string(), false);
    return data::OpenStore::open((dir / "store").string(), std::nullopt);
}

}  // namespace

// The chain's bar on the roll day is the contract a position holds through it: the roll comes at
// that day's close, and the next contract's bars follow. A long bought at 100 is worked on
// ESH2024 up to the roll and on the next contract after it, so in contracts whose prices never
// move it makes nothing, whichever way the next contract lies: its 5 % stop moves with the roll
// and is never reached, and an exit at the first open on the next contract sells what is held.
TEST(SimFutures, APositionIsWorkedOnTheContractItHoldsAcrossTheRoll) {
    struct Case {
        std::string name;
        double next;
        std::string rules;
        std::string exitDay;
    };
    const std::vector<Case> cases = {
        {"a stop over a lower contract", 90, "  stop 5%\n  max bars 7", "2024-03-14"},
        {"an exit at the first open on a higher contract", 103, "  max bars 4", "2024-03-11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = convertedChain(c.next, c.name == cases[0].name ? "lower" : "higher");
        const auto& es = store->store()->security(0);
        ASSERT_EQ(es.actions.size(), 1u);
        EXPECT_EQ(data::dayOf(es.actions[0].date).iso(), "2024-03-08");
        EXPECT_EQ(es.actions[0].from, px(100));
        EXPECT_EQ(es.actions[0].price, px(c.next));
        auto r = runScript(store, futuresStrategy("  enter when volume > 500\n  size 1 shares\n" + c.rules), core::RunSettings{},
                           "chain_" + c.name.substr(0, 8));
        ASSERT_EQ(r.folder.trades.size(), 1u);
        const auto& t = r.folder.trades[0];
        EXPECT_EQ(t.entry.day.iso(), "2024-03-05");
        EXPECT_EQ(t.entryPrice.micros, px(100));
        ASSERT_TRUE(t.exit);
        EXPECT_EQ(t.exit->day.iso(), c.exitDay);
        EXPECT_EQ(t.exitPrice->micros, px(c.next));
        EXPECT_EQ(t.pnl.micros, 0);
        EXPECT_TRUE(t.flags.contains(core::TradeFlags::rolled()));
        auto rolls = rowsWhere(r.folder.fills, [](const core::FillRow& f) { return f.reason == core::FillReason::roll; });
        ASSERT_EQ(rolls.size(), 2u);
        EXPECT_EQ(rolls[0].moment.day.iso(), "2024-03-08");
        EXPECT_EQ(rolls[0].price.micros, px(100));
        EXPECT_EQ(rolls[1].price.micros, px(c.next));
        EXPECT_TRUE(rowsWhere(r.folder.fills, [](const core::FillRow& f) { return f.reason == core::FillReason::stop; }).empty());
        EXPECT_EQ(r.folder.daily.back().equity.micros, px(100'000));
    }
}

// A cash account sells nothing short, futures included, and says so; a margin account shorts the
// chain, and since no future is borrowed, its trades carry no assumed borrow and the run assumes
// none, while a stock's short in the same run settings does.
TEST(SimFutures, ShortsNeedAMarginAccountAndBorrowNothing) {
    data::MarketData d;
    d.securities.push_back(chain(flat(6, 100)));
    auto futures = makeStore(d, "futshort");
    data::MarketData st;
    st.securities.push_back(security(1, "AAA", flat(6, 100)));
    auto stocks = makeStore(st, "futshort_stock");
    const std::string rules = "  enter short when close > 0\n  size 1 shares\n  max bars 2\n  max 1 positions";
    struct Case {
        std::string name;
        std::shared_ptr<const data::OpenStore> store;
        std::string script;
        core::RunSettings settings;
        bool trades, borrowAssumed;
    };
    const core::RunSettings margin{.account = core::Account::regT()};
    const std::vector<Case> cases = {
        {"futures, cash account", futures, futuresStrategy(rules), {}, false, false},
        {"futures, margin account", futures, futuresStrategy(rules), margin, true, false},
        {"stocks, margin account", stocks, strategy(rules), margin, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runScript(c.store, c.script, c.settings, "futshort");
        EXPECT_EQ(!r.folder.trades.empty(), c.trades);
        for (const auto& t : r.folder.trades) {
            EXPECT_EQ(t.direction, core::Direction::short_);
            EXPECT_EQ(t.flags.contains(core::TradeFlags::assumedBorrow()), c.borrowAssumed);
        }
        EXPECT_EQ(r.folder.assumptions.borrowAssumed, c.borrowAssumed);
        const bool warned = !rowsWhere(r.folder.warnings, [](const core::RunWarning& w) { return w.code == "SHORTS_NEED_MARGIN"; }).empty();
        EXPECT_EQ(warned, !c.settings.account.has_value());
    }
}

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

// A chain held through a roll: the roll day's bar is the old contract's, which settles at its
// close of 101 and is sold there, the new one bought at its close of 112, a commission on each.
// The trade keeps the first contract's entry price, carries flag 16 and makes
// (115 − 100 + 101 − 112) × 50 less four commissions.
TEST(SimFutures, RollAtTheCloseWithCostsOnBothContracts) {
    data::MarketData d;
    auto es = chain({{100, 100, 100, 100}, {100, 100, 100, 100}, {100, 101, 100, 101}, {113, 113, 113, 113}, {115, 115, 115, 115}});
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
    // On the roll day the position is the new contract, worth its close.
    EXPECT_EQ(r.folder.daily[2].futuresLong->micros, px(112 * 50));
    EXPECT_EQ(r.folder.daily[2].cash.micros, px(100'047));
}

// Indicators read the chain adjusted by ratio across the roll: 100 × 112 ÷ 101 ≈ 110.9 up to it,
// so a rule for closes between 110 and 111 fires on the first day, and fills at the traded 100.
TEST(SimFutures, IndicatorsReadTheRatioAdjustedChain) {
    data::MarketData d;
    auto es = chain({{100, 100, 100, 100}, {100, 100, 100, 100}, {100, 101, 100, 101}, {113, 113, 113, 113}});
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
