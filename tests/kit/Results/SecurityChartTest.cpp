// A security's chart assembled from a trace, bars and fills: candles by moment, lines split between
// the price pane and the lower pane, lanes in their order, fill marks, rolls, the prices-only chart
// and the ranking of traded securities.
#include <gtest/gtest.h>

#include "../Trades/TradeRuns.h"
#include "kit/Results/SecurityChart.h"

using namespace qm;
using namespace qm::kit;
using qm::test::day;

namespace {

core::Moment at(const char* iso) { return core::Moment{day(iso), std::nullopt}; }
// Money counts millionths of a unit, so 101.5 becomes 101,500,000. The cast cuts any remainder,
// which is why the tests keep to values that come out whole.
core::Money money(double v) { return core::Money{int64_t(v * 1e6)}; }

// Three days of security 7 with candles around 100.
core::RunTrace threeDays() {
    // The trace is long only and names no strategy; tests that need a short side or other lists
    // overwrite these fields. The last day lies outside the universe, so the member lane has both
    // values.
    core::RunTrace t;
    t.security = {core::SecurityID{7}, "SYNA", "Synth A", "stock"};
    t.dates = {at("2021-01-04"), at("2021-01-05"), at("2021-01-06")};
    t.member = {true, true, false};
    t.sides.long_ = true;
    return t;
}

// Open, high and low are derived from the close: 100 gives 99, 102 and 98. The loop runs over the
// dates, so closes must be at least as long as dates.
core::Bars barsOn(std::vector<const char*> dates, std::vector<double> closes) {
    core::Bars b;
    b.id = core::SecurityID{7};
    for (size_t i = 0; i < dates.size(); ++i) {
        b.dates.push_back(day(dates[i]));
        b.open.push_back(money(closes[i] - 1));
        b.high.push_back(money(closes[i] + 2));
        b.low.push_back(money(closes[i] - 2));
        b.close.push_back(money(closes[i]));
        b.volume.push_back(100);
    }
    return b;
}

// The two levels of optional differ: an outer nullopt is a line with no values at all, an inner
// one is a single day without a value.
core::RunTrace::Line line(const char* name, const char* unit, std::optional<std::vector<std::optional<double>>> values) {
    return core::RunTrace::Line{name, 3, unit, std::move(values)};
}

// Price and quantity are fixed because the marks are chosen by security, moment and strategy
// alone. Leaving out the strategy gives a fill that belongs to none.
core::FillRow fill(int64_t security, const char* when, core::Side side, std::optional<int64_t> strategy = std::nullopt) {
    core::FillRow f;
    f.security = core::SecurityID{security};
    f.moment = at(when);
    f.side = side;
    f.price = money(101.5);
    f.qty = core::Quantity{10, 0};
    f.strategy = strategy;
    return f;
}

}  // namespace

TEST(SecurityChart, CandlesMatchTheTraceMomentsAndAShortPriceListIsNotRead) {
    // The bars skip the 5th and run on to the 7th, which the trace lacks. Matching by position
    // would put 102 on the 5th; matching by date puts it at index 2 and drops the 7th.
    auto bars = barsOn({"2021-01-04", "2021-01-06", "2021-01-07"}, {100, 102, 103});
    const SecurityChart chart(threeDays(), bars, {});
    ASSERT_EQ(chart.candles.size(), 3u);
    ASSERT_TRUE(chart.candles[0]);
    EXPECT_DOUBLE_EQ(chart.candles[0]->close, 100);
    EXPECT_DOUBLE_EQ(chart.candles[0]->open, 99);
    EXPECT_FALSE(chart.candles[1]);  // no bar on the 5th
    EXPECT_DOUBLE_EQ(chart.candles[2]->close, 102);

    bars.close.pop_back();
    bars.close.pop_back();  // a close list shorter than the dates: only the first bar is whole
    const SecurityChart cut(threeDays(), bars, {});
    EXPECT_TRUE(cut.candles[0]);
    // The bar of the 6th still has its open, high and low, but only one close is left, so it
    // counts as no bar.
    EXPECT_FALSE(cut.candles[2]);
}

TEST(SecurityChart, LinesGoOverThePricesOnlyWhenHalfTheirValuesLieInTheBand) {
    auto trace = threeDays();
    // The candle of the 4th has low 98 and high 102: the band is 73.5 … 135.66.
    trace.lines = {line("trend", "Price", std::vector<std::optional<double>>{101, 73.5, std::nullopt}),
                   line("far", "Price", std::vector<std::optional<double>>{200, 300, 10}),
                   line("rsi2", "Number", std::vector<std::optional<double>>{10, 20, 30}),
                   line("edge", "Price", std::vector<std::optional<double>>{0.75 * 98, std::nullopt, 1.33 * 104}),
                   line("flag", "Bool", std::vector<std::optional<double>>{1, 0, std::nullopt}),
                   line("gone", "Bool", std::nullopt), line("none", "Price", std::nullopt)};
    const SecurityChart chart(trace, barsOn({"2021-01-04", "2021-01-05", "2021-01-06"}, {100, 101, 102}), {});
    // Seven lines go in and four come out: flag is a Bool and becomes a lane, and gone and none
    // have no values to draw.
    ASSERT_EQ(chart.lines.size(), 4u);
    // The band follows each day's own candle, from 0.75 × low to 1.33 × high. On the 5th the low
    // is 99, so the band starts at 74.25 and 73.5 falls outside. One of two values inside is
    // enough, and the missing third day isn't counted.
    EXPECT_EQ(chart.lines[0].pane, SecurityChart::Pane::price);  // 101 inside, 73.5 below 0.75 × 99
    EXPECT_EQ(chart.lines[1].pane, SecurityChart::Pane::lower);
    EXPECT_EQ(chart.lines[2].pane, SecurityChart::Pane::lower);  // not a price
    // 73.5 is the lower end on the 4th, and 1.33 × 104 the upper end on the 6th, where the high is
    // 104.
    EXPECT_EQ(chart.lines[3].pane, SecurityChart::Pane::price);  // both ends of the band count as inside
    EXPECT_EQ(chart.priceLines().size(), 2u);
    ASSERT_EQ(chart.lowerLines().size(), 2u);
    // Within a pane the lines keep the trace's order, so far comes before rsi2.
    EXPECT_EQ(chart.lowerLines()[1].name, "rsi2");

    // Without bars no value can be compared: every line is drawn below.
    const SecurityChart bare(trace, std::nullopt, {});
    EXPECT_TRUE(bare.priceLines().empty());
    EXPECT_TRUE(std::all_of(bare.candles.begin(), bare.candles.end(), [](const auto& c) { return !c; }));
}

TEST(SecurityChart, LanesComeInTheirOrderWithTheirTitles) {
    auto trace = threeDays();
    // The flags are long, then short. With long off there is no lane for a possible long entry,
    // which leaves only possible_short in the lists below.
    trace.sides = {false, true};
    trace.conditions = {{"enter_long", 5, {true, false, std::nullopt}}, {"enter_long_early", 6, {false, false, false}}};
    // Only the first date is on the chart. The one in February matches no day and sets nothing, so
    // the lane is true at index 1 alone.
    trace.rows.entryShort = {at("2021-01-05"), at("2021-02-01")};
    trace.lines = {line("flag", "Bool", std::vector<std::optional<double>>{1, 2, std::nullopt})};
    const SecurityChart chart(trace, std::nullopt, {});
    std::vector<std::string> ids, titles;
    for (const auto& l : chart.lanes) {
        ids.push_back(l.id);
        titles.push_back(l.title);
    }
    // The order is fixed by kind: universe, conditions, possible entries, then the script's own
    // Bool lines.
    EXPECT_EQ(ids, (std::vector<std::string>{"member", "enter_long", "enter_long_early", "possible_short", "binding.flag"}));
    // A known condition gets a readable title, while enter_long_early, which merely begins like
    // one, keeps its name.
    EXPECT_EQ(titles, (std::vector<std::string>{"In the universe", "enter long", "enter_long_early",
                                                "Entry possible, short", "flag"}));
    EXPECT_EQ(chart.lanes[0].values, (std::vector<std::optional<bool>>{true, true, false}));
    EXPECT_EQ(chart.lanes[3].values, (std::vector<std::optional<bool>>{false, true, false}));
    // A Bool line's number is true at 1, and the 2 reads as false. A missing value stays unknown
    // instead of turning false.
    EXPECT_EQ(chart.lanes[4].values, (std::vector<std::optional<bool>>{true, false, std::nullopt}));
    EXPECT_TRUE(chart.lines.empty());
}

TEST(SecurityChart, ShortTraceListsArePaddedSoEverySeriesHasADayEach) {
    auto trace = threeDays();
    trace.member = {true};
    trace.lines = {line("rsi2", "Number", std::vector<std::optional<double>>{5})};
    trace.conditions = {{"exit_long", 7, {true}}};
    trace.rank = core::RunTrace::Rank{9, {1.0}};
    const SecurityChart chart(trace, std::nullopt, {});
    // Padding uses nullopt and not zero, so a day the trace says nothing about isn't drawn as a
    // value.
    EXPECT_EQ(chart.lines[0].values, (std::vector<std::optional<double>>{5, std::nullopt, std::nullopt}));
    for (const auto& lane : chart.lanes) EXPECT_EQ(lane.values.size(), 3u) << lane.id;
    EXPECT_EQ(chart.rank->size(), 3u);
}

TEST(SecurityChart, MarksAreTheFillsOfTheSecurityAndStrategyOnChartedMoments) {
    auto trace = threeDays();
    trace.rolls = std::vector<core::RunTrace::Roll>{{day("2021-01-05"), "ESH1", 10, 11}, {day("2021-03-01"), "ESM1", 1, 2}};
    // Only the first two fills pass. The third falls on a day the trace doesn't chart, the fourth
    // belongs to security 8, and the fifth carries strategy 1 while the trace has none.
    const std::vector<core::FillRow> fills{fill(7, "2021-01-04", core::Side::buy), fill(7, "2021-01-06", core::Side::sell),
                                           fill(7, "2021-01-08", core::Side::buy), fill(8, "2021-01-04", core::Side::buy),
                                           fill(7, "2021-01-05", core::Side::buy, 1)};
    const SecurityChart chart(trace, std::nullopt, fills);
    ASSERT_EQ(chart.marks.size(), 2u);
    EXPECT_EQ(chart.marks[0].index, 0);
    // Whether a fill opens follows from its side: here, with long positions only, the buy opens
    // and the sell closes.
    EXPECT_TRUE(chart.marks[0].opens());
    EXPECT_EQ(chart.marks[1].index, 2);
    EXPECT_FALSE(chart.marks[1].opens());
    EXPECT_DOUBLE_EQ(chart.marks[1].price, 101.5);
    // The roll in March lies off the chart and is dropped like a fill there.
    ASSERT_EQ(chart.rolls.size(), 1u);
    EXPECT_EQ(chart.rolls[0].index, 1);
}

TEST(SecurityChart, PricesOnlyChartTakesTheBarsOfTheRange) {
    const auto bars = barsOn({"2021-01-01", "2021-01-04", "2021-01-05", "2021-01-08"}, {1, 2, 3, 4});
    const core::RunTrace::Security sec{core::SecurityID{7}, "SYNA", "", ""};
    // Both ends of the range are included, so the bars of the 4th and the 5th remain.
    const auto chart = SecurityChart::prices(bars, sec, std::nullopt, day("2021-01-04"), day("2021-01-05"),
                                             {fill(7, "2021-01-05", core::Side::buy)});
    EXPECT_EQ(chart.days, (std::vector<core::Day>{day("2021-01-04"), day("2021-01-05")}));
    ASSERT_EQ(chart.candles.size(), 2u);
    EXPECT_DOUBLE_EQ(chart.candles[1]->close, 3);
    ASSERT_EQ(chart.marks.size(), 1u);
    // Indexes count from the start of the range: the 5th is the third bar given but the second day
    // charted.
    EXPECT_EQ(chart.marks[0].index, 1);
    EXPECT_TRUE(chart.lines.empty() && chart.lanes.empty() && !chart.rank);

    // A range without bars gives an empty chart, not a failure.
    const auto empty = SecurityChart::prices(bars, sec, std::nullopt, day("2022-01-01"), day("2022-02-01"), {});
    EXPECT_TRUE(empty.days.empty() && empty.candles.empty() && empty.marks.empty());
}

TEST(SecurityChart, TradedSecuritiesAreRankedByCountThenId) {
    using qm::test::trade;
    // Over all strategies, security 20 has trades 2, 4 and 6, security 30 has 1, 3 and 7, and
    // security 10 has 5 and 8. Here nullopt means every strategy's trades count.
    const std::vector<core::TradeRow> trades{trade({.id = 1, .security = 30}), trade({.id = 2, .security = 20}),
                                             trade({.id = 3, .security = 30}), trade({.id = 4, .security = 20}),
                                             trade({.id = 5, .security = 10}), trade({.id = 6, .security = 20, .strategy = 1}),
                                             trade({.id = 7, .security = 30}), trade({.id = 8, .security = 10, .strategy = 1})};
    EXPECT_EQ(SecurityChart::defaultSecurity(trades, std::nullopt), core::SecurityID{20});  // 3 and 3: smaller id
    const auto order = SecurityChart::traded(trades, std::nullopt);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].security, core::SecurityID{20});
    EXPECT_EQ(order[1].security, core::SecurityID{30});
    EXPECT_EQ(order[2].trades, 2);
    // Strategy 1 has one trade each in 20 and 10, so the smaller id decides again.
    EXPECT_EQ(SecurityChart::defaultSecurity(trades, 1), core::SecurityID{10});
    EXPECT_FALSE(SecurityChart::defaultSecurity(trades, 5));
}
