// The trade chart's window of bars: where entry and exit land, the edges of the history, the
// actions and fills on it, the day range asked for, and the date ticks.
#include <gtest/gtest.h>

#include "kit/Trades/TradeChartData.h"
#include "kit/Trades/TradeRuns.h"

using namespace qm;
using kit::TradeChartData;

namespace {

// `count` weekday bars from `first`, closes 100, 101, ...
core::Bars weekdays(const char* first, int count, bool minutes = false) {
    core::Bars b;
    b.id = core::SecurityID{10};
    core::Day d = test::day(first);
    std::vector<std::string> times;
    while (int(b.dates.size()) < count) {
        // Days numbered above 5 get no bar. Tests below rely on that gap: 6 January 2024, a
        // Saturday, falls between the bars of the 5th and the 8th.
        if (d.weekday() <= 5) {
            // The number of bars so far sets the price, so each bar can be told by it: bar 60
            // opens at 160, with high 160.5, low 159.5 and close 160.1.
            const int64_t px = (100 + int64_t(b.dates.size())) * 1'000'000;
            b.dates.push_back(d);
            b.open.push_back(core::Money{px});
            b.high.push_back(core::Money{px + 500'000});
            b.low.push_back(core::Money{px - 500'000});
            b.close.push_back(core::Money{px + 100'000});
            b.volume.push_back(1000);
            times.push_back("09:30");
        }
        // Stepping through the day count carries over month and year ends.
        d = core::Day::fromDaysSinceEpoch(d.daysSinceEpoch() + 1);
    }
    // Times are attached only on request. Without them the bars stand for whole days; with them
    // each day has a single bar at 09:30.
    if (minutes) b.times = times;
    return b;
}

core::FillRow fill(int64_t seq, const char* when, core::Side side) {
    core::FillRow f;
    f.seq = seq;
    // No minute, so the fill stands for a whole day and can match a daily bar of that day.
    f.moment = core::Moment{test::day(when), std::nullopt};
    f.security = core::SecurityID{10};
    f.side = side;
    return f;
}

}  // namespace

TEST(TradeChartData, WindowAroundAClosedTrade) {
    auto bars = weekdays("2024-01-01", 200);  // Mon 2024-01-01 ...
    auto t = test::trade({.id = 4, .entry = "2024-05-01", .exit = "2024-05-10", .pnl = 5, .strategy = 2});
    auto c = TradeChartData::make(bars, t, {});
    ASSERT_TRUE(c);
    // The strategy sits from bit 48 up and the trade's own number below it, so equal numbers in
    // two strategies stay apart.
    EXPECT_EQ(c->tradeID, (int64_t(2) << 48) | 4);
    // 1 May is bar 87 of the history and the window starts 60 bars earlier, at bar 27. Indices
    // count from the window's start, not the history's.
    EXPECT_EQ(c->entryIndex, 60);
    EXPECT_EQ(c->candles[size_t(c->entryIndex)].day(), test::day("2024-05-01"));
    ASSERT_TRUE(c->exitIndex);
    EXPECT_EQ(c->candles[size_t(*c->exitIndex)].day(), test::day("2024-05-10"));
    EXPECT_EQ(c->holdingEnd, *c->exitIndex);
    // The exit is bar 94 of the history, so 94 − 27 = 67 in the window. With 20 bars after it the
    // window holds 67 + 1 + 20 = 88 candles.
    EXPECT_EQ(int(c->candles.size()), *c->exitIndex + 1 + 20);
    EXPECT_DOUBLE_EQ(c->entryPrice, 100);
    EXPECT_TRUE(c->exitPrice);
    EXPECT_TRUE(c->candles[0].rises());
}

TEST(TradeChartData, EdgesOfTheHistory) {
    auto bars = weekdays("2024-01-01", 30);
    // Entered before the first bar, exited after the last: the whole history.
    auto c = TradeChartData::make(bars, test::trade({.entry = "2023-12-01", .exit = "2024-06-01"}), {});
    ASSERT_TRUE(c);
    // An entry before the history is moved to its first bar, and the exit below to its last, bar
    // 29 of 30.
    EXPECT_EQ(c->entryIndex, 0);
    EXPECT_TRUE(c->startsMonth);
    EXPECT_EQ(*c->exitIndex, 29);
    EXPECT_EQ(c->candles.size(), 30u);
    // Exit on a Saturday: the Friday before.
    c = TradeChartData::make(bars, test::trade({.entry = "2024-01-03", .exit = "2024-01-06"}), {});
    EXPECT_EQ(c->candles[size_t(*c->exitIndex)].day(), test::day("2024-01-05"));
    // Open: no exit, the band runs to the last candle.
    c = TradeChartData::make(bars, test::trade({.entry = "2024-01-10"}), {});
    EXPECT_FALSE(c->exitIndex);
    // Without an exit the holding band still needs an end, and it takes the last candle's index.
    EXPECT_EQ(c->holdingEnd, int(c->candles.size()) - 1);
    // No chart: entry after the last bar; no bar between entry and exit; no bars.
    EXPECT_FALSE(TradeChartData::make(bars, test::trade({.entry = "2024-03-01"}), {}));
    // The Saturday entry moves forward to Monday the 8th and the Sunday exit back to Friday the
    // 5th. The exit would come before the entry, so there is no chart.
    EXPECT_FALSE(TradeChartData::make(bars, test::trade({.entry = "2024-01-06", .exit = "2024-01-07"}), {}));
    EXPECT_FALSE(TradeChartData::make(core::Bars{}, test::trade({.entry = "2024-01-03"}), {}));
    // Whole-day entry and exit on minute bars of that day: the exit ends before its first bar.
    EXPECT_FALSE(TradeChartData::make(weekdays("2024-01-01", 5, true), test::trade({.entry = "2024-01-02", .exit = "2024-01-02"}), {}));
}

TEST(TradeChartData, APriceListShorterThanItsDatesIsChartedAsFarAsItReaches) {
    auto bars = weekdays("2024-01-01", 30);
    // Leaves 30 dates with 20 closes, so bars 20 to 29 have a day but no closing price.
    bars.close.resize(20);
    auto c = TradeChartData::make(bars, test::trade({.entry = "2024-01-10"}), {});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->candles.size(), 20u);
    // The open trade's band ends at the last bar that has a close, not at the last date.
    EXPECT_EQ(c->holdingEnd, 19);
    EXPECT_FALSE(TradeChartData::make(bars, test::trade({.entry = "2024-02-05"}), {}));  // bar 25 has no close
}

TEST(TradeChartData, ActionsLandOnTheNextBarInsideTheWindow) {
    auto bars = weekdays("2024-01-01", 30);
    // The list is not in date order, and its second entry falls after the window.
    bars.actions = {core::CorporateAction::dividend(test::day("2024-01-06"), core::Money{250'000}),
                    core::CorporateAction::split(test::day("2024-03-01"), 2, 1),
                    core::CorporateAction::split(test::day("2024-01-02"), 3, 2)};
    // The last two arguments leave one bar on each side of the trade: from 2 January, before the
    // entry on the 3rd, to 10 January, after the exit on the 9th.
    auto c = TradeChartData::make(bars, test::trade({.entry = "2024-01-03", .exit = "2024-01-09"}), {}, 1, 1);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->actions.size(), 2u);
    EXPECT_EQ(c->actions[0].id, 0);
    EXPECT_EQ(c->candles[size_t(c->actions[0].index)].day(), test::day("2024-01-08"));  // Saturday -> Monday
    // An action's id is its place in the bars' list. The second one is left out, so the ids are 0
    // and 2, with no renumbering.
    EXPECT_EQ(c->actions[1].id, 2);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(c->actions[1].label(core::Currency::usd(), us), "Split 3:2");
    EXPECT_EQ(c->actions[0].label(core::Currency::usd(), us), "Div $0.25");
}

TEST(TradeChartData, FillsOnlyForSeveralOpeningOrClosingFills) {
    auto bars = weekdays("2024-01-01", 30);
    auto t = test::trade({.entry = "2024-01-03", .exit = "2024-01-10"});
    // With one fill each way the entry and exit markers already show everything, so no fills are
    // listed.
    EXPECT_TRUE(TradeChartData::make(bars, t, {fill(1, "2024-01-03", core::Side::buy), fill(2, "2024-01-10", core::Side::sell)})->fills.empty());
    // Two buys open the trade. That is enough to list all three fills, the single sell included.
    auto c = TradeChartData::make(bars, t,
                                  {fill(1, "2024-01-03", core::Side::buy), fill(2, "2024-01-04", core::Side::buy),
                                   fill(3, "2024-01-06", core::Side::sell)});
    ASSERT_EQ(c->fills.size(), 3u);
    EXPECT_EQ(c->candles[size_t(*c->fills[1].index)].day(), test::day("2024-01-04"));
    EXPECT_TRUE(c->fills[1].opens());
    // Unlike a trade's exit, a fill is not moved to a neighbouring bar; it stays in the list
    // without a place.
    EXPECT_FALSE(c->fills[2].index);  // a Saturday: no bar of exactly that moment
    EXPECT_FALSE(c->fills[2].opens());
}

TEST(TradeChartData, DayWindowByBarLength) {
    struct Case { int64_t minutes; int before, after; };
    auto t = test::trade({.entry = "2024-03-15", .exit = "2024-03-20"});
    // Longer bars need more calendar days: 1 and 5 minutes both ask for 5 days on each side, while
    // 390 minutes ask for 89 before and 33 after.
    for (auto c : {Case{1, 5, 5}, Case{5, 5, 5}, Case{15, 8, 5}, Case{30, 11, 6}, Case{60, 18, 9}, Case{390, 89, 33}}) {
        auto [from, to] = TradeChartData::window(t, c.minutes, std::nullopt);
        EXPECT_EQ(test::day("2024-03-15").daysSinceEpoch() - from.daysSinceEpoch(), c.before) << c.minutes;
        EXPECT_EQ(to.daysSinceEpoch() - test::day("2024-03-20").daysSinceEpoch(), c.after) << c.minutes;
    }
    auto open = test::trade({.entry = "2024-03-15"});
    // An open trade gets no days after it: with no last day given, the range ends on the entry
    // day.
    EXPECT_EQ(TradeChartData::window(open, 5, std::nullopt), std::make_pair(test::day("2024-03-10"), test::day("2024-03-15")));
    // The third argument is the end for an open trade. It is taken as it stands, but a day before
    // the entry, as in the next check, is raised to the entry day.
    EXPECT_EQ(TradeChartData::window(open, 5, test::day("2024-04-01")).second, test::day("2024-04-01"));
    EXPECT_EQ(TradeChartData::window(open, 5, test::day("2024-01-01")).second, test::day("2024-03-15"));
}

TEST(TradeChartData, TicksAreThinnedCandidates) {
    TradeChartData months;
    // Makes candle 0 a candidate too, which has no earlier candle to show that a month begins
    // there.
    months.startsMonth = true;
    core::Day d = test::day("2020-01-01");
    for (int i = 0; i < 25; ++i) {
        months.candles.push_back({i, core::Moment{d, std::nullopt}});
        // The month is stepped by hand and the day stays the 1st, so each of the 25 candles starts
        // a month.
        d.month = d.month == 12 ? 1 : d.month + 1;
        if (d.month == 1) ++d.year;
    }
    // 25 candidates for at most 6 ticks give a step of 25 / 6 rounded up, 5, and so five ticks.
    EXPECT_EQ(months.monthTicks(6), (std::vector<int>{0, 5, 10, 15, 20}));
    // A limit of zero still gives one tick, the first.
    EXPECT_EQ(months.monthTicks(0), (std::vector<int>{0}));
    TradeChartData oneDay;
    // One candle a minute from minute 570, which is 09:30.
    for (int i = 0; i < 390; ++i) oneDay.candles.push_back({i, core::Moment{test::day("2024-01-02"), 570 + i}});
    auto ticks = oneDay.intradayTicks(8);
    EXPECT_EQ(ticks.size(), 8u);
    // 390 candles for 8 ticks: 48.75 rounded up is a step of 49, and the eighth tick lands on 7 ×
    // 49 = 343.
    EXPECT_EQ(ticks[1], 49);
    EXPECT_EQ(ticks.back(), 343);
    EXPECT_TRUE(oneDay.intraday());
    EXPECT_FALSE(oneDay.spansDays());
}
