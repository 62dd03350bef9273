#include <gtest/gtest.h>

#include <QTimeZone>

#include "kit/Design/ChartHover.h"
#include "kit/Design/CrosshairRule.h"
#include "kit/Design/GlanceShapes.h"
#include "kit/Design/PinchRule.h"
#include "kit/Design/TimeAxis.h"

using namespace qm::kit;

TEST(ChartHover, NotifiesOnlyOnChangeAndMeasuresByDrag) {
    ChartHover hover;
    int indexSignals = 0, measureSignals = 0;
    QObject::connect(&hover, &ChartHover::indexChanged, [&] { ++indexSignals; });
    QObject::connect(&hover, &ChartHover::measureChanged, [&] { ++measureSignals; });
    hover.setIndex(std::nullopt);
    hover.setIndex(4);
    hover.setIndex(4);
    EXPECT_EQ(indexSignals, 1);
    hover.drag(10, 3);
    EXPECT_EQ(hover.index(), 3);
    EXPECT_EQ(hover.measure(), (IndexSpan{3, 10}));
    hover.drag(10, 3);
    EXPECT_EQ(measureSignals, 1);
    // Back to the start: no span. A missing end changes nothing.
    hover.drag(10, 10);
    EXPECT_FALSE(hover.measure());
    hover.drag(2, 6);
    hover.drag(std::nullopt, 8);
    EXPECT_EQ(hover.measure(), (IndexSpan{2, 6}));
    EXPECT_EQ(hover.index(), 6);
    hover.click();
    EXPECT_FALSE(hover.measure());
    EXPECT_EQ(hover.index(), 6);
}

TEST(CrosshairRule, PointerClampedIntoThePlot) {
    const QRectF plot(50, 10, 200, 100);
    std::vector<double> seen;
    std::function<std::optional<double>(double)> valueAt = [&](double dx) -> std::optional<double> {
        seen.push_back(dx);
        return dx;
    };
    std::function<std::optional<int64_t>(const double&)> nearest = [](const double& v) -> std::optional<int64_t> {
        return int64_t(std::lround(v / 50));
    };
    EXPECT_EQ(CrosshairRule::indexAt<double>(10, plot, valueAt, nearest), 0);   // over the axis labels
    EXPECT_EQ(CrosshairRule::indexAt<double>(400, plot, valueAt, nearest), 4);  // right of the plot
    EXPECT_EQ(CrosshairRule::indexAt<double>(130, plot, valueAt, nearest), 2);
    EXPECT_EQ(seen, (std::vector<double>{0, 200, 80}));
    std::function<std::optional<double>(double)> none = [](double) { return std::optional<double>(); };
    EXPECT_FALSE(CrosshairRule::indexAt<double>(130, plot, none, nearest));
}

TEST(CrosshairRule, ReadoutAndLabelPlacement) {
    const QRectF plot(50, 10, 400, 200);
    const QSizeF size(100, 40);
    // Right of the line when it fits, else left, else right past the plot.
    EXPECT_EQ(CrosshairRule::readoutCenter(100, plot, size), QPointF(162, 36));
    EXPECT_EQ(CrosshairRule::readoutCenter(400, plot, size), QPointF(338, 36));
    EXPECT_EQ(CrosshairRule::readoutCenter(140, QRectF(50, 10, 150, 200), size), QPointF(202, 36));
    // The span label stays inside the plot; one wider than the plot starts at its left edge.
    EXPECT_EQ(CrosshairRule::measuredCenter(200, 300, plot, size), QPointF(250, 36));
    EXPECT_EQ(CrosshairRule::measuredCenter(50, 60, plot, size), QPointF(100, 36));
    EXPECT_EQ(CrosshairRule::measuredCenter(440, 450, plot, size), QPointF(400, 36));
    EXPECT_EQ(CrosshairRule::measuredCenter(200, 300, plot, QSizeF(600, 40)), QPointF(350, 36));
}

namespace {
QDateTime at(int y, int m, int d, int h = 0) { return QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()); }
std::vector<QDate> dates(const TimeAxis& a) {
    std::vector<QDate> out;
    for (const auto& t : a.ticks) out.push_back(t.toTimeZone(QTimeZone::utc()).date());
    return out;
}
}  // namespace

TEST(TimeAxis, YearMonthAndDayTicks) {
    const QTimeZone utc = QTimeZone::utc();
    const auto months = TimeAxis::of(at(2023, 3, 15), at(2023, 11, 20), utc);
    EXPECT_EQ(months.format, DateText::Tick::month);
    std::vector<QDate> aprToNov;
    for (int m = 4; m <= 11; ++m) aprToNov.push_back(QDate(2023, m, 1));
    EXPECT_EQ(dates(months), aprToNov);

    const auto years = TimeAxis::of(at(2022, 12, 1), at(2024, 2, 15), utc);
    EXPECT_EQ(years.format, DateText::Tick::year);
    EXPECT_EQ(dates(years), (std::vector<QDate>{QDate(2023, 1, 1), QDate(2024, 1, 1)}));

    const auto thirty = TimeAxis::of(at(1995, 1, 1), at(2024, 12, 31), utc);
    std::vector<QDate> fives;
    for (int y = 1995; y <= 2020; y += 5) fives.push_back(QDate(y, 1, 1));
    EXPECT_EQ(dates(thirty), fives);

    // 61 whole days with one month start after the lower bound: day ticks every 7 days.
    const auto days = TimeAxis::of(at(2023, 7, 1), at(2023, 8, 31, 12), utc);
    EXPECT_EQ(days.format, DateText::Tick::day);
    EXPECT_EQ(dates(days), (std::vector<QDate>{QDate(2023, 7, 1), QDate(2023, 7, 8), QDate(2023, 7, 15), QDate(2023, 7, 22),
                                               QDate(2023, 7, 29), QDate(2023, 8, 5), QDate(2023, 8, 12), QDate(2023, 8, 19),
                                               QDate(2023, 8, 26)}));
    // 17 whole days step 2, 18 step 5.
    EXPECT_EQ(TimeAxis::of(at(2023, 7, 3), at(2023, 7, 20), utc).ticks.size(), 9u);
    EXPECT_EQ(dates(TimeAxis::of(at(2023, 7, 3), at(2023, 7, 21), utc)).back(), QDate(2023, 7, 18));
    // Under a day from a time that isn't midnight: nothing. One instant at midnight: one tick.
    EXPECT_TRUE(TimeAxis::of(at(2023, 7, 3, 6), at(2023, 7, 3, 20), utc).ticks.empty());
    EXPECT_EQ(TimeAxis::of(at(2023, 7, 3), at(2023, 7, 3), utc).ticks.size(), 1u);
    EXPECT_TRUE(TimeAxis::of(at(2023, 7, 3, 6), at(2023, 7, 3, 6), utc).ticks.empty());
    // A lower bound at midnight of 1 May gets no month tick there.
    const auto may = TimeAxis::of(at(2023, 5, 1), at(2023, 7, 15), utc);
    EXPECT_EQ(may.format, DateText::Tick::month);
    EXPECT_EQ(dates(may), (std::vector<QDate>{QDate(2023, 6, 1), QDate(2023, 7, 1)}));
}

TEST(TimeAxis, MonthSteps) {
    const QTimeZone utc = QTimeZone::utc();
    // 9 month starts: every second month from January.
    const auto nine = TimeAxis::of(at(2023, 2, 15), at(2023, 11, 20), utc);
    EXPECT_EQ(dates(nine), (std::vector<QDate>{QDate(2023, 3, 1), QDate(2023, 5, 1), QDate(2023, 7, 1), QDate(2023, 9, 1),
                                               QDate(2023, 11, 1)}));
    // 8 of them: every month.
    EXPECT_EQ(TimeAxis::of(at(2023, 2, 15), at(2023, 10, 20), utc).ticks.size(), 8u);
    // 17 month starts (one year start only): quarters.
    const auto seventeen = TimeAxis::of(at(2023, 1, 15), at(2024, 6, 20), utc);
    EXPECT_EQ(seventeen.format, DateText::Tick::month);
    EXPECT_EQ(dates(seventeen), (std::vector<QDate>{QDate(2023, 4, 1), QDate(2023, 7, 1), QDate(2023, 10, 1),
                                                    QDate(2024, 1, 1), QDate(2024, 4, 1)}));
}

TEST(PinchRule, AnchorAndScale) {
    const PinchRule rule{1000, 191, 991};
    EXPECT_EQ(rule.anchor(100), 0);
    EXPECT_EQ(rule.anchor(991), 1);
    EXPECT_DOUBLE_EQ(rule.anchor(591), 0.5);
    // Spreading the fingers shows fewer days, about the anchor.
    const auto in = rule.scaled(DayWindow{0, 999}, 2, 591);
    ASSERT_TRUE(in);
    EXPECT_NEAR(double(in->upper - in->lower), 500, 2);
    EXPECT_NEAR(double(in->lower + in->upper) / 2, 500, 2);
    // Never under 20 days; the whole series is nothing.
    const auto narrow = rule.scaled(DayWindow{100, 199}, 100, 191);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->upper - narrow->lower + 1, 20);
    EXPECT_EQ(narrow->lower, 100);
    EXPECT_FALSE(rule.scaled(DayWindow{100, 199}, 0.01, 191));
    EXPECT_FALSE((PinchRule{1, 0, 500}.active()));
    // Without a measured width the plot counts as 1 point.
    const PinchRule unmeasured{1000, 191, 0};
    EXPECT_EQ(unmeasured.anchor(150), 0);
    EXPECT_EQ(unmeasured.anchor(193), 1);
}

TEST(GlanceShapes, ZoneNames) {
    using Z = GlanceShapes::Zone;
    const std::vector<Z> zones = {{{0, 0.5}, "Low"}, {{0.5, 0.9}, "Middle"}, {{0.9, 1}, "High"}};
    // The current zone's name is placed first and ends at the trailing edge.
    const auto names = GlanceShapes::zoneNames(zones, 0.95, std::nullopt, 300);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], (GlanceShapes::ZoneName{2, 300 - 5.6 * 4, true}));
    EXPECT_DOUBLE_EQ(GlanceShapes::zoneFraction(zones, 0.95), 0.95);
    // The middle name would start at 150 and end at 183.6, clear of "High" at 277.6.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], (GlanceShapes::ZoneName{0, 0, false}));
    // Held overrides the value; no value and no hold emphasise nothing.
    EXPECT_EQ(GlanceShapes::currentZone(zones, 0.95, 0), 0);
    EXPECT_FALSE(GlanceShapes::currentZone(zones, std::nullopt, std::nullopt));
    EXPECT_EQ(GlanceShapes::currentZone(zones, -3, std::nullopt), 0);
    // Crowded: only the name placed first survives.
    const std::vector<Z> tight = {{{0, 0.5}, "Alpha"}, {{0.5, 1}, "Bravo"}};
    const auto crowded = GlanceShapes::zoneNames(tight, 0.2, std::nullopt, 40);
    ASSERT_EQ(crowded.size(), 1u);
    EXPECT_EQ(crowded[0].index, 0);
    EXPECT_TRUE(crowded[0].on);
}

TEST(GlanceShapes, SparkHistogramShareAndDots) {
    using S = GlanceShapes::Span;
    // Bars up to the scale; absent and non-positive values draw nothing.
    const auto area = GlanceShapes::sparkArea({2.0, std::nullopt, -1.0, 4.0}, {S{0, 0.25}, S{0.25, 0.5}, S{0.5, 0.75}, S{0.75, 1}},
                                              std::nullopt, 8.0, 100, 20);
    ASSERT_EQ(area.bars.size(), 2u);
    EXPECT_EQ(area.bars[0], QRectF(0, 15, 25.2, 5));
    ASSERT_TRUE(area.limitY);
    EXPECT_EQ(*area.limitY, 0);
    EXPECT_TRUE(GlanceShapes::sparkArea({std::nullopt}, {S{0, 1}}, std::nullopt, std::nullopt, 100, 20).bars.empty());
    // A narrow span still draws half a point; a gap is hatched (no opacity).
    const auto strip = GlanceShapes::sparkStrip({0.5, std::nullopt, 3.0}, {S{0, 0.001}, S{0.2, 0.4}, S{0.5, 1}}, 100, 10);
    EXPECT_EQ(strip[0].rect.width(), 0.5);
    EXPECT_FALSE(strip[1].opacity);
    EXPECT_EQ(strip[2].opacity, 1.0);
    // Histogram: holes for empty bins, a count of 1 among many still 0.8 high.
    const auto bars = GlanceShapes::histogram({1000, 0, 1}, 30, 20);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[1].bin, 2);
    EXPECT_EQ(bars[1].rect.height(), 0.8);
    EXPECT_TRUE(GlanceShapes::histogram({0, 0}, 30, 20).empty());
    EXPECT_EQ(GlanceShapes::shareWidth(1, 100), 99.5);
    EXPECT_EQ(GlanceShapes::shareWidth(0, 100), 0);
    EXPECT_EQ(GlanceShapes::shareWidth(7, 100), 99.5);
    // Equal values stack in one column around the middle line.
    const auto dots = GlanceShapes::dotCloud({1, 1, 1}, S{0, 2}, 4, 100, 20);
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[0].y(), 10);
    EXPECT_LT(dots[1].y(), 10);
    EXPECT_GT(dots[2].y(), 10);
    EXPECT_EQ(dots[0].x(), dots[2].x());
}
