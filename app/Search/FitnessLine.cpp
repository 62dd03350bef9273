/*
 * Draws a small line chart from data fixed at construction: the constructor turns the grid into
 * points, titles and a value range for each axis, and paintEvent reads only those. All values
 * reach the screen through toWidget, so grid lines, zero rule, line and best dot share one scale.
 * toWidget in turn relies on plotArea, worked out from the current size at each call, so a resize
 * leaves no stale geometry.
 */
#include "app/Search/FitnessLine.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/Format.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/SearchStyle.h"

namespace qm::app {

namespace {

// The plot spans the full heat map's cells above it: from where its row labels end to its right
// edge, less the gap after the last cell, so each setting's point stands under its cell.
constexpr double kLineLeft = 54, kLineTop = 22, kLineRight = 2, kLineBottom = 36;

}  // namespace

FitnessLine::FitnessLine(const kit::StabilityGrid& grid, const core::SearchFolder& folder, QWidget* parent)
    : QWidget(parent), line_(kit::StabilityText::fitnessLine(grid)), fitness_(folder.spec.fitness) {
    setFixedHeight(180);
    setMinimumWidth(240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    xTitle_ = QString::fromStdString(folder.label(grid.x));
    yTitle_ = QString::fromStdString(kit::SearchCopy::fitnessTitle(fitness_));
    // The across range is taken from all the axis's values, even those with no point on the line,
    // so positions still match the map. The fitness list starts with 0, which brings zero into its
    // range and keeps the list from being empty when there are no points.
    std::vector<double> xs(grid.xValues.begin(), grid.xValues.end()), ys{0.0};
    for (const auto& [x, y] : line_.points) ys.push_back(y);
    xDomain_ = xs.size() >= 2 ? kit::ChartScale::linearDomain(xs, 0, false) : kit::ChartScale::linearDomain(xs, 0.05, false);
    // Half a step beyond the first and last values, as the map's cells hold each value in the
    // middle of its column.
    if (xs.size() >= 2) {
        const auto [least, most] = std::minmax_element(xs.begin(), xs.end());
        // If all the values are equal the half step would be 0 and the range empty, so the one
        // from linearDomain is kept.
        if (*most > *least) {
            // Half the mean step: for 10, 20 and 30 it is 20 / 2 / 2 = 5, so the range is 5 to 35
            // and 10 lands a sixth of the way across, the middle of the first of three columns.
            const double half = (*most - *least) / double(xs.size() - 1) / 2;
            xDomain_ = {*least - half, *most + half};
        }
    }
    yDomain_ = kit::ChartScale::linearDomain(ys, 0.08, true);
    setAccessibleName(yTitle_ + QStringLiteral(" across ") + xTitle_);
}

QRectF FitnessLine::plotArea() const {
    // At least 1 by 1, so a widget smaller than its margins still gives a valid rectangle.
    return QRectF(kLineLeft, kLineTop, std::max(1.0, width() - kLineLeft - kLineRight),
                  std::max(1.0, height() - kLineTop - kLineBottom));
}

QPointF FitnessLine::toWidget(double x, double y) const {
    const QRectF a = plotArea();
    // An empty range puts the value in the middle instead of dividing by zero. Values outside the
    // range aren't clamped and land outside the plot.
    const double xs = xDomain_.upper > xDomain_.lower ? (x - xDomain_.lower) / (xDomain_.upper - xDomain_.lower) : 0.5;
    const double ys = yDomain_.upper > yDomain_.lower ? (y - yDomain_.lower) / (yDomain_.upper - yDomain_.lower) : 0.5;
    // Widget y grows downward, so the fitness is measured up from the bottom edge.
    return QPointF(a.left() + xs * a.width(), a.bottom() - ys * a.height());
}

void FitnessLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const QRectF area = plotArea();
    const QColor secondary = Palette::secondary(pal);
    QFont small = Fonts::figures(Fonts::style(TextStyle::caption2));
    p.setFont(small);
    const QFontMetricsF fm(small);

    // Grid lines and tick labels on both axes.
    const auto yTicks = kit::ChartScale::linearTicks(yDomain_, 4);
    // The decimals follow the gap between ticks, so neighbouring labels can be told apart; a step
    // of 1 stands in when there is none.
    const int yDecimals = kit::ChartScale::decimals(kit::ChartScale::step(yTicks).value_or(1));
    for (double t : yTicks) {
        // The small tolerance keeps a tick that misses the edge of the range only by rounding.
        if (t < yDomain_.lower - 1e-12 || t > yDomain_.upper + 1e-12) continue;
        const double y = toWidget(xDomain_.lower, t).y();
        p.setPen(QPen(Palette::withAlpha(secondary, 0.18), 1));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(secondary);
        const QString label = QString::fromStdString(kit::Format::ratio(t, yDecimals));
        p.drawText(QRectF(0, y - 8, kLineLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // Asks for about one tick per 70 pixels, from 2 to 8: a widget 480 wide has a plot of 424 and
    // asks for 6, and one at the minimum width of 240 asks for 2.
    const auto xTicks = kit::ChartScale::linearTicks(xDomain_, std::clamp(int(area.width() / 70), 2, 8));
    for (double t : xTicks) {
        if (t < xDomain_.lower - 1e-12 || t > xDomain_.upper + 1e-12) continue;
        const double x = toWidget(t, yDomain_.lower).x();
        p.setPen(QPen(Palette::withAlpha(secondary, 0.18), 1));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(secondary);
        p.drawText(QRectF(x - 40, area.bottom() + 2, 80, 14), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromStdString(kit::Format::paramValue(t)));
    }
    // Axis titles: the fitness at the top left, the axis's name under the plot.
    QFont titleFont = Fonts::style(TextStyle::caption);
    p.setFont(titleFont);
    p.setPen(secondary);
    p.drawText(QRectF(0, 0, width(), kLineTop - 6), Qt::AlignLeft | Qt::AlignVCenter, yTitle_);
    p.drawText(QRectF(area.left(), height() - 18, area.width(), 18), Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(xTitle_, Qt::ElideMiddle, area.width()));

    // The zero rule.
    if (yDomain_.lower <= 0 && yDomain_.upper >= 0) {
        const double y0 = toWidget(xDomain_.lower, 0).y();
        p.setPen(QPen(Palette::withAlpha(secondary, 0.4), 1));
        p.drawLine(QPointF(area.left(), y0), QPointF(area.right(), y0));
    }

    // The line, and a dot on each setting.
    if (!line_.points.empty()) {
        QPainterPath path;
        for (size_t i = 0; i < line_.points.size(); ++i) {
            const QPointF at = toWidget(line_.points[i].first, line_.points[i].second);
            // The first point must be a move, or the path would begin with a stroke from the
            // widget's corner. Later points are joined straight across any skipped settings.
            if (i == 0) path.moveTo(at);
            else path.lineTo(at);
        }
        p.setPen(QPen(Palette::accent(pal), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // A path with a single point strokes nothing, so a lone setting gets a small dot; with two
        // or more only the line is drawn.
        if (line_.points.size() == 1) {
            p.setBrush(Palette::accent(pal));
            p.drawEllipse(toWidget(line_.points[0].first, line_.points[0].second), 2.5, 2.5);
        }
    }
    if (line_.best) {
        // best is an index into the points, not a value on the axis.
        const auto& [bx, by] = line_.points[*line_.best];
        const QPointF at = toWidget(bx, by);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::accentInk(pal));
        p.drawEllipse(at, 5, 5);
        QFont best = Fonts::style(TextStyle::caption2);
        best.setWeight(QFont::Medium);
        p.setFont(best);
        p.setPen(secondary);
        // The box ends 9 pixels above the point's centre: 5 for the dot's radius and 4 of gap.
        p.drawText(QRectF(at.x() - 30, at.y() - 5 - 4 - 14, 60, 14), Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("Best"));
    }
}

}  // namespace qm::app
