// A run's summary figures and the replays of its daily returns, on small hand-worked series.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/stats/RunMetrics.h"
#include "engine/stats/Sampling.h"
#include "engine/stats/Series.h"

using namespace qm::engine::stats;
using qm::core::DailyRow;
using qm::core::Day;
using qm::core::Direction;
using qm::core::EquityPoint;
using qm::core::Metrics;
using qm::core::Money;
using qm::core::TradeRow;

namespace {

Day day(const char* iso) { return *Day::fromIso(iso); }
Money units(double v) { return Money{static_cast<int64_t>(std::llround(v * 1e6))}; }

DailyRow row(const char* iso, double equity, int64_t longs = 0, int64_t shorts = 0, double longValue = 0,
             double shortValue = 0) {
    DailyRow r;
    r.day = day(iso);
    r.equity = units(equity);
    r.cash = units(equity - longValue - shortValue);
    r.longs = longs;
    r.shorts = shorts;
    r.longValue = units(longValue);
    r.shortValue = units(shortValue);
    return r;
}

// Consecutive calendar days from 2024-01-01, one per equity value.
std::vector<DailyRow> rowsFrom(const std::vector<double>& equity) {
    std::vector<DailyRow> rows;
    const int64_t start = day("2024-01-01").daysSinceEpoch();
    for (size_t i = 0; i < equity.size(); ++i) {
        DailyRow r;
        r.day = Day::fromDaysSinceEpoch(start + static_cast<int64_t>(i));
        r.equity = units(equity[i]);
        rows.push_back(r);
    }
    return rows;
}

TradeRow trade(Direction dir, double pnl, int64_t bars, bool open = false) {
    TradeRow t;
    t.direction = dir;
    t.entry = qm::core::Moment{day("2024-01-02"), std::nullopt};
    if (!open) t.exit = qm::core::Moment{day("2024-01-05"), std::nullopt};
    t.pnl = units(pnl);
    t.barsHeld = bars;
    return t;
}

// 100, 110, 99, 99, 121, 110 over a year end and a month end.
std::vector<DailyRow> sampleRows() {
    return {
        row("2023-12-29", 100),
        row("2024-01-02", 110, 1, 0, 55),
        row("2024-01-03", 99, 1, 0, 99),
        row("2024-01-04", 99),
        row("2024-01-05", 121, 1, 1, 121, -60.5),
        row("2024-02-01", 110),
    };
}

}  // namespace

TEST(RunMetrics, HandWorkedSeries) {
    auto rows = sampleRows();
    std::vector<TradeRow> trades = {
        trade(Direction::long_, 20, 3), trade(Direction::long_, -5, 1),  trade(Direction::short_, -15, 2),
        trade(Direction::short_, 0, 4), trade(Direction::long_, 7, 9, true),
    };
    RunMetricsInput in;
    in.daily = rows;
    in.trades = trades;
    in.tradedValue = 1000;
    Metrics m = runMetrics(in);

    EXPECT_EQ(m.firstDate, day("2023-12-29"));
    EXPECT_EQ(m.lastDate, day("2024-02-01"));
    EXPECT_EQ(m.calendarDays, 34);
    EXPECT_DOUBLE_EQ(m.years, 34 / 365.25);
    EXPECT_EQ(m.days, 6);
    EXPECT_EQ(m.returns, 5);
    EXPECT_EQ(m.startEquity, units(100));
    EXPECT_EQ(m.endEquity, units(110));
    EXPECT_NEAR(*m.totalReturn, 0.1, 1e-15);
    EXPECT_NEAR(*m.cagr, 1.7839857467323865, 1e-12);
    EXPECT_NEAR(m.maxDrawdown, -0.1, 1e-12);
    EXPECT_NEAR(*m.mar, 17.839857467323863, 1e-9);
    EXPECT_NEAR(*m.sharpe, 3.06105199692055, 1e-12);
    EXPECT_NEAR(*m.sortino, 6.897948923151386, 1e-12);
    EXPECT_NEAR(m.ulcerIndex, 6.863485850246138, 1e-12);
    EXPECT_NEAR(*m.upi, 25.992415306988782, 1e-9);
    // Longs or shorts held on three days of six.
    EXPECT_DOUBLE_EQ(m.exposure, 0.5);
    // (0 + 55/110 + 99/99 + 0 + (121 + 60.5)/121 + 0) / 6
    EXPECT_NEAR(*m.avgGrossExposure, 0.5, 1e-12);
    EXPECT_NEAR(*m.turnover, 100.86992543496272, 1e-9);
    // Peak 2024-01-02 back on 2024-01-05 (3 days); peak 2024-01-05 still under water on 2024-02-01
    // (27 days). The only recovery ran from the low of 2024-01-03 to 2024-01-05.
    EXPECT_EQ(m.longestDrawdownDays, 27);
    EXPECT_EQ(m.longestRecoveryDays, 2);

    EXPECT_EQ(m.closedTrades, 4);
    EXPECT_EQ(m.openTrades, 1);
    EXPECT_DOUBLE_EQ(*m.winRate, 0.25);
    EXPECT_DOUBLE_EQ(*m.avgWin, 20);
    EXPECT_DOUBLE_EQ(*m.avgLoss, -10);
    EXPECT_DOUBLE_EQ(*m.expectancy, 0);
    EXPECT_DOUBLE_EQ(*m.profitFactor, 1);
    EXPECT_DOUBLE_EQ(*m.avgBarsHeld, 2.5);
    EXPECT_EQ(m.longSide, (Metrics::DirectionStats{2, 1, 1, 1, 15}));
    EXPECT_EQ(m.shortSide, (Metrics::DirectionStats{2, 0, 0, 1, -15}));

    ASSERT_EQ(m.yearlyReturns.size(), 2u);
    EXPECT_EQ(m.yearlyReturns[0].year, 2023);
    EXPECT_DOUBLE_EQ(m.yearlyReturns[0].ret, 0);
    EXPECT_EQ(m.yearlyReturns[1].year, 2024);
    EXPECT_NEAR(m.yearlyReturns[1].ret, 0.1, 1e-12);
    ASSERT_EQ(m.monthlyReturns.size(), 3u);
    EXPECT_NEAR(m.monthlyReturns[1].ret, 0.21, 1e-12);
    EXPECT_EQ(m.monthlyReturns[2].month, 2);
    EXPECT_NEAR(m.monthlyReturns[2].ret, 110.0 / 121 - 1, 1e-12);
    EXPECT_EQ(m.bestYear->year, 2024);
    EXPECT_EQ(m.worstYear->year, 2023);
    EXPECT_EQ(m.periodsPerYear, 252);
    EXPECT_FALSE(m.beta || m.correlation || m.benchmarkCagr || m.benchmarkMaxDrawdown);

    // The record writes and reads back whole: every figure is a finite number.
    EXPECT_EQ(qm::core::readJson<Metrics>(qm::core::dumpCompact(m.toJson())), m);

    // Calendar-day annualisation scales Sharpe and Sortino by the root of the periods.
    in.periodsPerYear = 365;
    Metrics m365 = runMetrics(in);
    EXPECT_NEAR(*m365.sharpe, 3.6839766485533247, 1e-12);
    EXPECT_NEAR(*m365.sortino / *m.sortino, std::sqrt(365.0 / 252), 1e-12);
}

TEST(RunMetrics, PeriodReturnsRunFromThePreviousPeriodsLastValue) {
    std::vector<DailyRow> rows = {
        row("2023-12-28", 100), row("2023-12-29", 105), row("2024-01-02", 84),
        row("2024-01-31", 84),  row("2024-02-01", 92.4),
    };
    RunMetricsInput in;
    in.daily = rows;
    Metrics m = runMetrics(in);
    ASSERT_EQ(m.yearlyReturns.size(), 2u);
    EXPECT_NEAR(m.yearlyReturns[0].ret, 0.05, 1e-12);
    EXPECT_NEAR(m.yearlyReturns[1].ret, 92.4 / 105 - 1, 1e-12);  // from 2023's last close, not 2024's first
    ASSERT_EQ(m.monthlyReturns.size(), 3u);
    const std::vector<std::pair<int64_t, int64_t>> keys = {{2023, 12}, {2024, 1}, {2024, 2}};
    const std::vector<double> rets = {0.05, -0.2, 0.1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.monthlyReturns[i].year, keys[i].first);
        EXPECT_EQ(m.monthlyReturns[i].month, keys[i].second);
        EXPECT_NEAR(m.monthlyReturns[i].ret, rets[i], 1e-12) << i;
    }
    EXPECT_EQ(m.bestYear->year, 2023);
    EXPECT_EQ(m.worstYear->year, 2024);
    EXPECT_NEAR(m.worstYear->ret, -0.12, 1e-12);
    // The first fall of 2024 opens below the 2023 close: -20% from 105.
    EXPECT_NEAR(m.maxDrawdown, -0.2, 1e-12);
}

TEST(RunMetrics, FlowsLeaveFallsAndRatiosUnchanged) {
    // The same market moves with and without a deposit of 100 on the fourth day and a withdrawal
    // of 50 on the sixth; the flows move no index value.
    const std::vector<double> plain = {100, 110, 99, 99, 94.05, 103.455, 113.8005};
    const std::vector<double> withFlows = {100, 110, 99, 199, 189.05, 157.955, 173.7505};
    std::vector<Money> flows(7);
    flows[3] = units(100);
    flows[5] = units(-50);
    auto a = rowsFrom(plain);
    auto b = rowsFrom(withFlows);
    RunMetricsInput ia, ib;
    ia.daily = a;
    ib.daily = b;
    ib.flows = flows;
    Metrics ma = runMetrics(ia), mb = runMetrics(ib);

    EXPECT_NEAR(ma.maxDrawdown, 94.05 / 110 - 1, 1e-12);
    EXPECT_NEAR(mb.maxDrawdown, ma.maxDrawdown, 1e-12);
    EXPECT_NEAR(mb.ulcerIndex, ma.ulcerIndex, 1e-10);
    EXPECT_EQ(mb.longestDrawdownDays, ma.longestDrawdownDays);
    EXPECT_EQ(mb.longestDrawdownDays, 5);  // peak on day 1, back above it on day 6
    EXPECT_EQ(mb.longestRecoveryDays, ma.longestRecoveryDays);
    EXPECT_NEAR(*mb.sharpe, *ma.sharpe, 1e-10);
    EXPECT_NEAR(*mb.sortino, *ma.sortino, 1e-10);
    ASSERT_EQ(mb.monthlyReturns.size(), 1u);
    EXPECT_NEAR(mb.monthlyReturns[0].ret, ma.monthlyReturns[0].ret, 1e-12);
    EXPECT_EQ(mb.returns, 6);
    // Growth on start and end equity keeps the flows in it.
    EXPECT_NEAR(*mb.totalReturn, 173.7505 / 100 - 1, 1e-12);
    EXPECT_NEAR(*ma.totalReturn, 113.8005 / 100 - 1, 1e-12);

    // A withdrawal alone is no fall at all.
    auto c = rowsFrom({100, 120, 60, 66});
    std::vector<Money> out(4);
    out[2] = units(-60);
    RunMetricsInput ic;
    ic.daily = c;
    ic.flows = out;
    Metrics mc = runMetrics(ic);
    EXPECT_EQ(mc.maxDrawdown, 0);
    EXPECT_EQ(mc.longestDrawdownDays, 0);
    EXPECT_FALSE(mc.longestRecoveryDays);
    EXPECT_NEAR(mc.yearlyReturns[0].ret, 1.32 - 1, 1e-12);

    std::vector<Money> wrongLength(3);
    ic.flows = wrongLength;
    EXPECT_THROW(runMetrics(ic), std::invalid_argument);
}

TEST(RunMetrics, FiguresAreAbsentExactlyWhenTheyCannotBeComputed) {
    // Start without equity: no total return and no CAGR.
    {
        auto rows = rowsFrom({0, 0, 0});
        RunMetricsInput in;
        in.daily = rows;
        Metrics m = runMetrics(in);
        EXPECT_FALSE(m.totalReturn);
        EXPECT_FALSE(m.cagr);
        EXPECT_FALSE(m.avgGrossExposure);  // equity never above zero
        EXPECT_FALSE(m.turnover);          // mean equity not above zero
        EXPECT_EQ(m.returns, 0);
        EXPECT_FALSE(m.sharpe);
        EXPECT_EQ(m.maxDrawdown, 0);
    }
    // Ending at zero: a total return of -100% but no CAGR, MAR or UPI.
    {
        auto rows = rowsFrom({100, 50, 0});
        RunMetricsInput in;
        in.daily = rows;
        Metrics m = runMetrics(in);
        EXPECT_DOUBLE_EQ(*m.totalReturn, -1);
        EXPECT_FALSE(m.cagr);
        EXPECT_FALSE(m.mar);
        EXPECT_FALSE(m.upi);
        EXPECT_DOUBLE_EQ(m.maxDrawdown, -1);
        EXPECT_TRUE(m.sharpe);
    }
    // One day: no span, no returns.
    {
        auto rows = rowsFrom({100});
        RunMetricsInput in;
        in.daily = rows;
        in.tradedValue = 50;
        Metrics m = runMetrics(in);
        EXPECT_EQ(m.calendarDays, 0);
        EXPECT_DOUBLE_EQ(*m.totalReturn, 0);
        EXPECT_FALSE(m.cagr);
        EXPECT_FALSE(m.turnover);
        EXPECT_FALSE(m.sharpe);
        EXPECT_FALSE(m.sortino);
        EXPECT_EQ(m.longestDrawdownDays, 0);
        EXPECT_FALSE(m.longestRecoveryDays);
        ASSERT_EQ(m.yearlyReturns.size(), 1u);
        EXPECT_EQ(m.yearlyReturns[0].ret, 0);
    }
    // Steady growth: returns that differ only by rounding do not vary, no day lost money, and
    // without a fall there is no MAR and no UPI.
    {
        auto rows = rowsFrom({100, 110, 121, 133.1, 146.41});
        RunMetricsInput in;
        in.daily = rows;
        Metrics m = runMetrics(in);
        EXPECT_FALSE(m.sharpe);
        EXPECT_FALSE(m.sortino);
        EXPECT_EQ(m.maxDrawdown, 0);
        EXPECT_EQ(m.ulcerIndex, 0);
        EXPECT_TRUE(m.cagr);
        EXPECT_FALSE(m.mar);
        EXPECT_FALSE(m.upi);
        EXPECT_FALSE(m.longestRecoveryDays);
    }
    // Trades: only open ones, then only winners.
    {
        auto rows = rowsFrom({100, 101});
        std::vector<TradeRow> open = {trade(Direction::short_, -3, 2, true)};
        RunMetricsInput in;
        in.daily = rows;
        in.trades = open;
        Metrics m = runMetrics(in);
        EXPECT_EQ(m.closedTrades, 0);
        EXPECT_EQ(m.openTrades, 1);
        EXPECT_EQ(m.shortSide.openTrades, 1);
        EXPECT_FALSE(m.winRate || m.avgWin || m.avgLoss || m.expectancy || m.profitFactor || m.avgBarsHeld);

        std::vector<TradeRow> winners = {trade(Direction::long_, 3, 2), trade(Direction::long_, 5, 4)};
        in.trades = winners;
        m = runMetrics(in);
        EXPECT_DOUBLE_EQ(*m.winRate, 1);
        EXPECT_DOUBLE_EQ(*m.avgWin, 4);
        EXPECT_FALSE(m.avgLoss);
        EXPECT_FALSE(m.profitFactor);
    }
}

TEST(RunMetrics, BenchmarkOverTheSameDays) {
    // The strategy moves twice as far as the benchmark each day.
    auto rows = rowsFrom({100, 120, 96, 115.2, 115.2});
    std::vector<EquityPoint> bench = {
        {day("2023-12-31"), units(500)},  // before the run: not part of its days
        {day("2024-01-01"), units(100)}, {day("2024-01-02"), units(110)}, {day("2024-01-03"), units(99)},
        {day("2024-01-04"), units(108.9)},
        // 2024-01-05 missing: that day's pair is left out.
    };
    RunMetricsInput in;
    in.daily = rows;
    in.benchmark = bench;
    Metrics m = runMetrics(in);
    EXPECT_NEAR(*m.beta, 2, 1e-12);
    EXPECT_NEAR(*m.correlation, 1, 1e-12);
    EXPECT_NEAR(*m.benchmarkMaxDrawdown, -0.1, 1e-12);
    EXPECT_NEAR(*m.benchmarkCagr / (std::pow(1.089, 365.25 / 3) - 1), 1, 1e-12);

    // Opposite moves: correlation -1.
    auto inverse = rowsFrom({100, 90, 99, 89.1});
    in.daily = inverse;
    m = runMetrics(in);
    EXPECT_NEAR(*m.correlation, -1, 1e-12);
    EXPECT_NEAR(*m.beta, -1, 1e-12);

    // A flat benchmark does not vary: no beta or correlation, a CAGR of 0 and no fall.
    std::vector<EquityPoint> flat = {{day("2024-01-01"), units(50)}, {day("2024-01-02"), units(50)},
                                     {day("2024-01-03"), units(50)}, {day("2024-01-04"), units(50)}};
    in.benchmark = flat;
    m = runMetrics(in);
    EXPECT_FALSE(m.beta);
    EXPECT_FALSE(m.correlation);
    EXPECT_EQ(*m.benchmarkCagr, 0);
    EXPECT_EQ(*m.benchmarkMaxDrawdown, 0);

    // A benchmark that ends at zero has a fall but no CAGR.
    std::vector<EquityPoint> broke = {{day("2024-01-01"), units(50)}, {day("2024-01-04"), units(0)}};
    in.benchmark = broke;
    m = runMetrics(in);
    EXPECT_FALSE(m.benchmarkCagr);
    EXPECT_DOUBLE_EQ(*m.benchmarkMaxDrawdown, -1);

    // A benchmark with no values over the run's days.
    std::vector<EquityPoint> elsewhere = {{day("2020-01-01"), units(50)}};
    in.benchmark = elsewhere;
    m = runMetrics(in);
    EXPECT_FALSE(m.benchmarkCagr || m.benchmarkMaxDrawdown || m.beta);
}

TEST(RunMetrics, RefusesInputsItCannotMeasure) {
    RunMetricsInput in;
    EXPECT_THROW(runMetrics(in), std::invalid_argument);
    auto rows = rowsFrom({100, 101});
    in.daily = rows;
    in.periodsPerYear = 0;
    EXPECT_THROW(runMetrics(in), std::invalid_argument);
}

TEST(RunBootstrap, NeedsTwentyReturnsAndReproducesFromItsSeed) {
    std::vector<double> equity;
    double e = 1000;
    for (int i = 0; i < 21; ++i) {
        equity.push_back(e);
        e *= (i % 3 == 0) ? 0.97 : 1.025;
    }
    auto rows = rowsFrom(equity);
    RunMetricsInput in;
    in.daily = rows;
    auto a = runBootstrap(in, 42);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->observations, 20);
    EXPECT_EQ(a->paths, bootstrapPaths);
    EXPECT_EQ(a->meanBlock, bootstrapMeanBlock);
    EXPECT_EQ(a->seed, 42u);
    EXPECT_EQ(a->spanDays, 20);
    EXPECT_EQ(runBootstrap(in, 42), a);
    EXPECT_NE(runBootstrap(in, 43), a);
    // The replays come out the same on one thread as on eight.
    EXPECT_EQ(runBootstrap(in, 42, 1), a);
    EXPECT_EQ(runBootstrap(in, 42, 8), a);
    const auto& c = a->cagr;
    EXPECT_TRUE(c.q05 <= c.q25 && c.q25 <= c.q50 && c.q50 <= c.q75 && c.q75 <= c.q95);
    EXPECT_LE(a->maxDrawdown.q95, 0);
    // No replay can fall deeper than losing three percent on every day.
    EXPECT_GE(a->maxDrawdown.q05, std::pow(0.97, 20) - 1);

    auto short19 = rowsFrom(std::vector<double>(equity.begin(), equity.end() - 1));
    in.daily = short19;
    EXPECT_FALSE(runBootstrap(in, 42));
}

TEST(RunBootstrap, ConstantReturnsReplayToTheRunsOwnFigures) {
    // Equity doubles every week: every replay is the same path.
    std::vector<DailyRow> rows;
    const int64_t start = day("2024-01-01").daysSinceEpoch();
    for (int i = 0; i <= 20; ++i) {
        DailyRow r;
        r.day = Day::fromDaysSinceEpoch(start + 7 * i);
        r.equity = Money{int64_t(1'000'000) << i};
        rows.push_back(r);
    }
    RunMetricsInput in;
    in.daily = rows;
    Metrics m = runMetrics(in);
    auto mc = runBootstrap(in, 7);
    ASSERT_TRUE(mc);
    EXPECT_EQ(mc->spanDays, 140);
    for (double q : {mc->cagr.mean, mc->cagr.q05, mc->cagr.q50, mc->cagr.q95})
        EXPECT_NEAR(q / *m.cagr, 1, 1e-12);
    EXPECT_EQ(mc->maxDrawdown.q05, 0);
    EXPECT_EQ(mc->maxDrawdown.mean, 0);
}

TEST(Sampling, PercentilesInterpolateBetweenOrderStatistics) {
    const std::vector<double> v = {5, 1, 4, 2, 3};
    auto d = summarise(v);
    EXPECT_DOUBLE_EQ(d.mean, 3);
    EXPECT_DOUBLE_EQ(d.q05, 1.2);
    EXPECT_DOUBLE_EQ(d.q25, 2);
    EXPECT_DOUBLE_EQ(d.q50, 3);
    EXPECT_DOUBLE_EQ(d.q75, 4);
    EXPECT_DOUBLE_EQ(d.q95, 4.8);
}

TEST(Sampling, StationaryBlocksAverageTheirMeanLength) {
    StationaryBootstrap b(1000, 10, 99);
    std::vector<size_t> idx;
    int64_t breaks = 0, steps = 0;
    for (int p = 0; p < 200; ++p) {
        b.draw(idx);
        ASSERT_EQ(idx.size(), 1000u);
        for (size_t i = 1; i < idx.size(); ++i) {
            ++steps;
            if (idx[i] != (idx[i - 1] + 1) % 1000) ++breaks;
        }
    }
    // A new block starts with chance 1/10 (a fresh start lands on the next index 1 time in 1000).
    EXPECT_NEAR(static_cast<double>(breaks) / static_cast<double>(steps), 0.1, 0.005);
}

// The resamples step by step as the stationary bootstrap defines them, one draw a step: the
// segments a bootstrap gives must be these, draw after draw of one stream.
std::vector<StationaryBootstrap::Segment> stepwiseSegments(SplitMix64& rng, size_t n, double meanBlock) {
    const double restart = meanBlock > 1 ? 1.0 / meanBlock : 1.0;
    const uint64_t restartBelow = static_cast<uint64_t>(std::ceil(restart * 0x1.0p53));
    std::vector<StationaryBootstrap::Segment> out;
    size_t start = static_cast<size_t>(rng.below(n)), end = start + 1;
    for (size_t i = 1; i < n; ++i) {
        if (rng.bits53() < restartBelow) {
            out.push_back({start, end - start});
            start = static_cast<size_t>(rng.below(n));
            end = start + 1;
        } else if (end == n) {
            out.push_back({start, end - start});
            start = 0;
            end = 1;
        } else {
            ++end;
        }
    }
    out.push_back({start, end - start});
    return out;
}

TEST(Sampling, StationaryDrawsAreTheStepwiseResamplesOfOneStream) {
    // Blocks of every step (mean 1), short, long and longer than the series (wrapping round its
    // end), over series shorter and longer than the 64 draws worked out at once.
    for (size_t n : {1, 2, 3, 63, 64, 65, 130, 1000, 2515})
        for (double meanBlock : {1.0, 1.5, 10.0, 200.0, 5000.0})
            for (uint64_t seed : {0ull, 7ull, 0xfedcba9876543210ull}) {
                StationaryBootstrap b(n, meanBlock, seed);
                SplitMix64 reference(seed);
                std::vector<StationaryBootstrap::Segment> got;
                for (int draw = 0; draw < 6; ++draw) {
                    b.drawSegments(got);
                    const auto want = stepwiseSegments(reference, n, meanBlock);
                    ASSERT_EQ(got.size(), want.size()) << "n " << n << ", mean " << meanBlock << ", seed " << seed << ", draw " << draw;
                    size_t covered = 0;
                    for (size_t i = 0; i < want.size(); ++i) {
                        ASSERT_EQ(got[i].start, want[i].start) << "n " << n << ", mean " << meanBlock << ", draw " << draw << ", segment " << i;
                        ASSERT_EQ(got[i].length, want[i].length) << "n " << n << ", mean " << meanBlock << ", draw " << draw << ", segment " << i;
                        covered += got[i].length;
                    }
                    ASSERT_EQ(covered, n);
                }
            }
}

TEST(Sampling, SkippedResamplesLeaveTheStreamWhereDrawnOnesDo) {
    for (size_t n : {1, 2, 63, 64, 65, 1000, 2515})
        for (double meanBlock : {1.0, 10.0, 5000.0})
            for (uint64_t seed : {0ull, 0xfedcba9876543210ull})
                for (size_t count : {0, 1, 7}) {
                    StationaryBootstrap drawn(n, meanBlock, seed), skipped(n, meanBlock, seed);
                    std::vector<StationaryBootstrap::Segment> want, got;
                    for (size_t i = 0; i < count; ++i) drawn.drawSegments(want);
                    skipped.skipResamples(count);
                    drawn.drawSegments(want);
                    skipped.drawSegments(got);
                    ASSERT_EQ(got.size(), want.size()) << "n " << n << ", mean " << meanBlock << ", after " << count;
                    for (size_t i = 0; i < want.size(); ++i) {
                        ASSERT_EQ(got[i].start, want[i].start) << "n " << n << ", mean " << meanBlock << ", after " << count;
                        ASSERT_EQ(got[i].length, want[i].length) << "n " << n << ", mean " << meanBlock << ", after " << count;
                    }
                }
}

TEST(Sampling, LanesReplayEachSeriesAsItsOwnPassWould) {
    // Ordinary days beside a total loss, a loss beyond everything (growth below zero), a rise to
    // infinity and a day with no number: each lane must come out with the bits of its own pass.
    const size_t steps = 300;
    std::vector<std::vector<double>> series(kReplayLanes);
    SplitMix64 rng(11);
    for (size_t l = 0; l < kReplayLanes; ++l)
        for (size_t j = 0; j < steps; ++j) series[l].push_back((rng.unit() - 0.5) * 0.1 * static_cast<double>(l + 1));
    series[1][40] = -1;
    series[2][100] = -1.5;
    series[3][10] = 1e300, series[3][11] = 1e300;
    series[4][200] = std::nan("");
    series[5].assign(steps, 0);
    std::vector<double> rows(steps * kReplayLanes);
    for (size_t j = 0; j < steps; ++j)
        for (size_t l = 0; l < kReplayLanes; ++l) rows[j * kReplayLanes + l] = series[l][j];
    // In two blocks, as a replay longer than one block is worked through.
    LaneReplays lanes;
    replayLanes(rows.data(), 120, lanes);
    replayLanes(rows.data() + 120 * kReplayLanes, steps - 120, lanes);
    const double* growth = lanes.growth;
    const double* worst = lanes.worst;
    for (size_t l = 0; l < kReplayLanes; ++l) {
        double want = 1;
        for (double r : series[l]) want *= 1 + r;
        const double wantWorst = compoundedMaxDrawdown(series[l]);
        EXPECT_EQ(std::memcmp(&growth[l], &want, sizeof want), 0) << "lane " << l << ": " << growth[l] << " for " << want;
        EXPECT_EQ(std::memcmp(&worst[l], &wantWorst, sizeof want), 0) << "lane " << l << ": " << worst[l] << " for " << wantWorst;
    }
}

TEST(RunBootstrap, ReplaysAreTheStreamsResamplesEachReplayedOnItsOwn) {
    // The resamples drawn step by step from the seed's stream in order, each replayed alone, and
    // summarised: the figures must be these bits on one thread and on several, whichever thread
    // drew and replayed which piece.
    std::vector<DailyRow> rows;
    SplitMix64 prices(3);
    double equity = 100'000;
    for (int i = 0; i < 301; ++i) {
        DailyRow r;
        r.day = Day::fromDaysSinceEpoch(day("2020-01-01").daysSinceEpoch() + i + i / 5 * 2);
        r.equity = units(equity);
        rows.push_back(r);
        equity *= 1 + (prices.unit() - 0.5) * 0.04;
    }
    RunMetricsInput in;
    in.daily = rows;
    const TimeWeighted tw = timeWeighted(rows, {});
    const double span = static_cast<double>(rows.back().day.daysSinceEpoch() - rows.front().day.daysSinceEpoch());
    const uint64_t seed = 0x5eed;
    SplitMix64 stream(seed);
    std::vector<double> cagrs, falls;
    for (int64_t p = 0; p < bootstrapPaths; ++p) {
        std::vector<double> replayed;
        for (const auto& s : stepwiseSegments(stream, tw.returns.size(), bootstrapMeanBlock))
            for (size_t k = 0; k < s.length; ++k) replayed.push_back(tw.returns[s.start + k]);
        double growth = 1;
        for (double r : replayed) growth *= 1 + r;
        cagrs.push_back(growth > 0 ? std::pow(growth, 365.25 / span) - 1 : -1);
        falls.push_back(compoundedMaxDrawdown(replayed));
    }
    for (int threads : {1, 2, 8}) {
        const auto mc = runBootstrap(in, seed, threads);
        ASSERT_TRUE(mc);
        EXPECT_EQ(mc->cagr, summarise(cagrs)) << threads << " threads";
        EXPECT_EQ(mc->maxDrawdown, summarise(falls)) << threads << " threads";
    }
}

TEST(Sampling, RestartsWorkedOutAheadGiveTheSameResamples) {
    // Words covering the first few resamples' draws and not the rest: draws read from them, draws
    // at windows that straddle their end and draws past it must all come out as without them.
    for (size_t n : {3, 64, 130, 2515})
        for (double meanBlock : {1.0, 10.0, 200.0})
            for (uint64_t seed : {7ull, 0xfedcba9876543210ull})
                for (bool someNotReady : {false, true}) {
                    StationaryBootstrap plain(n, meanBlock, seed), ahead(n, meanBlock, seed);
                    std::vector<uint64_t> words(3 * n / 64 + 3);
                    // Worked out in two parts, as threads share the work.
                    ahead.restartWords(std::span(words).first(words.size() / 2), 0);
                    ahead.restartWords(std::span(words).subspan(words.size() / 2), words.size() / 2);
                    // Parts of two words, every third not done yet (left as garbage) where asked.
                    const size_t parts = (words.size() + 1) / 2;
                    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[parts]);
                    for (size_t p = 0; p < parts; ++p) {
                        ready[p] = !someNotReady || p % 3 != 1;
                        if (!ready[p])
                            for (size_t w = 2 * p; w < std::min(words.size(), 2 * p + 2); ++w) words[w] = ~words[w];
                    }
                    if (someNotReady) ahead.useRestartWords(words, ahead.streamState(), ready.get(), 2);
                    else ahead.useRestartWords(words, ahead.streamState());
                    std::vector<StationaryBootstrap::Segment> want, got;
                    for (int draw = 0; draw < 8; ++draw) {
                        plain.drawSegments(want);
                        if (draw % 3 == 2) {
                            StationaryBootstrap copy = ahead;  // a copy reads the same words
                            copy.drawSegments(got);
                            ahead.skipResamples(1);
                        } else {
                            ahead.drawSegments(got);
                        }
                        ASSERT_EQ(got.size(), want.size()) << "n " << n << ", mean " << meanBlock << ", draw " << draw;
                        for (size_t i = 0; i < want.size(); ++i) {
                            ASSERT_EQ(got[i].start, want[i].start) << "n " << n << ", mean " << meanBlock << ", draw " << draw;
                            ASSERT_EQ(got[i].length, want[i].length) << "n " << n << ", mean " << meanBlock << ", draw " << draw;
                        }
                    }
                }
}
