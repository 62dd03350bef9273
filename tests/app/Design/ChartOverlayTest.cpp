// The chart overlay under the pointer: hovering, leaving, measuring by drag, clearing by click,
// and zooming with Ctrl+wheel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>

#include "app/Design/Crosshair.h"
#include "app/Design/PinchToZoom.h"

using namespace qm::app;

namespace {

struct DayChart {
    QChartView view;
    QLineSeries* series = new QLineSeries;
    std::vector<double> xs;

    explicit DayChart(int days) {
        auto* chart = new QChart;
        chart->legend()->hide();
        const qint64 start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        for (int i = 0; i < days; ++i) {
            xs.push_back(double(start + qint64(i) * 86'400'000));
            series->append(xs.back(), 100 + i % 7);
        }
        chart->addSeries(series);
        auto* x = new QDateTimeAxis;
        auto* y = new QValueAxis;
        x->setRange(QDateTime::fromMSecsSinceEpoch(qint64(xs.front())), QDateTime::fromMSecsSinceEpoch(qint64(xs.back())));
        y->setRange(90, 110);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        view.setChart(chart);
        view.resize(600, 300);
        view.show();
        QApplication::processEvents();
    }
};

void pointer(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons = Qt::NoButton,
             Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

HoverReadout dayReadout(int64_t i) {
    HoverReadout r;
    r.title = QStringLiteral("Day %1").arg(i);
    r.rows.push_back({QStringLiteral("Equity"), Qt::blue, {QStringLiteral("100")}});
    return r;
}

}  // namespace

TEST(Crosshair, HoverFollowsThePointerAndLeaves) {
    DayChart chart(30);
    qm::kit::ChartHover hover;
    Crosshair overlay(&chart.view, chart.series, chart.xs, &hover,
                      [](int64_t) { return std::vector<HoverDot>{{QStringLiteral("a"), 100, Qt::red}}; }, dayReadout);
    overlay.repaint();
    const QRectF plot = overlay.plot();
    ASSERT_GT(plot.width(), 100);
    // Over the axis labels left of the plot: the first day; right of it: the last.
    pointer(&overlay, QEvent::MouseMove, QPointF(2, plot.center().y()));
    EXPECT_EQ(hover.index(), 0);
    pointer(&overlay, QEvent::MouseMove, QPointF(overlay.width() - 1, plot.center().y()));
    EXPECT_EQ(hover.index(), 29);
    // The middle of the plot is the middle day, its line drawn where the day lies.
    pointer(&overlay, QEvent::MouseMove, plot.center());
    ASSERT_TRUE(hover.index());
    EXPECT_NEAR(double(*hover.index()), 14.5, 1);
    overlay.repaint();
    ASSERT_TRUE(overlay.xOf(*hover.index()));
    EXPECT_NEAR(*overlay.xOf(*hover.index()), plot.center().x(), plot.width() / 29);
    // The readout sits right of the line, its top 6 points below the plot's.
    EXPECT_GT(overlay.readoutRect().left(), *overlay.xOf(*hover.index()));
    EXPECT_NEAR(overlay.readoutRect().top(), plot.top() + 6, 0.5);
    EXPECT_EQ(overlay.accessibleDescription(), QStringLiteral("Day %1, Equity, 100").arg(*hover.index()));
    // Near the right edge it flips to the left.
    pointer(&overlay, QEvent::MouseMove, QPointF(plot.right() - 2, plot.center().y()));
    overlay.repaint();
    EXPECT_LT(overlay.readoutRect().right(), *overlay.xOf(*hover.index()));
    // Leaving clears the hover; an index outside the points draws nothing.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&overlay, &leave);
    EXPECT_FALSE(hover.index());
    hover.setIndex(500);
    overlay.repaint();
    EXPECT_TRUE(overlay.readoutRect().isEmpty());
    EXPECT_FALSE(overlay.xOf(500));
}

// A readout wider than the room on either side of the line, as on a narrow summary: it stays right of
// the line, past the plot, but never past the chart's own edge, where it would be cut.
TEST(Crosshair, AReadoutThatFitsOnNeitherSideStaysWithinTheChart) {
    DayChart chart(30);
    chart.view.resize(360, 300);
    QApplication::processEvents();
    qm::kit::ChartHover hover;
    auto wide = [](int64_t i) {
        HoverReadout r = dayReadout(i);
        r.footnote = QStringLiteral("Drag across the chart to measure a stretch of days");
        return r;
    };
    Crosshair overlay(&chart.view, chart.series, chart.xs, &hover, {}, wide);
    overlay.repaint();
    const QRectF plot = overlay.plot();
    for (double at : {0.45, 0.6, 0.75, 0.9}) {
        pointer(&overlay, QEvent::MouseMove, QPointF(plot.left() + plot.width() * at, plot.center().y()));
        overlay.repaint();
        const QRectF r = overlay.readoutRect();
        ASSERT_FALSE(r.isEmpty()) << at;
        ASSERT_GT(r.width() + 24, plot.width() / 2) << "the readout is meant to fit on neither side";
        EXPECT_GE(r.left(), 0) << at;
        EXPECT_LE(r.right(), overlay.width()) << at << ": cut at the chart's edge";
    }
}

TEST(Crosshair, DragMeasuresAndClickClears) {
    DayChart chart(30);
    qm::kit::ChartHover hover;
    int actions = 0;
    Crosshair overlay(&chart.view, chart.series, chart.xs, &hover, {}, dayReadout, true, [&](qm::kit::IndexSpan s) {
        HoverReadout r;
        r.title = QStringLiteral("%1 days").arg(s.hi - s.lo);
        r.action = HoverReadout::Action{QStringLiteral("Open in Timeline"), [&] { ++actions; }};
        return r;
    });
    DayChart other(30);
    Crosshair shared(&other.view, other.series, other.xs, &hover, {}, dayReadout, false);
    overlay.repaint();
    const QRectF plot = overlay.plot();
    const QPointF from(plot.left() + plot.width() * 0.2, plot.center().y());
    const QPointF to(plot.left() + plot.width() * 0.6, plot.center().y());
    // Under 3 points of movement is a click, not a drag.
    pointer(&overlay, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    pointer(&overlay, QEvent::MouseMove, from + QPointF(2, 0), Qt::LeftButton);
    pointer(&overlay, QEvent::MouseButtonRelease, from + QPointF(2, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(hover.measure());
    // A drag measures from where it began to the pointer, and the span stays after release.
    pointer(&overlay, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    pointer(&overlay, QEvent::MouseMove, to, Qt::LeftButton);
    pointer(&overlay, QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(hover.measure());
    EXPECT_NEAR(double(hover.measure()->lo), 29 * 0.2, 1);
    EXPECT_NEAR(double(hover.measure()->hi), 29 * 0.6, 1);
    EXPECT_EQ(hover.index(), hover.measure()->hi);
    // The label replaces the readout; the shared chart without measuring shows no band or label.
    overlay.repaint();
    shared.repaint();
    EXPECT_FALSE(overlay.measuredRect().isEmpty());
    EXPECT_TRUE(overlay.readoutRect().isEmpty());
    EXPECT_TRUE(shared.measuredRect().isEmpty());
    EXPECT_FALSE(shared.readoutRect().isEmpty());
    // The label's action can be pressed.
    const QRectF label = overlay.measuredRect();
    pointer(&overlay, QEvent::MouseButtonPress, QPointF(label.left() + 14, label.bottom() - 10), Qt::LeftButton,
            Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(hover.measure());
    // A click elsewhere clears the span and keeps the hovered day.
    const auto hovered = hover.index();
    pointer(&overlay, QEvent::MouseButtonPress, QPointF(plot.left() + 5, plot.bottom() - 5), Qt::LeftButton,
            Qt::LeftButton);
    pointer(&overlay, QEvent::MouseButtonRelease, QPointF(plot.left() + 5, plot.bottom() - 5), Qt::NoButton,
            Qt::LeftButton);
    EXPECT_FALSE(hover.measure());
    EXPECT_EQ(hover.index(), hovered);
}

TEST(Crosshair, PointerMovesNeverPaintTheChartAgain) {
    DayChart chart(200);
    qm::kit::ChartHover hover;
    Crosshair overlay(&chart.view, chart.series, chart.xs, &hover, {}, dayReadout);
    overlay.repaint();
    const int paints = overlay.chartPaints();
    const QRectF plot = overlay.plot();
    for (int i = 0; i < 20; ++i) {
        pointer(&overlay, QEvent::MouseMove, QPointF(plot.left() + plot.width() * i / 20, plot.center().y()));
        overlay.repaint();
    }
    EXPECT_EQ(overlay.chartPaints(), paints);
    // A change of the chart paints it once more.
    chart.series->replace(0, chart.xs[0], 95);
    QApplication::processEvents();
    overlay.repaint();
    EXPECT_EQ(overlay.chartPaints(), paints + 1);
}

TEST(PinchToZoom, ControlWheelZoomsAboutThePointer) {
    QWidget view;
    view.resize(1191, 200);
    std::optional<qm::kit::DayWindow> shown;
    std::vector<std::optional<qm::kit::DayWindow>> set;
    PinchToZoom zoom(&view, 1000, 191, [&] { return shown; }, [&](std::optional<qm::kit::DayWindow> w) {
        set.push_back(w);
        shown = w;
    });
    auto wheel = [&](double x, int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(x, 50), view.mapToGlobal(QPointF(x, 50)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &e);
    };
    // Without Ctrl the wheel is left to the view.
    wheel(691, 120, Qt::NoModifier);
    EXPECT_TRUE(set.empty());
    // One notch in, at the middle of the day axis: 1/1.25 of the days, about the middle.
    wheel(691, 120, Qt::ControlModifier);
    ASSERT_EQ(set.size(), 1u);
    ASSERT_TRUE(set[0]);
    EXPECT_NEAR(double(set[0]->upper - set[0]->lower + 1), 800, 2);
    EXPECT_NEAR(double(set[0]->lower + set[0]->upper) / 2, 499.5, 2);
    // Out again past every day: the whole series.
    wheel(691, -480, Qt::ControlModifier);
    EXPECT_FALSE(set.back());
}
