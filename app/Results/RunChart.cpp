#include "app/Results/RunChart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QDateTime>
#include <QFontMetrics>
#include <QLineSeries>
#include <algorithm>
#include <cmath>

#include "app/Design/AppearanceInks.h"
#include "app/Design/ChartStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"

namespace qm::app {

RunChart::RunChart(double lower, double upper, bool labelsX, bool log, QWidget* parent)
    : QChartView(new QChart, parent), lower_(lower), upper_(upper < lower ? lower : upper), labelsX_(labelsX), log_(log) {
    // One day: the axis runs half a day either side of it, so its point stands in the middle over
    // its own date rather than on the edge beside the next day's.
    if (upper_ == lower_) {
        lower_ -= 43'200'000.0;
        upper_ += 43'200'000.0;
    }
    QChart* c = chart();
    c->legend()->hide();
    c->setBackgroundRoundness(0);
    c->setMargins(QMargins(2, 4, 2, 2));
    ChartStyle::applyAppearance(c, palette());
    xAxis_ = new QCategoryAxis;
    ChartStyle::applyTimeAxis(xAxis_, QDateTime::fromMSecsSinceEpoch(qint64(lower_)),
                              QDateTime::fromMSecsSinceEpoch(qint64(upper_)));
    ChartStyle::applyAxis(xAxis_, palette());
    xAxis_->setLabelsVisible(labelsX);
    // A year is never cut to "20…": labels that don't fit are left out instead (fitDateLabels).
    xAxis_->setTruncateLabels(false);
    for (const QString& label : xAxis_->categoriesLabels()) dates_.emplace_back(label, xAxis_->endValue(label));
    if (labelsX) connect(c, &QChart::plotAreaChanged, this, [this] { fitDateLabels(); }, Qt::QueuedConnection);
    yAxis_ = new QCategoryAxis;
    yAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // A label is never cut: the axis is as wide as its widest label, and a short chart's labels
    // stand on their ticks rather than in shares of its height.
    yAxis_->setTruncateLabels(false);
    ChartStyle::applyAxis(yAxis_, palette());
    c->addAxis(xAxis_, Qt::AlignBottom);
    c->addAxis(yAxis_, Qt::AlignRight);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    shownIn_ = palette();
}

void RunChart::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ApplicationPaletteChange) return;
    const QPalette now = palette();
    if (now == shownIn_) return;
    QChart* c = chart();
    ChartStyle::applyAppearance(c, now);
    ChartStyle::applyAxis(xAxis_, now);
    ChartStyle::applyAxis(yAxis_, now);
    // Each series' colours stand for the same design colours in the new appearance.
    auto follow = [&](QColor colour) { return AppearanceInks::follow(colour, QPalette::Window, shownIn_, now).value_or(colour); };
    for (QAbstractSeries* series : c->series()) {
        if (auto* line = qobject_cast<QLineSeries*>(series)) {
            QPen pen = line->pen();
            pen.setColor(follow(pen.color()));
            line->setPen(pen);
        } else if (auto* area = qobject_cast<QAreaSeries*>(series)) {
            QPen pen = area->pen();
            pen.setColor(follow(pen.color()));
            area->setPen(pen);
            QBrush brush = area->brush();
            brush.setColor(follow(brush.color()));
            area->setBrush(brush);
        }
    }
    shownIn_ = now;
}

double RunChart::plotted(double v) const { return log_ ? (v > 0 ? std::log10(v) : std::nan("")) : v; }

QLineSeries* RunChart::addLine(const std::vector<double>& xs, const std::vector<double>& ys, const QPen& pen,
                               const QString& name) {
    auto* s = new QLineSeries;
    s->setName(name);
    QList<QPointF> pts;
    pts.reserve(qsizetype(xs.size()));
    for (size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        const double y = plotted(ys[i]);
        if (std::isfinite(y)) pts.append(QPointF(xs[i], y));
    }
    s->replace(pts);
    s->setPen(pen);
    // A line of one point draws nothing: the point is marked instead.
    if (pts.size() == 1) {
        s->setPointsVisible(true);
        s->setMarkerSize(std::max(6.0, pen.widthF() * 4));
        lone_.push_back(pts.front().y());
    }
    chart()->addSeries(s);
    s->attachAxis(xAxis_);
    s->attachAxis(yAxis_);
    if (!anchor_) anchor_ = s;
    return s;
}

QAreaSeries* RunChart::addArea(const std::vector<double>& xs, const std::vector<double>& ys, double floor,
                               const QColor& fill, const QString& name) {
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    QList<QPointF> up, low;
    up.reserve(qsizetype(xs.size()));
    low.reserve(qsizetype(xs.size()));
    const double f = plotted(floor);
    for (size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        const double y = plotted(ys[i]);
        if (!std::isfinite(y)) continue;
        up.append(QPointF(xs[i], y));
        low.append(QPointF(xs[i], f));
    }
    upper->replace(up);
    lower->replace(low);
    auto* area = new QAreaSeries(upper, lower);
    // An area doesn't own its edges: they go with it, not stay behind after the chart.
    upper->setParent(area);
    lower->setParent(area);
    area->setName(name);
    area->setBrush(fill);
    area->setPen(Qt::NoPen);
    chart()->addSeries(area);
    area->attachAxis(xAxis_);
    area->attachAxis(yAxis_);
    if (!anchor_) anchor_ = area;
    return area;
}

void RunChart::setValueAxis(double lower, double upper, const std::vector<double>& ticks, const Label& label,
                            const std::vector<std::string>& stacked) {
    for (const QString& l : yAxis_->categoriesLabels()) yAxis_->remove(l);
    double lo = plotted(lower), hi = plotted(upper);
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo) {
        lo = 0;
        hi = 1;
    }
    // A lone point on the axis's end would be drawn half outside the plot: the axis runs on past it
    // by a quarter of its span, so the whole dot stands inside even a short drawdown chart.
    const double room = (hi - lo) * 0.25;
    const double near = (hi - lo) * 1e-6;
    for (double y : lone_) {
        if (y >= lo - near && y < lo + room) lo = y - room;
        if (y <= hi + near && y > hi - room) hi = y + room;
    }
    yAxis_->setRange(lo, hi);
    yAxis_->setStartValue(lo);
    QFontMetrics fm(yAxis_->labelsFont());
    int widest = 46;
    for (const auto& s : stacked) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(s)));
    std::vector<std::pair<QString, double>> marks;
    for (double t : ticks) {
        const double y = plotted(t);
        if (!std::isfinite(y) || y < lo - 1e-12 || y > hi + 1e-12) continue;
        const QString text = QString::fromStdString(label(t));
        widest = std::max(widest, fm.horizontalAdvance(text));
        marks.emplace_back(text, y);
    }
    // Every label is padded with figure spaces to the widest sample, so the axes of stacked charts
    // take the same width and their plots end at the same x.
    const int pad = std::max(1, fm.horizontalAdvance(QChar(0x2007)));
    for (auto& [text, y] : marks) {
        const int missing = widest - fm.horizontalAdvance(text);
        if (missing > 0) text += QString(missing / pad, QChar(0x2007));
        ChartStyle::appendTick(yAxis_, text, y);
    }
    if (marks.empty()) ChartStyle::appendTick(yAxis_, QString((widest + pad - 1) / pad, QChar(0x2007)), lo);
    labelWidth_ = widest;
}

void RunChart::fitDateLabels() {
    const int before = dateStride_;
    ChartStyle::fitDateLabels(xAxis_, dates_, lower_, upper_, chart()->plotArea().width(), dateStride_);
    // The axis lays out its new labels now: a paint may come before the layout's own turn.
    if (dateStride_ != before) chart()->layout()->activate();
}

void RunChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    if (!labelsX_) return;
    // The plot takes its new width now, and the labels are fitted to it before the chart is next
    // drawn, rather than after a paint at the old stride (a chart laid out while hidden, then shown
    // and grabbed at once, drew only the one label its tiny hidden size had room for).
    chart()->layout()->activate();
    fitDateLabels();
}

QStringList RunChart::dateLabels() const {
    QStringList out;
    for (QString l : xAxis_->categoriesLabels()) {
        l.remove(QChar(0x200B));
        if (!l.isEmpty()) out << l;
    }
    return out;
}

QStringList RunChart::valueLabels() const { return yAxis_->categoriesLabels(); }

QStringList RunChart::plainValueLabels() const {
    QStringList out;
    for (QString l : yAxis_->categoriesLabels()) {
        l.remove(QChar(0x2007));
        l.remove(QChar(0x200B));
        if (!l.isEmpty()) out << l;
    }
    return out;
}

}  // namespace qm::app
