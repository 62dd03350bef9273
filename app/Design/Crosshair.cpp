/*
 * Covers a chart's viewport with a widget that paints a cached picture of the chart and draws the
 * hover line, dots, readout and measured span over it. Mouse positions become point indices
 * through the proxy and go to hover_, whose signals trigger the repaint, so painting takes the
 * index and span from hover_ and not from the mouse. resolvePlot() has to run before xOf() or
 * indexAt(), as both rely on plot_. A change in the scene only marks the picture stale; the next
 * paint renews it.
 */
#include "app/Design/Crosshair.h"

#include <QAbstractAxis>
#include <QChart>
#include <QEvent>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/Design/Palette.h"
#include "kit/Design/CrosshairRule.h"
#include "kit/Results/Series.h"

namespace qm::app {

// The functions capture plain pointers, so the proxy must not outlive the view, its chart or the
// series. Positions are offsets from the plot's left or top edge, and the plot is looked up at
// each call, so a resize needs no new proxy.
ChartProxy ChartProxy::of(QChartView* view, QAbstractSeries* series) {
    ChartProxy p;
    QChart* chart = view->chart();
    auto plotInView = [view, chart]() -> QRectF {
        const QRectF inScene = chart->mapRectToScene(chart->plotArea());
        return view->mapFromScene(inScene).boundingRect();
    };
    p.plotFrame = plotInView;
    p.valueAtX = [view, chart, series, plotInView](double dx) -> std::optional<double> {
        const QRectF plot = plotInView();
        if (plot.isEmpty()) return std::nullopt;
        // mapToScene() takes whole pixels. With the plot at 40 and dx 10.4, point 50 is mapped and
        // the remaining 0.4 is added afterwards.
        const QPointF scene = view->mapToScene(QPoint(int(std::lround(plot.left() + dx)), int(plot.center().y())));
        const QPointF inChart = chart->mapFromScene(scene);
        // Sub-pixel precision: map the exact offset rather than the rounded point.
        const QPointF exact(inChart.x() + (plot.left() + dx - std::lround(plot.left() + dx)), inChart.y());
        return chart->mapToValue(exact, series).x();
    };
    p.positionForX = [view, chart, series, plotInView](double x) -> std::optional<double> {
        const QRectF plot = plotInView();
        if (plot.isEmpty()) return std::nullopt;
        // Only x is read from the result; the 0 is filler.
        const QPointF inChart = chart->mapToPosition(QPointF(x, 0), series);
        const QPointF inView = view->mapFromScene(chart->mapToScene(inChart));
        return inView.x() - plot.left();
    };
    p.positionForY = [view, chart, series, plotInView](double y) -> std::optional<double> {
        const QRectF plot = plotInView();
        // A value that is not finite has no position, so paintEvent() draws no dot for it.
        if (plot.isEmpty() || !std::isfinite(y)) return std::nullopt;
        const QPointF inChart = chart->mapToPosition(QPointF(0, y), series);
        const QPointF inView = view->mapFromScene(chart->mapToScene(inChart));
        return inView.y() - plot.top();
    };
    return p;
}

Crosshair::Crosshair(QChartView* view, QAbstractSeries* series, std::vector<double> xs, kit::ChartHover* hover,
                     Dots dots, Readout readout, bool measures, Measured measured, Nearest nearest)
    : QWidget(view->viewport()), view_(view), proxy_(ChartProxy::of(view, series)), hover_(hover),
      dots_(std::move(dots)), readout_(std::move(readout)), measures_(measures), measured_(std::move(measured)),
      nearest_(std::move(nearest)) {
    // paintEvent() covers the whole widget with the chart's picture, so Qt need not erase it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is held.
    setMouseTracking(true);
    setPoints(std::move(xs));
    view->viewport()->installEventFilter(this);
    setGeometry(view->viewport()->rect());
    if (view->scene()) connect(view->scene(), &QGraphicsScene::changed, this, &Crosshair::chartChanged);
    connect(hover_, &kit::ChartHover::indexChanged, this, qOverload<>(&QWidget::update));
    connect(hover_, &kit::ChartHover::measureChanged, this, qOverload<>(&QWidget::update));
    // A child added to a parent that is already visible stays hidden until it is shown.
    show();
    raise();
}

// keys_ holds the same points in the same order, rounded to whole numbers, so an index found in
// one is valid in the other.
void Crosshair::setPoints(std::vector<double> xs) {
    xs_ = std::move(xs);
    keys_.clear();
    keys_.reserve(xs_.size());
    for (double x : xs_) keys_.push_back(int64_t(std::llround(x)));
    update();
}

void Crosshair::chartChanged() {
    chartDirty_ = true;
    update();
}

bool Crosshair::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::Resize) {
        setGeometry(view_->viewport()->rect());
        chartChanged();
    }
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) chartChanged();
    return QWidget::eventFilter(watched, event);
}

void Crosshair::resolvePlot() {
    const QRectF frame = proxy_.plotFrame ? proxy_.plotFrame() : QRectF();
    plot_ = frame.isValid() ? frame : QRectF(0, 0, 0, 0);
}

// hover_ can still hold an index from before setPoints() shortened the list, hence the range
// check. The result is in this widget's coordinates.
std::optional<double> Crosshair::xOf(int64_t index) const {
    if (index < 0 || index >= int64_t(xs_.size())) return std::nullopt;
    auto pos = proxy_.positionForX(xs_[size_t(index)]);
    if (!pos) return std::nullopt;
    return plot_.left() + *pos;
}

// The nearest_ function, when given, replaces the search through keys_.
std::optional<int64_t> Crosshair::indexAt(double x) const {
    std::function<std::optional<double>(double)> valueAt = proxy_.valueAtX;
    std::function<std::optional<int64_t>(const double&)> nearest = [this](const double& v) -> std::optional<int64_t> {
        if (nearest_) return nearest_(v);
        auto i = kit::nearestIndex(keys_, int64_t(std::llround(v)));
        if (!i) return std::nullopt;
        return int64_t(*i);
    };
    return kit::CrosshairRule::indexAt<double>(x, plot_, valueAt, nearest);
}

void Crosshair::mouseMoveEvent(QMouseEvent* event) {
    resolvePlot();
    const QPointF pos = event->position();
    if (press_ && measures_ && (event->buttons() & Qt::LeftButton)) {
        // A drag begins 3 pixels from the press: a move of (2, 2) is about 2.8 and still a click,
        // (3, 0) is a drag. Once begun, it lasts until the release, even back at the start.
        if (!dragging_ && std::hypot(pos.x() - press_->x(), pos.y() - press_->y()) >= 3) dragging_ = true;
        if (dragging_) {
            hover_->drag(indexAt(press_->x()), indexAt(pos.x()));
            return;
        }
    }
    hover_->setIndex(indexAt(pos.x()));
}

void Crosshair::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A button in the span label takes the press.
    if (!measuredRect_.isEmpty() && measuredRect_.contains(event->position()) && measures_ && measured_ &&
        hover_->measure()) {
        // Built again from the current span, since painting keeps only the label's rectangle. A
        // press elsewhere on the label also ends here, so it starts neither a click nor a drag.
        const HoverReadout label = measured_(*hover_->measure());
        if (label.action && label.actionRect(measuredRect_, font()).contains(event->position())) label.action->run();
        return;
    }
    if (measures_) press_ = event->position();
}

void Crosshair::mouseReleaseEvent(QMouseEvent*) {
    // press_ is set only when measuring is on, so without it a release does nothing here.
    if (press_ && !dragging_) hover_->click();
    press_.reset();
    dragging_ = false;
}

void Crosshair::leaveEvent(QEvent*) { hover_->setIndex(std::nullopt); }

void Crosshair::paintEvent(QPaintEvent*) {
    // The pixmap is sized in device pixels, so a move to a screen with another scale also renews
    // it.
    if (chartDirty_ || chart_.size() != size() * devicePixelRatioF()) {
        // The chart, painted without this overlay, once per change.
        chart_ = QPixmap(size() * devicePixelRatioF());
        chart_.setDevicePixelRatio(devicePixelRatioF());
        chart_.fill(palette().color(QPalette::Window));
        // The flags leave out DrawChildren. This overlay is a child of the viewport, and drawing
        // it here would enter its own painting again.
        view_->viewport()->render(&chart_, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        ++chartPaints_;
        // Cleared after rendering, so that a scene change signalled meanwhile does not leave the
        // new picture marked stale.
        chartDirty_ = false;
    }
    resolvePlot();
    QPainter p(this);
    p.drawPixmap(0, 0, chart_);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    readoutRect_ = QRectF();
    // Emptied at each paint, so mousePressEvent() finds a rectangle only while the label is on
    // screen.
    measuredRect_ = QRectF();

    // The span band and its edges.
    std::optional<std::pair<double, double>> span;
    if (measures_ && hover_->measure()) {
        auto lo = xOf(hover_->measure()->lo), hi = xOf(hover_->measure()->hi);
        if (lo && hi) {
            span = std::make_pair(*lo, *hi);
            const QColor accent = Palette::accent(pal);
            // Keeps a span of one point visible: with both ends at 100 the band runs from 99.5 to
            // 100.5.
            const double w = std::max(*hi - *lo, 1.0);
            p.fillRect(QRectF((*lo + *hi) / 2 - w / 2, plot_.top(), w, plot_.height()), Palette::withAlpha(accent, 0.12));
            for (double x : {*lo, *hi}) p.fillRect(QRectF(x - 0.5, plot_.top(), 1, plot_.height()), Palette::withAlpha(accent, 0.85));
        }
    }
    // The span's label replaces the readout, while the hover line and dots stay.
    const bool labelTakesOver = measures_ && hover_->measure() && measured_;

    // The hover line, its dots and the readout.
    if (auto i = hover_->index()) {
        if (auto x = xOf(*i)) {
            p.fillRect(QRectF(*x - 0.5, plot_.top(), 1, plot_.height()), Palette::withAlpha(Palette::secondary(pal), 0.7));
            if (dots_) {
                for (const HoverDot& d : dots_(*i)) {
                    auto y = proxy_.positionForY(d.value);
                    if (!y) continue;
                    const QPointF c(*x, plot_.top() + *y);
                    p.setPen(Qt::NoPen);
                    p.setBrush(pal.color(QPalette::Window));
                    // The larger disc in the window colour leaves a ring 2 pixels wide that sets
                    // the dot off from the lines behind it.
                    p.drawEllipse(c, 6, 6);
                    p.setBrush(d.color);
                    p.drawEllipse(c, 4, 4);
                }
            }
            if (readout_ && !labelTakesOver) {
                const HoverReadout r = readout_(*i);
                // Measured before it is placed, so even its first showing sits right.
                readoutSize_ = r.size(font());
                const QPointF placed = kit::CrosshairRule::readoutCenter(*x, plot_, readoutSize_);
                // The rule gives a centre, so half the size is taken off: centre (200, 30) and
                // size 120 by 40 start at (140, 10). The result is then held inside the widget,
                // which would clip it.
                readoutRect_ = kit::CrosshairRule::keptWithin(
                    QRectF(placed.x() - readoutSize_.width() / 2, placed.y() - readoutSize_.height() / 2,
                           readoutSize_.width(), readoutSize_.height()),
                    QRectF(rect()));
                r.paint(p, readoutRect_, font(), pal);
                // The painted figures, in words for screen readers.
                const QString said = r.texts().join(QStringLiteral(", "));
                if (accessibleDescription() != said) setAccessibleDescription(said);
            }
        }
    }
    // The span's label on top.
    if (labelTakesOver && span) {
        // Drawn last so that it covers the line and dots; the rectangle stored here is the one
        // presses are tested against.
        const HoverReadout label = measured_(*hover_->measure());
        measuredSize_ = label.size(font());
        const QPointF c = kit::CrosshairRule::measuredCenter(span->first, span->second, plot_, measuredSize_);
        measuredRect_ = QRectF(c.x() - measuredSize_.width() / 2, c.y() - measuredSize_.height() / 2,
                               measuredSize_.width(), measuredSize_.height());
        label.paint(p, measuredRect_, font(), pal);
    }
}

}  // namespace qm::app
