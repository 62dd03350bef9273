/*
 * Paints a small fixed-size picture of one trading rule, chosen by the rule's diagram kind. The
 * paint handler draws each kind at hard-coded widget coordinates; only the haircut rows take their
 * positions from the widget's height. The helpers for labels, candles and dashed pens leave their
 * settings on the shared painter, so each later step sets the pen and brush it needs. The haircut
 * and volume geometry sits in small functions apart from the painting, which turn a fraction into
 * a length, an offset or a text.
 */
#include "app/Results/RuleDiagram.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/Design/Palette.h"

namespace qm::app {

namespace {

// Says which point of the text's box the given position is: its centre, the middle of its left
// edge, or its bottom right corner.
enum class Anchor { centre, leading, bottomTrailing };

// `halo`: the text stands on a thin ring of the window's colour, so it reads where it meets a bar.
void ruleLabel(QPainter& p, QPointF at, const QString& text, const QColor& color, Anchor anchor, bool semibold = false,
               std::optional<QColor> halo = std::nullopt) {
    // The font set here stays on the painter, so size and weight are both set again on each call;
    // otherwise one semibold label would make the next one semibold too.
    QFont f = p.font();
    f.setPixelSize(10);
    f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double w = fm.horizontalAdvance(text) + 1, h = fm.height();
    QRectF box;
    switch (anchor) {
        case Anchor::centre: box = QRectF(at.x() - w / 2, at.y() - h / 2, w, h); break;
        case Anchor::leading: box = QRectF(at.x(), at.y() - h / 2, w, h); break;
        case Anchor::bottomTrailing: box = QRectF(at.x() - w, at.y() - h, w, h); break;
    }
    if (halo) {
        // The text's outline where drawText would set it: centred in the box, on its baseline.
        const double x = box.center().x() - fm.horizontalAdvance(text) / 2;
        const double baseline = box.center().y() - fm.height() / 2 + fm.ascent();
        QPainterPath path;
        path.addText(QPointF(x, baseline), f, text);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the glyph outline, so about 1.5 of its 3 units show outside the
        // letters. It has to be stroked before the text, which then covers the inner half.
        p.strokePath(path, QPen(*halo, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.restore();
    }
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

// `x` is where the wick runs; callers pass the middle of `body`, as with 28 for a body from 22 to
// 34.
void ruleCandle(QPainter& p, const QPalette& pal, double x, double wickTop, double wickBottom, QRectF body) {
    p.setPen(QPen(Palette::secondary(pal), 1.2));
    p.drawLine(QPointF(x, wickTop), QPointF(x, wickBottom));
    QPainterPath path;
    path.addRoundedRect(body, 1.5, 1.5);
    p.fillPath(path, Palette::tertiary(pal));
}

// `on` and `off` are lengths in the painter's units, but Qt counts a dash pattern in pen widths,
// hence the division: 3 at width 1.5 becomes 2 widths. The flat cap keeps dashes at that length,
// since other caps would lengthen them into the gaps.
QPen ruleDashed(const QColor& color, double width, double on, double off) {
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap);
    pen.setDashPattern({on / width, off / width});
    return pen;
}

}  // namespace

RuleDiagram::RuleDiagram(const kit::Assumption& rule, QWidget* parent) : QWidget(parent), rule_(rule) {
    setFixedSize(frameWidth, frameHeight);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

// Rows share the height equally but are never taller than 19: at height 60, two rows get 19 each
// and four get 15. No rows gives 0 instead of a division by zero.
double RuleDiagram::haircutRowHeight(double height, size_t n) { return n == 0 ? 0 : std::min(height / double(n), 19.0); }

// Centres the whole block of rows in the height. At height 60 with two rows of 19, 11 is left
// above, so the centres are 20.5 and 39.5.
double RuleDiagram::haircutRowCentre(double height, size_t n, size_t i) {
    const double h = haircutRowHeight(height, n);
    return (height - h * double(n)) / 2 + h / 2 + h * double(i);
}

// A full cut is 64 wide and a half cut 32. The width never falls below 1, so a zero, tiny or
// non-finite cut still shows a sliver.
double RuleDiagram::haircutBarWidth(double cut) {
    if (!std::isfinite(cut) || cut <= 0) return 1;
    if (cut > 1) return 64;
    return std::max(64 * cut, 1.0);
}

// Follows the bar's length but may be 0, as the text needs no minimum. The finite check comes
// first because clamp would let NaN through.
double RuleDiagram::haircutValueOffset(double cut) {
    if (!std::isfinite(cut)) return 0;
    return std::clamp(64 * cut, 0.0, 64.0);
}

// A cut of 1 or more reads as a word, a smaller one as a whole percentage in the user's locale, so
// 0.35 gives 35 and the percent sign.
QString RuleDiagram::haircutText(double cut) {
    if (!std::isfinite(cut)) return QString::fromUtf8("\u2014");
    if (cut >= 1) return QStringLiteral("all");
    return QLocale().toString(cut * 100, 'f', 0) + QLocale().percent();
}

// Height of the part of the order that fills, from 2 to 8. A cap of 0.05 gives 4, 0.01 is raised
// to 2, and 0.1 or more gives 8.
double RuleDiagram::volumeFill(double cap) { return cap * 10 > 1 ? 8 : std::max(cap * 80, 2.0); }

void RuleDiagram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    using D = kit::Assumption::Diagram;
    switch (rule_.diagram) {
        case D::none: return;
        case D::fill: {
            ruleCandle(p, pal, 28, 6, 42, QRectF(22, 14, 12, 20));
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::primary(pal));
            p.drawEllipse(QRectF(37, 13, 6, 6));
            ruleLabel(p, QPointF(30, 52), QStringLiteral("close"), Palette::secondary(pal), Anchor::centre);
            if (rule_.fill == core::FillTiming::sameCloseApprox) {
                p.setPen(ruleDashed(Palette::accentInk(pal), 1.4, 2, 2));
                p.setBrush(Qt::NoBrush);
                // This ring shares its centre, (40, 16), with the close dot, marking the close
                // itself as the fill; no second candle is drawn.
                p.drawEllipse(QRectF(34, 10, 12, 12));
                ruleLabel(p, QPointF(52, 16), QStringLiteral("fills here,"), Palette::accentInk(pal), Anchor::leading);
                ruleLabel(p, QPointF(52, 29), QStringLiteral("approximately"), Palette::accentInk(pal), Anchor::leading);
                return;
            }
            // Any timing other than the two tested by name is drawn as the next close.
            const bool open = rule_.fill == core::FillTiming::nextOpen;
            ruleCandle(p, pal, 90, 10, 46, QRectF(84, 20, 12, 18));
            QPainterPath arrow;
            arrow.moveTo(46, 14);
            arrow.quadTo(QPointF(64, 2), open ? QPointF(74, 21) : QPointF(102, 27));
            p.setPen(ruleDashed(Palette::accentInk(pal), 1.4, 3, 2));
            // The dot's solid brush is still set, and drawPath would fill the area inside the
            // curve with it.
            p.setBrush(Qt::NoBrush);
            p.drawPath(arrow);
            p.setPen(QPen(Palette::primary(pal), 1.5));
            // As on a bar chart, the open is a tick to the left of the body and the close a tick
            // to the right; the fill dot sits at the tick's outer end.
            if (open) p.drawLine(QPointF(84, 26), QPointF(77, 26));
            else p.drawLine(QPointF(96, 32), QPointF(103, 32));
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::accent(pal));
            p.drawEllipse(open ? QRectF(74.5, 22.5, 7, 7) : QRectF(98.5, 28.5, 7, 7));
            ruleLabel(p, QPointF(90, 52), open ? QStringLiteral("next open") : QStringLiteral("next close"),
                      Palette::secondary(pal), Anchor::centre);
            return;
        }
        case D::sameBar: {
            const bool stop = rule_.stopFirst;
            p.setPen(ruleDashed(Palette::gainInk(pal), 1.2, 4, 3));
            p.drawLine(QPointF(6, 14), QPointF(118, 14));
            p.setPen(ruleDashed(Palette::lossInk(pal), 1.2, 4, 3));
            p.drawLine(QPointF(6, 46), QPointF(118, 46));
            ruleLabel(p, QPointF(118, 12), stop ? QStringLiteral("target") : QStringLiteral("target wins"),
                      Palette::gainInk(pal), Anchor::bottomTrailing, !stop);
            ruleLabel(p, QPointF(118, 44), stop ? QStringLiteral("stop wins") : QStringLiteral("stop"),
                      Palette::lossInk(pal), Anchor::bottomTrailing, stop);
            // The wick runs from 5 to 53 and so crosses both levels, at 14 and 46: one bar touches
            // target and stop. The solid dot marks the level that wins, the hollow ring the other.
            ruleCandle(p, pal, 44, 5, 53, QRectF(38, 20, 12, 18));
            if (stop) {
                p.setPen(Qt::NoPen);
                p.setBrush(Palette::loss(pal));
                p.drawEllipse(QRectF(39.5, 41.5, 9, 9));
                p.setPen(QPen(Palette::gainInk(pal), 1.4));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(40, 10, 8, 8));
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(Palette::accent(pal));
                p.drawEllipse(QRectF(39.5, 9.5, 9, 9));
                p.setPen(QPen(Palette::lossInk(pal), 1.4));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(40, 42, 8, 8));
            }
            return;
        }
        case D::totalLoss:
        case D::haircuts: {
            std::vector<std::pair<std::string, double>> cuts = rule_.haircuts;
            // A total loss is drawn as a single full haircut, replacing the rule's own list: one
            // bar 64 wide.
            if (rule_.diagram == D::totalLoss) cuts = {{"Every", 1.0}};
            const double height = this->height();
            for (size_t i = 0; i < cuts.size(); ++i) {
                const double y = haircutRowCentre(height, cuts.size(), i);
                const double cut = cuts[i].second;
                QPainterPath bar;
                // Bars start at 40 and are 10 high whatever the row height, so rows need at least
                // 10 each to stay apart.
                bar.addRoundedRect(QRectF(40, y - 5, haircutBarWidth(cut), 10), 2, 2);
                p.fillPath(bar, Palette::withAlpha(Palette::loss(pal), 0.85));
                // Over its bar's start, where a long name reaches it.
                ruleLabel(p, QPointF(0, y), QString::fromStdString(cuts[i].first), Palette::secondary(pal), Anchor::leading,
                          false, pal.color(QPalette::Window));
                // Starts 4 past the bar's end: a cut of 0.5 ends its bar at 72 and puts the text
                // at 76.
                ruleLabel(p, QPointF(44 + haircutValueOffset(cut), y), haircutText(cut), Palette::primary(pal),
                          Anchor::leading);
            }
            return;
        }
        case D::volume: {
            // The bars either side of the order stay below its label, which is wider than the gaps
            // beside the order's bar: the label never sits on a bar.
            const QRectF bars[] = {{6, 10, 14, 40}, {26, 18, 14, 32}, {46, 28, 14, 22}, {66, 42, 14, 8}, {86, 26, 14, 24}};
            // Each bar's top and height add up to 50, the baseline drawn below.
            for (const auto& r : bars) {
                QPainterPath path;
                path.addRoundedRect(r, 1.5, 1.5);
                p.fillPath(path, Palette::quaternary(pal));
            }
            p.setPen(QPen(Palette::quaternary(pal), 1));
            p.drawLine(QPointF(2, 50), QPointF(118, 50));
            // Without a cap the order is one solid block, standing just above the fourth bar,
            // whose top is at 42.
            if (!rule_.volumeCap) {
                QPainterPath order;
                order.addRoundedRect(QRectF(66, 24, 14, 17), 1.5, 1.5);
                p.fillPath(order, Palette::accent(pal));
                ruleLabel(p, QPointF(73, 17), QStringLiteral("order"), Palette::accentInk(pal), Anchor::centre, false,
                          pal.color(QPalette::Window));
                return;
            }
            // The order spans 24 to 42 and is split at 42 - f. With f at 4, the solid part runs
            // from 38 to 42 and the dashed, cut part from 24 to 38. As f is at most 8, the dashed
            // part keeps a height of at least 10.
            const double f = volumeFill(*rule_.volumeCap);
            QPainterPath filled;
            filled.addRoundedRect(QRectF(66, 42 - f, 14, f), 1.5, 1.5);
            p.fillPath(filled, Palette::accent(pal));
            p.setPen(ruleDashed(Palette::tertiary(pal), 1, 2, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(66, 24, 14, 18 - f), 1.5, 1.5);
            ruleLabel(p, QPointF(73, 17), QStringLiteral("cut"), Palette::warningInk(pal), Anchor::centre, false,
                      pal.color(QPalette::Window));
            return;
        }
    }
}

}  // namespace qm::app
