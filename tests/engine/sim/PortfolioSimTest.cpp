// The portfolio simulation without a folder: options per strategy, the figures the folder writer
// needs, and trims at a same-close fill timing.
#include <gtest/gtest.h>

#include "engine/sim/PortfolioSim.h"
#include "tests/engine/sim/PortfolioTestSupport.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace pfsim;
using namespace qm;
namespace data = qm::engine::data;
namespace sim = qm::engine::sim;

namespace {

TEST(SimPortfolioApi, EachStrategyTakesItsOwnOptions) {
    auto store = twoStocks(12, "api_options");
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::sleeves;
    pf.strategies = {member(onlyIn("AAA", "  enter when close == 10 and open == 10\n  size 100 shares"), 500'000),
                     member(onlyIn("BBB", "  enter when close == 5\n  size 100 shares"), 400'000)};
    const auto compiled = sim::compilePortfolio(pf);
    ASSERT_EQ(compiled.strategies.size(), 2u);
    EXPECT_EQ(compiled.strategies[1].name, "Strategy 2");
    const auto input = compiled.input(pf);

    std::vector<sim::SimOptions> options(2);
    options[0].sizeScale = 3;
    const auto r = sim::simulatePortfolio(*store, input, cashOf(100'000), {}, options);
    ASSERT_EQ(r.strategies.size(), 2u);
    EXPECT_EQ(r.startCash, (std::vector<int64_t>{50'000 * kUnit, 40'000 * kUnit}));
    EXPECT_EQ(r.idle, 10'000 * kUnit);
    EXPECT_EQ(r.movedIn, (std::vector<int64_t>{0, 0}));
    ASSERT_FALSE(r.strategies[0].fills.empty());
    ASSERT_FALSE(r.strategies[1].fills.empty());
    EXPECT_EQ(r.strategies[0].fills[0].qty.steps, 300);  // scaled
    EXPECT_EQ(r.strategies[1].fills[0].qty.steps, 100);  // as the script says
    // Each sleeve's rows start from its own cash.
    EXPECT_EQ(r.strategies[0].daily.front().equity.micros, 50'000 * kUnit);
    EXPECT_EQ(r.strategies[1].daily.front().equity.micros, 40'000 * kUnit);

    // The defaults when no options are given; a wrong count is refused.
    const auto plain = sim::simulatePortfolio(*store, input, cashOf(100'000));
    EXPECT_EQ(plain.strategies[0].fills[0].qty.steps, 100);
    try {
        sim::simulatePortfolio(*store, input, cashOf(100'000), {}, std::vector<sim::SimOptions>(3));
        FAIL() << "three options for two strategies";
    } catch (const sim::SimError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
    }
}

// At same_close_approx the trims of a rebalance sell at the next close (the session after the
// close the sleeve was judged on), and the cash moves the day after that.
TEST(SimPortfolioApi, TrimsAtTheSameCloseTimingSellAtTheNextClose) {
    auto store = twoStocks(12, "api_trim_close");
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::sleeves;
    pf.strategies = {member(onlyIn("AAA", "  enter when close == 10 and open == 10\n  size 4900 shares\n  fill same_close_approx"),
                            500'000),
                     member(onlyIn("BBB", "  enter when close < 0\n  size 100 shares\n  fill same_close_approx"), 500'000)};
    pf.rebalance = core::PortfolioRebalance{core::RebalancePeriod::days(5), 0, true};
    const auto compiled = sim::compilePortfolio(pf);
    const auto r = sim::simulatePortfolio(*store, compiled.input(pf), cashOf(100'000));
    const auto& s0 = r.strategies[0];
    // 4,900 bought at day 0's close for 49,000; at 12 the sleeve is worth 59,800 against targets of
    // 54,900: day 5 moves its 1,000 of cash and trims 325 shares (3,900) at day 5's close.
    std::vector<core::FillRow> trims;
    for (const auto& f : s0.fills)
        if (f.reason == core::FillReason::trim) trims.push_back(f);
    ASSERT_EQ(trims.size(), 1u);
    EXPECT_EQ(data::dayNumber(trims[0].moment.day), kDay0 + 5);
    EXPECT_EQ(trims[0].qty.steps, 325);
    EXPECT_EQ(r.movedIn[0], -(1'000 + 3'900) * kUnit);
    EXPECT_EQ(r.movedIn[1], (1'000 + 3'900) * kUnit);
    EXPECT_EQ(s0.daily.back().equity.micros, 54'900 * kUnit);
    EXPECT_EQ(r.strategies[1].daily.back().equity.micros, 54'900 * kUnit);
}

}  // namespace
