// The reality check of a search against its benchmark, and the trade order test of a run.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/stats/Reality.h"
#include "engine/stats/ReturnFitness.h"
#include "engine/stats/Sampling.h"
#include "engine/stats/TradeSequence.h"

using namespace qm::engine::stats;
using qm::core::DailyRow;
using qm::core::Day;
using qm::core::Money;
using qm::core::TradeRow;

namespace {

std::vector<double> noisy(SplitMix64& rng, size_t n, double spread, double drift = 0) {
    std::vector<double> v(n);
    for (auto& x : v) x = drift + spread * (2 * rng.unit() - 1);
    return v;
}

Day dayAt(int offset) { return Day::fromDaysSinceEpoch(Day{2024, 3, 1}.daysSinceEpoch() + offset); }

// Trades of the given P&L, the k-th opened on day k + 1 and closed on day `closeDay[k]`.
std::vector<TradeRow> tradesOf(const std::vector<double>& pnl, const std::vector<int>& closeDay) {
    std::vector<TradeRow> out;
    for (size_t k = 0; k < pnl.size(); ++k) {
        TradeRow t;
        t.tradeID = static_cast<int64_t>(k);
        t.entry = qm::core::Moment{dayAt(static_cast<int>(k) + 1), std::nullopt};
        t.exit = qm::core::Moment{dayAt(closeDay[k]), std::nullopt};
        t.pnl = Money{static_cast<int64_t>(std::llround(pnl[k] * 1e6))};
        out.push_back(t);
    }
    return out;
}

std::vector<DailyRow> flatEquity(int days, double equity) {
    std::vector<DailyRow> rows;
    for (int i = 0; i < days; ++i) {
        DailyRow r;
        r.day = dayAt(i);
        r.equity = Money{static_cast<int64_t>(std::llround(equity * 1e6))};
        rows.push_back(r);
    }
    return rows;
}

struct Search {
    std::vector<double> returns;
    std::vector<double> benchmark;
    int64_t trials = 0;
    int64_t periods = 0;
};

// `trials` trials that follow the benchmark with noise of their own; trial `edge` (when given) adds
// a steady drift.
Search searchOf(uint64_t seed, int64_t trials, int64_t periods, int64_t edge = -1) {
    SplitMix64 rng(seed);
    Search s;
    s.trials = trials;
    s.periods = periods;
    s.benchmark = noisy(rng, periods, 0.01, 0.0003);
    for (int64_t k = 0; k < trials; ++k) {
        auto own = noisy(rng, periods, 0.005, k == edge ? 0.002 : 0);
        for (int64_t t = 0; t < periods; ++t) s.returns.push_back(s.benchmark[t] + own[t]);
    }
    return s;
}

RealityCheckInput inputOf(const Search& s, uint64_t seed) {
    RealityCheckInput in;
    in.returns = s.returns;
    in.trials = s.trials;
    in.periods = s.periods;
    in.benchmark = s.benchmark;
    in.benchmarkSecurity.id = qm::core::SecurityID{7};
    in.seed = seed;
    return in;
}

}  // namespace

TEST(RealityCheck, ARealEdgeBeatsTheBenchmark) {
    const auto s = searchOf(1, 20, 500, 13);
    auto o = realityCheck(inputOf(s, 9));
    ASSERT_TRUE(o.value);
    const auto& r = *o.value;
    EXPECT_EQ(r.bestTrial, 13);
    EXPECT_EQ(r.trials, 20);
    EXPECT_EQ(r.resamples, realityCheckResamples);
    EXPECT_EQ(r.meanBlock, realityCheckMeanBlock);
    EXPECT_EQ(r.seed, 9u);
    EXPECT_EQ(r.benchmark.id, qm::core::SecurityID{7});
    EXPECT_LE(r.p, 0.05);
    EXPECT_DOUBLE_EQ(r.p, static_cast<double>(r.count) / r.resamples);
    // Both Sharpe ratios a year.
    const std::span<const double> best(s.returns.data() + 13 * 500, 500);
    EXPECT_NEAR(r.bestSharpe, returnMeasures(best, 252).at("sharpe"), 1e-9);
    EXPECT_NEAR(r.benchmarkSharpe, returnMeasures(s.benchmark, 252).at("sharpe"), 1e-9);
    EXPECT_GT(r.bestSharpe, r.benchmarkSharpe);

    EXPECT_EQ(realityCheck(inputOf(s, 9)).value, o.value);
}

TEST(RealityCheck, TheBestOfManyLuckyTrialsIsNotClearlyBetter) {
    // No trial has an edge: the best one's lead is what luck gives the best of forty.
    double sum = 0;
    for (uint64_t seed = 20; seed < 25; ++seed) {
        auto o = realityCheck(inputOf(searchOf(seed, 40, 300), seed));
        ASSERT_TRUE(o.value);
        EXPECT_GT(o.value->bestSharpe, o.value->benchmarkSharpe);
        sum += o.value->p;
    }
    EXPECT_GT(sum / 5, 0.2);
}

TEST(RealityCheck, CancelIsHeededWithinAResample) {
    // 130 trials: each resample asks before it starts and after trials 64 and 128, so a cancel set
    // while one resample runs is seen before it ends; an uncancelled pass answers as before.
    const auto s = searchOf(4, 130, 60, 3);
    const auto plain = realityCheck(inputOf(s, 5));
    ASSERT_TRUE(plain.value);

    auto in = inputOf(s, 5);
    int asked = 0;
    in.cancelled = [&asked] {
        ++asked;
        return false;
    };
    const auto watched = realityCheck(in);
    EXPECT_EQ(watched.value, plain.value);
    EXPECT_FALSE(watched.cancelled);
    // 3 while the trials are first measured, then 3 per resample.
    EXPECT_EQ(asked, 3 + 3 * realityCheckResamples);

    for (int from : {1, 5, 3 + 3 * 400 + 2}) {
        asked = 0;
        in.cancelled = [&asked, from] { return ++asked >= from; };
        const auto o = realityCheck(in);
        EXPECT_TRUE(o.cancelled) << from;
        EXPECT_FALSE(o.value) << from;
        EXPECT_EQ(asked, from) << "asked again after the cancel was seen";
    }
}

TEST(RealityCheck, SkipsWhatItCannotTest) {
    auto s = searchOf(2, 3, 19);
    auto o = realityCheck(inputOf(s, 1));
    EXPECT_FALSE(o.value);
    EXPECT_EQ(o.skipped, "it needs at least 20 returns");

    s = searchOf(2, 3, 40);
    s.benchmark.assign(40, 0.0);
    o = realityCheck(inputOf(s, 1));
    EXPECT_EQ(o.skipped, "the benchmark’s returns don’t vary");

    s = searchOf(2, 3, 40);
    auto in = inputOf(s, 1);
    in.periods = 39;
    EXPECT_THROW(realityCheck(in), std::invalid_argument);

    in = inputOf(s, 1);
    in.cancelled = [] { return true; };
    EXPECT_TRUE(realityCheck(in).cancelled);
}

TEST(TradeOrder, AsTradedFiguresFollowTheOrderTradesClosed) {
    // Given out of order: closed on days 9, 4, 6, 5, so replayed as +100, -100, -100, +50 on 1000.
    auto trades = tradesOf({50, 100, -100, -100}, {9, 4, 6, 5});
    TradeRow open = trades[0];
    open.exit.reset();
    open.pnl = Money{-900'000'000};
    trades.push_back(open);  // still open: not replayed
    auto daily = flatEquity(10, 1000);
    TradeOrderInput in;
    in.trades = trades;
    in.daily = daily;
    in.seed = 5;
    auto o = tradeOrder(in);
    ASSERT_TRUE(o.value);
    const auto& r = *o.value;
    EXPECT_EQ(r.trades, 4);
    EXPECT_EQ(r.paths, tradeOrderPaths);
    EXPECT_EQ(r.seed, 5u);
    // 1 → 1.1 → 0.99 → 0.891 → 0.93555: a fall of 19% from the peak.
    EXPECT_NEAR(r.asTraded.maxDrawdown, -0.19, 1e-12);
    EXPECT_EQ(r.asTraded.losingStreak, 2);
    // Two losers of four sit together in half the orders.
    EXPECT_NEAR(r.losingStreak.mean, 1.5, 0.05);
    EXPECT_EQ(r.losingStreak.q05, 1);
    EXPECT_EQ(r.losingStreak.q95, 2);
    // The fall is a single loss of 10% at best and both losses together at worst.
    EXPECT_GE(r.maxDrawdown.q05, -0.19 - 1e-12);
    EXPECT_LE(r.maxDrawdown.q95, -0.1 + 1e-12);
    EXPECT_FALSE(r.deeperThanShuffles());

    EXPECT_EQ(tradeOrder(in).value, o.value);
    in.seed = 6;
    EXPECT_NE(tradeOrder(in).value, o.value);
}

TEST(TradeOrder, LossesTogetherFallDeeperThanShuffles) {
    std::vector<double> pnl;
    std::vector<int> close;
    for (int k = 0; k < 20; ++k) {
        pnl.push_back(k < 10 ? 30 : -20);
        close.push_back(k + 2);
    }
    auto trades = tradesOf(pnl, close);
    auto daily = flatEquity(25, 1000);
    TradeOrderInput in;
    in.trades = trades;
    in.daily = daily;
    auto o = tradeOrder(in);
    ASSERT_TRUE(o.value);
    EXPECT_EQ(o.value->asTraded.losingStreak, 10);
    EXPECT_NEAR(o.value->asTraded.maxDrawdown, std::pow(0.98, 10) - 1, 1e-12);
    EXPECT_TRUE(o.value->deeperThanShuffles());
    EXPECT_LT(o.value->losingStreak.q95, 10);
}

TEST(TradeOrder, SharesComeFromTheCloseBeforeEachTrade) {
    // Equity 1000 on the first day, then 2000: a trade opened on the second day takes its share of
    // the first day's close, not of its own day's; one opened on the first day has nothing before
    // it and takes the first day's equity.
    std::vector<DailyRow> daily = flatEquity(6, 2000);
    daily[0].equity = Money{1'000'000'000};
    auto trades = tradesOf({-100, -100}, {3, 4});
    trades[0].entry.day = dayAt(0);
    trades[1].entry.day = dayAt(1);
    TradeOrderInput in;
    in.trades = trades;
    in.daily = daily;
    auto o = tradeOrder(in);
    ASSERT_TRUE(o.value);
    // -100 of 1000 twice: 1 → 0.9 → 0.81.
    EXPECT_NEAR(o.value->asTraded.maxDrawdown, -0.19, 1e-12);

    trades.pop_back();
    in.trades = trades;
    o = tradeOrder(in);
    EXPECT_FALSE(o.value);
    EXPECT_EQ(o.skipped, "it needs at least two closed trades");
}
