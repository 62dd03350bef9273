#include <gtest/gtest.h>

#include "kit/Results/TimelineScale.h"

using namespace qm::kit;
using qm::core::Day;

namespace {

// A table of `n` days with equity `eq(i)`, no benchmark and no compared run.
TimelineData tableOf(int64_t n, const std::function<double(int64_t)>& eq = [](int64_t i) { return 100.0 + i; }) {
    TimelineData d;
    for (int64_t i = 0; i < n; ++i) {
        d.days.push_back(Day::fromDaysSinceEpoch(18000 + i));
        d.dates.push_back(0);
        d.equity.push_back(eq(i));
        d.benchmark.emplace_back();
        d.drawdown.push_back(0);
        d.benchmarkDrawdown.emplace_back();
        d.invested.push_back(0);
        d.trend.emplace_back();
    }
    return d;
}

}  // namespace

TEST(TimelineScale, PositionsAndIndices) {
    TimelineScale s{{10, 20}};
    EXPECT_EQ(s.x(10, 100), 0);
    EXPECT_EQ(s.x(20, 100), 100);
    EXPECT_EQ(s.index(-50, 100), 10);
    EXPECT_EQ(s.index(500, 100), 20);
    EXPECT_EQ(s.index(45, 100), 15);  // 14.5 rounds away from the start
    EXPECT_EQ(s.index(5, 0.2), 20);   // a width below 1 counts as 1
    TimelineScale one{{7, 7}};
    EXPECT_EQ(one.x(7, 300), 0);
    EXPECT_EQ(one.index(123, 300), 7);

    EXPECT_EQ((TimelineScale{{0, 1999}}.indices(500)).size(), 500u);       // step 4
    EXPECT_EQ((TimelineScale{{0, 1999}}.indices(500))[1], 4);
    EXPECT_EQ((TimelineScale{{3, 9}}.indices(500)), (std::vector<int64_t>{3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ((TimelineScale{{0, 9}}.indices(3)), (std::vector<int64_t>{0, 3, 6, 9}));
    EXPECT_EQ((TimelineScale{{0, 10}}.indices(3)), (std::vector<int64_t>{0, 3, 6, 9}));  // 10 is off the step
}

TEST(TimelineShownSpan, DoesNotFitAShorterTable) {
    // A longer run's span read against the table still drawn for a shorter run.
    TimelineShownSpan longer{DayWindow{400, 900}, DayWindow{450, 460}, 455};
    TimelineShownSpan fitted = longer.fitted(300);
    EXPECT_EQ(fitted, TimelineShownSpan{});
    EXPECT_EQ(longer.window(300), (DayWindow{0, 299}));
    EXPECT_EQ(longer.fitted(1000), longer);
    EXPECT_EQ(longer.window(1000), (DayWindow{400, 900}));
    // Partly fitting: each field on its own.
    TimelineShownSpan part{DayWindow{0, 299}, DayWindow{290, 300}, 299};
    EXPECT_EQ(part.fitted(300), (TimelineShownSpan{DayWindow{0, 299}, std::nullopt, 299}));
    TimelineShownSpan inverted{DayWindow{50, 10}, std::nullopt, -1};
    EXPECT_EQ(inverted.fitted(300), TimelineShownSpan{});
    EXPECT_EQ(TimelineShownSpan{}.window(0), (DayWindow{0, 0}));
    // Everything drawn from a fitted window stays inside the table.
    TimelineData small = tableOf(300);
    TimelineScale scale{longer.window(small.count())};
    EXPECT_TRUE(TimelineDraw::equityExtent(small, scale).has_value());
    EXPECT_EQ(TimelineDraw::drawdownFloor(small, TimelineScale{DayWindow{400, 900}}), -0.01);
    EXPECT_FALSE(TimelineDraw::equityExtent(small, TimelineScale{DayWindow{400, 900}}).has_value());
}

TEST(TimelineShownSpan, CentringAndStepping) {
    struct Case { int64_t day; DayWindow want; };
    for (const Case& c : {Case{10, {0, 99}}, Case{990, {900, 999}}, Case{500, {450, 549}}})
        EXPECT_EQ(TimelineSpans::centred(DayWindow{300, 399}, c.day, 1000), c.want) << c.day;
    EXPECT_EQ(TimelineSpans::centred(DayWindow{0, 999}, 3, 1000), (DayWindow{0, 999}));

    EXPECT_FALSE(TimelineSpans::stepped(TimelineShownSpan{}, -1, 1000).has_value());
    auto left = TimelineSpans::stepped({DayWindow{60, 159}, std::nullopt, 50}, -1, 1000);
    EXPECT_EQ(*left, (TimelineShownSpan{DayWindow{49, 148}, std::nullopt, 49}));
    auto right = TimelineSpans::stepped({DayWindow{60, 159}, std::nullopt, 159}, 1, 1000);
    EXPECT_EQ(*right, (TimelineShownSpan{DayWindow{61, 160}, std::nullopt, 160}));
    EXPECT_EQ(TimelineSpans::stepped({std::nullopt, std::nullopt, 0}, -1, 1000)->day, 0);
    EXPECT_EQ(TimelineSpans::stepped({std::nullopt, std::nullopt, 999}, 1, 1000)->day, 999);
}

TEST(TimelineLanes, VisibleAndLabel) {
    TimelineData d = tableOf(100);
    d.trades.resize(15);
    for (int l = 0; l < 15; ++l) {
        qm::core::TradeRow& t = d.trades[size_t(l)];
        t.tradeID = l + 1;
        d.lanes.push_back({"L" + std::to_string(l), {std::cref(t)}});
        d.spans[t.id()] = DayWindow{l * 5, l * 5 + 2};
    }
    auto all = TimelineLanes::visible(d, DayWindow{0, 99});
    EXPECT_EQ(all.size(), 12u);
    EXPECT_EQ(TimelineLanes::rulerLabel(all.size(), d.lanes.size()), "15 symbols traded");
    auto some = TimelineLanes::visible(d, DayWindow{12, 22});  // lanes 2 (10…12), 3 and 4 (20…22)
    EXPECT_EQ(some, (std::vector<size_t>{2, 3, 4}));
    d.lanes.resize(12);
    EXPECT_EQ(TimelineLanes::rulerLabel(TimelineLanes::visible(d, DayWindow{0, 99}).size(), d.lanes.size()), "Tracks");
    // A count of symbols reads as every other count, grouped.
    const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(TimelineLanes::rulerLabel(12, 1204, us), "1,204 symbols traded");
    EXPECT_EQ(TimelineLanes::rulerLabel(12, 1204, de), "1.204 symbols traded");
    EXPECT_EQ(TimelineLanes::rulerLabel(0, 1, us), "1 symbol traded");
}

TEST(TimelineDraw, Extents) {
    // Flat equity without benchmark or compared run: no extent.
    TimelineData flat = tableOf(10, [](int64_t) { return 50.0; });
    EXPECT_FALSE(TimelineDraw::equityExtent(flat, {{0, 9}}).has_value());

    TimelineData d = tableOf(10);
    // The benchmark is rebased to the first day's equity; it only counts when that day has a value.
    d.benchmark[2] = 10;
    d.benchmark[5] = 30;
    EXPECT_EQ(*TimelineDraw::equityExtent(d, {{2, 9}}), (TimelineDraw::Extent{102, 306}));
    EXPECT_EQ(*TimelineDraw::equityExtent(d, {{1, 9}}), (TimelineDraw::Extent{101, 109}));
    // A one-day zoom has no extent.
    EXPECT_FALSE(TimelineDraw::equityExtent(d, {{2, 2}}).has_value());

    // The compared run is matched at its first positive value in view.
    d.compared.assign(10, std::nullopt);
    d.comparedDrawdown.assign(10, std::nullopt);
    d.compared[3] = 0;
    d.compared[4] = 52;   // factor 104 / 52 = 2
    d.compared[8] = 10;   // → 20
    d.comparedDrawdown[8] = -0.4;
    EXPECT_EQ(TimelineDraw::comparedScale(d, {0, 9}), 2.0);
    EXPECT_EQ(*TimelineDraw::equityExtent(d, {{4, 9}}), (TimelineDraw::Extent{20, 109}));
    EXPECT_EQ(TimelineDraw::equityExtent(d, {{3, 9}})->lo, 0);  // a present 0 is plotted, though it sets no factor
    EXPECT_FALSE(TimelineDraw::comparedScale(d, {0, 3}).has_value());

    EXPECT_EQ(TimelineDraw::drawdownFloor(d, {{0, 7}}), -0.01);
    EXPECT_EQ(TimelineDraw::drawdownFloor(d, {{0, 9}}), -0.4);

    d.invested[4] = 0.3;
    EXPECT_EQ(TimelineDraw::investedTop(d, {{0, 9}}), 1);
    d.invested[6] = 1.6;
    EXPECT_EQ(TimelineDraw::investedTop(d, {{0, 9}}), 1.6);
    EXPECT_EQ(TimelineDraw::investedTop(d, {{0, 5}}), 1);
}

TEST(TimelineDraw, EntryBins) {
    TimelineData d = tableOf(100);
    EXPECT_EQ(TimelineDraw::entryBins(d, {{0, 99}}, 100).size(), 12u);
    EXPECT_EQ(TimelineDraw::entryBins(d, {{0, 99}}, 640).size(), 80u);
    EXPECT_EQ(TimelineDraw::entryBins(d, {{0, 99}}, 2000).size(), 80u);
    EXPECT_EQ(TimelineDraw::entryBins(d, {{0, 99}}, 15).size(), 1u);
    d.spans[1] = {10, 30};
    d.spans[2] = {59, 60};  // the last day in view: last bin
    d.spans[3] = {60, 60};  // outside the view
    d.spans[4] = {9, 12};   // entered before the view
    d.spans[5] = {10, 10};
    auto bins = TimelineDraw::entryBins(d, {{10, 59}}, 80);  // 10 bins of 5 days
    EXPECT_EQ(bins, (std::vector<int64_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    auto one = TimelineDraw::entryBins(d, {{10, 10}}, 80);
    EXPECT_EQ(one[0], 2);
}
