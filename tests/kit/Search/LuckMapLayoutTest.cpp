// Where the luck map puts the search's dot, its axis marks, the region names and the arrow; the
// luck bar's zones and marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kit/Search/LuckBarLayout.h"
#include "kit/Search/LuckMapLayout.h"
#include "support/TestLocales.h"

using namespace qm;
using core::LuckVerdict;
using kit::LuckBarLayout;
using kit::LuckMapLayout;

namespace {

using qmtest::english;

// Keeps the order of the marks, so the comparisons below pin the order as well as the choice: the
// dot's own mark comes first.
std::vector<std::string> labels(const std::vector<LuckMapLayout::Mark>& marks) {
    std::vector<std::string> out;
    for (const auto& m : marks) out.push_back(m.label);
    return out;
}

}  // namespace

TEST(LuckMapLayout, StretchedHeightsAndClampedPBO) {
    EXPECT_DOUBLE_EQ(LuckMapLayout::height(0), 0);
    EXPECT_DOUBLE_EQ(LuckMapLayout::height(-0.2), 0);
    EXPECT_NEAR(LuckMapLayout::height(0.5), 0.1505, 1e-4);
    EXPECT_NEAR(LuckMapLayout::height(0.9), 0.5, 1e-12);
    EXPECT_NEAR(LuckMapLayout::height(0.95), 0.6505, 1e-4);
    EXPECT_DOUBLE_EQ(LuckMapLayout::height(0.999), 1);

    const auto m = LuckMapLayout::make(0.999, 1.4, LuckVerdict::probablyLuck, english);
    EXPECT_EQ(m.dot, QPointF(1, 1));
    // The dot's mark shows the number itself, not the clamped one; a Deflated Sharpe short of
    // certainty never reads 100%.
    EXPECT_EQ(m.across.front(), (LuckMapLayout::Mark{1, "140%", true}));
    EXPECT_EQ(m.up.front(), (LuckMapLayout::Mark{1, "99.9%", true}));
    // At one decimal 99.996% would round to 100.0% and 0.04% to 0.0%, so both ends switch to a
    // bound instead.
    EXPECT_EQ(LuckMapLayout::make(0.99996, 0.1, LuckVerdict::probablyNotLuck, english).up.front().label, ">99.9%");
    EXPECT_EQ(LuckMapLayout::make(0.0004, 0.9, LuckVerdict::probablyLuck, english).up.front().label, "<0.1%");
}

TEST(LuckMapLayout, CantTellSearchPointsAtTheNotLuckRegion) {
    const auto m = LuckMapLayout::make(0.8, 0.35, LuckVerdict::cantTell, english);
    EXPECT_NEAR(m.dot.y(), 0.349, 1e-3);
    EXPECT_EQ(m.cantTellSpot, QPointF(0.34, 0.72));
    // The dot is right of 0.2, so the arrow aims at the nearest corner of the region: 0.2 across
    // and the height of 0.95.
    ASSERT_TRUE(m.arrowTarget);
    EXPECT_DOUBLE_EQ(m.arrowTarget->x(), 0.2);
    EXPECT_DOUBLE_EQ(m.arrowTarget->y(), LuckMapLayout::height(0.95));

    const auto high = LuckMapLayout::make(0.97, 0.3, LuckVerdict::cantTell, english);
    // The dot now stands at about 0.76, close to the name's usual height of 0.72, and the name is
    // placed at 0.3.
    EXPECT_EQ(high.cantTellSpot, QPointF(0.34, 0.3));
}

TEST(LuckMapLayout, MarksNearTheDotGiveWay) {
    const auto m = LuckMapLayout::make(0.9, 0.15, LuckVerdict::cantTell, english);
    // The fixed mark at 20% is only 0.05 from the dot and is dropped, while 0 is 0.15 away and
    // stays.
    EXPECT_EQ(labels(m.across), (std::vector<std::string>{"15%", "0", "50%", "100%"}));
    ASSERT_TRUE(m.arrowTarget);
    // The dot is already within the region's width, so the target keeps its x of 0.15 instead of
    // moving to 0.2.
    EXPECT_EQ(*m.arrowTarget, QPointF(0.15, LuckMapLayout::height(0.95)));  // straight up

    const auto near95 = LuckMapLayout::make(0.94, 0.6, LuckVerdict::probablyLuck, english);
    // Closeness is a matter of height, not of percent: 94% stands at about 0.611, some 0.04 below
    // 95%, which goes, and 0.11 above 90%, which stays.
    EXPECT_EQ(labels(near95.up), (std::vector<std::string>{"94%", "0", "50%", "90%", "99%"}));
    // The mark at 100% keeps a wider berth.
    EXPECT_EQ(labels(LuckMapLayout::make(0.5, 0.76, LuckVerdict::probablyLuck, english).across),
              (std::vector<std::string>{"76%", "0", "20%", "50%"}));
}

TEST(LuckMapLayout, NotLuckHasNoArrowAndMovesItsNameAwayFromTheDot) {
    // 0.99 reaches the top of the map, so the name goes to the bottom; 0.96 stands at about 0.70
    // and leaves it in place.
    const auto top = LuckMapLayout::make(0.99, 0.1, LuckVerdict::probablyNotLuck, english);
    EXPECT_TRUE(top.notLuckNameAtBottom);
    EXPECT_FALSE(top.arrowTarget);
    EXPECT_FALSE(LuckMapLayout::make(0.96, 0.1, LuckVerdict::probablyNotLuck, english).notLuckNameAtBottom);
}

TEST(LuckMapLayout, ArrowShaftClearsTheDotAndHeadTurnsBothWays) {
    // Too short a distance gives no strokes at all. With equal points there would be no direction
    // to draw in either.
    EXPECT_TRUE(LuckMapLayout::arrow({0, 0}, {14, 0}).empty());
    EXPECT_TRUE(LuckMapLayout::arrow({0, 0}, {0, 0}).empty());
    const auto strokes = LuckMapLayout::arrow({0, 0}, {100, 0});
    ASSERT_EQ(strokes.size(), 3u);
    // The shaft starts 8 from the dot's centre and runs to the target.
    EXPECT_EQ(strokes[0], (LuckMapLayout::Stroke{{8, 0}, {100, 0}}));
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(strokes[i].a, QPointF(100, 0));
        EXPECT_NEAR(strokes[i].b.x(), 100 - 7 * std::cos(M_PI / 7), 1e-9);
        // Each stroke of the head is 7 long and turned by a seventh of pi from the shaft, ending
        // near x 93.69 and 3.04 to one side. The absolute value lets either side come first; the
        // last check makes sure that they are opposite.
        EXPECT_NEAR(std::fabs(strokes[i].b.y()), 7 * std::sin(M_PI / 7), 1e-9);
    }
    EXPECT_NEAR(strokes[1].b.y(), -strokes[2].b.y(), 1e-12);
}

TEST(LuckBarLayout, PboHoldsItsZoneByTheBoundsOfTheOuterZones) {
    // A PBO of exactly 0.2 belongs to the first zone and exactly 0.5 to the last, so the middle
    // zone holds neither bound. At 1.3 the marker stops at 1 and the last zone is held.
    const std::pair<double, int> cases[] = {{0.0, 0}, {0.2, 0}, {0.2001, 1}, {0.34, 1}, {0.4999, 1}, {0.5, 2}, {1.3, 2}};
    for (const auto& [pbo, zone] : cases) {
        const auto bar = LuckBarLayout::make(LuckBarLayout::Statistic::pbo, pbo, english);
        EXPECT_EQ(bar.held, zone) << pbo;
        EXPECT_DOUBLE_EQ(bar.marker, std::clamp(pbo, 0.0, 1.0)) << pbo;
    }
    const auto bar = LuckBarLayout::make(LuckBarLayout::Statistic::pbo, 0.34, english);
    EXPECT_EQ(bar.spoken(), "PBO 34%");
    ASSERT_EQ(bar.zones.size(), 3u);
    // Neighbouring zones share a bound, so the zones alone can't say where 0.2 or 0.5 belongs; the
    // held index settles it.
    EXPECT_EQ(bar.zones[0], (LuckBarLayout::Zone{0, 0.2, LuckVerdict::probablyNotLuck}));
    EXPECT_EQ(bar.zones[1], (LuckBarLayout::Zone{0.2, 0.5, LuckVerdict::cantTell}));
    EXPECT_EQ(bar.zones[2], (LuckBarLayout::Zone{0.5, 1, LuckVerdict::probablyLuck}));
}

TEST(LuckBarLayout, DeflatedSharpeSitsOnTheStretchedScale) {
    const auto bar = LuckBarLayout::make(LuckBarLayout::Statistic::deflatedSharpe, 0.9, english);
    EXPECT_EQ(bar.spoken(), "Deflated Sharpe 90.0%");
    EXPECT_NEAR(bar.marker, 0.5, 1e-9);  // s(0.9)
    EXPECT_FALSE(bar.held.has_value());  // the bar finds the zone from the marker
    ASSERT_EQ(bar.zones.size(), 3u);
    // The order is the reverse of the PBO bar's, because a high Deflated Sharpe speaks against
    // luck and a high PBO for it.
    EXPECT_EQ(bar.zones[0].verdict, LuckVerdict::probablyLuck);
    EXPECT_NEAR(bar.zones[0].upper, 0.1505, 1e-4);  // s(0.5)
    EXPECT_NEAR(bar.zones[2].lower, 0.6505, 1e-4);  // s(0.95)
    EXPECT_EQ(bar.zones[2].verdict, LuckVerdict::probablyNotLuck);
    EXPECT_DOUBLE_EQ(LuckBarLayout::make(LuckBarLayout::Statistic::deflatedSharpe, 0.999, english).marker, 1.0);
    EXPECT_DOUBLE_EQ(LuckBarLayout::make(LuckBarLayout::Statistic::deflatedSharpe, -0.2, english).marker, 0.0);
    // A value that is not a number shows a dash and marks nothing held.
    const auto nan = LuckBarLayout::make(LuckBarLayout::Statistic::pbo, std::nan(""), english);
    EXPECT_EQ(nan.value, "\u2014");
    EXPECT_FALSE(nan.held.has_value());
}

// The Deflated Sharpe is a chance: its figure never rounds to a certainty, and reads as the
// findings' sentence writes it. The PBO keeps whole percents.
TEST(LuckBarLayout, DeflatedSharpeReadsAsAChanceNeverACertainty) {
    const struct {
        double dsr;
        const char* shown;
    } cases[] = {{0.9, "90.0%"}, {0.458, "45.8%"}, {0.9964, "99.6%"}, {0.99999, "more than 99.9%"}, {0.004, "0.4%"}, {0.00001, "less than 0.1%"}};
    for (const auto& c : cases) {
        // Names the value in the failure message, since the shown text alone wouldn't tell which
        // case failed.
        SCOPED_TRACE(c.dsr);
        EXPECT_EQ(LuckBarLayout::make(LuckBarLayout::Statistic::deflatedSharpe, c.dsr, english).value, c.shown);
    }
    // 99.64% rounds up to 100%; the rule against showing a certainty applies to the Deflated
    // Sharpe and not here.
    EXPECT_EQ(LuckBarLayout::make(LuckBarLayout::Statistic::pbo, 0.9964, english).value, "100%");
}
