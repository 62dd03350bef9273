/*
 * Draws each stress test as a row on one horizontal scale shared by all rows. The constructor
 * works out the moves, the run's own figure and the scale's bounds from the result and the metric;
 * painting, hit-testing, help and the accessible rows then read them unchanged. Vertical places
 * come from the fixed header and row heights, so a row that is painted, pointed at or read aloud
 * covers the same band. Horizontal places in the plot follow the widget's width, through xOf or
 * the same formula in axisLabels.
 */
#include "app/Results/StressDumbbell.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>
#include <tuple>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/ViewCommands.h"
#include "kit/Design/GlanceShapes.h"
#include "kit/Results/ChartScale.h"
#include "kit/Results/RobustnessTexts.h"

namespace qm::app {

namespace {

QString dumbbellText(const std::string& s) { return QString::fromStdString(s); }

// The neutral tone leaves the switch for the return after it, so a value outside the three cases
// gets a colour too.
QColor dumbbellTone(kit::RobustnessTexts::StressTone tone, const QPalette& pal) {
    switch (tone) {
        case kit::RobustnessTexts::StressTone::gain: return Palette::gainInk(pal);
        case kit::RobustnessTexts::StressTone::loss: return Palette::lossInk(pal);
        case kit::RobustnessTexts::StressTone::secondary: break;
    }
    return Palette::secondary(pal);
}

// Draws `text` centred on `at` at its natural size.
void dumbbellCentred(QPainter& p, QPointF at, const QString& text) {
    const QFontMetricsF fm(p.font());
    // The 2 extra units are slack, so that rounding of the measured advance doesn't cut the last
    // letter at the rectangle's edge.
    const double w = fm.horizontalAdvance(text) + 2;
    p.drawText(QRectF(at.x() - w / 2, at.y() - fm.height() / 2, w, fm.height()), Qt::AlignCenter, text);
}

}  // namespace

StressDumbbell::StressDumbbell(core::StressTests result, kit::StressMetric metric, QWidget* parent)
    : QWidget(parent), result_(std::move(result)), metric_(metric) {
    // The order counts: the moves and the run's figure are read from result_, as the parameter has
    // been moved from, and the domain needs both of them.
    moves_ = kit::StressMove::of(result_, metric_);
    run_ = kit::StressMetrics::of(metric_, result_.run);
    std::tie(lo_, hi_) = kit::StressMove::domain(moves_, run_);
    // sizeHint counts the moves, so the height can be fixed only after they are filled: three rows
    // give 20 + 3 * 48 + 22 = 186.
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 150 + 72 + 2 * 8 + 160 = 398, which leaves the plot itself 160 wide at the narrowest.
    setMinimumWidth(labelWidth + changeWidth + 2 * gap + 160);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    copyCommand(this, [this] { return copyText(); });
    QStringList spoken;
    for (size_t i = 0; i < moves_.size(); ++i) spoken << rowSpoken(i);
    setAccessibleName(QStringLiteral("Stress tests"));
    setAccessibleDescription(spoken.join(QStringLiteral("; ")));
    describeRows();
}

QSize StressDumbbell::sizeHint() const {
    return QSize(640, headerHeight + rowHeight * int(moves_.size()) + axisHeight);
}

QString StressDumbbell::copyText() const {
    return dumbbellText(kit::RobustnessTexts::stressTable(kit::RobustnessTexts::stressRows(result_)));
}

// Values beyond the scale are held at its ends. With bounds -10 and 30 and a plot 400 wide
// starting at 158, 0 lands at 158 + 10 / 40 * 400 = 258, and 50 lands at 558 as 30 does.
double StressDumbbell::xOf(double v) const {
    const double w = plotWidth();
    // Written as a negation so that a NaN bound, like two equal bounds, gives the middle of the
    // plot and never reaches the division.
    if (!(hi_ - lo_ > 0)) return plotLeft() + w / 2;
    return plotLeft() + (std::min(std::max(v, lo_), hi_) - lo_) / (hi_ - lo_) * w;
}

QRectF StressDumbbell::plotArea(size_t row) const {
    return QRectF(plotLeft(), headerHeight + rowHeight * double(row), plotWidth(), rowHeight);
}

// Only the height is looked at, so the label and change columns belong to their row as well. A
// point at y 120 is 100 below the header, and 100 / 48 cuts to row 2.
std::optional<size_t> StressDumbbell::rowAt(QPointF point) const {
    const double y = point.y() - headerHeight;
    // Tested before the cast: a point 10 above the first row gives about -0.2, which would cut to
    // 0 and be taken for row 0.
    if (y < 0) return std::nullopt;
    const auto row = size_t(y / rowHeight);
    if (row >= moves_.size()) return std::nullopt;
    return row;
}

// `row` must be below the count of moves, as rowAt's answers are; it isn't checked here or in
// rowSpoken.
QString StressDumbbell::rowHelp(size_t row) const {
    return dumbbellText(kit::RobustnessTexts::stressHelp(moves_[row], result_, metric_));
}

QString StressDumbbell::rowSpoken(size_t row) const {
    const auto& m = moves_[row];
    // A figure wins over a reason; a move with neither is read as a dash.
    std::string said = m.value ? kit::RobustnessTexts::metricText(metric_, m.value) : m.reason.value_or("\u2014");
    return dumbbellText(kit::RobustnessTexts::stressName(m.test) + ": " + said);
}

bool StressDumbbell::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const auto row = rowAt(help->pos());
        const QString text = row ? rowHelp(*row).trimmed() : QString();
        // Between rows with help and places without any, a tip still showing from before has to be
        // taken down.
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    // The accessible rectangles hold the widget's width, so they are made again at each new size;
    // the event still goes on to the base class.
    if (e->type() == QEvent::Resize) describeRows();
    return QWidget::event(e);
}

void StressDumbbell::describeRows() {
    std::vector<AccessibleParts::Part> parts;
    for (size_t i = 0; i < moves_.size(); ++i)
        parts.push_back({QRect(0, headerHeight + rowHeight * int(i), width(), rowHeight), rowSpoken(i), rowHelp(i).trimmed(),
                         AccessibleElement::Role::row});
    parts_.set(parts);
}

void StressDumbbell::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, [this] { copyToClipboard(copyText()); });
    // exec returns only once the menu has closed, so the menu can live on the stack.
    menu.exec(e->globalPos());
}

void StressDumbbell::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    // The base class ignores the press, so it still travels on to the parent widget.
    QWidget::mousePressEvent(e);
}

void StressDumbbell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const QColor accentInk = Palette::accentInk(pal);
    // The header: "This run" and its figure over the dashed line.
    if (run_) {
        QFont f = Fonts::style(TextStyle::caption);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(accentInk);
        dumbbellCentred(p, QPointF(xOf(*run_), headerHeight / 2.0),
                        QStringLiteral("This run ") + dumbbellText(kit::RobustnessTexts::metricText(metric_, run_)));
    }
    for (size_t i = 0; i < moves_.size(); ++i) paintRow(p, i, headerHeight + rowHeight * double(i));

    // The axis.
    const double top = headerHeight + rowHeight * double(moves_.size());
    const QColor faint = Palette::quaternary(pal);
    p.fillRect(QRectF(plotLeft(), top, plotWidth(), 1), faint);
    // Must be the font axisLabels measures with, or the rectangles it returns won't fit these
    // texts.
    QFont tickFont = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2)));
    p.setFont(tickFont);
    for (const auto& label : axisLabels()) {
        // Each label's rectangle was centred on its tick, so its centre gives the tick's place
        // back.
        const double x = label.rect.center().x();
        p.fillRect(QRectF(x - 0.5, top, 1, 4), faint);
        p.setPen(Palette::secondary(pal));
        p.drawText(label.rect, Qt::AlignCenter, label.text);
    }
}

// Asks for five ticks, then four, three and two, and stops at the first set whose texts stand
// apart. If even the last try is crowded, that set is returned as it is.
std::vector<StressDumbbell::AxisLabel> StressDumbbell::axisLabels() const {
    const QFontMetricsF metrics(Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2))));
    const double top = headerHeight + rowHeight * double(moves_.size());
    const double room = metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
    std::vector<AxisLabel> out;
    for (int count = 5; count >= 2; --count) {
        const std::vector<double> ticks = kit::ChartScale::linearTicks({lo_, hi_}, count);
        const std::vector<std::string> texts = kit::RobustnessTexts::stressAxisLabels(metric_, ticks);
        out.clear();
        for (size_t i = 0; i < ticks.size(); ++i) {
            const double t = ticks[i];
            // The small tolerance keeps a tick that rounding has put a hair outside the bounds.
            if (hi_ - lo_ > 0 && (t < lo_ - 1e-12 || t > hi_ + 1e-12)) continue;
            const double x = hi_ - lo_ > 0 ? plotLeft() + (t - lo_) / (hi_ - lo_) * plotWidth() : plotLeft() + plotWidth() / 2;
            const QString text = dumbbellText(texts[i]);
            const double w = metrics.horizontalAdvance(text) + 2;
            out.push_back({t, text, QRectF(x - w / 2, top + 13 - metrics.height() / 2, w, metrics.height())});
        }
        bool apart = true;
        // Compares neighbours only, which relies on the ticks rising. With a space 3 wide, a label
        // ending at 200 needs the next to start at 206 or later.
        for (size_t i = 1; i < out.size(); ++i) apart = apart && out[i].rect.left() >= out[i - 1].rect.right() + room;
        if (apart) break;
    }
    return out;
}

// Paints from back to front: the dashed line, the band, its dots, the line from the base, then the
// dot at the figure, so each later mark covers the earlier ones.
void StressDumbbell::paintRow(QPainter& p, size_t i, double top) {
    const QPalette pal = palette();
    const auto& m = moves_[i];
    const QColor secondary = Palette::secondary(pal);
    const QColor window = pal.color(QPalette::Window);
    const double midY = top + rowHeight / 2.0;
    const double w = plotWidth();
    const auto F = [this](std::optional<double> v) { return dumbbellText(kit::RobustnessTexts::metricText(metric_, v)); };

    // The label column: the test's name over its count.
    const QFont body = Fonts::style(TextStyle::body);
    const QFont caption = Fonts::style(TextStyle::caption);
    const auto count = kit::RobustnessTexts::stressCount(m.test, result_);
    // countH includes a gap of 1 between the two lines. A name 16 high over a count 13 high makes
    // a block of 30, which starts 15 above the row's middle.
    const double nameH = QFontMetricsF(body).height(), countH = count ? QFontMetricsF(caption).height() + 1 : 0;
    double y = midY - (nameH + countH) / 2;
    p.setFont(body);
    p.setPen(Palette::primary(pal));
    p.drawText(QRectF(0, y, labelWidth, nameH), Qt::AlignLeft | Qt::AlignVCenter,
               dumbbellText(kit::RobustnessTexts::stressName(m.test)));
    if (count) {
        p.setFont(caption);
        p.setPen(secondary);
        p.drawText(QRectF(0, y + nameH + 1, labelWidth, countH - 1), Qt::AlignLeft | Qt::AlignVCenter, dumbbellText(*count));
    }

    // The run's own figure, dashed across the row.
    if (run_) {
        QPen dashed(Palette::accentInk(pal), 1.2, Qt::CustomDashLine, Qt::FlatCap);
        // Qt measures dashes in pen widths, so 3 / 1.2 gives dashes and gaps 3 long; the flat cap
        // keeps them from growing into the gaps.
        dashed.setDashPattern({3 / 1.2, 3 / 1.2});
        p.setPen(dashed);
        p.drawLine(QPointF(xOf(*run_), top), QPointF(xOf(*run_), top + rowHeight));
    }

    const QColor tone = dumbbellTone(kit::RobustnessTexts::stressTone(m, metric_), pal);
    if (m.reason && !m.value) {
        QString reason = dumbbellText(*m.reason);
        if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
        if (!reason.endsWith('.')) reason += '.';
        p.setFont(caption);
        const QFontMetricsF fm(caption);
        const QRectF room(plotLeft() + 3, top, w - 6, rowHeight);
        QRectF text = fm.boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, reason);
        // At most two lines are shown. Once the height is cut the block has to be centred on the
        // row again.
        text.setHeight(std::min(text.height(), fm.lineSpacing() * 2));
        text.moveTop(midY - text.height() / 2);
        QPainterPath back;
        back.addRoundedRect(text.adjusted(-3, -1, 3, 1), 3, 3);
        // Filled with the window's colour to hide the dashed line behind the words.
        p.fillPath(back, window);
        p.setPen(secondary);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, reason);
    } else if (m.value) {
        const double G = xOf(*m.value);
        // Compares the ends as printed, not as numbers: if both print alike, a band would carry
        // the same figure twice, so the row says "all the same" instead.
        const bool band = m.spread && F(m.spread->q05) != F(m.spread->q95);
        if (band) {
            const double xl = xOf(m.spread->q05), xh = xOf(m.spread->q95);
            QPainterPath shape;
            // At least 2 wide about its middle: ends at 300 and 301 give a band from 299.5 to
            // 301.5.
            const double bw = std::max(xh - xl, 2.0);
            shape.addRoundedRect(QRectF((xl + xh) / 2 - bw / 2, midY - 13, bw, 26), 5, 5);
            p.fillPath(shape, Palette::quaternary(pal));
            if (!m.runs.empty()) {
                p.setPen(Qt::NoPen);
                p.setBrush(Palette::accentInk(pal));
                const double dot = 3;
                // The cloud's points are relative to the plot's left edge and to a strip 30 high
                // centred on the row, hence both offsets.
                for (const QPointF& d : kit::GlanceShapes::dotCloud(m.runs, {lo_, hi_}, dot, w, 30))
                    p.drawEllipse(QPointF(plotLeft() + d.x(), midY - 15 + d.y()), dot / 2, dot / 2);
            }
            p.setFont(Fonts::legible(Fonts::style(TextStyle::caption2)));
            p.setPen(secondary);
            dumbbellCentred(p, QPointF(xl, midY + 20), F(m.spread->q05));
            dumbbellCentred(p, QPointF(xh, midY + 20), F(m.spread->q95));
        }
        if (m.base) {
            p.setPen(QPen(tone, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(xOf(*m.base), midY), QPointF(G, midY));
        }
        // An outline in the window's colour sets the dot off from the line and band under it.
        p.setPen(QPen(window, 2));
        p.setBrush(band ? Palette::primary(pal) : tone);
        p.drawEllipse(QPointF(G, midY), 5, 5);
        if (!m.spread) {
            p.setFont(Fonts::legible(Fonts::style(TextStyle::caption2)));
            p.setPen(tone);
            // Near the run's dashed line, a text above the dot would be crossed by it, so it moves
            // to the side away from the line: a dot at 300 with the run at 310 puts it at 270.
            if (run_ && std::abs(xOf(*run_) - G) < 24)
                dumbbellCentred(p, QPointF(G < xOf(*run_) ? G - 30 : G + 30, midY), F(m.value));
            else
                dumbbellCentred(p, QPointF(G, midY - 14), F(m.value));
        } else if (!band) {
            size_t n = m.runs.size();
            // Without runs in the move, the number comes from the result: the shifts for the
            // starts test, 20 when unset, and the run count for the others.
            if (n == 0)
                n = size_t(m.test == kit::StressMove::Test::starts ? result_.starts.shifts.value_or(20) : result_.runs);
            p.setFont(caption);
            p.setPen(secondary);
            // Past 60% of the plot the note goes to the left of the dot, to keep clear of the
            // change column.
            const double dx = G > plotLeft() + 0.6 * w ? -76 : 76;
            dumbbellCentred(p, QPointF(G + dx, midY), QStringLiteral("\u00D7%1, all the same").arg(n));
        }
    }

    // The change at the right.
    QFont change = Fonts::figures(Fonts::style(TextStyle::callout));
    change.setWeight(QFont::DemiBold);
    p.setFont(change);
    p.setPen(tone);
    // Drawn after every branch above, so a row that shows only a reason has its change text as
    // well.
    p.drawText(QRectF(width() - changeWidth, top, changeWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
               dumbbellText(kit::RobustnessTexts::stressChange(m, metric_)));
}

}  // namespace qm::app
