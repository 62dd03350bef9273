/*
 * Draws a walk-forward's joined out-of-sample run as stacked widgets: equity lines, falls, dates
 * and the fold strip. FoldRibbon builds the equity curve once and hands it by reference to the
 * line and fall widgets, so they share its samples and depend on it staying in place. The three
 * charts map time through ribbonX with the same domain, which keeps a date at one x from top to
 * bottom while their widths agree. Heights are fixed in the constructors from the label text and
 * fonts, and the boxes and paths are worked out again from the present width at each paint.
 */
#include "app/WalkForward/FoldRibbon.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/Design/ChartStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/WalkForward/FoldStrip.h"
#include "kit/Design/Format.h"
#include "kit/Results/ChartScale.h"
#include "kit/Results/ResultsFormat.h"
#include "kit/Search/WalkForwardText.h"

namespace qm::app {

namespace {

QString ribbonText(const std::string& s) { return QString::fromStdString(s); }

// Maps a time linearly onto the width: with a domain of 0 to 1000 and a width of 400, time 250
// lands at 100. Times outside the domain aren't clamped and land outside the width; a domain
// without length puts everything at 0 rather than dividing by zero.
double ribbonX(int64_t t, std::pair<int64_t, int64_t> domain, double width) {
    const double span = double(domain.second - domain.first);
    return span > 0 ? double(t - domain.first) / span * width : 0;
}

// Flips the value, since widget y grows downward: for a range of 90 to 110 over a height of 150,
// the value 105 gives 150 - 0.75 * 150 = 37.5. A range without height draws at the middle.
double ribbonY(double v, kit::ClosedRange y, double height) {
    const double span = y.upper - y.lower;
    return span > 0 ? height - (v - y.lower) / span * height : height / 2;
}

// A line's end label: over a rounded patch of the window's colour, in the band above the plot.
void ribbonEndLabel(QPainter& p, const QString& text, const QRectF& box, const QColor& ink, const QFont& font,
                    const QPalette& palette) {
    QPainterPath patch;
    patch.addRoundedRect(box, 3, 3);
    p.fillPath(patch, Palette::withAlpha(palette.color(QPalette::Window), 0.85));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, text);
}

QFont ribbonCaption() { return Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2))); }

QFont ribbonRunCaption() {
    QFont bold = ribbonCaption();
    bold.setWeight(QFont::DemiBold);
    return bold;
}

}  // namespace

// ---- Equity lines ----

FoldEquityLines::FoldEquityLines(const kit::EquityCurve& curve, const core::RunFolder& run, std::pair<int64_t, int64_t> domain,
                                 std::vector<int64_t> boundaries, QWidget* parent)
    : QWidget(parent), curve_(curve), run_(run), domain_(domain), boundaries_(std::move(boundaries)),
      y_(kit::ChartScale::linearDomain(curve.plottedValues(), 0.05, false)) {
    // The band's height comes from the label texts, which read curve_ and run_, so both must
    // already be set by the initializer list.
    setFixedHeight(leastPlotHeight + labelBand());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Read as the lines' end labels say.
    QStringList said;
    for (const QString& label : {runLabel(), benchmarkLabel()})
        if (!label.isEmpty()) said << label;
    setAccessibleName(QStringLiteral("Out-of-sample equity"));
    setAccessibleDescription(said.join(QStringLiteral("; ")));
}

bool FoldEquityLines::aboveRun() const {
    // A missing series counts as 0 and a tie goes to the run. The answer decides which end label
    // keeps its place at the line's end and which one moves aside.
    const double run = curve_.samples.empty() ? 0 : curve_.samples.back().equity;
    const double bench = curve_.benchmarkSamples.empty() ? 0 : curve_.benchmarkSamples.back().equity;
    return run >= bench;
}

QString FoldEquityLines::runLabel() const {
    // A label that isn't empty promises a last sample and a CAGR: runLabelBox and paintEvent use
    // both without checking again.
    if (curve_.samples.empty() || !run_.metrics || !run_.metrics->cagr) return {};
    return ribbonText(kit::Format::signedPercent(run_.metrics->cagr, 1) + " a year");
}

QString FoldEquityLines::benchmarkLabel() const {
    // As with the run's label, text here means that benchmarkSamples has a last element, which
    // benchmarkLabelBox and paintEvent rely on.
    if (curve_.benchmarkSamples.empty() || !run_.metrics || !run_.metrics->benchmarkCagr) return {};
    const auto name = kit::ResultsFormat::benchmarkName(run_);
    if (!name) return {};
    return ribbonText(*name + " " + kit::Format::signedPercent(run_.metrics->benchmarkCagr, 1) + " a year");
}

int FoldEquityLines::labelBand() const {
    if (runLabel().isEmpty() && benchmarkLabel().isEmpty()) return 0;
    // Measured with the heavier run font for both labels. The label boxes start at 1 and are 4
    // shorter than the band: a font height of 13.2 gives a band of 18 and boxes from 1 to 15,
    // which leaves 3 clear above the plot.
    return int(std::ceil(QFontMetricsF(ribbonRunCaption()).height())) + 4;
}

QRectF FoldEquityLines::plotArea() const {
    const double band = labelBand();
    // The plot's height stops at zero should the widget ever be shorter than the band.
    return QRectF(0, band, width(), std::max(0.0, height() - band));
}

QPainterPath FoldEquityLines::runPath() const {
    QPainterPath line;
    const QRectF plot = plotArea();
    for (size_t i = 0; i < curve_.samples.size(); ++i) {
        const auto& s = curve_.samples[i];
        // ribbonY counts from the plot's own top, so the label band is added to reach widget
        // coordinates. benchmarkPath does the same with the same y_, which makes the two lines
        // comparable.
        const QPointF pt(ribbonX(s.date(), domain_, plot.width()), plot.top() + ribbonY(s.equity, y_, plot.height()));
        if (i == 0) line.moveTo(pt);
        else line.lineTo(pt);
    }
    return line;
}

QPainterPath FoldEquityLines::benchmarkPath() const {
    QPainterPath line;
    // A single point makes no line, so the path stays empty; paintEvent applies the same limit
    // before drawing.
    if (curve_.benchmarkSamples.size() < 2) return line;
    const QRectF plot = plotArea();
    for (size_t i = 0; i < curve_.benchmarkSamples.size(); ++i) {
        const auto& s = curve_.benchmarkSamples[i];
        const QPointF pt(ribbonX(s.date, domain_, plot.width()), plot.top() + ribbonY(s.equity, y_, plot.height()));
        if (i == 0) line.moveTo(pt);
        else line.lineTo(pt);
    }
    return line;
}

// The end labels stand in the band above the plot, each ending over its line's end (the
// labels' trailing alignment); where both would end there, the one whose line ends lower goes
// before the other.
QRectF FoldEquityLines::runLabelBox() const {
    const QString label = runLabel();
    if (label.isEmpty()) return {};
    const double w = QFontMetricsF(ribbonRunCaption()).horizontalAdvance(label) + 6;
    const double h = labelBand() - 4;
    const double end = ribbonX(curve_.samples.back().date(), domain_, width());
    // The box ends over the line's last point: a label 90 wide on a line ending at 600 spans 510
    // to 600. Near the left edge it starts at 0 instead.
    QRectF box(std::max(0.0, end - w), 1, w, h);
    // Asks for the benchmark's box only when the run ends lower, while benchmarkLabelBox asks for
    // this one only when aboveRun() is true. The two conditions exclude each other, which is what
    // keeps the methods from calling each other endlessly.
    const QRectF other = benchmarkLabel().isEmpty() || aboveRun() ? QRectF() : benchmarkLabelBox();
    // The other box is widened by 8 on both sides, so labels that merely come close also count as
    // meeting. If the other label spans 500 to 600, this one's right edge moves to 492.
    if (!other.isEmpty() && box.intersects(other.adjusted(-8, 0, 8, 0))) box.moveRight(other.left() - 8);
    if (box.left() < 0) box.moveLeft(0);
    return box;
}

QRectF FoldEquityLines::benchmarkLabelBox() const {
    const QString label = benchmarkLabel();
    if (label.isEmpty()) return {};
    const double w = QFontMetricsF(ribbonCaption()).horizontalAdvance(label) + 6;
    const double h = labelBand() - 4;
    const double end = ribbonX(curve_.benchmarkSamples.back().date, domain_, width());
    QRectF box(std::max(0.0, end - w), 1, w, h);
    // The mirror of runLabelBox: here the run's label stays and the benchmark's gives way, again
    // with a gap of 8. Changing the condition in one method requires the opposite change in the
    // other.
    if (aboveRun() && !runLabel().isEmpty()) {
        const QRectF run = runLabelBox();
        if (box.intersects(run.adjusted(-8, 0, 8, 0))) box.moveRight(run.left() - 8);
    }
    if (box.left() < 0) box.moveLeft(0);
    return box;
}

void FoldEquityLines::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotArea();
    const double w = plot.width(), h = plot.height(), top = plot.top();
    const QColor secondary = Palette::secondary(palette());
    // The fold rules are painted first so that the lines, the fill and the labels lie over them.
    for (int64_t b : boundaries_) {
        const double x = ribbonX(b, domain_, w);
        p.setPen(QPen(Palette::withAlpha(secondary, 0.25), 1));
        p.drawLine(QPointF(x, top), QPointF(x, top + h));
    }
    if (!curve_.samples.empty()) {
        QPen dashed(Palette::withAlpha(secondary, 0.5), 1, Qt::CustomDashLine);
        // Dash lengths count in pen widths, so at width 1 this is 2 drawn and 3 blank. The line
        // marks the first sample's equity, so that gain or loss since the start can be read
        // against it.
        dashed.setDashPattern({2, 3});
        p.setPen(dashed);
        const double y = top + ribbonY(curve_.samples.front().equity, y_, h);
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }
    if (curve_.benchmarkSamples.size() >= 2) {
        p.setPen(QPen(Palette::benchmark(palette()), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(benchmarkPath());
    }
    if (!curve_.samples.empty()) {
        const QPainterPath line = runPath();
        // A copy of the line is carried down to the plot's foot under its last point, back along
        // the foot to below its first point, and closed. The original path stays open, so the
        // stroke drawn later doesn't outline the filled sides.
        QPainterPath area = line;
        area.lineTo(line.currentPosition().x(), top + h);
        area.lineTo(line.elementAt(0).x, top + h);
        area.closeSubpath();
        p.fillPath(area, Palette::withAlpha(Palette::accent(palette()), 0.13));
        p.setPen(QPen(Palette::accent(palette()), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
    }
    if (const QString label = benchmarkLabel(); !label.isEmpty()) {
        const auto& last = curve_.benchmarkSamples.back();
        const QPointF pt(ribbonX(last.date, domain_, w), top + ribbonY(last.equity, y_, h));
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::benchmark(palette()));
        p.drawEllipse(pt, 2.7, 2.7);
        ribbonEndLabel(p, label, benchmarkLabelBox(), secondary, ribbonCaption(), palette());
    }
    // Painted last, so the run's dot and label lie on top where anything overlaps.
    if (const QString label = runLabel(); !label.isEmpty()) {
        const auto& last = curve_.samples.back();
        const QPointF pt(ribbonX(last.date(), domain_, w), top + ribbonY(last.equity, y_, h));
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::accent(palette()));
        p.drawEllipse(pt, 3.2, 3.2);
        // The CAGR can be read here because runLabel() is empty without one. A negative figure
        // takes the loss ink; zero keeps the accent ink.
        const bool lost = *run_.metrics->cagr < 0;
        ribbonEndLabel(p, label, runLabelBox(), lost ? Palette::lossInk(palette()) : Palette::accentInk(palette()),
                       ribbonRunCaption(), palette());
    }
}

// ---- Falls ----

FoldFalls::FoldFalls(const kit::EquityCurve& curve, std::optional<double> worst, std::pair<int64_t, int64_t> domain,
                     QWidget* parent)
    : QWidget(parent), curve_(curve), worst_(worst), domain_(domain) {
    // Without a fall the widget is just the 40 of the strip. With one it adds the label's height
    // rounded up plus 2, which holds the 1 of space that worstLabelBox leaves under the strip.
    setFixedHeight(plotHeight + (worstLabel().isEmpty() ? 0 : int(std::ceil(QFontMetricsF(ribbonCaption()).height())) + 2));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Falls from the peak"));
    setAccessibleDescription(worstLabel());
}

// Drawdowns are zero or negative, so the smallest is the deepest, and the strict comparison keeps
// the earliest of equal falls. A curve that has samples yields an index even if it never fell, so
// callers must look at the drawdown itself, as worstLabel does.
std::optional<size_t> FoldFalls::deepest() const {
    if (curve_.samples.empty()) return std::nullopt;
    size_t at = 0;
    for (size_t i = 1; i < curve_.samples.size(); ++i)
        if (curve_.samples[i].drawdown < curve_.samples[at].drawdown) at = i;
    return at;
}

double FoldFalls::floor() const {
    const auto d = deepest();
    // Keeps the scale at least 1% deep, so tiny falls don't fill the strip and the range always
    // has height. A worst fall of -0.004 gives a floor of -0.01 and reaches 40% of the way down;
    // one of -0.23 gives -0.23.
    return std::min(-0.01, d ? curve_.samples[*d].drawdown : -0.01);
}

QString FoldFalls::worstLabel() const {
    const auto d = deepest();
    if (!d || !(curve_.samples[*d].drawdown < 0)) return {};
    // The figure passed in wins over the sample's own drawdown, but the dot and the label's place
    // always come from the deepest sample.
    return ribbonText(kit::Format::signedPercent(worst_ ? *worst_ : curve_.samples[*d].drawdown, 1) + " worst fall");
}

QRectF FoldFalls::plotArea() const { return QRectF(0, 0, width(), std::min(height(), plotHeight)); }

// Under the strip, beginning 4 points after the deepest day's dot (before it where the strip ends
// too soon).
QRectF FoldFalls::worstLabelBox() const {
    const QString label = worstLabel();
    if (label.isEmpty()) return {};
    const QFontMetricsF fm(ribbonCaption());
    const QRectF plot = plotArea();
    // deepest() has a value here, since worstLabel() is empty without one.
    const double x = ribbonX(curve_.samples[*deepest()].date(), domain_, plot.width());
    QRectF box(x + 4, plot.bottom() + 1, fm.horizontalAdvance(label) + 2, fm.height());
    // In a strip 600 wide with the dot at 580, a label box 80 wide would run from 584 to 664, so
    // it goes to the other side and spans 496 to 576.
    if (box.right() > width()) box.moveRight(x - 4);
    if (box.left() < 0) box.moveLeft(0);
    return box;
}

void FoldFalls::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The deepest point's dot stays whole at the strip's foot: the falls end its radius above it.
    const double dot = 2.2;
    // With a radius of 2.2 the falls get 40 - 3 = 37 of height, so a dot at the deepest point
    // reaches 39.2 and isn't cut off.
    const double w = width(), h = plotArea().height() - std::ceil(dot);
    const kit::ClosedRange y{floor(), 0};
    if (!curve_.samples.empty()) {
        QPainterPath area;
        // The outline starts and ends on the zero line, which lies at the strip's top because the
        // range's upper end is 0; the falls hang down from it.
        area.moveTo(ribbonX(curve_.samples.front().date(), domain_, w), ribbonY(0, y, h));
        for (const auto& s : curve_.samples) area.lineTo(ribbonX(s.date(), domain_, w), ribbonY(s.drawdown, y, h));
        area.lineTo(ribbonX(curve_.samples.back().date(), domain_, w), ribbonY(0, y, h));
        area.closeSubpath();
        p.fillPath(area, Palette::withAlpha(Palette::loss(palette()), 0.38));
    }
    p.setPen(QPen(Palette::withAlpha(Palette::secondary(palette()), 0.4), 1));
    p.drawLine(QPointF(0, ribbonY(0, y, h)), QPointF(w, ribbonY(0, y, h)));
    const QString label = worstLabel();
    if (label.isEmpty()) return;
    const auto& s = curve_.samples[*deepest()];
    const QPointF pt(ribbonX(s.date(), domain_, w), ribbonY(s.drawdown, y, h));
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::lossInk(palette()));
    p.drawEllipse(pt, dot, dot);
    p.setFont(ribbonCaption());
    p.setPen(Palette::lossInk(palette()));
    p.drawText(worstLabelBox(), Qt::AlignCenter, label);
}

// ---- Dates ----

FoldDates::FoldDates(std::pair<int64_t, int64_t> domain, QWidget* parent) : QWidget(parent), domain_(domain) {
    const QDateTime lower = QDateTime::fromSecsSinceEpoch(domain.first), upper = QDateTime::fromSecsSinceEpoch(domain.second);
    const kit::TimeAxis axis = ChartStyle::timeAxis(lower, upper);
    for (const QDateTime& tick : axis.ticks)
        ticks_.emplace_back(ChartStyle::tickLabel(tick, axis.format), double(tick.toSecsSinceEpoch()));
    // Set before anything is measured: the height below and the label stride both read font().
    setFont(ribbonCaption());
    // The 4 covers the tick mark's 3, under which the text begins, and 1 to spare.
    setFixedHeight(int(std::ceil(QFontMetricsF(font()).height())) + 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QStringList labels;
    for (const auto& tick : ticks_) labels << tick.first;
    setAccessibleName(QStringLiteral("Dates"));
    setAccessibleDescription(labels.join(QStringLiteral(", ")));
}

QStringList FoldDates::shownLabels() const {
    // Takes the same stride from the same arguments as paintEvent, so the list matches what is
    // drawn; change both together. The stride must be at least 1, as it is the loop's step here
    // and a divisor there.
    const int every = ChartStyle::dateLabelStride(QFontMetrics(font()), ticks_, double(domain_.first),
                                                  double(domain_.second), width());
    QStringList out;
    for (size_t i = 0; i < ticks_.size(); i += size_t(every)) out << ticks_[i].first;
    return out;
}

void FoldDates::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetricsF fm(font());
    const int every = ChartStyle::dateLabelStride(QFontMetrics(font()), ticks_, double(domain_.first), double(domain_.second), width());
    for (size_t i = 0; i < ticks_.size(); ++i) {
        const double x = ribbonX(int64_t(ticks_[i].second), domain_, width());
        p.setPen(ChartStyle::gridLine(Palette::tertiary(palette())));
        p.drawLine(QPointF(x, 0), QPointF(x, 3));
        // Each tick has its mark by now; only the label is skipped. With a stride of 3, ticks 0,
        // 3, 6 and so on are labelled.
        if (i % size_t(every) != 0) continue;
        // Centred on its tick, kept whole at the ends.
        const double w = fm.horizontalAdvance(ticks_[i].first);
        // At a width of 600, a label 30 wide on a tick at 598 would start at 583 and is held at
        // 570. The inner max keeps the upper bound from falling below 0 when the label is wider
        // than the widget, which std::clamp doesn't allow.
        const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
        p.setPen(Palette::secondary(palette()));
        // drawText takes the baseline here, so the ascent is added to put the text's top right
        // under the tick mark.
        p.drawText(QPointF(left, 3 + fm.ascent()), ticks_[i].first);
    }
}

// ---- Ribbon ----

FoldRibbon::FoldRibbon(const core::WalkForwardFolder& folder, const core::RunFolder* run, std::optional<std::string> summary,
                       QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    const auto domain = kit::FoldText::domain(folder);
    // The charts need a run, a time domain and at least two days. Otherwise only the captions and
    // the fold strip are made, and equityLines(), falls() and dates() return null, which callers
    // must check.
    if (run && domain && run->daily.size() >= 2) {
        // Filled before the widgets below are made, because they keep references to this member
        // and measure their labels from it at once. FoldEquityLines also keeps a reference to the
        // run, so the caller's run folder must outlive this ribbon's use.
        curve_ = kit::EquityCurve(run->daily, run->benchmark ? &*run->benchmark : nullptr);
        lines_ = new FoldEquityLines(curve_, *run, *domain, kit::FoldText::boundaries(folder), this);
        stack->addWidget(lines_);
        falls_ = new FoldFalls(curve_, run->metrics ? std::optional<double>(run->metrics->maxDrawdown) : std::nullopt, *domain, this);
        stack->addWidget(falls_);
        dates_ = new FoldDates(*domain, this);
        stack->addWidget(dates_);
        stack->addSpacing(8);
    }
    auto* caption = new QHBoxLayout();
    caption->setSpacing(8);
    // Takes the secondary colour from the ribbon's own palette and sets it on the label when it is
    // made.
    const auto captionLabel = [this](const std::string& text) {
        auto* l = new QLabel(ribbonText(text), this);
        l->setFont(Fonts::legible(Fonts::style(TextStyle::caption2)));
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Palette::secondary(palette()));
        l->setPalette(pal);
        return l;
    };
    caption->addWidget(captionLabel(kit::FoldText::winning(folder)));
    // The stretch pushes the two captions to opposite ends of the row.
    caption->addStretch(1);
    caption->addWidget(captionLabel(kit::FoldText::winners(folder)));
    stack->addLayout(caption);
    // Made with or without a run, so strip() is set once the constructor is done.
    strip_ = new FoldStrip(folder, kit::FoldText::settingSlots(folder), this);
    stack->addWidget(strip_);
    setAccessibleName(QStringLiteral("The out-of-sample run and its folds"));
    setAccessibleDescription(ribbonText(summary.value_or("")));
    setToolTip(ribbonText(summary.value_or("")));
}

}  // namespace qm::app
