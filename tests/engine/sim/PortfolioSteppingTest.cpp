// A run stepped day by day gives what the whole run gives; cash moved between days is a transfer
// of the next day; trims queued after a close sell at the run's fill timing.
#include <gtest/gtest.h>

#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/sim/Simulation.h"
#include "tests/engine/sim/PortfolioTestSupport.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using pfsim::kUnit;
using namespace qm;
namespace data = qm::engine::data;
namespace lang = qm::engine::lang;
namespace sim = qm::engine::sim;

namespace {

// AAA rises a dollar a day from 10 with a dip on day 6; BBB falls from 40 to 21 and delists on its
// last bar's day.
std::shared_ptr<const data::OpenStore> steppingStore() {
    std::vector<Bar> a, b;
    for (int i = 0; i < 20; ++i) {
        const double p = 10 + i - (i == 6 ? 4 : 0);
        a.push_back({p, p + 0.5, p - 0.5, p});
        const double q = 40 - i;
        b.push_back({q, q + 1, q - 1, q});
    }
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", a));
    d.securities.push_back(security(2, "BBB", b));
    return makeStore(d, "stepping");
}

void expectSame(const sim::SimResult& a, const sim::SimResult& b) {
    EXPECT_EQ(a.status.type, b.status.type);
    EXPECT_EQ(a.status.date, b.status.date);
    EXPECT_EQ(a.daily, b.daily);
    EXPECT_EQ(a.flows, b.flows);
    EXPECT_EQ(a.fills, b.fills);
    EXPECT_EQ(a.trades, b.trades);
    EXPECT_EQ(a.orders, b.orders);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.strategy, b.strategy);
    EXPECT_EQ(a.assumptions.notes, b.assumptions.notes);
}

struct Compiled {
    lang::Analysis analysis;
    lang::Plan plan;
    explicit Compiled(const std::string& source)
        : analysis(lang::analyse(source)), plan(lang::Plan::compile(analysis, {})) {}
};

TEST(SimStepping, SteppingEveryDayGivesTheWholeRun) {
    auto store = steppingStore();
    const std::vector<std::pair<std::string, core::RunSettings>> cases = {
        {"  enter when close > sma(close, 3)\n  exit when close < sma(close, 3)\n  size 100 shares", {}},
        {"  enter when close > open\n  stop 5%\n  size equal weight, max 2 positions\n  fill next_close", {}},
        {"  enter short when close < sma(close, 2)\n  exit when bars_held >= 3\n  size 50 shares",
         core::RunSettings{}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        Compiled s(strategy(cases[c].first));
        ASSERT_TRUE(s.analysis.check.errors().empty());
        core::RunSettings settings = cases[c].second;
        if (c == 2) settings.account = core::Account::regT();
        const auto whole = sim::simulate(*store, s.analysis, s.plan, settings);
        sim::SimStepper stepper(*store, s.analysis, s.plan, settings);
        ASSERT_EQ(stepper.days().size(), 20u);
        int steps = 0;
        while (!stepper.done()) {
            stepper.step();
            ++steps;
            // Between days the stepper shows the account of the last row.
            const auto& row = whole.daily[static_cast<size_t>(stepper.next() - 1)];
            EXPECT_EQ(stepper.equity(), row.equity.micros);
            EXPECT_EQ(stepper.cash(), row.cash.micros);
            EXPECT_EQ(stepper.maintenance(), row.maintenance.micros);
            EXPECT_EQ(stepper.longValue(), row.longValue.micros);
        }
        EXPECT_EQ(steps, 20);
        EXPECT_FALSE(stepper.step());
        expectSame(stepper.finish(), whole);
    }
}

// Cash moved after day 4's close is the same as a transfer dated day 5; trims after a close are
// the sleeves' trims of that close.
TEST(SimStepping, CashMovesAndTrimsBetweenDaysMatchTheirSettings) {
    auto store = steppingStore();
    Compiled s(strategy("  enter when close > 0\n  size 100 shares"));
    core::RunSettings plain;
    plain.initialCash = core::Money{10'000 * kUnit};

    core::RunSettings moved = plain;
    moved.transfers = std::vector<core::Transfer>{{data::dayOf(kDay0 + 5), core::Money{-2'500 * kUnit}}};
    sim::SimOptions trimmed;
    trimmed.trims = {{kDay0 + 8, 250'000}};
    const auto expected = sim::simulate(*store, s.analysis, s.plan, moved, {}, trimmed);

    sim::SimStepper stepper(*store, s.analysis, s.plan, plain);
    while (stepper.next() < 5) stepper.step();
    stepper.moveCash(core::Money{-2'500 * kUnit});
    while (stepper.next() < 9) stepper.step();
    stepper.trimLongs(250'000);
    while (stepper.step()) {
    }
    const auto got = stepper.finish();
    expectSame(got, expected);
    // The trims sold a quarter of each long at the next open.
    int trims = 0;
    for (const auto& f : got.fills)
        if (f.reason == core::FillReason::trim) {
            ++trims;
            EXPECT_EQ(data::dayNumber(f.moment.day), kDay0 + 9);
            EXPECT_EQ(f.qty.steps, 25);
        }
    EXPECT_EQ(trims, 2);
    EXPECT_THROW(stepper.finish(), std::logic_error);
}

TEST(SimStepping, RefusesBadSettingsAndEndsBeforeAnyDayOnlyByThrowing) {
    auto store = steppingStore();
    Compiled s(strategy("  enter when close > 0\n  size 100 shares"));
    core::RunSettings bad;
    bad.initialCash = core::Money{0};
    EXPECT_THROW(sim::SimStepper(*store, s.analysis, s.plan, bad), sim::SimError);
    sim::SimStepper stepper(*store, s.analysis, s.plan, {});
    EXPECT_EQ(stepper.equity(), 100'000 * kUnit);
    EXPECT_THROW(stepper.finish(), std::logic_error);
}

}  // namespace
