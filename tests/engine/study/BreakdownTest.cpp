// The analysis of a finished run folder, on small folders whose figures are worked out by hand.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "core/run/RunFolder.h"
#include "engine/data/TextScan.h"
#include "engine/study/Breakdown.h"
#include "support/RunFixture.h"

using namespace qm::engine::study;
using qm::core::Day;
using qm::core::RunBreakdown;
using qm::core::RunFolder;
using qm::test::RunFiles;
using qm::test::RunTempDir;

namespace {

// The optional from fromIso is dereferenced unchecked, so the literal has to be a valid ISO date
// such as "2024-01-08".
Day day(const char* iso) { return *Day::fromIso(iso); }

// Writes the files to disk and reads them back, so the tests go through the same reader as a real
// run folder. The name is the subfolder: two runs kept in one temporary directory need different
// names, or the second is written over the first.
RunFolder readRun(const RunTempDir& dir, const RunFiles& files, const std::string& name = "run") {
    qm::test::writeRunFiles(dir / name, files);
    return RunFolder::read(dir / name);
}

// A run of `days` days starting 2023-01-02 on consecutive calendar days, with equity made by the
// given daily returns (cycled), and `trades` lines for trades.csv.
RunFiles steadyRun(size_t days, const std::vector<double>& returns, const std::string& trades = "",
                   bool benchmark = false) {
    // Starts from the alpha run, so whatever files are not replaced below, such as those naming
    // the securities, stay as they are there and security ids like 10 and 20 still resolve.
    RunFiles f = qm::test::alphaRun();
    std::string daily = qm::test::kDailyHeader, bench = "date,equity\n";
    // Both curves are kept in whole currency units as doubles and turned into micros only when a
    // row is written, so the rounding of one day never carries into the next. 1,000 is written as
    // 1000000000.
    double equity = 1'000.0, b = 1'000'000.0;
    for (size_t i = 0; i < days; ++i) {
        // The first day holds the starting value; the first return applies on the second day. With
        // {0.01, -0.005} the equity goes 1,000, 1,010, 1,004.95. The guard also keeps i - 1 from
        // wrapping below zero, and the modulo needs at least one return.
        if (i > 0) {
            equity *= 1.0 + returns[(i - 1) % returns.size()];
            b *= 1.001;
        }
        const std::string d = Day::fromDaysSinceEpoch(day("2023-01-02").daysSinceEpoch() + static_cast<int64_t>(i)).iso();
        daily += qm::test::dailyRow(d, std::llround(equity * 1e6));
        bench += d + "," + std::to_string(std::llround(b * 1e6)) + "\n";
    }
    f["daily.csv"] = daily;
    f["trades.csv"] = std::string(qm::test::kTradesHeader) + trades;
    // Fills and events get their headers alone, so no commission, fee, dividend or transfer from
    // the alpha run leaks into figures worked out from the given returns and trades.
    f["fills.csv"] = qm::test::kFillsHeader;
    f["events.csv"] = qm::test::kEventsHeader;
    // The alpha run has no benchmark of its own, so without this the run has none at all. The
    // benchmark gains 0.1% a day from 1,000,000.
    if (benchmark) f["benchmark.csv"] = bench;
    return f;
}

}  // namespace

TEST(Breakdown, CostsSumTheEventsAndFillsWithExactZerosForWhatWasNeverPaid) {
    RunTempDir dir;
    const auto c = costsOf(readRun(dir, qm::test::alphaRun()));
    EXPECT_DOUBLE_EQ(c.commissions, 4.0);
    EXPECT_DOUBLE_EQ(c.borrowFees, 0.25);
    EXPECT_DOUBLE_EQ(c.shortDividends, 0.75);
    EXPECT_DOUBLE_EQ(c.dividendsReceived, 2.0);
    EXPECT_DOUBLE_EQ(c.cashInterest, 1.5);
    // Nothing of this kind was paid in the run, and the comparison is exact rather than within a
    // few units of rounding.
    EXPECT_EQ(c.marginInterest, 0.0);
    EXPECT_EQ(c.shortRebate, 0.0);
    // Minus zero equals zero, so the comparison above would let it through. The sign bit catches a
    // zero that came from negating an empty sum and would be printed as "-0".
    EXPECT_FALSE(std::signbit(c.marginInterest));
    EXPECT_DOUBLE_EQ(c.slippageBps, 5.0);
    EXPECT_FALSE(c.carry.has_value());
    // Margin interest is zero here, so three items make up the 5.0 paid. Slippage is given in
    // basis points and is not part of this sum.
    EXPECT_DOUBLE_EQ(c.paid(), 4.0 + 0.25 + 0.75);
    // Dividends of 2.0 and cash interest of 1.5; the short rebate adds nothing.
    EXPECT_DOUBLE_EQ(c.earned(), 3.5);
}

TEST(Breakdown, FallsLeaveTheDepositOutAndComeDeepestFirst) {
    RunTempDir dir;
    const auto run = readRun(dir, qm::test::alphaRun());
    // The falls are measured on an index chained from the daily returns and not on the equity,
    // which is why the 500 deposited cannot hide or shorten one. The returns 0.1, -0.1, 0.1, 0.1,
    // -0.2 and 0.05 take the index through 1.1, 0.99, 1.089, 1.1979, 0.95832 and 1.006236.
    const auto falls = fallsOf(DailyReturns::of(run));
    ASSERT_EQ(falls.size(), 2u);
    // 1.1979 at 01-08 down to 0.95832 the next day, not regained by the end.
    EXPECT_EQ(falls[0].peak, day("2024-01-08"));
    EXPECT_EQ(falls[0].bottom, day("2024-01-09"));
    EXPECT_NEAR(falls[0].depth, -0.2, 1e-12);
    EXPECT_FALSE(falls[0].recovered.has_value());
    EXPECT_FALSE(falls[0].toRecoverDays.has_value());
    EXPECT_EQ(falls[0].toBottomDays, 1);
    // A fall that is still open is counted up to the last day of the run: from 01-08 to 01-10 is 2
    // days.
    EXPECT_EQ(falls[0].lengthDays, 2);
    // 1.1 at 01-03 down to 0.99; the deposit on 01-05 lifts the equity above the peak but not the
    // index, which regains it only on 01-08.
    EXPECT_EQ(falls[1].peak, day("2024-01-03"));
    EXPECT_EQ(falls[1].bottom, day("2024-01-04"));
    EXPECT_NEAR(falls[1].depth, -0.1, 1e-12);
    EXPECT_EQ(falls[1].recovered, day("2024-01-08"));
    EXPECT_EQ(falls[1].toBottomDays, 1);
    // These are calendar days, not trading days: 01-04 to 01-08 spans a weekend and counts 4. With
    // the 1 day down to the bottom that makes the length of 5.
    EXPECT_EQ(falls[1].toRecoverDays, 4);
    EXPECT_EQ(falls[1].lengthDays, 5);
}

TEST(Breakdown, ResultsBySecurityAndGroupFromTheTradeRows) {
    RunTempDir dir;
    const auto b = analyzeRun(readRun(dir, qm::test::alphaRun()));
    // The rows are optional in the record, so their presence is asserted before they are
    // dereferenced; a failed ASSERT leaves the test here instead of reading an empty optional.
    ASSERT_TRUE(b.bySecurity);
    const auto& rows = *b.bySecurity;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ticker, "BB");  // by P&L: 9, 8, 5
    EXPECT_EQ(rows[1].ticker, "AA");
    EXPECT_EQ(rows[2].ticker, "CC");
    const auto& aa = rows[1];
    EXPECT_EQ(aa.name, "Alpha Inc");
    // The two AA trades made +19 and -11, which gives one win in two and the P&L of 8 below.
    EXPECT_EQ(aa.closed, 2);
    EXPECT_EQ(aa.open, 0);
    EXPECT_EQ(aa.wins, 1);
    EXPECT_DOUBLE_EQ(*aa.winRate, 0.5);
    EXPECT_DOUBLE_EQ(aa.pnl, 8.0);
    // The P&L is set against the 1,000 the run started with: 8 / 1,000 = 0.008. The 500 deposited
    // later does not enlarge the base.
    EXPECT_DOUBLE_EQ(*aa.pnlPct, 0.008);
    EXPECT_DOUBLE_EQ(aa.commissions, 2.0);
    EXPECT_DOUBLE_EQ(aa.dividends, 2.0);
    // Bars are summed over the trades, 2 + 2, so days on which two trades overlap would count
    // twice.
    EXPECT_EQ(aa.barsHeld, 4);
    EXPECT_EQ(aa.firstEntry, day("2024-01-02"));
    EXPECT_EQ(aa.lastExit, day("2024-01-09"));
    const auto& cc = rows[2];
    EXPECT_EQ(cc.open, 1);
    // CC has only an open trade. Without a closed one there is no rate to give, and an absent
    // value keeps that apart from a rate of 0. Its P&L of 5 shows up as open P&L instead.
    EXPECT_FALSE(cc.winRate.has_value());
    EXPECT_DOUBLE_EQ(cc.pnlOpen, 5.0);
    EXPECT_FALSE(cc.lastExit.has_value());
    EXPECT_DOUBLE_EQ(rows[0].borrowFees, 0.25);

    // " Technology " is Technology; no sector or industry is "Unclassified".
    ASSERT_TRUE(b.bySector);
    // AA and BB share the sector, so their rows add up: 2 + 1 closed trades, 1 + 1 wins and 8 + 9
    // = 17. CC has no sector and stands alone.
    ASSERT_EQ(b.bySector->size(), 2u);
    EXPECT_EQ((*b.bySector)[0].name, "Technology");
    EXPECT_EQ((*b.bySector)[0].securities, 2);
    EXPECT_EQ((*b.bySector)[0].closed, 3);
    EXPECT_EQ((*b.bySector)[0].wins, 2);
    EXPECT_DOUBLE_EQ((*b.bySector)[0].pnl, 17.0);
    EXPECT_EQ((*b.bySector)[1].name, "Unclassified");
    EXPECT_DOUBLE_EQ((*b.bySector)[1].pnlOpen, 5.0);
    ASSERT_TRUE(b.byIndustry);
    // Sector and industry are grouped independently of each other. BB has a sector but no
    // industry, so it moves here to the unclassified group, whose 9 + 5 = 14 now ranks ahead of
    // the 8 of AA.
    ASSERT_EQ(b.byIndustry->size(), 2u);
    EXPECT_EQ((*b.byIndustry)[0].name, "Unclassified");  // BB and CC: 14
    EXPECT_EQ((*b.byIndustry)[0].securities, 2);
    EXPECT_DOUBLE_EQ((*b.byIndustry)[0].pnl, 14.0);
    EXPECT_EQ((*b.byIndustry)[1].name, "Software");
    // The rows per strategy belong to portfolio runs, whose trades carry a strategy column; a
    // single strategy leaves them out rather than repeating the rows by security.
    EXPECT_FALSE(b.byStrategySecurity.has_value());

    // 1,000 + 500 deposited + 22 from the trades + the rest = 1,468.236.
    ASSERT_TRUE(b.notInTrades);
    EXPECT_DOUBLE_EQ(b.notInTrades->start, 1000.0);
    EXPECT_DOUBLE_EQ(b.notInTrades->end, 1468.236);
    EXPECT_DOUBLE_EQ(b.notInTrades->transfers, 500.0);
    // Open P&L counts as well as closed: 17 from the closed trades and 5 from the open one.
    EXPECT_DOUBLE_EQ(b.notInTrades->trades, 22.0);
    // The rest is what remains after the other terms, 1,468.236 - 1,000 - 500 - 22, so it can be
    // negative and always closes the sum from start to end.
    EXPECT_DOUBLE_EQ(b.notInTrades->rest, -53.764);
}

TEST(Breakdown, TradeShapeBinsEveryClosedTrade) {
    RunTempDir dir;
    const auto shape = tradeShapeOf(readRun(dir, qm::test::alphaRun()));
    // The alpha run has four trades. The open one has no final return or holding time yet and is
    // left out of every figure here.
    EXPECT_EQ(shape.closedTrades, 3);
    // Returns 0.19, -0.11 and 0.09 in bins of 2% from -12% to 20%.
    const auto& r = shape.returns;
    // Bins lie between neighbouring edges, so there is one edge more than there are counts. The
    // loop below indexes both by the same bin number and relies on it.
    ASSERT_EQ(r.edges.size(), r.counts.size() + 1);
    EXPECT_NEAR(r.edges.front(), -0.12, 1e-12);
    EXPECT_NEAR(r.edges.back(), 0.20, 1e-12);
    EXPECT_EQ(r.below + r.above, 0);
    for (double v : {0.19, -0.11, 0.09}) {
        // Finds the bin by the rule that a lower edge belongs to its bin: the search moves on
        // while the next edge is at or below the value. For 0.09 it stops at the bin from 8% to
        // 10%.
        size_t bin = 0;
        while (bin + 1 < r.edges.size() && r.edges[bin + 1] <= v) ++bin;
        EXPECT_EQ(r.counts[bin], 1) << v;
    }
    // The three bins checked above hold one trade each; the total shows that no other bin holds a
    // stray one.
    int64_t total = 0;
    for (auto c : r.counts) total += c;
    EXPECT_EQ(total, 3);

    // Eleven holding bins: two trades of 2 bars, one of 3.
    const auto& h = shape.holding;
    // The holding bins are fixed, unlike the return bins, which follow the data. Empty ones are
    // kept.
    ASSERT_EQ(h.counts.size(), 11u);
    ASSERT_EQ(h.edges.size(), 12u);
    EXPECT_EQ(h.counts, (std::vector<int64_t>{0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Bins 0 to 4 hold exactly 1 to 5 bars each. From index 5 on they widen, starting at 6, 11,
    // 21, 51, 101 and 251, so edge 10 opens the last bin.
    EXPECT_EQ(h.edges[5], 6.0);
    EXPECT_EQ(h.edges[10], 251.0);

    ASSERT_EQ(shape.byExit.size(), 3u);
    EXPECT_EQ(shape.byExit[0].reason, "EXIT_SIGNAL");
    EXPECT_EQ(shape.byExit[1].reason, "STOP");
    EXPECT_EQ(shape.byExit[1].wins, 0);
    // The average is optional and is dereferenced here because STOP has one closed trade, whose
    // own return of -0.11 is the average.
    EXPECT_NEAR(*shape.byExit[1].avgReturn, -0.11, 1e-12);
    EXPECT_EQ(shape.byExit[2].reason, "TARGET");
}

TEST(Breakdown, HoldingTimesFallIntoTheirNamedBins) {
    // The values sit on both sides of the bin limits, such as 10 and 11 or 250 and 251, so a limit
    // that is off by one moves a trade into the wrong bin.
    const struct {
        int64_t bars;
        size_t bin;
    } cases[] = {{1, 0}, {5, 4}, {6, 5}, {10, 5}, {11, 6}, {20, 6}, {50, 7}, {51, 8}, {100, 8}, {250, 9}, {251, 10}, {4000, 10}};
    std::string trades;
    // The rows differ only in their id and in the bars held. Entry and exit are one day apart in a
    // run of 5 days even for 4,000 bars, so the bins can only be right if they come from that
    // column and not from the dates.
    for (size_t i = 0; i < std::size(cases); ++i)
        trades += std::to_string(i + 1) + ",10,LONG,2023-01-03,10000000,1,2023-01-04,10000000,0,0,0,0," +
                  std::to_string(cases[i].bars) + ",0,0,EXIT_SIGNAL,0\n";
    RunTempDir dir;
    const auto shape = tradeShapeOf(readRun(dir, steadyRun(5, {0.0}, trades)));
    ASSERT_EQ(shape.holding.counts.size(), 11u);
    // Built by counting the cases per bin, as bins 5, 6, 8 and 10 receive two trades each.
    std::vector<int64_t> want(11, 0);
    for (const auto& c : cases) ++want[c.bin];
    EXPECT_EQ(shape.holding.counts, want);
    EXPECT_EQ(shape.holding.above, 0);  // the last bin reaches past the longest trade
    EXPECT_GT(shape.holding.edges.back(), 4000.0);
}

TEST(Breakdown, BenchmarkRelationOfAStrategyThatMovesTwiceAsMuch) {
    RunTempDir dir;
    RunFiles files = qm::test::alphaRun();
    files["benchmark.csv"] = qm::test::alphaBenchmark();
    const auto run = readRun(dir, files);
    // The returns are worked out once and passed in beside the run: relationOf takes the benchmark
    // from the run and the strategy's side from these returns.
    const auto r = DailyReturns::of(run);
    auto rel = relationOf(run, r);
    ASSERT_TRUE(rel);
    // Seven daily rows give six returns, since the first day has nothing to be compared with.
    EXPECT_EQ(rel->days, 6);
    EXPECT_NEAR(*rel->alpha, 0.0, 1e-12);  // all of it explained by a beta of 2
    // The strategy gains and loses twice what the benchmark does, so both captures are 2. They are
    // separate figures, and a mix-up of rising and falling days would not show here, as the two
    // agree.
    EXPECT_NEAR(*rel->upCapture, 2.0, 1e-12);
    EXPECT_NEAR(*rel->downCapture, 2.0, 1e-12);
    // The difference is half the run's own returns: its tracking error is half their
    // volatility, and the information ratio is the run's Sharpe.
    std::vector<double> s{0.1, -0.1, 0.1, 0.1, -0.2, 0.05};
    const auto md = meanDev(s);
    // meanDev gives the deviation of one day; the factor sqrt(252) turns it into a yearly figure.
    // Halving the returns halves mean and deviation alike, so the half cancels out of the
    // information ratio below but not out of the tracking error.
    EXPECT_NEAR(*rel->trackingError, *md.dev / 2 * std::sqrt(252.0), 1e-9);
    EXPECT_NEAR(*rel->informationRatio, md.mean / *md.dev * std::sqrt(252.0), 1e-9);
    // Without a benchmark there is no relation.
    RunTempDir other;
    // The returns of the first run are used again, so a missing benchmark is the one thing that
    // can leave the relation empty.
    EXPECT_FALSE(relationOf(readRun(other, qm::test::alphaRun()), r).has_value());
}

TEST(Breakdown, RollingWindowsEndOnTheLastDay) {
    RunTempDir dir;
    // Alternating +1% and -0.5%; 260 days give windows ending on day 259 and day 254.
    const auto run = readRun(dir, steadyRun(260, {0.01, -0.005}, "", true));
    const auto roll = rollingOf(run, DailyReturns::of(run));
    EXPECT_EQ(roll.window, 252);
    EXPECT_EQ(roll.step, 5);
    // 260 days hold 259 returns. Stepping back by 5 from day 259 gives day 254, whose window
    // starts with the return of day 3. One more step, to day 249, would have only 249 returns for
    // a window of 252, so the series stops at two points.
    ASSERT_EQ(roll.dates.size(), 2u);
    EXPECT_EQ(roll.dates[1], run.daily[259].day);
    EXPECT_EQ(roll.dates[0], run.daily[254].day);
    // A window of 252 returns holds 126 of each kind wherever it starts, so both points have the
    // same figures.
    const double ret = std::pow(1.01 * 0.995, 126) - 1.0;
    // The mean of the two returns is 0.0025 and each lies 0.0075 away from it. The factor 252 /
    // 251 turns that into the sample deviation, which divides by one less than the count.
    const double dev = 0.0075 * std::sqrt(252.0 / 251.0);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(*roll.ret[i], ret, 1e-6);
        EXPECT_NEAR(*roll.vol[i], dev * std::sqrt(252.0), 1e-6);
        // No risk-free rate is taken off the mean. The tolerance is wider than for the volatility
        // because equity rounded to micros shifts the mean slightly, and the division by a small
        // deviation enlarges that.
        EXPECT_NEAR(*roll.sharpe[i], 0.0025 / dev * std::sqrt(252.0), 1e-4);
        ASSERT_TRUE(roll.benchmarkRet);
        EXPECT_NEAR(*(*roll.benchmarkRet)[i], std::pow(1.001, 252) - 1.0, 1e-6);
    }
    // A run shorter than a window has no points.
    RunTempDir shortDir;
    // The alpha run has six returns, far short of 252.
    const auto shortRun = readRun(shortDir, qm::test::alphaRun());
    const auto none = rollingOf(shortRun, DailyReturns::of(shortRun));
    EXPECT_TRUE(none.dates.empty());
    EXPECT_TRUE(none.ret.empty());
}

TEST(Breakdown, ConcentrationAndTradeOrderOfTwentyTrades) {
    // One trade of +100, nine of +10 and ten of -5, the losers closing first; equity stays 1,000.
    std::string trades;
    int id = 1;
    // Appends one closed trade with its P&L in whole units, written in micros. Entry and exit
    // price are equal, so the P&L column alone carries the result. The id counts up with each
    // call, which makes the order of the calls the order of closing.
    auto add = [&](int exitDay, long long pnl) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%d,10,LONG,2023-01-03,10000000,1,2023-01-%02d,10000000,%lld,0,0,0,1,0,0,EXIT_SIGNAL,0\n",
                      id++, exitDay, pnl * 1000000);
        trades += buf;
    };
    // The losers close on January 4 to 13, the small winners on 14 to 22 and the big one on 24.
    // The dates set the order in which the trades happened, which the figures for trade order
    // depend on.
    for (int i = 0; i < 10; ++i) add(4 + i, -5);
    for (int i = 0; i < 9; ++i) add(14 + i, 10);
    add(24, 100);
    RunTempDir dir;
    const auto run = readRun(dir, steadyRun(30, {0.0}, trades));

    auto conc = concentrationOf(run);
    ASSERT_TRUE(std::holds_alternative<RunBreakdown::Concentration>(conc));
    const auto& c = std::get<RunBreakdown::Concentration>(conc);
    EXPECT_EQ(c.closedTrades, 20);
    // The best trades are 5% of the closed ones, which is 1 out of 20.
    EXPECT_EQ(c.best, 1);
    // 100 + 9 × 10 - 10 × 5 = 140.
    EXPECT_DOUBLE_EQ(c.pnl, 140.0);
    EXPECT_DOUBLE_EQ(c.bestPnl, 100.0);
    EXPECT_NEAR(*c.share, 100.0 / 140.0, 1e-12);
    // Without the big trade the winners made 90 and the losers lost 50, a factor of 1.8. The 19
    // trades left made 40 together, about 2.11 each.
    EXPECT_NEAR(*c.profitFactorWithout, 90.0 / 50.0, 1e-12);
    EXPECT_NEAR(*c.expectancyWithout, 40.0 / 19.0, 1e-12);
    // The total in whole units, as the Summary's P&L figures; the average per trade with cents; the
    // share with one fraction digit, as every percent in the windows.
    EXPECT_EQ(c.line, "The best trade of 20 made 71.4% of the closed trades’ P&L of 140 USD; without it, a trade made 2.11 USD "
                      "on average.");
    // The same sentence with the amounts a reader sees on a page.
    auto money = [](double amount, const qm::core::Currency& currency, bool cents) {
        return qm::engine::data::moneyText(amount, currency.rawValue(), cents);
    };
    EXPECT_EQ(concentrationLine(c, run.currency(), money),
              "The best trade of 20 made 71.4% of the closed trades’ P&L of $140; without it, a trade made $2.11 on "
              "average.");

    auto order = tradeOrderOf(run);
    ASSERT_TRUE(std::holds_alternative<qm::core::TradeOrder>(order));
    const auto& o = std::get<qm::core::TradeOrder>(order);
    EXPECT_EQ(o.trades, 20);
    // Called without a number of paths or a seed, the function uses its own constants, and the
    // result records both so that it can be repeated.
    EXPECT_EQ(o.paths, kTradeOrderPaths);
    EXPECT_EQ(o.seed, kTradeOrderSeed);
    // As traded, every loser came first: the longest streak and the deepest fall any order has.
    EXPECT_EQ(o.asTraded.losingStreak, 10);
    // Equity stays at 1,000, so a loss of 5 is a return of -0.5%. Ten of them in a row compound to
    // 0.995^10 - 1, about -4.9%.
    EXPECT_NEAR(o.asTraded.maxDrawdown, std::pow(0.995, 10) - 1.0, 1e-12);
    // Drawdowns are negative, so the 5% quantile is the deep end of the spread. No order can fall
    // further than all ten losses in a row, and the small allowance only covers rounding.
    EXPECT_GE(o.maxDrawdown.q05, o.asTraded.maxDrawdown - 1e-12);
    EXPECT_LT(o.losingStreak.mean, 10.0);
    EXPECT_GE(o.losingStreak.q05, 1.0);
    EXPECT_LE(o.losingStreak.q95, 10.0);
    // Seeded: the same seed gives the same spread, another seed another.
    EXPECT_EQ(std::get<qm::core::TradeOrder>(tradeOrderOf(run)), o);
    // Compares the spread of drawdowns and not the whole records, which would differ anyway
    // because each holds its seed.
    EXPECT_NE(std::get<qm::core::TradeOrder>(tradeOrderOf(run, {}, 7)).maxDrawdown, o.maxDrawdown);
}

TEST(Breakdown, CountsInTheBestTradesSentenceAreGrouped) {
    // 1,200 trades of +1 each: the best 60 made 5 % of the P&L.
    std::string trades;
    for (int id = 1; id <= 1200; ++id)
        trades += std::to_string(id) + ",10,LONG,2023-01-03,10000000,1,2023-01-04,10000000,1000000,0,0,0,1,0,0,EXIT_SIGNAL,0\n";
    RunTempDir dir;
    const auto run = readRun(dir, steadyRun(10, {0.0}, trades));
    auto conc = concentrationOf(run);
    ASSERT_TRUE(std::holds_alternative<RunBreakdown::Concentration>(conc));
    const auto& line = std::get<RunBreakdown::Concentration>(conc).line;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. It
    // stops after the 5 of the percentage, leaving its fraction open; the comma in 1,200 and the
    // plural are what matter.
    EXPECT_EQ(line.rfind("The best 60 trades of 1,200 made 5", 0), 0u) << line;
}

TEST(Breakdown, FewTradesGiveSentencesInsteadOfFigures) {
    RunTempDir dir;
    const auto b = analyzeRun(readRun(dir, qm::test::alphaRun()));
    EXPECT_FALSE(b.concentration.has_value());
    // A figure and the reason for its absence exclude each other: where one is set, the other is
    // empty. Three closed trades are too few for either section.
    ASSERT_TRUE(b.concentrationSkipped);
    EXPECT_NE(b.concentrationSkipped->find("closed 3 trades"), std::string::npos) << *b.concentrationSkipped;
    EXPECT_FALSE(b.tradeOrder.has_value());
    ASSERT_TRUE(b.tradeOrderSkipped);
    EXPECT_NE(b.tradeOrderSkipped->find("the run closed 3"), std::string::npos);
    // Skip reasons are fragments: lower case first, no full stop.
    for (const std::string& reason : {*b.tradeOrderSkipped, *b.concentrationSkipped}) {
        // islower is undefined for a negative char, hence the cast. The reasons have to be
        // fragments so that they fit into a longer sentence.
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(reason.front()))) << reason;
        EXPECT_NE(reason.back(), '.') << reason;
    }
    // The run was analysed without a quality report, so the section is absent, which differs from
    // a report that found nothing doubtful.
    EXPECT_FALSE(b.doubtful.has_value());
    // The whole record reads back as the application decodes it.
    const auto json = b.toJson();
    // Equality covers the whole record, so a field that is written but not read, or the reverse,
    // fails here, including those left empty.
    EXPECT_EQ(RunBreakdown::fromJson(qm::core::JsonIn(json)), b);
}

TEST(Breakdown, DoubtfulTradesAreThoseHeldThroughADoubtedDay) {
    RunTempDir dir;
    const auto run = readRun(dir, qm::test::alphaRun());
    qm::core::QualityReport q;
    // Without an id the finding names no security and applies to the market as a whole, as the
    // CALENDAR one below.
    auto finding = [](const char* code, std::optional<int64_t> id, const char* date) {
        qm::core::QualityFinding f;
        f.code = code;
        if (id) f.security = qm::core::SecurityID{*id};
        f.date = *Day::fromIso(date);
        return f;
    };
    q.findings = {finding("SPIKE", 10, "2024-01-03"),        // inside trade 1
                  finding("GAP", 10, "2024-01-20"),          // after every AA trade
                  finding("ZERO_VOLUME", 30, "2024-01-10"),  // the open trade, to the last day
                  finding("STALE", 20, "2024-01-02"),        // the day before the BB trade
                  finding("CALENDAR", std::nullopt, "2024-01-04")};
    const auto d = doubtfulOf(run, q);
    // Of the five findings two count. GAP and STALE fall outside the days the trades were held,
    // and CALENDAR names no security, so it marks no trade although trade 1 was held on that day.
    ASSERT_EQ(d.trades.size(), 2u);
    EXPECT_EQ(d.trades[0].tradeID, 1);
    EXPECT_EQ(d.trades[0].security.rawValue, 10);
    EXPECT_EQ(d.trades[0].exit, day("2024-01-04"));
    // The CALENDAR finding lies on the exit day of trade 1 and still does not appear in its list.
    ASSERT_EQ(d.trades[0].findings.size(), 1u);
    EXPECT_EQ(d.trades[0].findings[0].code, "SPIKE");
    EXPECT_EQ(d.trades[1].tradeID, 4);
    // An open trade has no exit day, so it counts as held up to the last day of the run, 01-10,
    // the day of its finding.
    EXPECT_FALSE(d.trades[1].exit.has_value());
    EXPECT_DOUBLE_EQ(d.trades[1].pnl, 5.0);
    // The best closed trade (trade 1, +19) is doubtful.
    EXPECT_EQ(d.best, 1);
    // Only closed trades compete for the best ones: trade 4 is doubtful too but still open, so it
    // is not counted here.
    EXPECT_EQ(d.bestDoubtful, 1);
    EXPECT_NE(d.line.find("2 trades were"), std::string::npos) << d.line;

    const auto none = doubtfulOf(run, qm::core::QualityReport{});
    EXPECT_TRUE(none.trades.empty());
    EXPECT_EQ(none.bestDoubtful, 0);
}

TEST(Breakdown, AmountsInSentences) {
    const auto usd = qm::core::Currency::usd();
    EXPECT_EQ(amountText(1234567.891, usd), "1,234,567.89 USD");
    EXPECT_EQ(amountText(-12.5, usd), "-12.50 USD");
    // Rounds to zero first and then drops the sign, so a tiny loss does not read "-0.00".
    EXPECT_EQ(amountText(-0.001, usd), "0.00 USD");
    // The yen has no decimals. Rounding comes before grouping: 999.999 becomes 1000 and only then
    // gets its comma.
    EXPECT_EQ(amountText(999.999, *qm::core::Currency::fromRaw("JPY")), "1,000 JPY");
    // The last argument drops the cents and rounds to whole units; a loss of 0.4 again loses its
    // sign below.
    EXPECT_EQ(amountText(287039.86, usd, false), "287,040 USD");
    EXPECT_EQ(amountText(-0.4, usd, false), "0 USD");
}

TEST(Breakdown, ARunWithoutTradesStillAnswersEverySection) {
    RunTempDir dir;
    const auto b = analyzeRun(readRun(dir, steadyRun(3, {0.0})));
    EXPECT_EQ(b.trades.closedTrades, 0);
    // Return bins are laid around the returns found, so without trades there are none, while the
    // fixed holding bins stay with eleven zeros.
    EXPECT_TRUE(b.trades.returns.edges.empty());
    EXPECT_EQ(b.trades.holding.counts, std::vector<int64_t>(11, 0));
    EXPECT_TRUE(b.trades.byExit.empty());
    ASSERT_TRUE(b.bySecurity);  // always sent, even empty
    EXPECT_TRUE(b.bySecurity->empty());
    ASSERT_TRUE(b.drawdowns);
    // A flat equity curve never drops below its peak, so the list is present but empty.
    EXPECT_TRUE(b.drawdowns->empty());
    EXPECT_TRUE(b.tradeOrderSkipped && b.concentrationSkipped);
    EXPECT_EQ(b.costs.commissions, 0.0);
    ASSERT_TRUE(b.notInTrades);
    // Start and end are both 1,000 with no transfers or trades between them, so the remainder is
    // exactly zero.
    EXPECT_EQ(b.notInTrades->rest, 0.0);
    EXPECT_EQ(RunBreakdown::fromJson(qm::core::JsonIn(b.toJson())), b);
}

TEST(Breakdown, APortfolioRunGivesEachStrategyItsOwnRows) {
    RunFiles files = steadyRun(10, {0.0});
    // The strategy column goes in front of the usual header. Trade ids restart in each strategy,
    // so id 1 occurs twice and only strategy and id together name a trade. The last row is open:
    // its exit date, exit price and exit reason are empty.
    files["trades.csv"] = std::string("strategy,") + qm::test::kTradesHeader +
                          "0,1,10,LONG,2023-01-03,10000000,1,2023-01-05,10000000,3000000,0,0,0,2,0,0,EXIT_SIGNAL,0\n"
                          "1,1,10,LONG,2023-01-04,10000000,1,2023-01-06,10000000,-1000000,0,0,0,2,0,0,STOP,0\n"
                          "1,2,20,SHORT,2023-01-04,10000000,1,,,2000000,0,0,0,2,0,0,,0\n";
    RunTempDir dir;
    const auto b = analyzeRun(readRun(dir, files));
    ASSERT_TRUE(b.bySecurity);
    ASSERT_EQ(b.bySecurity->size(), 2u);
    EXPECT_EQ((*b.bySecurity)[0].ticker, "AA");  // 3 - 1 = 2, as BB's 2: equal P&L keeps id order
    EXPECT_DOUBLE_EQ((*b.bySecurity)[0].pnl, 2.0);
    // The rows by security join both strategies: one AA trade of +3 from strategy 0 and one of -1
    // from strategy 1.
    EXPECT_EQ((*b.bySecurity)[0].closed, 2);
    ASSERT_TRUE(b.byStrategySecurity);
    ASSERT_EQ(b.byStrategySecurity->size(), 2u);
    const auto& s0 = (*b.byStrategySecurity)[0];
    EXPECT_EQ(s0.strategy, 0);
    ASSERT_EQ(s0.securities.size(), 1u);
    EXPECT_DOUBLE_EQ(s0.securities[0].pnl, 3.0);
    const auto& s1 = (*b.byStrategySecurity)[1];
    EXPECT_EQ(s1.strategy, 1);
    ASSERT_EQ(s1.securities.size(), 2u);
    // Within a strategy the rows are ordered by P&L again: the open 2 of BB comes before the -1 of
    // AA.
    EXPECT_EQ(s1.securities[0].ticker, "BB");
    EXPECT_DOUBLE_EQ(s1.securities[0].pnlOpen, 2.0);
    EXPECT_DOUBLE_EQ(s1.securities[1].pnl, -1.0);
}

TEST(Breakdown, ASingleTradeReturnLandsInABinNotBelowIt) {
    // 0.07 / 0.01 rounds to just above 7; the first edge must still not pass the value.
    for (const char* pnl : {"700000", "-300000", "0", "2900000"}) {
        // One share at 10 makes these P&Ls returns of 7%, -3%, 0% and 29%. They are the only value
        // in the histogram, so they fix its range themselves, and the zero needs a bin although
        // the range has no width.
        RunTempDir dir;
        const auto run = readRun(dir, steadyRun(5, {0.0}, std::string("1,10,LONG,2023-01-03,10000000,1,2023-01-04,10000000,") +
                                                              pnl + ",0,0,0,1,0,0,EXIT_SIGNAL,0\n"));
        const auto h = tradeShapeOf(run).returns;
        EXPECT_EQ(h.below, 0) << pnl;
        EXPECT_EQ(h.above, 0) << pnl;
        int64_t total = 0;
        for (auto c : h.counts) total += c;
        EXPECT_EQ(total, 1) << pnl;
    }
}

TEST(Breakdown, ReturnsOnAnEdgeAllFallInTheBinAboveIt) {
    // Sixty stops at exactly -8 % from entries at 10.01 to 10.60, and six targets at +12 %: every
    // stop lands in the bin whose lower edge is -8 %, however its ratio rounds as a double.
    std::string trades;
    int id = 1;
    for (int cents = 1001; cents <= 1060; ++cents, ++id) {
        // Prices are in micros: 1001 cents become 10010000. Being a multiple of 100, the entry
        // gives an exact integer for 92% of it, and 100 shares lose exactly 8 times the entry
        // price. All sixty ratios are therefore -8% before any division in doubles.
        const int64_t entry = static_cast<int64_t>(cents) * 10'000;
        trades += std::to_string(id) + ",10,LONG,2023-01-03," + std::to_string(entry) + ",100,2023-01-04," +
                  std::to_string(entry / 100 * 92) + "," + std::to_string(-8 * entry) + ",0,0,0,1,0,0,STOP,0\n";
    }
    // The ids go on from 61. A gain of 120 on 100 shares at 10 is 12%.
    for (int i = 0; i < 6; ++i, ++id)
        trades += std::to_string(id) + ",10,LONG,2023-01-03,10000000,100,2023-01-04,11200000,120000000,0,0,0,1,0,0,TARGET,0\n";
    RunTempDir dir;
    const auto h = tradeShapeOf(readRun(dir, steadyRun(5, {0.0}, trades))).returns;
    ASSERT_EQ(h.edges.size(), h.counts.size() + 1);
    EXPECT_EQ(h.below, 0);
    EXPECT_EQ(h.above, 0);
    // Starts at a value that is no valid bin, so the check after the search proves that an edge at
    // -8% was found before it is used as an index.
    size_t stops = h.counts.size();
    for (size_t i = 0; i + 1 < h.edges.size(); ++i)
        if (std::fabs(h.edges[i] + 0.08) < 1e-9) stops = i;
    ASSERT_LT(stops, h.counts.size());
    EXPECT_EQ(h.counts[stops], 60);
    // The targets close the last bin.
    EXPECT_EQ(h.counts.back(), 6);
    // The last edge is the value of the targets itself, so the last bin includes its upper edge,
    // unlike the others. Otherwise the six would be counted as above the range.
    EXPECT_NEAR(h.edges.back(), 0.12, 1e-9);
}
