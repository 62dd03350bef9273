// The distribution's bins, labels and exit lines from the engine's trade shape, and the pick of
// the trade nearest a click.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/Design/Format.h"
#include "kit/Trades/TradeShapeBins.h"

using namespace qm;
using kit::ReturnSpan;
using kit::TradeShapeBins;
using Histogram = core::RunBreakdown::Histogram;

// Five edges bound four bins, and the 3 trades below the lowest edge add a fifth in front. That
// tail has no outer edge of its own, so it borrows the first bin's width: -0.1 less 0.05 gives
// -0.15.
TEST(TradeShapeBins, ReturnTailsBecomeBinsOfTheFirstWidth) {
    const Histogram h{{-0.1, -0.05, 0, 0.05, 0.1}, {2, 5, 7, 1}, 3, 0};
    const auto spans = TradeShapeBins::returns(h);
    ASSERT_EQ(spans.size(), 5u);  // no bin on the right with nothing above
    EXPECT_NEAR(spans[0].from, -0.15, 1e-12);
    // Edges taken over from the histogram must be exactly equal; only the computed outer edge gets
    // a tolerance.
    EXPECT_EQ(spans[0].to, -0.1);
    EXPECT_EQ(spans[0].count, 3);
    // A bin that ends at zero still counts as a loss, and one that starts at zero as a gain.
    const std::vector<bool> loss{true, true, true, false, false};
    for (size_t i = 0; i < spans.size(); ++i) EXPECT_EQ(spans[i].loss(), loss[i]) << i;
    EXPECT_FALSE((ReturnSpan{-0.05, 0.05, 1}).loss());  // straddling zero is a gain

    const auto withAbove = TradeShapeBins::returns({{-0.1, -0.05, 0, 0.05, 0.1}, {2, 5, 7, 1}, 0, 4});
    ASSERT_EQ(withAbove.size(), 5u);
    EXPECT_EQ(withAbove.back().from, 0.1);
    EXPECT_NEAR(withAbove.back().to, 0.15, 1e-12);
    EXPECT_EQ(withAbove.back().count, 4);
}

TEST(TradeShapeBins, ReturnsWithOneEdgeOrNone) {
    // A single edge leaves no width to borrow, so the tail is 0.01 wide: from 0.02 down to 0.01.
    const auto one = TradeShapeBins::returns({{0.02}, {}, 1, 0});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].from, 0.01, 1e-12);
    EXPECT_EQ(one[0].to, 0.02);
    // With no edges there is nowhere to place a bin, so the counts and both tails give nothing.
    EXPECT_TRUE(TradeShapeBins::returns({{}, {3}, 5, 6}).empty());
    // Counts beyond the edges are not drawn.
    EXPECT_EQ(TradeShapeBins::returns({{0, 0.1}, {1, 2, 3}, 0, 0}).size(), 1u);
}

TEST(TradeShapeBins, HoldingLabels) {
    Histogram h;
    // One count more than there are labels: index 10 takes the last label, "251+", and index 11
    // falls back to its own number.
    h.counts.assign(12, 1);
    const auto bars = TradeShapeBins::holding(h);
    ASSERT_EQ(bars.size(), 12u);
    EXPECT_EQ(bars[0].label, "1");
    EXPECT_EQ(bars[5].label, "6\u201310");
    EXPECT_EQ(bars[10].label, "251+");
    EXPECT_EQ(bars[11].label, "11");
}

TEST(TradeShapeBins, ExitLines) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // The first row gives 7 of 12, or 58.3%. The second has a code without a label, which is shown
    // as it stands, and no trades, so its share won has nothing to divide by and becomes a dash,
    // as does the missing average.
    const auto lines = TradeShapeBins::exits({{"STOP", 12, 7, 0.013}, {"SOMETHING_NEW", 0, 0, std::nullopt}, {"TARGET", 1234, 1234, -0.02}}, en);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].label, "Stop loss");
    EXPECT_EQ(lines[0].value, "12 \u00b7 58.3% won \u00b7 +1.3% avg");
    EXPECT_EQ(lines[1].label, "SOMETHING_NEW");
    EXPECT_EQ(lines[1].value, "0 \u00b7 \u2014 won \u00b7 \u2014 avg");
    EXPECT_EQ(lines[2].value.substr(0, 5), "1,234");
}

TEST(TradeShapeBins, NearestIsTheFirstOfEquallyNearAndHasNoLimit) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<std::pair<double, double>> points;
        std::pair<double, double> click;
        std::optional<size_t> picked;
    };
    // In the last row the squared distances are infinite, 5000 and 4802, so the third point wins.
    // An infinite coordinate loses to any finite point but does not stop the search.
    const Case cases[] = {
        {{}, {0, 0}, std::nullopt},
        {{{inf, 0}}, {5, 5}, 0},                        // one point: picked without measuring
        {{{-1, 0}, {1, 0}, {0, 3}}, {0, 0}, 0},         // a tie goes to the earlier
        {{{2, 2}, {10, 10}}, {1000, 1000}, 1},          // far away still picks
        {{{inf, 0}, {50, 50}, {49, 49}}, {0, 0}, 2},    // not finite: infinitely far
    };
    for (const auto& c : cases) EXPECT_EQ(TradeShapeBins::nearest(c.points, c.click), c.picked);
}

TEST(TradeShapeBins, PercentTicksFallOnWholePercents) {
    for (const kit::ClosedRange r : {kit::ClosedRange{-0.1, 0.1}, kit::ClosedRange{-0.11, 0.0}, kit::ClosedRange{0, 0.6}}) {
        const auto ticks = TradeShapeBins::percentTicks(r, 8);
        ASSERT_GE(ticks.size(), 2u);
        // Ticks are fractions, and a value such as 0.07 times 100 is not exactly 7 in binary,
        // hence the tolerance.
        for (double t : ticks) EXPECT_NEAR(t * 100, std::round(t * 100), 1e-9) << t;
    }
}

TEST(TradeShapeBins, ReadoutTitlesNameEachBinAndItsTails) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const Histogram h{{-0.1, -0.05, 0, 0.05, 0.1}, {2, 5, 7, 1}, 3, 4};
    const auto titles = TradeShapeBins::returnTitles(h, us);
    // Titles are matched to bins by position, so both lists must have the same length: here four
    // bins and two tails.
    ASSERT_EQ(titles.size(), TradeShapeBins::returns(h).size());
    // Expected texts go through the same formatter, so the test does not fix how a minus sign is
    // written.
    const auto pct = [&](double v) { return kit::Format::percent(v, 0, us); };
    EXPECT_EQ(titles.front(), "Below " + pct(-0.1));
    EXPECT_EQ(titles[1], pct(-0.1) + " to " + pct(-0.05));
    EXPECT_EQ(titles[3], "0% to 5%");  // no minus zero
    EXPECT_EQ(titles.back(), "10% and above");
    // Narrow bins keep the digits that tell their edges apart.
    const auto fine = TradeShapeBins::returnTitles({{0.0, 0.005, 0.01}, {1, 1}, 0, 0}, us);
    EXPECT_EQ(fine, (std::vector<std::string>{"0.0% to 0.5%", "0.5% to 1.0%"}));
    EXPECT_TRUE(TradeShapeBins::returnTitles({{}, {3}, 5, 6}, us).empty());

    // The singular follows the label, not the count: 4 trades were each held 1 bar.
    EXPECT_EQ(TradeShapeBins::holdingTitle({"1", 4}), "1 bar held");
    EXPECT_EQ(TradeShapeBins::holdingTitle({"6\u201310", 4}), "6\u201310 bars held");
    EXPECT_EQ(TradeShapeBins::tradeCount(1, us), "1 trade");
    EXPECT_EQ(TradeShapeBins::tradeCount(1204, us), "1,204 trades");
}
