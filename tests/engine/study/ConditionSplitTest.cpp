// The run's days split by a market condition read on the data.
#include <gtest/gtest.h>

#include <cmath>

#include "core/run/RunFolder.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/study/ConditionSplit.h"
#include "engine/study/DailyReturns.h"
#include "support/RunFixture.h"

using namespace qm::engine;
using qm::core::RunBreakdown;
using StateKind = RunBreakdown::ConditionSplit::State::Kind;

namespace {

const std::optional<bool> U = std::nullopt;

}  // namespace

TEST(ConditionSplit, DaysAndTradesGoWithTheStateAtTheCloseBefore) {
    qm::test::RunTempDir dir;
    qm::test::writeRunFiles(dir / "run", qm::test::alphaRun());
    const auto run = qm::core::RunFolder::read(dir / "run");
    // Days 01-02 … 01-10: unknown, unknown, held, held, not held, held, held.
    const auto split = study::splitByStates(run, "c", {U, U, true, true, false, true, true});
    ASSERT_EQ(split.states.size(), 3u);
    const auto& held = split.states[0];
    EXPECT_EQ(held.state, StateKind::held);
    EXPECT_EQ(held.days, 4);
    // Returns -10%, +10% (the deposit left out), -20%, +5%.
    EXPECT_NEAR(*held.growth, std::pow(0.9 * 1.1 * 0.8 * 1.05, 252.0 / 4) - 1, 1e-9);
    EXPECT_NEAR(*held.maxDrawdown, 0.9 * 1.1 * 0.8 - 1, 1e-12);
    EXPECT_NEAR(*held.sharpe, *study::sharpeOf({-0.1, 0.1, -0.2, 0.05}, 252), 1e-12);
    EXPECT_EQ(*held.exposure, 0.0);
    EXPECT_EQ(held.trades, 2);  // entered 01-05 (closed, -11) and 01-09 (open, +5)
    EXPECT_EQ(held.closed, 1);
    EXPECT_EQ(*held.winRate, 0.0);
    EXPECT_DOUBLE_EQ(held.pnl, -6.0);
    EXPECT_FALSE(held.benchmarkGrowth.has_value());

    const auto& notHeld = split.states[1];
    EXPECT_EQ(notHeld.state, StateKind::notHeld);
    EXPECT_EQ(notHeld.days, 1);
    EXPECT_FALSE(notHeld.sharpe.has_value());  // one return does not vary
    EXPECT_EQ(notHeld.trades, 0);
    EXPECT_FALSE(notHeld.winRate.has_value());

    const auto& unknown = split.states[2];
    EXPECT_EQ(unknown.state, StateKind::unknown);
    EXPECT_EQ(unknown.days, 2);
    EXPECT_NEAR(*unknown.growth, std::pow(1.1, 252.0) - 1, std::pow(1.1, 252.0) * 1e-12);
    EXPECT_EQ(unknown.trades, 2);
    EXPECT_EQ(unknown.closed, 2);
    EXPECT_EQ(*unknown.winRate, 1.0);
    EXPECT_DOUBLE_EQ(unknown.pnl, 28.0);
    EXPECT_FALSE(split.note.empty());
}

TEST(ConditionSplit, TheConditionIsReadOnSplitAdjustedPrices) {
    qm::test::RunTempDir dir;
    const std::string store = (dir / "store").string();
    data::importData(std::string(QM_FIXTURES_DIR) + "/data/import-good", store, false);
    const auto open = data::OpenStore::open(store, std::nullopt);
    qm::test::writeRunFiles(dir / "run", qm::test::alphaRun());
    const auto run = qm::core::RunFolder::read(dir / "run");

    // AAA closes 100.25, 102.75, 103.5, 101.25, then 51, 51.75, 52 after its 2-for-1 split on
    // 01-08. Against its 2-day average it is above on 01-03 and 01-04, below on 01-05, and above
    // on 01-08 only in split-adjusted prices (51 against 50.8125, not against 76.125).
    const std::string cond = "close(\"AAA\") > sma(close(\"AAA\"), 2)";
    auto days = std::vector<int32_t>{};
    for (const auto& d : run.daily) days.push_back(static_cast<int32_t>(d.day.daysSinceEpoch()));
    EXPECT_EQ(study::conditionAtCloses(*open, cond, {}, days),
              (std::vector<std::optional<bool>>{U, true, true, false, true, true, true}));

    // The data has no day before the run's first: that day's state is unknown.
    EXPECT_EQ(study::splitByCondition(run, *open, cond),
              study::splitByStates(run, cond, {U, U, true, true, false, true, true}));

    // A param of the run may be used; a ticker the data lacks leaves every day unknown.
    EXPECT_EQ(study::conditionAtCloses(*open, "close(\"AAA\") > lookback * 5", {{"lookback", 20}}, days),
              (std::vector<std::optional<bool>>{true, true, true, true, false, false, false}));
    EXPECT_EQ(study::conditionAtCloses(*open, "close(\"NOPE\") > 1", {}, days), std::vector<std::optional<bool>>(7, U));
}

TEST(ConditionSplit, OrdersFilledAtTheSignalsCloseTakeThatClosesState) {
    qm::test::RunTempDir dir;
    auto files = qm::test::alphaRun();
    files["assumptions.json"] =
        R"({"fill":"same_close_approx","same_bar":"stop_first","delisting":{},"borrow_assumed":false,"notes":[]})";
    qm::test::writeRunFiles(dir / "run", files);
    const auto run = qm::core::RunFolder::read(dir / "run");
    // The last entry is the state at the last day's close.
    const auto split = study::splitByStates(run, "c", {U, U, true, true, false, true, true, true});
    // Entries on 01-02, 01-03, 01-05, 01-09 take the closes of those days: unknown, held, not held, held.
    EXPECT_EQ(split.states[0].trades, 2);
    EXPECT_DOUBLE_EQ(split.states[0].pnl, 14.0);
    EXPECT_EQ(*split.states[0].winRate, 1.0);
    EXPECT_EQ(split.states[1].trades, 1);
    EXPECT_DOUBLE_EQ(split.states[1].pnl, -11.0);
    EXPECT_EQ(split.states[2].trades, 1);
    EXPECT_DOUBLE_EQ(split.states[2].pnl, 19.0);
    // Days still go with the close before them.
    EXPECT_EQ(split.states[0].days, 4);
    EXPECT_EQ(split.states[2].days, 2);
}
