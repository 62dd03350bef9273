#pragma once
// The overlay of a time chart: it follows the pointer to the nearest point and draws a hover line,
// a dot on each series and a floating readout; a drag measures a span of points (a click clears
// it). The chart itself is painted once into an image that the overlay shows beneath, so a pointer
// move repaints the overlay alone, never the chart.
#include <QChartView>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/Design/HoverReadout.h"
#include "kit/Design/ChartHover.h"

namespace qm::app {

// What the overlay needs of a chart: its plot rectangle and the conversions between values and
// positions, distances measured from the plot's left and top edges.
struct ChartProxy {
    std::function<QRectF()> plotFrame;
    std::function<std::optional<double>(double dx)> valueAtX;
    std::function<std::optional<double>(double x)> positionForX;
    std::function<std::optional<double>(double y)> positionForY;

    // The proxy of a chart in a view, for the axes of `series`, in the view's viewport coordinates.
    static ChartProxy of(QChartView* view, QAbstractSeries* series);
};

class Crosshair : public QWidget {
    Q_OBJECT
public:
    using Dots = std::function<std::vector<HoverDot>(int64_t index)>;
    using Readout = std::function<HoverReadout(int64_t index)>;
    using Measured = std::function<HoverReadout(kit::IndexSpan span)>;
    using Nearest = std::function<std::optional<int64_t>(double x)>;

    // An overlay over the chart of `view`, whose points lie at `xs` (ascending milliseconds since
    // 1970 for dates); `nearest` defaults to the nearest-date search over `xs`.
    Crosshair(QChartView* view, QAbstractSeries* series, std::vector<double> xs, kit::ChartHover* hover,
              Dots dots, Readout readout, bool measures = false, Measured measured = {}, Nearest nearest = {});

    kit::ChartHover* hover() const { return hover_; }
    void setPoints(std::vector<double> xs);
    // How many times the chart beneath was painted (on changes of the chart, never on pointer moves).
    int chartPaints() const { return chartPaints_; }
    // The overlay's plot rectangle as last resolved.
    QRectF plot() const { return plot_; }
    // The x (in overlay coordinates) of an index; nothing outside the points or without a position.
    std::optional<double> xOf(int64_t index) const;
    // The index under an overlay x.
    std::optional<int64_t> indexAt(double x) const;
    // Where the readout and the span label were last drawn (empty when not drawn).
    QRectF readoutRect() const { return readoutRect_; }
    QRectF measuredRect() const { return measuredRect_; }
    // The chart beneath changed: paint it again at the next repaint.
    void chartChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resolvePlot();
    QChartView* view_;
    ChartProxy proxy_;
    std::vector<double> xs_;
    std::vector<int64_t> keys_;
    kit::ChartHover* hover_;
    Dots dots_;
    Readout readout_;
    bool measures_;
    Measured measured_;
    Nearest nearest_;
    QPixmap chart_;
    bool chartDirty_ = true;
    int chartPaints_ = 0;
    QRectF plot_;
    QSizeF readoutSize_, measuredSize_;
    QRectF readoutRect_, measuredRect_;
    std::optional<QPointF> press_;
    bool dragging_ = false;
};

}  // namespace qm::app
