#include <gtest/gtest.h>

#include "kit/Results/TimelineData.h"
#include "kit/Results/TimelineScale.h"

using namespace qm::kit;
using qm::core::Day;
using qm::core::Moment;
using qm::core::RunFolder;
using qm::core::SecurityID;
using qm::core::SecurityInfo;
using qm::core::TradeRow;

namespace {

Day dayAt(int64_t i) { return Day::fromDaysSinceEpoch(Day{2020, 1, 1}.daysSinceEpoch() + i); }

// An analysis of `n` days with equity 100 + i and, where `bench` says so, a benchmark.
RunAnalysis analysisOf(int64_t n, const std::vector<std::optional<double>>& bench = {}) {
    RunAnalysis a;
    for (int64_t i = 0; i < n; ++i) {
        EquitySample s;
        s.day = dayAt(i);
        s.equity = 100.0 + static_cast<double>(i);
        s.drawdown = -0.001 * static_cast<double>(i % 7);
        if (static_cast<size_t>(i) < bench.size() && bench[static_cast<size_t>(i)]) {
            s.benchmark = bench[static_cast<size_t>(i)];
            s.benchmarkDrawdown = -0.5;
        }
        a.curve.samples.push_back(s);
    }
    return a;
}

TradeRow tradeOf(int64_t id, int64_t security, Day entry, std::optional<Day> exit, std::optional<int64_t> strategy = {}) {
    TradeRow t;
    t.tradeID = id;
    t.security = SecurityID{security};
    t.strategy = strategy;
    t.entry = Moment{entry, std::nullopt};
    if (exit) t.exit = Moment{*exit, std::nullopt};
    return t;
}

SecurityInfo securityOf(int64_t id, std::vector<SecurityInfo::TickerSpan> tickers) {
    SecurityInfo s;
    s.id = SecurityID{id};
    s.tickers = std::move(tickers);
    return s;
}

}  // namespace

TEST(TimelineData, DailySeriesInvestedAndCompared) {
    RunFolder run;
    RunAnalysis a = analysisOf(5, {std::nullopt, 50.0, 51.0, std::nullopt, 52.0});
    a.exposure.samples.push_back({dayAt(1), 0.5, 0, 0.5, 0.5});
    a.exposure.samples.push_back({dayAt(1), 0.9, 0, 0.9, 0.9});  // the first of a day wins
    a.exposure.samples.push_back({dayAt(3), 1.4, -0.2, 1.6, 1.2});
    EquityCurve cmp;
    for (int64_t i : {2, 3, 3, 9}) {  // starts later, repeats a day, has a day this run lacks
        EquitySample s;
        s.day = dayAt(i);
        s.equity = 1000.0 * static_cast<double>(i);
        s.drawdown = -0.01 * static_cast<double>(i);
        cmp.samples.push_back(s);
    }
    cmp.samples[2].equity = -1;  // the repeated day: must lose to the first
    TimelineData d(run, a, &cmp);
    ASSERT_EQ(d.count(), 5);
    EXPECT_EQ(d.dates[2], instantOf(dayAt(2)));
    EXPECT_EQ(d.equity[4], 104.0);
    EXPECT_EQ(d.benchmark[0], std::nullopt);
    EXPECT_EQ(d.benchmarkDrawdown[1], -0.5);
    EXPECT_EQ(d.invested, (std::vector<double>{0, 0.5, 0, 1.6, 0}));
    EXPECT_EQ(d.compared, (std::vector<std::optional<double>>{std::nullopt, std::nullopt, 2000.0, 3000.0, std::nullopt}));
    EXPECT_EQ(d.comparedDrawdown[3], -0.03);
    for (auto* series : {&d.benchmark, &d.benchmarkDrawdown}) EXPECT_EQ(series->size(), 5u);
    EXPECT_EQ(d.trend.size(), 5u);

    TimelineData none(run, a, nullptr);
    EXPECT_TRUE(none.compared.empty());
    EXPECT_TRUE(none.comparedDrawdown.empty());
    EquityCurve emptyCurve;
    TimelineData blank(run, a, &emptyCurve);
    EXPECT_EQ(blank.compared, std::vector<std::optional<double>>(5, std::nullopt));
}

TEST(TimelineData, TrendNeedsTwoHundredValuesAndSkipsGaps) {
    // 199 values, a gap, then one more: the 200th present value is the first with a trend.
    std::vector<std::optional<double>> bench;
    for (int i = 0; i < 199; ++i) bench.push_back(100.0);
    bench.push_back(std::nullopt);
    bench.push_back(101.0);  // above the mean (100.005)
    bench.push_back(100.0);  // below the mean of the last 200
    TimelineData d(RunFolder{}, analysisOf(202, bench));
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(d.trend[static_cast<size_t>(i)].has_value()) << i;
    EXPECT_EQ(d.trend[200], true);
    EXPECT_EQ(d.trend[201], false);

    // A value equal to its window's mean is not above it.
    std::vector<std::optional<double>> flat(200, 7.0);
    TimelineData f(RunFolder{}, analysisOf(200, flat));
    EXPECT_EQ(f.trend[199], false);

    // The oldest value leaves the window: 200 × 1 then 200 × 3 then a 2.9, whose window mean is ~3.
    std::vector<std::optional<double>> rising(200, 1.0);
    for (int i = 0; i < 199; ++i) rising.push_back(3.0);
    rising.push_back(2.9);
    TimelineData r(RunFolder{}, analysisOf(400, rising));
    EXPECT_EQ(r.trend[398], true);   // window 1 × 1, 199 × 3: mean below 3
    EXPECT_EQ(r.trend[399], false);  // window 199 × 3, 2.9: mean above 2.9
}

TEST(TimelineData, SpansAndLanes) {
    RunFolder run;
    run.symbols = {securityOf(1, {{"XYZ", Day{2000, 1, 1}, std::nullopt}}),
                   securityOf(2, {{"OLD", Day{2000, 1, 1}, dayAt(5)}, {"NEW", dayAt(5), std::nullopt}}),
                   securityOf(3, {{"ABC", Day{2000, 1, 1}, std::nullopt}}),
                   securityOf(4, {{"DEF", Day{2000, 1, 1}, std::nullopt}})};
    run.trades = {
        tradeOf(1, 1, dayAt(1), dayAt(3)),
        tradeOf(2, 1, dayAt(2), std::nullopt),           // open: to the last day
        tradeOf(3, 1, dayAt(4), dayAt(40)),              // exit off the axis: to the last day
        tradeOf(4, 1, dayAt(-3), dayAt(2)),              // entry off the axis: no span
        tradeOf(5, 1, dayAt(6), dayAt(6)),
        tradeOf(6, 2, dayAt(2), dayAt(4)),               // OLD
        tradeOf(7, 2, dayAt(7), dayAt(8)),               // NEW
        tradeOf(8, 3, dayAt(1), dayAt(2)), tradeOf(9, 3, dayAt(1), dayAt(2)), tradeOf(10, 3, dayAt(1), dayAt(2)),
        tradeOf(11, 4, dayAt(1), dayAt(2)), tradeOf(12, 4, dayAt(1), dayAt(2)), tradeOf(13, 4, dayAt(1), dayAt(2)),
        tradeOf(14, 77, dayAt(1), dayAt(2)),             // no record: "#77"
        tradeOf(1, 3, dayAt(3), dayAt(5), 2),            // same number in another strategy
        tradeOf(5, 1, dayAt(7), dayAt(9)),               // same id as trade 5: the later span wins
    };
    TimelineData d(run, analysisOf(10));
    EXPECT_EQ(d.spans.at(tradeOf(1, 0, {}, {}).id()), (DayWindow{1, 3}));
    EXPECT_EQ(d.spans.at(2), (DayWindow{2, 9}));
    EXPECT_EQ(d.spans.at(3), (DayWindow{4, 9}));
    EXPECT_FALSE(d.spans.contains(4));
    EXPECT_EQ(d.spans.at(5), (DayWindow{7, 9}));
    EXPECT_EQ(d.spans.at(run.trades[14].id()), (DayWindow{3, 5}));
    EXPECT_NE(run.trades[14].id(), 1);
    EXPECT_EQ(d.trades.size(), run.trades.size());

    std::vector<std::pair<std::string, size_t>> lanes;
    for (const auto& l : d.lanes) lanes.emplace_back(l.ticker, l.trades.size());
    const std::vector<std::pair<std::string, size_t>> want = {
        {"XYZ", 6}, {"ABC", 4}, {"DEF", 3}, {"#77", 1}, {"NEW", 1}, {"OLD", 1}};
    EXPECT_EQ(lanes, want);
    EXPECT_EQ(d.lanes[0].trades[3].get().tradeID, 4);  // kept in its lane without a span
}

TEST(TimelineData, EmptyCurveKeepsLanesAndTrades) {
    RunFolder run;
    run.trades = {tradeOf(1, 9, dayAt(0), dayAt(1))};
    EquityCurve cmp;
    cmp.samples.push_back({dayAt(0), 5, 0, {}, {}});
    TimelineData d(run, RunAnalysis{}, &cmp);
    EXPECT_EQ(d.count(), 0);
    EXPECT_TRUE(d.compared.empty());
    EXPECT_TRUE(d.spans.empty());
    ASSERT_EQ(d.lanes.size(), 1u);
    EXPECT_EQ(d.lanes[0].ticker, "#9");
    EXPECT_EQ(d.trades.size(), 1u);
}
