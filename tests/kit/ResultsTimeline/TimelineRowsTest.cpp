#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Results/TimelineRows.h"

using namespace qm::kit;
using qm::core::Day;

namespace {

// A table over the weekdays from `first`, `n` of them.
TimelineData weekdays(Day first, int64_t n) {
    TimelineData d;
    for (int64_t e = first.daysSinceEpoch(); d.count() < n; ++e) {
        Day day = Day::fromDaysSinceEpoch(e);
        if (day.weekday() > 5) continue;
        d.days.push_back(day);
        d.dates.push_back(0);
        d.equity.push_back(100);
        d.benchmark.emplace_back();
        d.drawdown.push_back(0);
        d.benchmarkDrawdown.emplace_back();
        d.invested.push_back(0);
        d.trend.emplace_back();
    }
    return d;
}

qm::core::TradeRow trade(int64_t id, Day entry, std::optional<Day> exit, int64_t pnlMicros) {
    qm::core::TradeRow t;
    t.tradeID = id;
    t.security = qm::core::SecurityID{id};
    t.entry = {entry, std::nullopt};
    if (exit) t.exit = qm::core::Moment{*exit, std::nullopt};
    t.entryPrice = qm::core::Money{10'000'000};
    t.qty = qm::core::Quantity{100, 0};
    t.pnl = qm::core::Money{pnlMicros};
    return t;
}

}  // namespace

TEST(TimelineRows, TrendStretches) {
    TimelineData d = weekdays(Day{2021, 1, 4}, 10);
    const std::vector<std::optional<bool>> t = {std::nullopt, true, true, false, true, std::nullopt, true, false, true, true};
    d.trend = t;
    EXPECT_TRUE(TimelineRows::hasTrend(d));
    EXPECT_EQ(TimelineRows::trendStretches(d, {0, 9}),
              (std::vector<DayWindow>{{1, 3}, {4, 5}, {6, 7}, {8, 9}}));
    EXPECT_EQ(TimelineRows::trendStretches(d, {2, 4}), (std::vector<DayWindow>{{2, 3}, {4, 4}}));
    d.trend.assign(10, std::nullopt);
    EXPECT_FALSE(TimelineRows::hasTrend(d));
}

TEST(TimelineRows, RulerMarks) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Starting on a month's first trading day: that month gets no mark.
    TimelineData d = weekdays(Day{2021, 1, 1}, 400);
    auto marks = TimelineRows::rulerMarks(d, {0, 399});  // ~19 months: quarters
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(d.days[static_cast<size_t>(marks[0].day)], (Day{2021, 2, 1}));
    EXPECT_FALSE(marks[0].label.has_value());
    std::vector<std::string> labels;
    for (const auto& m : marks)
        if (m.label) labels.push_back(*m.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Apr", "Jul", "Oct", "2022", "Apr", "Jul"}));
    EXPECT_TRUE(marks[0].monthTick);

    TimelineData big = weekdays(Day{2000, 1, 3}, 3000);
    auto wide = TimelineRows::rulerMarks(big, {0, 2999});
    for (const auto& m : wide) {
        EXPECT_FALSE(m.monthTick);
        if (m.label) { EXPECT_EQ(std::stoi(*m.label) % 5, 0) << *m.label; }
    }
    EXPECT_EQ(TimelineRows::rulerStep({0, 377}), 1);
    EXPECT_EQ(TimelineRows::rulerStep({0, 378}), 3);
    EXPECT_EQ(TimelineRows::rulerStep({0, 1008}), 12);
    EXPECT_EQ(TimelineRows::rulerStep({0, 2520}), 60);
}

TEST(TimelineRows, BarZoomsAndTexts) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_FALSE(TimelineRows::canZoomOut({0, 999}, 1000));
    EXPECT_TRUE(TimelineRows::canZoomIn({0, 999}));
    EXPECT_FALSE(TimelineRows::canZoomIn({10, 29}));
    EXPECT_EQ(TimelineRows::zoomedIn({100, 129}, 1000), (DayWindow{104, 123}));  // 20 days, centred
    EXPECT_EQ(TimelineRows::zoomedOut({200, 799}, 1000), std::nullopt);
    EXPECT_EQ(TimelineRows::zoomedOut({0, 99}, 1000), (DayWindow{0, 199}));  // not before day 0

    TimelineData d = weekdays(Day{2021, 3, 1}, 2000);
    EXPECT_EQ(TimelineRows::spanText(d, {2, 2}), "Mar 3, 2021 \u2013 Mar 3, 2021");
    EXPECT_EQ(TimelineRows::rangeText(d, {2, 2}), "Mar 3, 2021 \u2013 Mar 3, 2021 \u00B7 1 days");
    EXPECT_TRUE(TimelineRows::rangeText(d, {0, 1233}).ends_with(" \u00B7 1,234 days"));
}

TEST(TimelineRows, RangeTradesAndEntered) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TimelineData d = weekdays(Day{2021, 3, 1}, 20);
    qm::core::RunFolder run;
    qm::core::SecurityInfo s;
    s.id = qm::core::SecurityID{1};
    s.tickers = {{"AAA", Day{2000, 1, 1}, std::nullopt}};
    run.symbols = {s};
    d.trades = {trade(1, d.days[4], d.days[8], 50'000'000),      // before the range, held through it
                trade(2, d.days[5], d.days[6], -20'000'000),     // first day of the range
                trade(1042, d.days[9], std::nullopt, 0),         // last day, open, no record
                trade(4, d.days[10], d.days[11], 1)};            // after
    d.spans = {{1, {4, 8}}, {2, {5, 6}}, {1042, {9, 19}}, {4, {10, 11}}};
    d.trades[2].entryPrice = qm::core::Money{0};
    auto rows = TimelineRows::rangeTrades(d, run, {5, 9});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].symbol, "#2");
    EXPECT_EQ(rows[0].ret, "-2.00%");
    EXPECT_EQ(rows[0].retTone, Tone::loss);
    EXPECT_EQ(rows[0].pnlTone, Tone::loss);
    EXPECT_EQ(rows[0].days, "0");
    EXPECT_EQ(rows[1].symbol, "#1042");
    EXPECT_EQ(rows[1].sold, "open");
    EXPECT_EQ(rows[1].ret, "\u2014");
    EXPECT_EQ(rows[1].retTone, Tone::missing);
    EXPECT_EQ(rows[1].pnlTone, Tone::neutral);
    EXPECT_EQ(TimelineRows::rangeTrades(d, run, {4, 4})[0].symbol, "AAA");
    // Days held are a count, grouped as the Trades tab writes its Bars.
    d.trades[1].barsHeld = 1234;
    EXPECT_EQ(TimelineRows::rangeTrades(d, run, {5, 9})[0].days, "1,234");
    EXPECT_EQ(TimelineRows::entered(d, {0, 19}), 4);
    EXPECT_EQ(TimelineRows::enteredText(d, {5, 9}), "2 entered");
}

TEST(TimelineRows, LaneBarsInAWindow) {
    TimelineData d = weekdays(Day{2021, 3, 1}, 40);
    TimelineData::Lane lane;
    lane.ticker = "AAA";
    // Out of order on purpose: a long trade held from day 2 to 30, short ones around it, and one the
    // table has no span for.
    d.trades = {trade(3, d.days[20], d.days[22], 5), trade(1, d.days[2], d.days[30], -5), trade(2, d.days[5], d.days[6], 1),
                trade(4, d.days[33], std::nullopt, 0), trade(9, d.days[1], d.days[2], 7)};
    lane.trades.assign(d.trades.begin(), d.trades.end());
    d.lanes = {lane};
    d.spans = {{1, {2, 30}}, {2, {5, 6}}, {3, {20, 22}}, {4, {33, 39}}};
    const auto bars = TimelineRows::laneBars(d, 0);
    EXPECT_EQ(bars.longest, 28);
    ASSERT_EQ(bars.bars.size(), 4u);  // the trade without a span has no bar
    EXPECT_EQ(bars.bars[0], (TimelineRows::LaneBar{2, 30, true, false, 1}));
    EXPECT_EQ(bars.bars[3], (TimelineRows::LaneBar{33, 39, false, true, 3}));

    auto lowers = [&](DayWindow w) {
        std::vector<int64_t> out;
        for (const auto& b : TimelineRows::barsIn(bars, w)) out.push_back(b.lower);
        return out;
    };
    // The long trade reaches into a window that starts long after it began.
    EXPECT_EQ(lowers({25, 26}), (std::vector<int64_t>{2}));
    // In the lane's order, so that a later trade is drawn over an earlier one it overlaps.
    EXPECT_EQ(lowers({0, 39}), (std::vector<int64_t>{20, 2, 5, 33}));
    EXPECT_EQ(lowers({6, 20}), (std::vector<int64_t>{20, 2, 5}));  // both ends belong to the window
    EXPECT_EQ(lowers({31, 32}), (std::vector<int64_t>{}));
    EXPECT_TRUE(TimelineRows::laneBars(d, 5).bars.empty());  // no such lane
}
