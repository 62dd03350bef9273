/*
 * Checks the figures and sentences shown for a finished run: drawdowns, exposure, returns by year
 * and month, the monthly grid, warning groups, statistics over a chosen range, and the notice that
 * a run's data differs from the data now open. The helpers at the top build daily rows from plain
 * numbers, so expected values can be worked out by hand and ratios compared within 1e-12. The
 * later tests join the pieces: a small library on disk supplies names for the notice, RunAnalysis
 * gathers the series from a RunFolder, and loadRunFolder brings such a folder back from disk
 * through a future.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <filesystem>
#include <unistd.h>

#include "core/io/Files.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Results/DataMismatch.h"
#include "kit/Results/MonthlyGrid.h"
#include "kit/Results/Periods.h"
#include "kit/Results/RangeStats.h"
#include "kit/Results/RunAnalysis.h"
#include "kit/Results/Series.h"
#include "support/ScratchDir.h"

using namespace qm::kit;
using qm::core::Day;
using qm::core::Money;

namespace {

// Money counts millionths in an integer, so an equity of 100 is stored as 100'000'000. The cast
// cuts towards zero. Short positions are passed as negative values.
qm::core::DailyRow dailyRow(Day d, double equity, double longValue = 0, double shortValue = 0, int64_t longs = 0) {
    qm::core::DailyRow r;
    r.day = d;
    r.equity = Money{static_cast<int64_t>(equity * 1e6)};
    r.longValue = Money{static_cast<int64_t>(longValue * 1e6)};
    r.shortValue = Money{static_cast<int64_t>(shortValue * 1e6)};
    r.longs = longs;
    return r;
}

// The rows lie on consecutive calendar days, weekends included: rows({100, 80, 90}) covers 1 to 3
// January 2024. The benchmark points in the tests rely on these dates to match or miss a row.
std::vector<qm::core::DailyRow> rows(const std::vector<double>& equity, Day first = Day{2024, 1, 1}) {
    std::vector<qm::core::DailyRow> out;
    for (size_t i = 0; i < equity.size(); ++i)
        out.push_back(dailyRow(Day::fromDaysSinceEpoch(first.daysSinceEpoch() + int64_t(i)), equity[i]));
    return out;
}

TEST(Series, DrawdownsAndCurve) {
    // A value is measured against the highest one up to it: 90 after 120 gives 90 / 120 − 1 =
    // −0.25, and 130 sets a new peak, so its fall is 0.
    EXPECT_EQ(drawdowns({100, 120, 90, 130}), (std::vector<double>{0, 0, -0.25, 0}));
    // A peak of 0 cannot be divided by, so the first fall is 0. From the peak of 50 on, 25 gives
    // −0.5.
    EXPECT_EQ(drawdowns({0, 50, 25}), (std::vector<double>{0, 0, -0.5}));
    // A negative peak gives no fall either, because the ratio would mean nothing there.
    EXPECT_EQ(drawdowns({-10, -5}), (std::vector<double>{0, 0}));

    // With no rows and no benchmark the domains still have a width. The logarithmic one starts at
    // 1, as 0 has no logarithm.
    EquityCurve none({}, nullptr);
    EXPECT_FALSE(none.hasBenchmark() || none.logScaleAllowed());
    EXPECT_EQ(none.drawdownDomain(), (ClosedRange{-0.01, 0}));
    EXPECT_EQ(none.equityDomain(false), (ClosedRange{0, 1}));
    EXPECT_EQ(none.equityDomain(true), (ClosedRange{1, 10}));
    EXPECT_EQ(ExposureSeries(std::vector<qm::core::DailyRow>{}).domain(), (ClosedRange{0, 1}));

    // The benchmark peaked before the run: its first shared day already shows a fall; a later point
    // of the same day replaces an earlier one; points on other days are dropped.
    auto daily = rows({100, 80, 90});
    std::vector<qm::core::EquityPoint> bench{{Day{2023, 12, 31}, Money{200'000'000}},
                                             {Day{2024, 1, 1}, Money{150'000'000}},
                                             {Day{2024, 1, 3}, Money{100'000'000}},
                                             {Day{2024, 1, 3}, Money{160'000'000}}};
    EquityCurve curve(daily, &bench);
    ASSERT_EQ(curve.samples.size(), 3u);
    // The peak is the 200 of 31 December, a day that gets no sample of its own: 150 / 200 − 1 =
    // −0.25.
    EXPECT_DOUBLE_EQ(*curve.samples[0].benchmarkDrawdown, -0.25);
    // 2 January has no benchmark point. The gap stays empty; the 150 of the day before is not
    // carried forward.
    EXPECT_EQ(curve.samples[1].benchmark, std::nullopt);
    EXPECT_DOUBLE_EQ(*curve.samples[2].benchmark, 160);
    // Still measured from the peak before the run: 160 / 200 − 1 = −0.2.
    EXPECT_DOUBLE_EQ(*curve.samples[2].benchmarkDrawdown, -0.2);
    // Counts the days shared with the run, not the four points passed in.
    EXPECT_EQ(curve.benchmarkSamples.size(), 2u);
    EXPECT_DOUBLE_EQ(curve.samples[1].drawdown, -0.2);
    auto dd = curve.drawdownDomain();
    EXPECT_NEAR(dd.lower, -0.2625, 1e-12);  // deepest −0.25, padded by 5 %
    EXPECT_EQ(dd.upper, 0);
    // The run's own values come first, then the benchmark's, with nothing in place of the missing
    // day.
    EXPECT_EQ(curve.plottedValues(), (std::vector<double>{100, 80, 90, 150, 160}));
}

TEST(Series, ExposureAndNearestIndex) {
    // Exposure is a share of equity, so the second row, with an equity of 0, yields no sample.
    ExposureSeries e({dailyRow(Day{2024, 1, 2}, 100000, 80000, -30000), dailyRow(Day{2024, 1, 3}, 0, 5)});
    ASSERT_EQ(e.samples.size(), 1u);
    EXPECT_DOUBLE_EQ(e.samples[0].longSide, 0.8);
    EXPECT_DOUBLE_EQ(e.samples[0].shortSide, -0.3);
    // Gross adds the sizes of both sides, 0.8 + 0.3, while net keeps the sign of the short side,
    // 0.8 − 0.3.
    EXPECT_DOUBLE_EQ(e.samples[0].gross, 1.1);
    EXPECT_DOUBLE_EQ(e.samples[0].net, 0.5);
    EXPECT_TRUE(e.hasLong() && e.hasShort());
    auto d = e.domain();
    // The values span −0.3 (short) to 1.1 (gross), a width of 1.4. Padding by 5 % of that, 0.07,
    // gives −0.37 to 1.17.
    EXPECT_NEAR(d.lower, -0.3 - 0.05 * 1.4, 1e-12);
    EXPECT_NEAR(d.upper, 1.1 + 0.05 * 1.4, 1e-12);
    ExposureSeries longOnly({dailyRow(Day{2024, 1, 2}, 100, 95)});
    // Without shorts the span is 0 to 0.95, and its 5 % is added at the top alone: 0.95 + 0.0475 =
    // 0.9975. The lower edge stays on 0.
    EXPECT_NEAR(longOnly.domain().upper, 0.9975, 1e-12);
    EXPECT_EQ(longOnly.domain().lower, 0);

    const std::vector<int64_t> dates{instantOf(Day{2024, 1, 1}), instantOf(Day{2024, 1, 3})};
    // 2 January lies halfway between the two dates, and a tie goes to the later one. One step
    // earlier, the first date is nearer.
    EXPECT_EQ(nearestIndex(dates, instantOf(Day{2024, 1, 2})), 1u);
    EXPECT_EQ(nearestIndex(dates, instantOf(Day{2024, 1, 2}) - 1), 0u);
    // Instants outside the dates take the nearest end, and an empty list has no index to give.
    EXPECT_EQ(nearestIndex(dates, 0), 0u);
    EXPECT_EQ(nearestIndex(dates, instantOf(Day{2025, 1, 1})), 1u);
    EXPECT_EQ(nearestIndex({}, 5), std::nullopt);
}

TEST(Periods, StatsYearRowsAndRanges) {
    // A year that opens below the previous close starts with a fall.
    const std::vector<Day> days{Day{2020, 12, 30}, Day{2020, 12, 31}, Day{2021, 1, 4}, Day{2021, 1, 5}};
    // A period's base is the last value of the period before it; the first period has none and
    // starts from its own first value. So 2020 returns 110 / 100 − 1 and 2021 returns 121 / 110 −
    // 1, both 0.1, where 121 / 99 would give 0.22.
    auto stats = periodStats<int>(days, {100, 110, 99, 121}, [](const Day& d) { return d.year; });
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_NEAR(*stats[0].ret, 0.1, 1e-12);
    EXPECT_EQ(stats[0].maxDrawdown, 0);
    EXPECT_NEAR(*stats[1].ret, 0.1, 1e-12);
    // The base counts as the first peak: 99 / 110 − 1 = −0.1. Starting from the year's own 99
    // there would be no fall at all.
    EXPECT_NEAR(stats[1].maxDrawdown, -0.1, 1e-12);
    // The base day lends its value but not its date: the period still begins on its own first day.
    EXPECT_EQ(stats[1].first, (Day{2021, 1, 4}));
    // A base of 0 leaves the return empty, while the drawdown is still given as 0.
    auto zero = periodStats<int>({Day{2020, 1, 1}, Day{2020, 1, 2}}, {0, 5}, [](const Day& d) { return d.year; });
    EXPECT_EQ(zero[0].ret, std::nullopt);
    EXPECT_EQ(zero[0].maxDrawdown, 0);

    qm::core::Metrics m;
    // 2020 has no entry and 2021 has two, to show that the rows come from the days below and not
    // from this list.
    m.yearlyReturns = {{2021, 0.3}, {2021, 0.9}};
    std::vector<qm::core::DailyRow> daily{dailyRow(Day{2020, 1, 10}, 100), dailyRow(Day{2020, 12, 20}, 110),
                                          dailyRow(Day{2021, 1, 11}, 99), dailyRow(Day{2021, 12, 20}, 121)};
    std::vector<qm::core::EquityPoint> bench{{Day{2020, 1, 10}, Money{10'000'000}}, {Day{2021, 12, 20}, Money{12'000'000}}};
    // The strategy's return is taken from the metrics and the worst fall from the daily equity.
    // That is why 2021 shows 0.3, although its equity rises by 121 / 110 − 1 = 0.1.
    auto years = yearRows(m, daily, &bench);
    ASSERT_EQ(years.size(), 2u);
    EXPECT_EQ(years[0].ret, std::nullopt);
    // The excess needs both returns, so it is empty while the strategy's is missing, although the
    // benchmark has one.
    EXPECT_EQ(years[0].excess(), std::nullopt);
    EXPECT_FALSE(years[0].partial);  // 10 January to 20 December is a full year
    EXPECT_NEAR(*years[0].benchmark, 0, 1e-12);  // a single point returns 0
    EXPECT_EQ(years[1].ret, 0.3);  // the first entry for a year wins
    EXPECT_TRUE(years[1].partial);  // starts 11 January
    // The base is the benchmark's last point of 2020: 12 / 10 − 1 = 0.2, which leaves an excess of
    // 0.3 − 0.2 = 0.1.
    EXPECT_NEAR(*years[1].benchmark, 0.2, 1e-12);
    EXPECT_NEAR(*years[1].excess(), 0.1, 1e-12);
    EXPECT_NEAR(years[1].maxDrawdown, -0.1, 1e-12);
    // Without daily rows there are no years, even though the metrics hold returns.
    EXPECT_TRUE(yearRows(m, {}, nullptr).empty());

    // Ranges hold the first and last index, both included. A later period starts on the last day
    // of the one before, its base: February's own days are 3 to 5, yet its range is 2 to 5. The
    // first period has no such day and starts at 0.
    PeriodRanges r({Day{2024, 1, 1}, Day{2024, 1, 2}, Day{2024, 1, 3}, Day{2024, 2, 1}, Day{2024, 2, 2}, Day{2024, 2, 3}});
    EXPECT_EQ(r.months.at(YearMonth{2024, 1}), (PeriodRanges::Range{0, 2}));
    EXPECT_EQ(r.months.at(YearMonth{2024, 2}), (PeriodRanges::Range{2, 5}));
    EXPECT_EQ(r.years.at(2024), (PeriodRanges::Range{0, 5}));
    EXPECT_TRUE(PeriodRanges(std::vector<Day>{}).months.empty());
    PeriodRanges back({Day{2024, 1, 1}, Day{2024, 2, 1}, Day{2024, 1, 5}});  // a month comes back
    // The second stretch of January moves the end of its range to index 2 and leaves the start at
    // 0, so the range also covers the February day between them.
    EXPECT_EQ(back.months.at(YearMonth{2024, 1}), (PeriodRanges::Range{0, 2}));

    auto months = benchmarkReturns<YearMonth>(&bench, [](const Day& d) { return YearMonth::of(d); });
    // January 2020 and December 2021 have points. The empty months between them get no entry.
    EXPECT_EQ(months.size(), 2u);
    std::vector<qm::core::EquityPoint> zeroBase{{Day{2024, 1, 2}, Money{0}}, {Day{2024, 1, 3}, Money{4}}, {Day{2024, 2, 2}, Money{5}}};
    auto z = benchmarkReturns<YearMonth>(&zeroBase, [](const Day& d) { return YearMonth::of(d); });
    // The one entry left is February's, whose base is not 0.
    EXPECT_EQ(z.size(), 1u);  // January's base is 0
    EXPECT_EQ(z.count(YearMonth{2024, 1}), 0u);
}

TEST(MonthlyGrid, RowsScalesAndWarningGroups) {
    // With no values the limit falls back to 0.01, so a scale still has something to divide by.
    MonthlyGrid none({}, {});
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.monthScale.limit, 0.01);
    EXPECT_EQ(none.yearScale.limit, 0.01);

    // Months count from 1 here but from 0 in a row's cells. The yearly entries also widen the span
    // of years, so 2023 gets a row without any month.
    MonthlyGrid g({{2019, 1, 0.05}, {2021, 3, 0.02}, {2021, 3, -0.04}, {2022, 13, 0.5}}, {{2023, 0.1}, {2023, 0.7}});
    ASSERT_EQ(g.rows.size(), 5u);  // 2019 … 2023: month 13 places no cell but its year has none either
    EXPECT_EQ(g.rows[0].months[0], 0.05);
    EXPECT_EQ(g.rows[1].year, 2020);
    // A year between the first and the last gets a row of twelve empty cells, which keeps the row
    // index equal to the year minus 2019.
    EXPECT_EQ(g.rows[1].months, std::vector<std::optional<double>>(12));
    EXPECT_EQ(g.rows[1].total, std::nullopt);
    EXPECT_EQ(g.rows[2].months[2], -0.04);  // the later entry wins
    EXPECT_EQ(g.rows[4].total, 0.1);        // the earlier yearly entry wins
    EXPECT_EQ(g.monthScale.limit, 0.5);     // month 13 still counts

    std::vector<double> twenty;
    for (int i = 1; i <= 20; ++i) twenty.push_back(i / 100.0);
    // The values run from 0.01 to 0.20, and the limit is the second largest. One outlier among
    // twenty therefore does not stretch the scale.
    EXPECT_EQ(DivergingScale(twenty).limit, 0.19);
    // Sizes count without their sign. The largest, 0.005, is below the smallest limit allowed,
    // 0.01.
    EXPECT_EQ(DivergingScale({0.001, -0.005}).limit, 0.01);
    // Values that are not finite are left out before the limit is chosen; an infinite limit would
    // press the other positions to 0.
    EXPECT_EQ(DivergingScale({std::nan(""), INFINITY, 0.3}).limit, 0.3);
    DivergingScale s({0.1});
    // The position is the value divided by the limit, held within −1 and 1: 0.2 / 0.1 = 2 becomes
    // 1. Not-a-number lands in the middle.
    EXPECT_EQ(s.position(0.2), 1);
    EXPECT_EQ(s.position(-0.2), -1);
    EXPECT_EQ(s.position(std::nan("")), 0);

    auto w = [](std::string code, std::optional<Day> d, std::string msg) {
        return qm::core::RunWarning{code, d, std::nullopt, msg};
    };
    // Groups are ordered by code. Inside a group warnings go by day, undated ones last, and those
    // of the same day keep the order they came in: b2 stays before b3.
    auto groups = groupWarnings({w("B", Day{2020, 1, 1}, "b1"), w("A", std::nullopt, "a-undated"),
                                 w("B", Day{2019, 1, 1}, "b2"), w("A", Day{2021, 1, 1}, "a1"),
                                 w("B", Day{2019, 1, 1}, "b3"), w("A", Day{2020, 1, 1}, "a2")});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].code, "A");
    std::vector<std::string> order;
    for (const auto& g2 : groups)
        for (const auto& x : g2.warnings) order.push_back(x.message);
    EXPECT_EQ(order, (std::vector<std::string>{"a2", "a1", "a-undated", "b2", "b3", "b1"}));
    EXPECT_TRUE(groupWarnings({}).empty());
}

TEST(RangeStats, FiguresOfARange) {
    // The peak moves along: 80 against 100 is −0.2, but 90 against 120 is −0.25 and wins.
    EXPECT_EQ(RangeStats::worstFallOf({100, 80, 120, 90}), -0.25);
    EXPECT_EQ(RangeStats::worstFallOf({-5, -3}), 0);
    auto daily = rows({100, 110, 99, 121});
    // The second and third of the four days hold long positions, which gives the invested share of
    // 0.5 expected below.
    daily[1].longs = 1;
    daily[2].longs = 2;
    std::vector<qm::core::EquityPoint> bench{{Day{2024, 1, 1}, Money{10'000'000}}, {Day{2024, 1, 4}, Money{11'000'000}}};
    EquityCurve curve(daily, &bench);
    // The quantity is a count of steps with a number of decimals, so 100 steps at one decimal are
    // 10 units. At the fixed price of 10 they cost 100, and a profit of 5 is +5 %.
    auto trade = [](Day entry, std::optional<Day> exit, double pnl, int64_t steps, int decimals, bool foreign = false) {
        qm::core::TradeRow t;
        t.entry = qm::core::Moment{entry, 600};
        if (exit) t.exit = qm::core::Moment{*exit, std::nullopt};
        t.pnl = Money{static_cast<int64_t>(pnl * 1e6)};
        t.qty = qm::core::Quantity{steps, decimals};
        t.entryPrice = Money{10'000'000};
        t.foreign = foreign;
        return t;
    };
    std::vector<qm::core::TradeRow> trades{
        trade(Day{2023, 12, 1}, Day{2024, 1, 2}, 50, 10, 0),      // entered before the range
        trade(Day{2024, 1, 2}, Day{2024, 1, 3}, 5, 100, 1),       // 10 units × 10 = 100: +5 %
        trade(Day{2024, 1, 2}, Day{2024, 1, 3}, -2, 10, 0),       // −2 %
        trade(Day{2024, 1, 3}, Day{2024, 1, 4}, 30, 10, 0, true),  // foreign: won, never best
        trade(Day{2024, 1, 3}, Day{2024, 1, 4}, 5, 100, 1),       // +5 % again: the earlier stays best
        trade(Day{2024, 1, 4}, std::nullopt, 0, 1, 0),            // open
    };
    // The indices are clamped to the curve: −5 and 99 become 0 and 3.
    auto r = RangeStats::make(curve, daily, trades, -5, 99);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->days, 4);
    EXPECT_NEAR(*r->strategyReturn, 0.21, 1e-12);
    EXPECT_NEAR(*r->benchmarkReturn, 0.1, 1e-12);
    EXPECT_EQ(r->benchmarkWorstFall, std::nullopt);  // missing on two days
    EXPECT_NEAR(r->worstFall, -0.1, 1e-12);
    // Two of the four days hold a position.
    EXPECT_EQ(r->invested, 0.5);
    // Trades count by their entry day, so the first of the six is left out and the open one is
    // included.
    EXPECT_EQ(r->trades, 5);
    // The share is taken over closed trades: 5, 30 and 5 won, −2 lost, so 3 of 4.
    EXPECT_EQ(r->won, 0.75);
    ASSERT_TRUE(r->best && r->worst);
    // Best and worst go by return on cost. The trade with a profit of 50 is outside the range, and
    // the foreign one with 30 does not compete.
    EXPECT_EQ(r->best->pnl, Money{5'000'000});
    // Two trades share the same profit and return, so the entry day tells which of them was kept.
    EXPECT_EQ(r->best->entry.day, (Day{2024, 1, 2}));
    EXPECT_EQ(r->worst->pnl, Money{-2'000'000});

    // A range of one day has a start and no change: its return and its fall are 0, not empty.
    auto one = RangeStats::make(curve, daily, {}, 2, 2);
    EXPECT_EQ(one->days, 1);
    EXPECT_EQ(one->strategyReturn, 0);
    EXPECT_EQ(one->worstFall, 0);
    // A range that lies wholly past the curve gives no result; it is not clamped to the last day.
    EXPECT_EQ(RangeStats::make(curve, daily, {}, 10, 20), std::nullopt);
    // There may be fewer daily rows than curve samples. Here one row without positions faces four
    // samples.
    EXPECT_EQ(RangeStats::make(curve, {daily[0]}, {}, 0, 3)->invested, 0);
}

// Stands for data updated once: its lineage names "old-fingerprint", which ended on March 5, while
// the data now runs to April 2. A run that carries that older fingerprint therefore counts as made
// before an update.
qm::core::OpenInfo openData(std::string fingerprint, std::optional<qm::core::LockboxStamp> lockbox = {}) {
    qm::core::OpenInfo o;
    o.fingerprint = std::move(fingerprint);
    o.lastDate = Day{2024, 4, 2};
    o.lockbox = lockbox;
    o.extends = std::vector<qm::core::LineageEntry>{{"old-fingerprint", Day{2024, 3, 5}}};
    return o;
}

// The start is the same for all stamps, so two of them can differ in state, embargo and cut-off
// day alone.
qm::core::LockboxStamp stamp(qm::core::LockboxState state, Day through, int64_t embargo = 5) {
    qm::core::LockboxStamp s;
    s.state = state;
    s.start = Day{2024, 1, 1};
    s.embargoDays = embargo;
    s.dataThrough = through;
    return s;
}

TEST(DataMismatch, CasesAndSentences) {
    using qm::core::LockboxState;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // With no data open there is nothing to compare.
    EXPECT_EQ(DataMismatch::of("f", std::nullopt, std::nullopt), std::nullopt);
    // A revealed lockbox holds nothing back, so it matches data without a lockbox.
    EXPECT_EQ(DataMismatch::of("f", stamp(LockboxState::revealed, Day{2023, 1, 1}), openData("f")), std::nullopt);
    // The embargo differs, 5 against 9 days, but what the run saw depends on the cut-off, and that
    // is equal.
    EXPECT_EQ(DataMismatch::of("f", stamp(LockboxState::sealed, Day{2023, 1, 1}, 5),
                               openData("f", stamp(LockboxState::sealed, Day{2023, 1, 1}, 9))),
              std::nullopt);

    // The run's fingerprint is found in the lineage. The first date in the sentence is the lineage
    // entry's day, the second the open data's last date.
    auto update = DataMismatch::of("old-fingerprint", std::nullopt, openData("new"));
    ASSERT_TRUE(update && update->isUpdate());
    EXPECT_EQ(update->message(english),
              "This run used the project\u2019s data as it stood on Mar 5, 2024, before its last update. "
              "The data now runs to Apr 2, 2024. Re-run to include the new days.");
    // Without a last date the middle sentence drops out and the rest stays as it is.
    auto noLast = openData("new");
    noLast.lastDate.reset();
    EXPECT_EQ(DataMismatch::of("old-fingerprint", std::nullopt, noLast)->message(english),
              "This run used the project\u2019s data as it stood on Mar 5, 2024, before its last update. "
              "Re-run to include the new days.");
    // Behind a sealed lockbox the data shown ends at its cut-off, before the update's new days: a
    // run made again there sees the days this one saw, so the banner offers no new days.
    for (const Day shownLast : {Day{2024, 2, 1}, Day{2024, 3, 5}}) {
        // The loop tries a day before the old data's end and that end itself, March 5. Data that
        // stops exactly there has no new day either.
        auto behind = openData("new", stamp(LockboxState::sealed, shownLast));
        behind.lastDate = shownLast;
        const auto sealed = DataMismatch::of("old-fingerprint", stamp(LockboxState::sealed, Day{2024, 2, 1}), behind);
        // It is still recognised as an update; the wording alone falls back to the general
        // sentence.
        ASSERT_TRUE(sealed && sealed->isUpdate());
        EXPECT_FALSE(sealed->showsNewDays());
        EXPECT_EQ(sealed->message(english),
                  "This run used other data, not the project\u2019s data now. Re-run to compare like with like.");
    }
    // A cut-off past the update's first new day lets them through.
    auto through = openData("new", stamp(LockboxState::sealed, Day{2024, 3, 20}));
    // March 20 is after March 5, so new days are visible, and the sentence names the end of the
    // data shown.
    through.lastDate = Day{2024, 3, 20};
    EXPECT_EQ(DataMismatch::of("old-fingerprint", stamp(LockboxState::sealed, Day{2024, 2, 1}), through)->message(english),
              "This run used the project\u2019s data as it stood on Mar 5, 2024, before its last update. "
              "The data now runs to Mar 20, 2024. Re-run to include the new days.");

    // The fingerprints agree, so the cut-off is the whole difference. The two extra words passed
    // to message replace "run" and "Re-run" in the sentence.
    auto onlyCurrent = DataMismatch::of("f", std::nullopt, openData("f", stamp(LockboxState::sealed, Day{2023, 6, 30})));
    ASSERT_TRUE(onlyCurrent && onlyCurrent->lockboxMoved);
    EXPECT_EQ(onlyCurrent->message("search", "Search again", english),
              "This search saw the data the lockbox now holds back: the project\u2019s data now ends Jun 30, 2023. "
              "Search again to compare like with like.");
    // The reverse case: the run was held back and the data is open now, so the run's cut-off is
    // the date named.
    auto onlyRun = DataMismatch::of("f", stamp(LockboxState::sealed, Day{2023, 6, 30}), openData("f"));
    EXPECT_EQ(onlyRun->message(english),
              "This run was made behind the lockbox, on data through Jun 30, 2023. The lockbox is open now. "
              "Re-run to compare like with like.");
    auto both = DataMismatch::of("f", stamp(LockboxState::sealed, Day{2023, 6, 30}),
                                 openData("f", stamp(LockboxState::sealed, Day{2023, 9, 1})));
    EXPECT_EQ(both->message(english),
              "This run saw data through Jun 30, 2023; the lockbox now lets data through Sep 1, 2023. "
              "Re-run to compare like with like.");
    // When the data itself differs, the cut-offs are left out of the result although they differ
    // too.
    auto other = DataMismatch::of("0123456789abcdef", stamp(LockboxState::sealed, Day{2023, 6, 30}),
                                  openData("short", stamp(LockboxState::sealed, Day{2023, 9, 1})));
    EXPECT_FALSE(other->lockboxMoved || other->runCutoff || other->isUpdate());
    EXPECT_EQ(other->message(english),
              "This run used other data, not the project\u2019s data now. Re-run to compare like with like.");
    // A live account's replay is brought to the data by updating the account.
    other->subject = "replay";
    // Both words are kept on the mismatch, so message uses them when it is given a locale alone.
    other->again = "Update the account";
    EXPECT_EQ(other->message(english),
              "This replay used other data, not the project\u2019s data now. Update the account to compare like with like.");
    // This form compares two fingerprints and knows nothing of a lockbox or a lineage.
    EXPECT_EQ(DataMismatch::of("a", std::optional<std::string>("a")), std::nullopt);
    EXPECT_TRUE(DataMismatch::of("a", std::optional<std::string>("b")).has_value());
}

TEST(RunAnalysis, OtherDataIsNamedByItsLibraryEntryNeverByItsFingerprint) {
    const qm::test::ScratchDir dir("mismatch-names");
    const DataLibrary library{dir / "Data"};
    for (const auto& [name, fingerprint] : {std::pair{"Old Stocks", "aaaa1111"}, std::pair{"My Stocks", "bbbb2222"}}) {
        DataEntry e;
        e.name = name;
        e.source.kind = DataSource::Kind::synthetic;
        e.fingerprint = fingerprint;
        // Creates the store folder, with those above it, before the entry is written. The update
        // report below goes into one of them.
        std::filesystem::create_directories(library.store(e));
        library.write(e);
    }
    auto open = openData("bbbb2222");
    // The open data finds its library entry through this path, as the case with a loose store
    // shows.
    open.store = library.store("My Stocks").string();
    // "My Stocks" was updated from "dddd4444", its history changed from Jan 3, 2024.
    qm::core::writeFileAtomically(
        library.store("My Stocks") / qm::core::UpdateReport::fileName,
        R"({"report":{"issues":[],"n_securities":1,"n_bars":4,"n_actions":0},"fingerprint":"bbbb2222","diff":{)"
        R"("old":{"fingerprint":"dddd4444","first_date":"2024-01-02","last_date":"2024-01-04","n_securities":1},)"
        R"("new":{"fingerprint":"bbbb2222","first_date":"2024-01-02","last_date":"2024-01-05","n_securities":1},)"
        R"("through":"2024-01-04","added":{"days":1,"first_day":"2024-01-05","last_day":"2024-01-05","bars":1,)"
        R"("listings":0,"splits":0,"dividends":0,"other_actions":0,"delistings":0,"series_values":0},"history":[],)"
        R"("history_changed_from":"2024-01-03","old_holds_later_dates":false},"lineage":[]})");
    // The report ties the fingerprint from before the update to the same entry, so a run made on
    // the older data can still be given a name.
    EXPECT_EQ(library.namesByFingerprint().at("dddd4444"), "My Stocks");
    const QLocale english("en_US");
    struct Case {
        std::string runFingerprint;
        std::string store;
        std::string want;
        bool behindLockbox = false;
    };
    // A case is the run's fingerprint, the store of the open data and the expected sentence. The
    // fourth value, false unless given, shortens the data shown.
    for (const auto& c : std::vector<Case>{
             {"aaaa1111", open.store,
              "This run used \u201cOld Stocks\u201d, not the project\u2019s data now (\u201cMy Stocks\u201d). "
              "Re-run to compare like with like."},
             {"cccc3333", open.store,
              "This run used data that is no longer in the library, not the project\u2019s data now "
              "(\u201cMy Stocks\u201d). Re-run to compare like with like."},
             // The open entry before an update that changed its history.
             {"dddd4444", open.store,
              "This run used \u201cMy Stocks\u201d as it stood before its last update, which changed its history "
              "from Jan 3, 2024. Re-run to compare like with like."},
             // The same, the update's new days held back by a sealed lockbox.
             {"dddd4444", open.store,
              "This run used \u201cMy Stocks\u201d as it stood before its last update, which changed its history "
              "from Jan 3, 2024. Re-run to compare like with like.",
              true},
             // A store outside any library entry names nothing.
             {"aaaa1111", (dir / "loose" / "store").string(),
              "This run used other data, not the project\u2019s data now. Re-run to compare like with like."},
         }) {
        // Works on a copy, so one case's store and lineage do not reach the next.
        auto o = open;
        o.store = c.store;
        if (c.behindLockbox) {
            // The old data ended on January 4 and the data shown ends on January 3, so no new day
            // is visible. The changed history is still worth telling, and the sentence stays the
            // same.
            o.extends = std::vector<qm::core::LineageEntry>{{"dddd4444", Day{2024, 1, 4}}};
            o.lastDate = Day{2024, 1, 3};
        }
        const auto m = DataMismatch::of(c.runFingerprint, std::nullopt, o);
        ASSERT_TRUE(m) << c.runFingerprint;
        EXPECT_EQ(m->message(english), c.want);
        // The fingerprint means nothing to a reader and must not slip into the sentence.
        EXPECT_EQ(m->message(english).find(c.runFingerprint), std::string::npos);
        EXPECT_EQ(m->run, c.runFingerprint);  // kept whole for the banner's tooltip
    }
}

TEST(RunAnalysis, WithoutSummaryOrBenchmark) {
    qm::core::RunFolder f;
    f.daily = rows({100, 110});
    f.warnings = {qm::core::RunWarning{"X", std::nullopt, std::nullopt, "m"}};
    // The analysis is handed back as a future; result() waits until it is ready.
    RunAnalysis a = RunAnalysis::make(f).result();
    // Years and months need the summary's returns, so both stay empty. The curve, the exposure and
    // the periods come from the daily rows alone.
    EXPECT_TRUE(a.years.empty());
    EXPECT_TRUE(a.months.rows.empty());
    EXPECT_EQ(a.months.monthScale.limit, 0.01);
    EXPECT_EQ(a.curve.samples.size(), 2u);
    EXPECT_EQ(a.exposure.samples.size(), 2u);
    EXPECT_EQ(a.periods.years.at(2024), (PeriodRanges::Range{0, 1}));
    EXPECT_TRUE(a.benchmarkMonths.empty());
    EXPECT_EQ(a.warnings.size(), 1u);
}

}  // namespace

namespace {

TEST(RunFolderLoad, HandsBackTheFolderOrItsErrorUnchanged) {
    const qm::test::ScratchDir scratch("load");
    const auto dir = scratch / "run";
    try {
        // The folder does not exist. Either call may rethrow the error kept in the future, and it
        // must arrive as a RunFileError: a different type would pass the catch below and fail the
        // test.
        loadRunFolder(dir).waitForFinished();
        loadRunFolder(dir).result();
        ADD_FAILURE() << "no error";
    } catch (const qm::core::RunFileError& e) {
        EXPECT_STREQ(e.what(), "manifest.json: No such file or directory");
    }
    qm::core::RunFolder f;
    f.daily = rows({100, 101});
    // Writes and reads the folder through real files, then uses the result, so the rows must
    // survive the trip in full.
    f.write(dir);
    auto back = loadRunFolder(dir).result();
    EXPECT_EQ(back.daily, f.daily);
    EXPECT_EQ(RunAnalysis::make(back).result().curve.samples.size(), 2u);
}

}  // namespace
