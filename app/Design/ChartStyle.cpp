/*
 * Supplies the pens, fonts and colours of charts, fills their date axes, and keeps chart views up
 * to date through two event filters. Both ways of filling an axis clear the old labels and add the
 * new ones through appendTick(). AppearanceRedraw runs a callback when a view's palette crosses
 * between light and dark. StackedPlots gathers layout changes into one deferred align(), which
 * widens chart margins until the plots share their edges.
 */
#include "app/Design/ChartStyle.h"

#include <QCategoryAxis>
#include <QFontMetrics>
#include <QEvent>
#include <QWidget>

#include <QChart>
#include <QChartView>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"

namespace qm::app {

namespace {
QPen chartPen(const QColor& c, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    QPen p(c, width, Qt::SolidLine, cap, join);
    p.setMiterLimit(10);
    // A cosmetic pen keeps its width whatever the painter's scale.
    p.setCosmetic(true);
    return p;
}
}  // namespace

QPen ChartStyle::gridLine(const QColor& c) { return chartPen(c, 0.5, Qt::FlatCap, Qt::MiterJoin); }
QPen ChartStyle::strategyLine(const QColor& c) { return chartPen(c, 1.5, Qt::RoundCap, Qt::RoundJoin); }
QPen ChartStyle::benchmarkLine(const QColor& c) { return chartPen(c, 1.0, Qt::RoundCap, Qt::RoundJoin); }
QPen ChartStyle::line(const QColor& c) { return chartPen(c, 1.25, Qt::RoundCap, Qt::RoundJoin); }

QPen ChartStyle::comparedLine(const QColor& c) {
    QPen p = chartPen(c, 1.2, Qt::RoundCap, Qt::RoundJoin);
    // Qt's dash pattern is in units of the pen width: 3 on, 3 off in points.
    p.setDashPattern({3.0 / 1.2, 3.0 / 1.2});
    p.setDashOffset(0);
    return p;
}

kit::TimeAxis ChartStyle::timeAxis(const QDateTime& lower, const QDateTime& upper) {
    return kit::TimeAxis::of(lower, upper);
}

QString ChartStyle::tickLabel(const QDateTime& tick, kit::DateText::Tick format) {
    // The day is the local one, whichever time zone the tick is expressed in.
    const QDate d = tick.toLocalTime().date();
    return QString::fromStdString(kit::DateText::tick(core::Day{d.year(), d.month(), d.day()}, format));
}

void ChartStyle::applyTimeAxis(QCategoryAxis* axis, const QDateTime& lower, const QDateTime& upper) {
    // The old labels go first; otherwise appendTick() would find them in use and mark the new
    // ones.
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(double(lower.toMSecsSinceEpoch()), double(upper.toMSecsSinceEpoch()));
    axis->setStartValue(double(lower.toMSecsSinceEpoch()));
    const kit::TimeAxis t = timeAxis(lower, upper);
    for (const QDateTime& tick : t.ticks) appendTick(axis, tickLabel(tick, t.format), double(tick.toMSecsSinceEpoch()));
}

// Appends zero-width spaces until the label is unique: a third "May" carries two of them and still
// looks the same.
void ChartStyle::appendTick(QCategoryAxis* axis, QString label, double value) {
    const QStringList used = axis->categoriesLabels();
    while (used.contains(label)) label += QChar(0x200B);
    axis->append(label, value);
}

void ChartStyle::fitDateLabels(QCategoryAxis* axis, const std::vector<std::pair<QString, double>>& dates, double lower,
                               double upper, double width, int& stride) {
    if (dates.size() < 2 || width <= 0 || upper <= lower) return;
    const int every = dateLabelStride(QFontMetrics(axis->labelsFont()), dates, lower, upper, width);
    // Only n is compared, not the dates. New dates that lead to the same n are not filled in
    // unless the caller resets `stride` first.
    if (every == stride) return;
    stride = every;
    for (const QString& l : axis->categoriesLabels()) axis->remove(l);
    axis->setStartValue(lower);
    // With a stride of 3, dates 0, 3 and 6 keep their labels. The ticks between them differ only
    // in how many zero-width spaces appendTick() gives them.
    for (size_t i = 0; i < dates.size(); ++i)
        appendTick(axis, i % size_t(every) == 0 ? dates[i].first : QString(QChar(0x200B)), dates[i].second);
}

// The closest pair of dates decides, since one n serves the whole axis. Eleven dates evenly spread
// over 600 pixels stand 60 apart; if the widest label and the gap need 78, n is 2, as 120 is
// enough and 60 is not. The dates must ascend, or a negative distance would become the step.
int ChartStyle::dateLabelStride(const QFontMetrics& fm, const std::vector<std::pair<QString, double>>& dates, double lower,
                                double upper, double width) {
    if (dates.size() < 2 || width <= 0 || upper <= lower) return 1;
    int widest = 0;
    for (const auto& d : dates) widest = std::max(widest, fm.horizontalAdvance(d.first));
    double step = width;
    for (size_t i = 1; i < dates.size(); ++i) step = std::min(step, (dates[i].second - dates[i - 1].second) / (upper - lower) * width);
    // A label's width and a space's between two labels.
    const double need = widest + fm.horizontalAdvance(QStringLiteral("  "));
    // Stops at the number of dates, at which only the first keeps its label.
    int every = 1;
    while (every < int(dates.size()) && every * step < need) ++every;
    return every;
}

void ChartStyle::applyAppearance(QChart* chart, const QPalette& pal) {
    chart->setBackgroundBrush(pal.color(QPalette::Window));
    chart->setBackgroundPen(Qt::NoPen);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setTitleBrush(Palette::primary(pal));
}

void ChartStyle::applyAxis(QAbstractAxis* axis, const QPalette& pal) {
    // The smallest style, but never below the least legible size: on a desktop whose text is 9
    // points it would be under 7.
    axis->setLabelsFont(Fonts::legible(Fonts::style(TextStyle::caption2)));
    axis->setLabelsColor(Palette::secondary(pal));
    axis->setGridLinePen(gridLine(Palette::quaternary(pal)));
    axis->setLinePen(gridLine(Palette::tertiary(pal)));
}

AppearanceRedraw::AppearanceRedraw(QWidget* view, std::function<void()> rebuild)
    : QObject(view), rebuild_(std::move(rebuild)), dark_(Palette::isDark(view->palette())) {
    // The filter watches this view alone, which is what makes the cast to QWidget in eventFilter()
    // valid.
    view->installEventFilter(this);
}

bool AppearanceRedraw::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = Palette::isDark(static_cast<QWidget*>(watched)->palette());
        if (dark != dark_) {
            // Stored before the callback, so that palette events raised during the rebuild do not
            // start it again.
            dark_ = dark;
            rebuild_();
        }
    }
    return QObject::eventFilter(watched, event);
}

StackedPlots::StackedPlots(QObject* owner) : QObject(owner) {}

void StackedPlots::add(QChartView* view, Qt::Edges edges) {
    // The margins at this moment become the base that each alignment adds to, so a chart's own
    // margins must be set before it is added.
    members_.push_back({view, edges, view->chart()->margins()});
    connect(view->chart(), &QChart::plotAreaChanged, this, &StackedPlots::schedule);
    view->installEventFilter(this);
    schedule();
}

// Goes from chart to scene, then shifts by where the scene's origin lies in the window. The
// rectangle is moved but not scaled, so the view has to show its scene at natural size.
QRectF StackedPlots::plotInWindow(QChartView* view) {
    const QRectF plot = view->chart()->mapRectToScene(view->chart()->plotArea());
    const QPointF origin = view->viewport()->mapTo(view->window(), view->mapFromScene(QPointF(0, 0)));
    return plot.translated(origin);
}

bool StackedPlots::eventFilter(QObject* watched, QEvent* event) {
    // A chart that moves without its plot changing (a column beside it narrowed) aligns again.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        schedule();
    return QObject::eventFilter(watched, event);
}

void StackedPlots::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before align(), whose new margins can change a plot area and so schedule another
        // pass. The passes end once the margins stay the same.
        scheduled_ = false;
        align();
    });
}

void StackedPlots::align() {
    // The plot each chart would have without what the alignment added, in the window's coordinates.
    struct Natural {
        Member* member;
        double left, right;
    };
    std::vector<Natural> naturals;
    double left = -1e9, right = 1e9;
    for (auto& m : members_) {
        // A destroyed view leaves a null pointer in the list, and hidden charts must not influence
        // the visible ones.
        if (!m.view || !m.view->isVisible() || m.view->width() <= 0) continue;
        const QRectF plot = plotInWindow(m.view);
        if (!plot.isValid()) continue;
        // Taking off the earlier addition keeps the passes from piling up. Plots starting at 50
        // and 70 give the first chart 20 more; next time it starts at 70, counts as 70 - 20 = 50,
        // and gets 20 again.
        const Natural n{&m, plot.left() - m.left, plot.right() + m.right};
        if (m.edges & Qt::LeftEdge) left = std::max(left, n.left);
        if (m.edges & Qt::RightEdge) right = std::min(right, n.right);
        naturals.push_back(n);
    }
    // A single chart has nothing to line up with and keeps the margins it has.
    if (naturals.size() < 2) return;
    for (const auto& n : naturals) {
        Member& m = *n.member;
        const int l = (m.edges & Qt::LeftEdge) ? int(std::lround(left - n.left)) : 0;
        const int r = (m.edges & Qt::RightEdge) ? int(std::lround(n.right - right)) : 0;
        if (l == m.left && r == m.right) continue;
        m.left = std::max(0, l);
        m.right = std::max(0, r);
        m.view->chart()->setMargins(m.base + QMargins(m.left, 0, m.right, 0));
    }
}

}  // namespace qm::app
