// Shared-cash portfolios: one account funding the strategies in file order, a security held by one
// strategy at a time, sizing from each weight's share, mixed fill timings refused, weight segments,
// and the run folder read back and written identically twice.
#include <gtest/gtest.h>

#include <map>

#include "core/io/Files.h"
#include "engine/sim/PortfolioSim.h"
#include "tests/engine/sim/PortfolioTestSupport.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace pfsim;
using namespace qm;
namespace data = qm::engine::data;
namespace sim = qm::engine::sim;

namespace {

// AAA, BBB and CCC flat at 10 for 20 days; AAA jumps to 12 from day 5; DDD is 9 until day 10,
// then 10.
std::shared_ptr<const data::OpenStore> threeStocks(const std::string& name) {
    std::vector<Bar> a = flat(5, 10);
    for (int i = 5; i < 20; ++i) a.push_back({12, 12, 12, 12});
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", a));
    d.securities.push_back(security(2, "BBB", flat(20, 10)));
    d.securities.push_back(security(3, "CCC", flat(20, 10)));
    std::vector<Bar> dd = flat(10, 9);
    for (int i = 10; i < 20; ++i) dd.push_back({10, 10, 10, 10});
    d.securities.push_back(security(4, "DDD", dd));
    return makeStore(d, name);
}

// Keeps each close's candidates.
class Choices : public sim::SimRecorder {
public:
    bool wantsChoices(int, data::DayNumber) const override { return true; }
    void choices(sim::CloseSeen&& close) override { closes[close.dayIndex] = std::move(close); }
    std::optional<core::ChoiceOutcome> outcome(int day, int64_t id) const {
        auto it = closes.find(day);
        if (it == closes.end()) return std::nullopt;
        for (const auto& c : it->second.candidates)
            if (c.id.rawValue == id) return c.outcome;
        return std::nullopt;
    }
    std::map<int, sim::CloseSeen> closes;
};

sim::PortfolioSimResult runShared(const std::shared_ptr<const data::OpenStore>& store, const core::PortfolioRun& pf,
                                  const core::RunSettings& settings, std::vector<sim::SimOptions> options = {}) {
    const auto compiled = sim::compilePortfolio(pf);
    return sim::simulatePortfolio(*store, compiled.input(pf), settings, {}, options);
}

std::vector<core::FillRow> fillsIn(const sim::SimResult& r, int64_t id) {
    std::vector<core::FillRow> out;
    for (const auto& f : r.fills)
        if (f.security.rawValue == id) out.push_back(f);
    return out;
}

// 10,000 of cash; three strategies each order at day 0's close: 800 AAA, 800 BBB, 100 CCC. At day
// 1's open the first takes 8,000, the second the 2,000 left (200 of its 800), the third nothing;
// at day 1's close the third has nothing left to enter with.
TEST(SimPortfolioShared, CashRunningShortFundsTheStrategiesInFileOrder) {
    auto store = threeStocks("shared_funding");
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::shared;
    pf.strategies = {member(onlyIn("AAA", "  enter when close > 0\n  size 800 shares"), 400'000, "First"),
                     member(onlyIn("BBB", "  enter when close > 0\n  size 800 shares"), 400'000, "Second"),
                     member(onlyIn("CCC", "  enter when close > 0\n  size 100 shares"), 200'000, "Third")};
    Choices third;
    std::vector<sim::SimOptions> options(3);
    options[2].recorder = &third;
    const auto r = runShared(store, pf, cashOf(10'000), options);
    ASSERT_TRUE(r.shared);
    ASSERT_EQ(r.daily.size(), 20u);

    const auto a = fillsIn(r.strategies[0], 1);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(data::dayNumber(a[0].moment.day), kDay0 + 1);
    EXPECT_EQ(a[0].qty.steps, 800);
    const auto b = fillsIn(r.strategies[1], 2);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].qty.steps, 200);
    EXPECT_EQ(b[0].requested.steps, 800);
    EXPECT_TRUE(r.strategies[2].fills.empty());
    // Its order of day 0 found nothing at day 1's open; at day 1's close there is nothing left.
    ASSERT_FALSE(r.strategies[2].orders.empty());
    EXPECT_EQ(r.strategies[2].orders[0].status, core::OrderStatus::rejected);
    EXPECT_EQ(third.outcome(0, 3), core::ChoiceOutcome::ordered);
    EXPECT_EQ(third.outcome(1, 3), core::ChoiceOutcome::noEquity);

    // One account: its cash is spent, its positions are both strategies'.
    EXPECT_EQ(r.daily[0].cash.micros, 10'000 * kUnit);
    EXPECT_EQ(r.daily[1].cash.micros, 0);
    EXPECT_EQ(r.daily[1].longValue.micros, 10'000 * kUnit);
    EXPECT_EQ(r.daily[1].longs, 2);
    // AAA at 12 from day 5: the first strategy made 1,600, the others nothing.
    EXPECT_EQ(r.daily.back().equity.micros, 11'600 * kUnit);
    EXPECT_EQ(r.made.back(), (std::vector<core::Money>{core::Money{1'600 * kUnit}, core::Money{0}, core::Money{0}}));
}

// 10,000 of cash. The second strategy holds 500 BBB at 10 from day 1 and sells them when DDD
// reaches 10 (day 10's close); at that same close the first strategy orders 800 DDD at 10. Where
// both fill at one moment, the sale's 5,000 is cash before any entry is funded, so the first
// strategy gets all 800 rather than the 500 the cash left before the sale would buy.
TEST(SimPortfolioShared, EveryStrategysExitsFillBeforeAnyEntryAtOneMoment) {
    auto store = threeStocks("shared_exits_first");
    for (const std::string fill : {"next_open", "next_close", "same_close_approx"}) {
        SCOPED_TRACE(fill);
        core::PortfolioRun pf;
        pf.mode = core::PortfolioMode::shared;
        const std::string timing = "\n  fill " + fill;
        pf.strategies = {
            member(onlyIn("DDD", "  enter when close > 9.5\n  size 800 shares" + timing), 500'000, "Buyer"),
            member(onlyIn("BBB", "  enter when close(\"DDD\") < 9.5\n  exit when close(\"DDD\") > 9.5\n  size 500 shares" + timing),
                   500'000, "Seller")};
        const auto r = runShared(store, pf, cashOf(10'000));
        const auto sold = fillsIn(r.strategies[1], 2);
        ASSERT_EQ(sold.size(), 2u);
        EXPECT_EQ(sold[0].qty.steps, 500);
        EXPECT_EQ(sold[1].side, core::Side::sell);
        const auto bought = fillsIn(r.strategies[0], 4);
        ASSERT_EQ(bought.size(), 1u);
        EXPECT_EQ(bought[0].moment, sold[1].moment);
        EXPECT_EQ(bought[0].qty.steps, 800);
        EXPECT_EQ(bought[0].requested.steps, 800);
        EXPECT_EQ(r.daily.back().cash.micros, 2'000 * kUnit);
    }
}

// Both strategies want AAA; the first orders it at day 0's close, so the second's entry in it is
// not made, then or while the first holds it.
TEST(SimPortfolioShared, ASecurityBelongsToOneStrategyAtATime) {
    auto store = threeStocks("shared_claimed");
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::shared;
    pf.strategies = {member(onlyIn("AAA", "  enter when close > 0\n  size 100 shares"), 500'000, "Holder"),
                     member(onlyIn("AAA", "  enter when close > 0\n  size 100 shares"), 500'000, "Latecomer")};
    Choices late;
    std::vector<sim::SimOptions> options(2);
    options[1].recorder = &late;
    const auto r = runShared(store, pf, cashOf(10'000), options);
    EXPECT_EQ(fillsIn(r.strategies[0], 1).size(), 1u);
    EXPECT_TRUE(r.strategies[1].fills.empty());
    EXPECT_TRUE(r.strategies[1].orders.empty());
    EXPECT_EQ(late.outcome(0, 1), core::ChoiceOutcome::claimed);
    EXPECT_EQ(late.outcome(10, 1), core::ChoiceOutcome::claimed);

    // In sleeves the same two strategies each buy it.
    pf.mode = core::PortfolioMode::sleeves;
    const auto sleeves = runShared(store, pf, cashOf(10'000));
    EXPECT_EQ(fillsIn(sleeves.strategies[1], 1).size(), 1u);
}

// Equal weight with one slot sizes from the weight's share of the account's equity: 25 % and 75 %
// of 100,000 at 10 are 2,500 and 7,500 shares. From day 10 the weights are 75/25: the second
// strategy's later entry (DDD, at 10 from day 10) sizes from its new share.
TEST(SimPortfolioShared, EachStrategySizesFromItsWeightsShareOfEquity) {
    auto store = threeStocks("shared_weights");
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::shared;
    pf.strategies = {member(onlyIn("BBB", "  enter when close > 0\n  size equal weight, max 1 positions"), 250'000, "Quarter"),
                     member(onlyIn("DDD", "  enter when close > 9.5\n  size equal weight, max 1 positions"), 750'000, "Rest")};
    const auto r = runShared(store, pf, cashOf(100'000));
    auto b = fillsIn(r.strategies[0], 2);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].qty.steps, 2'500);
    auto c = fillsIn(r.strategies[1], 4);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].qty.steps, 7'500);

    pf.weightSegments = std::vector<core::PortfolioRun::WeightSegment>{{data::dayOf(kDay0 + 10), {750'000, 250'000}}};
    const auto later = runShared(store, pf, cashOf(100'000));
    b = fillsIn(later.strategies[0], 2);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].qty.steps, 2'500);  // nothing is sold or bought for the new weights
    c = fillsIn(later.strategies[1], 4);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].qty.steps, 2'500);  // 25 % of 100,000
}

TEST(SimPortfolioShared, StrategiesThatFillAtDifferentTimesAreRefused) {
    auto store = threeStocks("shared_timing");
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::shared;
    pf.strategies = {member(onlyIn("AAA", "  enter when close > 0\n  size 100 shares"), 500'000, "Opener"),
                     member(onlyIn("BBB", "  enter when close > 0\n  size 100 shares\n  fill next_close"), 500'000, "Closer")};
    try {
        runShared(store, pf, cashOf(10'000));
        FAIL() << "mixed fill timings ran";
    } catch (const sim::SimError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
        EXPECT_EQ(std::string(e.what()), "Opener fills at the next open but Closer fills at the next close: every strategy of "
                                         "a shared-cash portfolio must fill at the same time.");
    }
    // Sleeves keep their own accounts, so their timings may differ.
    pf.mode = core::PortfolioMode::sleeves;
    EXPECT_NO_THROW(runShared(store, pf, cashOf(10'000)));
}

core::RunParams sharedParams(const std::string& name) {
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::shared;
    pf.strategies = {member(onlyIn("AAA", "  enter when close < 11\n  exit when close > 11\n  size 400 shares"), 600'000, "Jump"),
                     member(onlyIn("BBB", "  enter when close > 0\n  size 300 shares"), 300'000, "Flat")};
    core::RunSettings settings = cashOf(10'000);
    settings.cashRate = core::Ppm{50'000};
    core::RunParams p;
    p.strategy.portfolio = std::move(pf);
    p.config = core::RunParams::Config::ofRun(settings);
    p.outDir = tempDir("pf_shared_" + name).string();
    return p;
}

// The folder of a shared run reads back: one account's rows, every row tagged with its strategy
// (the account's interest with none), what each strategy made, and its correlation basis.
TEST(SimPortfolioShared, TheRunFolderReadsBackAndIsWrittenIdenticallyTwice) {
    auto store = threeStocks("shared_folder");
    const auto p = sharedParams("a");
    const auto summary = sim::runJob(p, store);
    EXPECT_EQ(summary.status.type, core::RunStatus::Kind::completed);
    const auto f = core::RunFolder::read(p.outDir);
    ASSERT_EQ(f.daily.size(), 20u);
    // 400 AAA and 300 BBB at 10 on day 1, after a day's interest on 10,000 at 5 % a year; AAA sold
    // at 12 on day 6 (its close of 12 on day 5).
    EXPECT_EQ(f.daily[1].cash.micros, 3'000 * kUnit + 1'369'863);
    ASSERT_EQ(f.trades.size(), 2u);
    for (const auto& fill : f.fills) {
        ASSERT_TRUE(fill.strategy);
        EXPECT_EQ(*fill.strategy, fill.security.rawValue == 1 ? 0 : 1);
    }
    bool interest = false;
    for (const auto& e : f.events)
        if (e.kind == core::EventKind::cashInterest) {
            interest = true;
            EXPECT_FALSE(e.strategy);
        }
    EXPECT_TRUE(interest);
    ASSERT_TRUE(f.portfolio);
    EXPECT_EQ(f.portfolio->mode, core::PortfolioMode::shared);
    ASSERT_EQ(f.portfolio->values.size(), f.daily.size());
    EXPECT_EQ(f.portfolio->values.back()[0].micros, 800 * kUnit);  // 400 × (12 − 10)
    EXPECT_EQ(f.portfolio->values.back()[1].micros, 0);
    EXPECT_EQ(f.portfolio->strategies[0].pnl.micros, 800 * kUnit);
    EXPECT_FALSE(f.portfolio->strategies[0].cagr);
    ASSERT_TRUE(f.portfolio->correlation);
    EXPECT_EQ(f.portfolio->correlation->basis, "pnl_over_equity");
    // What the strategies made and the account's interest add up to the change in equity.
    int64_t interestSum = 0;
    for (const auto& e : f.events)
        if (e.kind == core::EventKind::cashInterest) interestSum += e.amount.micros;
    EXPECT_EQ(f.daily.back().equity.micros - 10'000 * kUnit, 800 * kUnit + interestSum);

    const auto again = sharedParams("b");
    sim::runJob(again, store);
    auto one = filesUnder(p.outDir), two = filesUnder(again.outDir);
    EXPECT_EQ(one, two);
}

}  // namespace
