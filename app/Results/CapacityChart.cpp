/*
 * Lays out and paints a capacity test in two coordinate systems: the widget's points, and the
 * plot's points, whose x starts captionWidth further right. Painting, hovering and label placing
 * each work out the geometry again from result_ and the current width, so they agree after a
 * resize. Labels are settled in order: cagrLabelBoxes places each dot's figure, noCapBox steers
 * the dashed line's label around the last of them, and paintEvent draws at the resulting centres.
 * The public box queries run the same steps and shift the answer back into widget points.
 */
#include "app/Results/CapacityChart.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/ViewCommands.h"
#include "kit/Design/Format.h"
#include "kit/Results/CapacityResult.h"

namespace qm::app {

namespace {

QString capacityQ(const std::string& s) { return QString::fromStdString(s); }

// The box a text centred on `centre` takes in `font`.
QRectF capacityBox(const QFont& font, QPointF centre, const QString& text) {
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text) + 2, h = fm.height();
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

// The painter's current font also sizes the box, so the caller sets it first. A label lands
// exactly in the box measured for it only if both use the same font.
void capacityText(QPainter& p, QPointF centre, const QString& text, const QColor& color) {
    p.setPen(color);
    p.drawText(capacityBox(p.font(), centre, text), Qt::AlignCenter, text);
}

QFont capacityFigures() { return Fonts::figures(Fonts::style(TextStyle::caption2)); }

// "no cap +14.5%": the run's own CAGR, under the dashed line.
QString noCapText(double baseline) { return "no cap " + capacityQ(kit::Format::signedPercent(baseline, 1)); }

// How far, across x, the segment from `a` to `b` runs inside `box`.
double crossing(QPointF a, QPointF b, const QRectF& box) {
    if (a.x() > b.x()) std::swap(a, b);
    const double left = std::max(a.x(), box.left()), right = std::min(b.x(), box.right());
    if (right <= left) return 0;
    // An almost vertical segment would divide by nearly zero here, so it takes the y of its left
    // end.
    const auto yAt = [&](double x) { return b.x() - a.x() < 1e-9 ? a.y() : a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()); };
    const double y0 = yAt(left), y1 = yAt(right);
    const double low = std::min(y0, y1), high = std::max(y0, y1);
    if (high < box.top() || low > box.bottom()) return 0;
    // The part of the run across x whose y lies inside the box.
    if (high - low < 1e-9) return right - left;
    // Scales the overlap across x by the share of the height inside the box: a line from (0, 0) to
    // (10, 10) through a box 10 wide and 5 high at the origin gives 10 * 5 / 10, plus 0.001. That
    // extra keeps a line that merely touches an edge above zero, so cagrLabelBoxes does not take
    // the place for clear.
    const double inside = std::min(high, box.bottom()) - std::max(low, box.top());
    return (right - left) * std::max(0.0, inside) / (high - low) + 1e-3;
}

}  // namespace

CapacityChart::CapacityChart(core::CapacityTest result, core::Currency currency, QWidget* parent)
    : QWidget(parent), result_(std::move(result)), currency_(std::move(currency)) {
    setFixedHeight(int(kit::CapacityResult::Geometry::height));
    // Each column holds its figures side by side with its neighbours': the CAGR, the cut and the
    // starting cash each fit its width with a little air.
    const QFontMetricsF figures(capacityFigures()), cash(Fonts::figures(Fonts::style(TextStyle::caption)));
    double widest = 0;
    for (const auto& s : result_.scales) {
        if (s.run.cagr) widest = std::max(widest, figures.horizontalAdvance(capacityQ(kit::Format::signedPercent(*s.run.cagr, 1))));
        widest = std::max(widest, figures.horizontalAdvance(capacityQ(kit::Format::percent(s.cut, 1))));
        widest = std::max(widest, cash.horizontalAdvance(capacityQ(kit::CapacityResult::compactCash(s.initialCash, currency_))));
    }
    // With a widest figure of 42 and five columns this is 50 * 5 = 250, and the minimum width
    // becomes 52 + 250 = 302. Few columns still get 120 points of plot, and many stop at 720,
    // where the minimum meets the maximum.
    const int columns = int(std::ceil((widest + 8) * double(result_.scales.size())));
    setMinimumWidth(std::min(720, captionWidth + std::max(120, columns)));
    setMaximumWidth(720);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Capacity chart"));
    copyCommand(this, [this] { return copyText(); });
}

QString CapacityChart::copyText() const { return capacityQ(kit::CapacityResult::copyText(result_, currency_)); }

QString CapacityChart::helpAt(QPoint point) const {
    const double x = point.x() - captionWidth;
    const auto g = kit::CapacityResult::Geometry::of(result_, width() - captionWidth);
    // The sign is checked before the cast, since a negative double has no defined value as size_t,
    // and the slot before the division. With slots 60 wide, x = 148 gives 2.47 and so column 2.
    if (x < 0 || result_.scales.empty() || g.slot <= 0) return {};
    const size_t column = size_t(x / g.slot);
    if (column >= result_.scales.size()) return {};
    return capacityQ(kit::CapacityResult::help(result_.scales[column], currency_));
}

// Returns one box per scale, in the scales' order; a column without a CAGR keeps an empty box, so
// callers can index by column. Each figure tries up to six places around its dot and keeps the
// first that no line crosses, or else the one crossed over the shortest run.
std::vector<QRectF> CapacityChart::cagrLabelBoxes() const {
    using kit::CapacityResult::Geometry;
    const auto g = Geometry::of(result_, width() - captionWidth);
    const QFont font = capacityFigures();
    std::vector<QRectF> boxes(result_.scales.size());
    // All dots are placed before any label, because a label is tested against the line to the next
    // dot as well as the previous one.
    std::vector<std::optional<QPointF>> dots(result_.scales.size());
    for (size_t i = 0; i < result_.scales.size(); ++i)
        if (const auto& c = result_.scales[i].run.cagr) dots[i] = QPointF(g.x(i), g.y(*c));
    for (size_t i = 0; i < dots.size(); ++i) {
        if (!dots[i]) continue;
        const QString label = capacityQ(kit::Format::signedPercent(*result_.scales[i].run.cagr, 1));
        // The line to the dots either side and the dashed line of the run's own CAGR, each as a
        // segment; how far they run through a box.
        const auto crossed = [&](const QRectF& box) {
            double run = 0;
            // Counts down with an unsigned index: the test comes before the decrement, so i = 0
            // skips the loop. Columns without a CAGR are passed over, just as paintEvent's line
            // joins the dots on either side of them.
            for (size_t j = i; j-- > 0;)
                if (dots[j]) {
                    run += crossing(*dots[j], *dots[i], box);
                    break;
                }
            for (size_t j = i + 1; j < dots.size(); ++j)
                if (dots[j]) {
                    run += crossing(*dots[i], *dots[j], box);
                    break;
                }
            if (g.baseline) {
                const double y = g.y(*g.baseline);
                run += crossing(QPointF(0, y), QPointF(width() - captionWidth, y), box);
            }
            return run;
        };
        // Below, the label keeps clear of the cut's figure over its bar.
        const auto& s = result_.scales[i];
        // This centre must follow the one paintEvent uses for the cut's figure, or the labels
        // would avoid the wrong place.
        const QRectF cutBox = capacityBox(font, QPointF(g.x(i), Geometry::floor - g.barHeight(s.cut) - 8),
                                          capacityQ(kit::Format::percent(s.cut, 1)));
        // Above the dot, else below it, else each a little farther off: the first place no line
        // runs through, or the least crossed.
        std::optional<QRectF> best;
        double least = 0;
        for (const double off : {0.0, 3.0, 6.0}) {
            for (const bool up : {true, false}) {
                const QRectF box = capacityBox(font, *dots[i] + QPointF(0, up ? -12 - off : 13 + off), label);
                // The first place, straight above the dot, is never skipped, even when it reaches
                // over the top edge, so best holds a box when it is read after the loops. Farther
                // places above must stay inside the top, and places below must end before the
                // cut's figure begins.
                if (up ? off > 0 && box.top() < 0 : box.intersects(cutBox) || box.bottom() >= cutBox.top()) continue;
                const double run = crossed(box);
                if (!best || run < least) best = box, least = run;
                if (run <= 0) break;
            }
            if (best && least <= 0) break;
        }
        boxes[i] = *best;
    }
    return boxes;
}

QRectF CapacityChart::cagrLabelBox(size_t column) const {
    const auto boxes = cagrLabelBoxes();
    if (column >= boxes.size() || boxes[column].isEmpty()) return {};
    return boxes[column].translated(captionWidth, 0);
}

QRectF CapacityChart::noCapBox(const std::vector<QRectF>& labelBoxes) const {
    const double width = this->width() - captionWidth;
    const auto g = kit::CapacityResult::Geometry::of(result_, width);
    if (!g.baseline) return {};
    // At the right end, unless a dot's label there sits on it; then at the left end. Either way
    // the whole label stays inside the chart.
    const QFont font = capacityFigures();
    const QString text = noCapText(*g.baseline);
    const double half = capacityBox(font, {}, text).width() / 2;
    const double labelY = g.y(*g.baseline) + 9;
    // Tests the right end, where the label's centre is width - half. With a width of 400 and a
    // half of 40 that is 360, so a last dot at x = 370 is within the 60 allowed; if its figure or
    // the dot itself is also near labelY, the label moves to x = 40. Indexing needs one label box
    // per scale.
    auto crowded = [&](size_t column) {
        const auto& c = result_.scales[column].run.cagr;
        return c && std::fabs(g.x(column) - (width - half)) < half + 20 &&
               (std::fabs(labelBoxes[column].center().y() - labelY) < 14 || std::fabs(g.y(*c) - labelY) < 10);
    };
    const bool left = !result_.scales.empty() && crowded(result_.scales.size() - 1);
    return capacityBox(font, QPointF(left ? half : width - half, labelY), text);
}

QRectF CapacityChart::noCapLabelBox() const { return noCapBox(cagrLabelBoxes()).translated(captionWidth, 0); }

bool CapacityChart::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = helpAt(help->pos());
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

void CapacityChart::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, [this] { QApplication::clipboard()->setText(copyText()); });
    menu.exec(e->globalPos());
}

void CapacityChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    using kit::CapacityResult::Geometry;

    // The caption column names the two bands.
    p.setFont(Fonts::style(TextStyle::caption));
    p.setPen(Palette::secondary(pal));
    p.drawText(QRectF(0, 0, captionWidth, 110), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("CAGR"));
    p.drawText(QRectF(0, 110, captionWidth, 56), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Cut by\nthe cap"));

    // From here on x = 0 is the plot's left edge, the system the geometry and the label boxes use.
    p.translate(captionWidth, 0);
    const double width = this->width() - captionWidth;
    const auto g = Geometry::of(result_, width);

    p.setPen(QPen(Palette::quaternary(pal), 1));
    p.drawLine(QPointF(0, g.y(0)), QPointF(width, g.y(0)));

    QFont caption2 = capacityFigures();
    const std::vector<QRectF> labelBoxes = cagrLabelBoxes();
    if (g.baseline) {
        QPen dashed(Palette::benchmark(pal), 1.2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt counts dashes in pen widths, so dividing by 1.2 gives dashes of 4 points and gaps of
        // 3.
        dashed.setDashPattern({4 / 1.2, 3 / 1.2});
        p.setPen(dashed);
        p.drawLine(QPointF(0, g.y(*g.baseline)), QPointF(width, g.y(*g.baseline)));
        p.setFont(caption2);
        capacityText(p, noCapBox(labelBoxes).center(), noCapText(*g.baseline), Palette::secondary(pal));
    }

    // The path is drawn before the dots, whose window-coloured rims then set them off from it.
    QPainterPath line;
    bool started = false;
    for (size_t i = 0; i < result_.scales.size(); ++i) {
        const auto& c = result_.scales[i].run.cagr;
        if (!c) continue;
        const QPointF at(g.x(i), g.y(*c));
        if (started) line.lineTo(at);
        else line.moveTo(at);
        started = true;
    }
    p.setPen(QPen(Palette::accent(pal), 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);

    // Compared as text, so a CAGR that rounds to the same figure as zero gets the neutral ink
    // instead of a gain's or a loss's.
    const QString zero = capacityQ(kit::Format::signedPercent(0.0, 1));
    const double barWidth = g.barWidth();
    for (size_t i = 0; i < result_.scales.size(); ++i) {
        const auto& s = result_.scales[i];
        const double x = g.x(i);
        if (s.run.cagr) {
            const double c = *s.run.cagr, y = g.y(c);
            p.setPen(QPen(pal.color(QPalette::Window), 2));
            p.setBrush(Palette::accent(pal));
            p.drawEllipse(QPointF(x, y), 4, 4);
            const QString label = capacityQ(kit::Format::signedPercent(c, 1));
            const QColor ink = label == zero ? Palette::secondary(pal) : c > 0 ? Palette::gainInk(pal) : Palette::lossInk(pal);
            p.setFont(caption2);
            capacityText(p, labelBoxes[i].center(), label, ink);
        }
        const double h = g.barHeight(s.cut);
        if (h > 0) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(x - barWidth / 2, Geometry::floor - h, barWidth, h), 2, 2);
            p.fillPath(bar, Palette::warning(pal));
        }
        // Outside the test for h, so a column without a bar still shows its figure, 8 points above
        // the floor when h is 0.
        p.setFont(caption2);
        capacityText(p, QPointF(x, Geometry::floor - h - 8), capacityQ(kit::Format::percent(s.cut, 1)),
                     Palette::warningInk(pal));
        p.setFont(Fonts::figures(Fonts::style(TextStyle::caption)));
        capacityText(p, QPointF(x, Geometry::cashY), capacityQ(kit::CapacityResult::compactCash(s.initialCash, currency_)),
                     Palette::secondary(pal));
    }
    // Drawn last, so the floor line lies over the feet of the bars.
    p.fillRect(QRectF(0, Geometry::floor - 0.5, width, 1), Palette::quaternary(pal));
}

}  // namespace qm::app
