/*
 * Checks the figures, texts and tones shown for yearly returns, rolling 12-month returns, the
 * worst falls, a compared run's years and the returns heatmap. Each test passes small hand-made
 * inputs to static functions and compares exact results, so a change in rounding, sign character
 * or punctuation fails here. Missing input is covered throughout: it becomes a dash, an empty
 * text, a "no return" line or an empty optional, depending on the function. Three of the tests set
 * the process-wide default locale to US English before they format numbers or dates.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>

#include "kit/Results/ReturnsFigures.h"
#include "kit/Results/Series.h"

using namespace qm::kit;
using qm::core::Day;

TEST(YearTable, BarLimitChangeAndTone) {
    // The limit has a floor of 0.01, so neither an empty table nor one with only zero returns
    // gives a scale of zero.
    EXPECT_EQ(YearTable::barLimit({}), 0.01);
    YearRow zero;
    zero.ret = 0;
    zero.benchmark = 0;
    EXPECT_EQ(YearTable::barLimit({zero}), 0.01);
    YearRow a, b;
    a.ret = -0.3;
    a.benchmark = 0.1;
    b.ret = 0.2;
    b.benchmark = std::nan("");
    // The limit is the largest magnitude among returns and benchmarks: |-0.3| beats 0.2 and 0.1,
    // and the NaN benchmark is passed over.
    EXPECT_EQ(YearTable::barLimit({a, b}), 0.3);

    // The change is the plain difference in percentage points: 0.12 − 0.05 = 0.07, written as 7.0.
    EXPECT_EQ(YearTable::change(0.12, 0.05), "+7.0 pts");
    EXPECT_EQ(YearTable::change(0.05, 0.12), "\u22127.0 pts");
    EXPECT_EQ(YearTable::change(0.1, 0.1), "+0.0 pts");
    // The tone is read from the written text, so the plus sign makes an unchanged year a gain,
    // while "0.0%" below, with no sign, is neutral. Changing how the text is signed therefore
    // changes its colour too.
    EXPECT_EQ(YearTable::tone(YearTable::change(0.1, 0.1)), Tone::gain);
    EXPECT_EQ(YearTable::change(std::nullopt, 0.1), "\u2014");
    EXPECT_EQ(YearTable::tone("\u2014"), Tone::missing);
    EXPECT_EQ(YearTable::tone("\u22127.0 pts"), Tone::loss);
    EXPECT_EQ(YearTable::tone("0.0%"), Tone::neutral);
}

TEST(RollingFigures, PointsSentencesAndDomain) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::vector<Day> dates = {Day{2021, 1, 4}, Day{2021, 1, 5}, Day{2021, 1, 6}};
    const auto pts = RollingFigures::points(dates, {0.1, std::nullopt, -0.05, 0.3}, "Strategy");
    ASSERT_EQ(pts.size(), 2u);  // stops at the shorter list, skips the missing value
    // The second point carries the third date: a skipped value takes its own date with it, so
    // later points do not shift.
    EXPECT_EQ(pts[1].date, instantOf(Day{2021, 1, 6}));
    EXPECT_EQ(RollingFigures::subtitle(252), "Each point covers the 252 trading days before it");
    EXPECT_EQ(RollingFigures::shortRun(365), "The run is shorter than 365 days, so there is no 12-month window yet.");
    // The two points are 0.1 and -0.05, so one window in two is positive.
    EXPECT_EQ(RollingFigures::summary(pts), "12-month returns from -5.0% to 10.0%, positive in 50% of windows");
    EXPECT_EQ(RollingFigures::summary({}), "");

    // Dates out of order never invert the axis.
    const auto shuffled = RollingFigures::points({Day{2022, 5, 1}, Day{2020, 1, 1}, Day{2023, 1, 1}, Day{2021, 1, 1}},
                                                 {1.0, 2.0, 3.0, 4.0}, "Strategy");
    // The domain comes from the earliest and latest dates, not the first and last points, which
    // here would run backwards from May 2022 to January 2021.
    const auto domain = RollingFigures::timeDomain(shuffled);
    ASSERT_TRUE(domain);
    EXPECT_EQ(domain->first, instantOf(Day{2020, 1, 1}));
    EXPECT_EQ(domain->second, instantOf(Day{2023, 1, 1}));
    EXPECT_FALSE(RollingFigures::timeDomain({}).has_value());
}

TEST(WorstFalls, CellsAndTimelineRange) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(WorstFalls::days(1234), "1,234");
    EXPECT_EQ(WorstFalls::days(std::nullopt), "\u2014");
    EXPECT_EQ(WorstFalls::depth(-0.2531), "-25.3%");
    EXPECT_EQ(WorstFalls::depthTone(-0.2531), Tone::loss);
    EXPECT_EQ(WorstFalls::depth(0), "0.0%");
    // Zero and NaN are kept apart: no fall is neutral, an unknown depth is missing.
    EXPECT_EQ(WorstFalls::depthTone(0), Tone::neutral);
    EXPECT_EQ(WorstFalls::depthTone(std::nan("")), Tone::missing);

    const std::vector<Day> curve = {Day{2021, 1, 4}, Day{2021, 1, 5}, Day{2021, 1, 6}, Day{2021, 1, 7}, Day{2021, 1, 8}};
    qm::core::RunBreakdown::Fall f;
    f.peak = Day{2021, 1, 5};
    f.recovered = Day{2021, 1, 7};
    // The window holds indices into the curve, both ends included: January 5 is index 1 and
    // January 7 is index 3.
    EXPECT_EQ(WorstFalls::range(f, curve), (DayWindow{1, 3}));
    f.recovered.reset();  // still open: to the last day
    EXPECT_EQ(WorstFalls::range(f, curve), (DayWindow{1, 4}));
    f.peak = Day{2020, 12, 1};  // before the curve: from its first day
    EXPECT_EQ(WorstFalls::range(f, curve), (DayWindow{0, 4}));
    f.peak = Day{2021, 2, 1};  // after the curve: nothing
    EXPECT_FALSE(WorstFalls::range(f, curve).has_value());

    qm::core::RunBreakdown::Fall g1, g2;
    g1.peak = g2.peak = Day{2021, 1, 5};
    g1.depth = -0.1;
    g2.depth = -0.2;
    const std::vector<qm::core::RunBreakdown::Fall> falls = {g1, g2};
    // Two falls share this peak, and the first in the list wins even though the second is deeper.
    EXPECT_EQ(WorstFalls::find(falls, Day{2021, 1, 5})->depth, -0.1);
    EXPECT_EQ(WorstFalls::find(falls, Day{2021, 1, 6}), nullptr);
}

TEST(ComparedYears, FromTheComparedFolder) {
    qm::core::RunFolder none;
    // A folder with no rows and no metrics gives no compared years, rather than an entry with an
    // empty map.
    EXPECT_FALSE(ComparedYears::of(none, "run-b", "Run 2").has_value());

    // Two years of daily rows; the summary states each year's return, the first of a repeat wins.
    qm::core::RunFolder run;
    // Equity is the same on all four days, so returns worked out from the rows would be 0. The
    // expected 0.12 and -0.04 can only come from the metrics.
    for (const Day& d : {Day{2021, 1, 4}, Day{2021, 12, 31}, Day{2022, 1, 3}, Day{2022, 12, 30}}) {
        qm::core::DailyRow row;
        row.day = d;
        row.equity = qm::core::Money{1'000'000'000};
        run.daily.push_back(row);
    }
    qm::core::Metrics m;
    m.yearlyReturns = {{2021, 0.12}, {2022, -0.04}, {2022, 0.5}};
    run.metrics = m;
    const auto years = ComparedYears::of(run, "run-b", "Run 2");
    ASSERT_TRUE(years);
    EXPECT_EQ(years->run, "run-b");
    EXPECT_EQ(years->name, "Run 2");
    EXPECT_EQ(years->returns, (std::map<int, double>{{2021, 0.12}, {2022, -0.04}}));
}

TEST(Heatmap, HelpTextsWithTheBenchmarkAndTheClickHint) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Only March and April 2021 have a benchmark return. Compounded they give 1.0211 × 0.99 − 1 ≈
    // 0.0109, the +1.09% expected for the year.
    const std::map<YearMonth, double> bench{{{2021, 3}, 0.0211}, {{2021, 4}, -0.01}};
    const std::optional<std::string> spy("SYNSPY");
    EXPECT_EQ(Heatmap::monthHelp({2021, 3}, 0.0341, spy, bench), "Mar 2021: +3.41%\nSYNSPY: +2.11%");
    // May has no benchmark month, so the second line is dropped instead of showing a dash.
    EXPECT_EQ(Heatmap::monthHelp({2021, 5}, -0.0027, spy, bench), "May 2021: -0.27%");
    // Without a return of its own the month shows no benchmark line, although March has one.
    EXPECT_EQ(Heatmap::monthHelp({2021, 3}, std::nullopt, spy, bench), "Mar 2021: no return");
    EXPECT_EQ(Heatmap::monthHelp({2021, 3}, 0.0341, std::nullopt, bench), "Mar 2021: +3.41%");
    // The year compounds the benchmark's months it has, skipping the others.
    EXPECT_EQ(Heatmap::yearHelp(2021, 0.12, spy, bench), "2021: +12.00%\nSYNSPY: +1.09%");
    // No month of 2022 is in the benchmark, so nothing is compounded and no +0.00% line appears.
    EXPECT_EQ(Heatmap::yearHelp(2022, 0.12, spy, bench), "2022: +12.00%");
    EXPECT_EQ(Heatmap::yearHelp(2022, std::nullopt, spy, bench), "2022: no return");
    EXPECT_EQ(Heatmap::clickable("Mar 2021: +3.41%"), "Mar 2021: +3.41%\nClick to inspect it on the Timeline.");

    YearRow row;
    row.year = 2021;
    row.first = Day{2021, 3, 4};
    row.last = Day{2021, 12, 31};
    EXPECT_EQ(YearTable::partialHelp(row), "The run covers Mar 4, 2021 \u2013 Dec 31, 2021 of 2021.");
}
