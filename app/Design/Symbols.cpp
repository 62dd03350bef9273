/*
 * Draws the application's symbols as vector shapes and hands them out as pixmaps and icons. A name
 * is looked up in symbolTable(), which gives a painter function; each such function measures in
 * fractions of its rectangle's width, so one drawing serves every size. Symbols::pixmap() is where
 * they are run: it opens a transparent layer and calls the function, and both Symbols::paint() and
 * the icon engine take their pictures from it. The layer matters because some shapes erase pixels
 * to form their marks. Icons redraw themselves in a matching colour when the application's palette
 * changes.
 */
#include "app/Design/Symbols.h"
#include <QGuiApplication>
#include <QIconEngine>
#include <vector>

#include "app/Design/AppearanceInks.h"

#include <QHash>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>

namespace qm::app {

namespace {

using SymbolPainter = void (*)(QPainter&, const QRectF&, const QColor&);

// Base of the round symbols. Filled, the disc touches the edges of `r`; outlined, it is drawn
// smaller so that the stroke stays inside. The pen and brush are left changed, so a caller drawing
// on top sets its own.
void symbolCircle(QPainter& p, const QRectF& r, const QColor& c, bool fill) {
    if (fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
    } else {
        p.setPen(QPen(c, r.width() * 0.09));
        p.setBrush(Qt::NoBrush);
    }
    // Half of the 0.09 stroke falls outside the ellipse's line, and 0.05 is just more than that
    // half: at a width of 100 the pen is 9, the inset 5, and the stroke ends 0.5 inside the edge.
    const double inset = fill ? 0 : r.width() * 0.05;
    p.drawEllipse(r.adjusted(inset, inset, -inset, -inset));
}

// Cuts a mark out of a filled shape by drawing it in the clear composition mode.
void symbolCut(QPainter& p, const std::function<void()>& draw) {
    // The clear mode empties the pixels that are covered, whatever the ink's colour, so callers
    // pass an opaque black only to get full coverage. The save and restore bring back the normal
    // mode together with the caller's pen, brush and font; without them, later strokes would erase
    // too. On a surface that already holds other drawing, that drawing would be erased as well.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    draw();
    p.restore();
}

void symbolInfo(QPainter& p, const QRectF& r, const QColor& c, bool fill) {
    symbolCircle(p, r, c, fill);
    // The letter's dot and stem are written once and used in two ways: cut out of the filled disc,
    // or drawn in the symbol's colour inside the ring. At a width of 100 the dot is centred 30
    // below the top with radius 7, and the stem runs from 42 to 78.
    auto mark = [&](const QColor& ink) {
        const double w = r.width();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(r.center().x(), r.top() + w * 0.3), w * 0.07, w * 0.07);
        p.drawRoundedRect(QRectF(r.center().x() - w * 0.06, r.top() + w * 0.42, w * 0.12, w * 0.36), w * 0.03,
                          w * 0.03);
    };
    if (fill)
        symbolCut(p, [&] { mark(Qt::black); });
    else
        mark(c);
}

void symbolTriangle(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    QPainterPath path;
    path.moveTo(r.center().x(), r.top() + w * 0.06);
    path.lineTo(r.right() - w * 0.02, r.bottom() - w * 0.08);
    path.lineTo(r.left() + w * 0.02, r.bottom() - w * 0.08);
    path.closeSubpath();
    // The pen has the fill's own colour: it is there for its round joins, which soften the three
    // corners of the solid triangle.
    p.setPen(QPen(c, w * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPath(path);
    // The exclamation mark is cut after the triangle is filled, since a later fill would cover it.
    // Its bar runs from 0.32 to 0.65 of the width and its dot is centred at 0.76.
    symbolCut(p, [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(r.center().x() - w * 0.055, r.top() + w * 0.32, w * 0.11, w * 0.33), w * 0.03, w * 0.03);
        p.drawEllipse(QPointF(r.center().x(), r.top() + w * 0.76), w * 0.065, w * 0.065);
    });
}

void symbolOctagon(QPainter& p, const QRectF& r, const QColor& c) {
    QPolygonF oct;
    // `k` is how much each corner loses. At 0.29 the eight sides come out nearly equal: a straight
    // side is 1 - 2 × 0.29 = 0.42 of the width, a slanted one 0.29 × √2, about 0.41.
    const double w = r.width(), k = w * 0.29;
    oct << QPointF(r.left() + k, r.top()) << QPointF(r.right() - k, r.top()) << QPointF(r.right(), r.top() + k)
        << QPointF(r.right(), r.bottom() - k) << QPointF(r.right() - k, r.bottom()) << QPointF(r.left() + k, r.bottom())
        << QPointF(r.left(), r.bottom() - k) << QPointF(r.left(), r.top() + k);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(oct);
    symbolCut(p, [&] {
        p.setPen(QPen(Qt::black, w * 0.12, Qt::SolidLine, Qt::RoundCap));
        // The cross keeps 0.32 of the width from each edge, so it spans the middle 0.36 and leaves
        // the octagon's rim whole.
        const double a = w * 0.32;
        p.drawLine(QPointF(r.left() + a, r.top() + a), QPointF(r.right() - a, r.bottom() - a));
        p.drawLine(QPointF(r.right() - a, r.top() + a), QPointF(r.left() + a, r.bottom() - a));
    });
}

void symbolCheck(QPainter& p, const QRectF& r, const QColor& c) {
    symbolCircle(p, r, c, true);
    // The tick is a hole in the disc, so whatever lies behind the symbol shows through it and no
    // second colour is needed.
    symbolCut(p, [&] {
        const double w = r.width();
        p.setPen(QPen(Qt::black, w * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPolygonF tick;
        tick << QPointF(r.left() + w * 0.28, r.top() + w * 0.52) << QPointF(r.left() + w * 0.44, r.top() + w * 0.68)
             << QPointF(r.left() + w * 0.72, r.top() + w * 0.34);
        p.drawPolyline(tick);
    });
}

// A shackle drawn as a stroked path and a solid body over its lower end. `open` moves the shackle
// to the right and up and leaves out its right leg, so that side hangs free; the body is the same
// in both states.
void symbolLock(QPainter& p, const QRectF& r, const QColor& c, bool open) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.11, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QRectF shackle(r.left() + w * 0.28, r.top() + w * 0.08, w * 0.44, w * 0.5);
    if (open) shackle.translate(w * 0.2, -w * 0.04);
    QPainterPath arc;
    arc.moveTo(shackle.left(), shackle.center().y() + w * 0.12);
    arc.lineTo(shackle.left(), shackle.center().y());
    // The arc's box is as high as it is wide, which makes a true half circle. It starts at 180
    // degrees, the left side, and the negative sweep takes it clockwise over the top to the right
    // side.
    arc.arcTo(shackle.left(), shackle.top(), shackle.width(), shackle.width(), 180, -180);
    // Closed, both legs end at 0.45 of the width below the top, exactly where the body begins.
    if (!open) arc.lineTo(shackle.right(), shackle.center().y() + w * 0.12);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + w * 0.16, r.top() + w * 0.45, w * 0.68, w * 0.5), w * 0.08, w * 0.08);
}

// Points right, with both arms at 45 degrees: each goes 0.35 of the width across and 0.35 down or
// up. The up and down chevrons are this same drawing turned.
void symbolChevron(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF v;
    v << QPointF(r.left() + w * 0.35, r.top() + w * 0.15) << QPointF(r.left() + w * 0.7, r.center().y())
      << QPointF(r.left() + w * 0.35, r.bottom() - w * 0.15);
    p.drawPolyline(v);
}

// The mirror image of symbolChevron(): 0.35 and 0.7 from the left become 0.65 and 0.3. A change to
// one needs the same change in the other to keep the pair alike.
void symbolChevronLeft(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF v;
    v << QPointF(r.left() + w * 0.65, r.top() + w * 0.15) << QPointF(r.left() + w * 0.3, r.center().y())
      << QPointF(r.left() + w * 0.65, r.bottom() - w * 0.15);
    p.drawPolyline(v);
}

// The tick without a disc, so it may use more of the square than the one in symbolCheck(): from
// 0.18 to 0.82 of the width instead of 0.28 to 0.72.
void symbolTick(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF tick;
    tick << QPointF(r.left() + w * 0.18, r.top() + w * 0.52) << QPointF(r.left() + w * 0.4, r.top() + w * 0.74)
         << QPointF(r.left() + w * 0.82, r.top() + w * 0.26);
    p.drawPolyline(tick);
}

// Only lines are drawn, which no brush affects, so none is set.
void symbolCross(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + w * 0.25, r.top() + w * 0.25), QPointF(r.right() - w * 0.25, r.bottom() - w * 0.25));
    p.drawLine(QPointF(r.right() - w * 0.25, r.top() + w * 0.25), QPointF(r.left() + w * 0.25, r.bottom() - w * 0.25));
}

void symbolShareUp(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double x = r.center().x();
    p.drawLine(QPointF(x, r.top() + w * 0.06), QPointF(x, r.top() + w * 0.6));
    QPolygonF head;
    head << QPointF(x - w * 0.2, r.top() + w * 0.26) << QPointF(x, r.top() + w * 0.06) << QPointF(x + w * 0.2, r.top() + w * 0.26);
    p.drawPolyline(head);
    // The tray is an open line that starts and ends 0.16 of the width from the middle on either
    // side, leaving a gap in its upper edge through which the arrow's shaft passes.
    QPolygonF tray;
    tray << QPointF(x - w * 0.16, r.top() + w * 0.4) << QPointF(r.left() + w * 0.16, r.top() + w * 0.4)
         << QPointF(r.left() + w * 0.16, r.bottom() - w * 0.06) << QPointF(r.right() - w * 0.16, r.bottom() - w * 0.06)
         << QPointF(r.right() - w * 0.16, r.top() + w * 0.4) << QPointF(x + w * 0.16, r.top() + w * 0.4);
    p.drawPolyline(tray);
}

// Three centred lines that get shorter downwards, 0.8, 0.5 and 0.2 of the width long, because each
// is inset further from both sides.
void symbolFunnelLines(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.09, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.3), QPointF(r.right() - w * 0.1, r.top() + w * 0.3));
    p.drawLine(QPointF(r.left() + w * 0.25, r.center().y()), QPointF(r.right() - w * 0.25, r.center().y()));
    p.drawLine(QPointF(r.left() + w * 0.4, r.bottom() - w * 0.3), QPointF(r.right() - w * 0.4, r.bottom() - w * 0.3));
}

// The chevron turned by `degrees` about its centre (90: down, 180: left, 270: up).
void symbolChevronTurned(QPainter& p, const QRectF& r, const QColor& c, double degrees) {
    // The calls read backwards: a point is first moved so that the centre is the origin, then
    // turned, then moved back. Since y runs down, positive degrees turn clockwise, which is why 90
    // makes the right-pointing chevron point down. The restore keeps the turn from reaching later
    // drawing.
    p.save();
    p.translate(r.center());
    p.rotate(degrees);
    p.translate(-r.center());
    symbolChevron(p, r, c);
    p.restore();
}

// A magnifying glass with a plus or a minus in its lens.
void symbolMagnifier(QPainter& p, const QRectF& r, const QColor& c, bool plus) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QPointF lens(r.left() + w * 0.42, r.top() + w * 0.42);
    p.drawEllipse(lens, w * 0.28, w * 0.28);
    // The handle starts just off the lens's rim. The rim's lower right point lies at 0.42 + 0.28 ×
    // 0.707, about 0.62 of the width, and the handle begins at 0.63; the stroke's thickness joins
    // the two.
    p.drawLine(QPointF(r.left() + w * 0.63, r.top() + w * 0.63), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.1));
    p.drawLine(QPointF(lens.x() - w * 0.13, lens.y()), QPointF(lens.x() + w * 0.13, lens.y()));
    // The minus is the horizontal bar alone, and the plus adds the upright one, so the two symbols
    // stay aligned when swapped.
    if (plus) p.drawLine(QPointF(lens.x(), lens.y() - w * 0.13), QPointF(lens.x(), lens.y() + w * 0.13));
}

void symbolArrowDown(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double x = r.center().x();
    // The shaft stops at 0.68 and the head's tip lies at 0.7, so the shaft's round end does not
    // stick out past the tip. The ground line follows at 0.92.
    p.drawLine(QPointF(x, r.top() + w * 0.08), QPointF(x, r.top() + w * 0.68));
    QPolygonF head;
    head << QPointF(x - w * 0.26, r.top() + w * 0.44) << QPointF(x, r.top() + w * 0.7) << QPointF(x + w * 0.26, r.top() + w * 0.44);
    p.drawPolyline(head);
    p.drawLine(QPointF(r.left() + w * 0.14, r.bottom() - w * 0.08), QPointF(r.right() - w * 0.14, r.bottom() - w * 0.08));
}

// A filled disc with an arrow cut through it. The shaft ends 0.28 from the right and the head's
// tip 0.26, so here too the tip stays the outermost point.
void symbolArrowRightCircle(QPainter& p, const QRectF& r, const QColor& c) {
    symbolCircle(p, r, c, true);
    symbolCut(p, [&] {
        const double w = r.width();
        p.setPen(QPen(Qt::black, w * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(r.left() + w * 0.26, r.center().y()), QPointF(r.right() - w * 0.28, r.center().y()));
        QPolygonF head;
        head << QPointF(r.center().x() + w * 0.02, r.top() + w * 0.3) << QPointF(r.right() - w * 0.26, r.center().y())
             << QPointF(r.center().x() + w * 0.02, r.bottom() - w * 0.3);
        p.drawPolyline(head);
    });
}

// One silhouette with no inner line: the tab at the upper left is only the step in the top edge,
// from 0.2 down to 0.3 of the width between x 0.38 and 0.48.
void symbolFolder(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    QPainterPath path;
    path.moveTo(r.left() + w * 0.05, r.top() + w * 0.2);
    path.lineTo(r.left() + w * 0.38, r.top() + w * 0.2);
    path.lineTo(r.left() + w * 0.48, r.top() + w * 0.3);
    path.lineTo(r.right() - w * 0.05, r.top() + w * 0.3);
    path.lineTo(r.right() - w * 0.05, r.bottom() - w * 0.15);
    path.lineTo(r.left() + w * 0.05, r.bottom() - w * 0.15);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void symbolDoc(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.left() + w * 0.2, r.top() + w * 0.08, w * 0.6, w * 0.84), w * 0.08, w * 0.08);
    // The three text lines run from 0.33 to 0.67 of the width, inside a page that spans 0.2 to
    // 0.8.
    for (double y : {0.35, 0.5, 0.65}) p.drawLine(QPointF(r.left() + w * 0.33, r.top() + w * y), QPointF(r.right() - w * 0.33, r.top() + w * y));
}

void symbolChart(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.1), QPointF(r.left() + w * 0.1, r.bottom() - w * 0.1));
    p.drawLine(QPointF(r.left() + w * 0.1, r.bottom() - w * 0.1), QPointF(r.right() - w * 0.08, r.bottom() - w * 0.1));
    QPolygonF line;
    // The y values count from the top, so a smaller one is higher: the curve goes from 0.7 up to
    // 0.45, dips to 0.58 and ends at 0.22, which reads as a rise with one setback.
    line << QPointF(r.left() + w * 0.22, r.top() + w * 0.7) << QPointF(r.left() + w * 0.45, r.top() + w * 0.45)
         << QPointF(r.left() + w * 0.6, r.top() + w * 0.58) << QPointF(r.right() - w * 0.12, r.top() + w * 0.22);
    p.drawPolyline(line);
}

void symbolList(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.09, Qt::SolidLine, Qt::RoundCap));
    for (double y : {0.25, 0.5, 0.75}) {
        // A point takes its shape from the pen: with the round cap it becomes a dot as wide as the
        // stroke, 0.09 of the width.
        p.drawPoint(QPointF(r.left() + w * 0.15, r.top() + w * y));
        p.drawLine(QPointF(r.left() + w * 0.32, r.top() + w * y), QPointF(r.right() - w * 0.1, r.top() + w * y));
    }
}

void symbolCylinder(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.09));
    p.setBrush(Qt::NoBrush);
    const QRectF top(r.left() + w * 0.15, r.top() + w * 0.08, w * 0.7, w * 0.24);
    p.drawEllipse(top);
    // The sides begin at half the height of the top ellipse, where it is widest, rather than at
    // the corners of its box. With the box from 0.08 to 0.32 that is 0.2 below the top.
    p.drawLine(top.bottomLeft() - QPointF(0, top.height() / 2), QPointF(top.left(), r.bottom() - w * 0.2));
    p.drawLine(top.bottomRight() - QPointF(0, top.height() / 2), QPointF(top.right(), r.bottom() - w * 0.2));
    // Angles are in sixteenths of a degree: from the left side, half a turn anticlockwise gives
    // the lower half only. The arc's box is centred 0.2 above the bottom, the height at which the
    // sides end, so the three parts meet.
    p.drawArc(QRectF(top.left(), r.bottom() - w * 0.32, top.width(), top.height()), 180 * 16, 180 * 16);
}

void symbolGear(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.14, Qt::SolidLine, Qt::FlatCap));
    // Eight teeth, 45 degrees apart, each the same short upright line drawn after turning about
    // the centre. Saving and restoring per tooth keeps the turns from adding up.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(r.center());
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, -w * 0.28), QPointF(0, -w * 0.44));
        p.restore();
    }
    p.setPen(QPen(c, w * 0.12));
    p.setBrush(Qt::NoBrush);
    // The ring's stroke is 0.12 wide about a radius of 0.24, so it reaches out to 0.30. The teeth
    // start at 0.28 and therefore overlap it with no gap between.
    p.drawEllipse(r.center(), w * 0.24, w * 0.24);
}

void symbolPlay(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    QPolygonF t;
    // The triangle spans 0.25 to 0.85 of the width, a little right of the middle, because most of
    // its area lies toward its left side.
    t << QPointF(r.left() + w * 0.25, r.top() + w * 0.15) << QPointF(r.right() - w * 0.15, r.center().y())
      << QPointF(r.left() + w * 0.25, r.bottom() - w * 0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(t);
}

void symbolStop(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The square is 0.6 of the width on each side, smaller than the symbol's frame so that it does
    // not look heavier than the play triangle beside it.
    p.drawRoundedRect(r.adjusted(w * 0.2, w * 0.2, -w * 0.2, -w * 0.2), w * 0.06, w * 0.06);
}

void symbolSidebarTrailing(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.08));
    p.setBrush(Qt::NoBrush);
    const QRectF box = r.adjusted(w * 0.08, w * 0.18, -w * 0.08, -w * 0.18);
    p.drawRoundedRect(box, w * 0.08, w * 0.08);
    // The divider stands 0.3 of the symbol's width from the box's right edge. The box itself is
    // 0.84 wide, so the marked panel takes up a little more than a third of it.
    p.drawLine(QPointF(box.right() - w * 0.3, box.top()), QPointF(box.right() - w * 0.3, box.bottom()));
}

// Two diagonal arrows pointing out (expand) or in (collapse).
void symbolDiagonal(QPainter& p, const QRectF& r, const QColor& c, bool out) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF a(r.left() + w * 0.18, r.top() + w * 0.18), b(r.right() - w * 0.18, r.bottom() - w * 0.18);
    p.drawLine(a, b);
    // `dx` and `dy` are signs for the direction in which the two barbs leave the tip. Barbs that
    // run right and down from the upper left end make a head pointing up and left.
    auto head = [&](QPointF tip, double dx, double dy) {
        p.drawLine(tip, tip + QPointF(dx * w * 0.22, 0));
        p.drawLine(tip, tip + QPointF(0, dy * w * 0.22));
    };
    if (out) {
        head(a, 1, 1);
        head(b, -1, -1);
    } else {
        // Inward, the tips sit just short of the centre on either side, 0.06 of the width off it,
        // and their barbs run back toward the corners. The heads then face each other without
        // merging; the diagonal line is the same in both forms.
        const QPointF m1(r.center().x() - w * 0.06, r.center().y() - w * 0.06), m2(r.center().x() + w * 0.06, r.center().y() + w * 0.06);
        head(m1, -1, -1);
        head(m2, 1, 1);
    }
}

void symbolCircleArrows(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = r.adjusted(w * 0.18, w * 0.18, -w * 0.18, -w * 0.18);
    // Two arcs of 140 degrees, from 20 to 160 over the top and from 200 to 340 along the bottom.
    // They leave gaps of 40 degrees at the left and right, where the short strokes below are
    // placed.
    p.drawArc(ring, 20 * 16, 140 * 16);
    p.drawArc(ring, 200 * 16, 140 * 16);
    p.drawLine(QPointF(ring.right(), ring.center().y() - w * 0.12), QPointF(ring.right() + w * 0.1, ring.center().y() - w * 0.24));
    p.drawLine(QPointF(ring.left(), ring.center().y() + w * 0.12), QPointF(ring.left() - w * 0.1, ring.center().y() + w * 0.24));
}

void symbolStack(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // The layers are 0.2 of the width apart but 0.28 high, so each overlaps the next by 0.08.
        // They are outlines without a fill, and the overlapping edges stay visible. The last one
        // ends at 0.9.
        const double y = r.top() + w * (0.22 + 0.2 * i);
        QPolygonF d;
        d << QPointF(r.center().x(), y) << QPointF(r.right() - w * 0.12, y + w * 0.14) << QPointF(r.center().x(), y + w * 0.28)
          << QPointF(r.left() + w * 0.12, y + w * 0.14);
        p.drawPolygon(d);
    }
}

void symbolGrid(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Squares of 0.2 at a pitch of 0.27 leave gaps of 0.07; the last one ends at 0.12 + 2 × 0.27 +
    // 0.2 = 0.86 of the width.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.drawRect(QRectF(r.left() + w * (0.12 + 0.27 * i), r.top() + w * (0.12 + 0.27 * j), w * 0.2, w * 0.2));
}

void symbolClock(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.center(), w * 0.38, w * 0.38);
    // The longer hand points straight up and the shorter one to the right, so the dial shows three
    // o'clock whatever the time is.
    p.drawLine(r.center(), r.center() + QPointF(0, -w * 0.24));
    p.drawLine(r.center(), r.center() + QPointF(w * 0.18, 0));
}

void symbolHourglass(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    const double left = r.left() + w * 0.24, right = r.right() - w * 0.24;
    const double top = r.top() + w * 0.12, bottom = r.bottom() - w * 0.12;
    const QPointF waist(r.center().x(), r.center().y());
    QPainterPath outline;
    outline.moveTo(left - w * 0.06, top);
    outline.lineTo(right + w * 0.06, top);
    outline.moveTo(left - w * 0.06, bottom);
    outline.lineTo(right + w * 0.06, bottom);
    // Each glass wall is a line from an upper corner through the waist to the opposite lower
    // corner, and the two walls cross at the centre.
    outline.moveTo(left, top);
    outline.lineTo(waist);
    outline.lineTo(right, bottom);
    outline.moveTo(right, top);
    outline.lineTo(waist);
    outline.lineTo(left, bottom);
    // The stroker turns the open lines into an area with the same round ends a pen would give.
    // Only as an area can they be united with the sand, which is why no pen draws this symbol.
    QPainterPathStroker stroker;
    stroker.setWidth(w * 0.08);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The sand that has run through; one filled shape, so no pixel is painted twice.
    QPainterPath sand;
    sand.moveTo(waist + QPointF(0, w * 0.08));
    sand.lineTo(right - w * 0.04, bottom - w * 0.02);
    sand.lineTo(left + w * 0.04, bottom - w * 0.02);
    sand.closeSubpath();
    QPainterPath shape = stroker.createStroke(outline).united(sand);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(shape);
}

void symbolDot(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r.center(), r.width() * 0.28, r.width() * 0.28);
}


// ---- Symbols of the run panel, the navigator and their actions ----

QColor symbolFaded(QColor c) {
    // The alpha is scaled, not replaced, so a colour that is already translucent gets fainter
    // still: 0.5 becomes 0.175. The colour comes by value, and the caller's own is unchanged.
    c.setAlphaF(c.alphaF() * 0.35);
    return c;
}

// The pen shared by the outlined symbols from here on: `k` is its thickness as a fraction of the
// symbol's width, with round ends and corners. At a width of 20 the default gives 1.8.
QPen symbolStroke(const QColor& c, const QRectF& r, double k = 0.09) {
    return QPen(c, r.width() * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Filled disc with the cross cut out, as in symbolOctagon() with the same 0.32 inset but a
// slightly thinner stroke.
void symbolXmarkCircle(QPainter& p, const QRectF& r, const QColor& c) {
    symbolCircle(p, r, c, true);
    symbolCut(p, [&] {
        const double a = r.width() * 0.32;
        p.setPen(QPen(Qt::black, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + a, r.top() + a), QPointF(r.right() - a, r.bottom() - a));
        p.drawLine(QPointF(r.right() - a, r.top() + a), QPointF(r.left() + a, r.bottom() - a));
    });
}

void symbolPlus(QPainter& p, const QRectF& r, const QColor& c) {
    // Both bars keep the same distance from the edges, so in a square frame they have equal
    // length, 0.64 of the width.
    const double a = r.width() * 0.18;
    p.setPen(symbolStroke(c, r, 0.11));
    p.drawLine(QPointF(r.center().x(), r.top() + a), QPointF(r.center().x(), r.bottom() - a));
    p.drawLine(QPointF(r.left() + a, r.center().y()), QPointF(r.right() - a, r.center().y()));
}

// Close to symbolFunnelLines() but drawn as a part for symbolFunnelCircle() too, so a change here
// shows in both symbols. Its lines are 0.76, 0.48 and 0.2 of the width long.
void symbolFunnel(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r));
    p.drawLine(QPointF(r.left() + w * 0.12, r.top() + w * 0.28), QPointF(r.right() - w * 0.12, r.top() + w * 0.28));
    p.drawLine(QPointF(r.left() + w * 0.26, r.top() + w * 0.5), QPointF(r.right() - w * 0.26, r.top() + w * 0.5));
    p.drawLine(QPointF(r.left() + w * 0.4, r.top() + w * 0.72), QPointF(r.right() - w * 0.4, r.top() + w * 0.72));
}

void symbolFunnelCircle(QPainter& p, const QRectF& r, const QColor& c) {
    symbolCircle(p, r, c, false);
    // The funnel is given a rectangle inset by 0.15 on each side and scales itself to it. Its
    // stroke shrinks too: 0.09 of 0.7 is about 0.063 of the whole width, thinner than the ring
    // around it.
    symbolFunnel(p, r.adjusted(r.width() * 0.15, r.width() * 0.15, -r.width() * 0.15, -r.width() * 0.15), c);
}

void symbolTimeline(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.left() + w * 0.1, r.top() + w * 0.16, w * 0.8, w * 0.7), w * 0.08, w * 0.08);
    p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.34), QPointF(r.right() - w * 0.1, r.top() + w * 0.34));
    p.drawLine(QPointF(r.left() + w * 0.25, r.top() + w * 0.6), QPointF(r.right() - w * 0.25, r.top() + w * 0.6));
    // Both barbs end where the arrow's shaft does, at 0.25 from the right, and run back to the
    // left from there, so the arrow in the frame points right.
    p.drawLine(QPointF(r.right() - w * 0.35, r.top() + w * 0.5), QPointF(r.right() - w * 0.25, r.top() + w * 0.6));
    p.drawLine(QPointF(r.right() - w * 0.35, r.top() + w * 0.7), QPointF(r.right() - w * 0.25, r.top() + w * 0.6));
}

void symbolHistory(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = r.adjusted(w * 0.08, w * 0.08, -w * 0.08, -w * 0.08);
    // The ring starts at 150 degrees and runs clockwise for 300, ending at 210. That leaves a gap
    // of 60 degrees centred on the left side.
    p.drawArc(ring, 150 * 16, -300 * 16);
    // The tip is placed by eye near the ring's starting point: at 150 degrees the ring lies 0.21
    // of the width above the middle, and the tip 0.18. Changing the arc's start means moving the
    // tip along with it.
    const QPointF tip(ring.left() + w * 0.04, ring.center().y() - w * 0.18);
    p.drawLine(tip, tip + QPointF(-w * 0.08, -w * 0.12));
    p.drawLine(tip, tip + QPointF(w * 0.14, -w * 0.04));
    p.drawLine(r.center(), QPointF(r.center().x(), r.top() + w * 0.28));
    p.drawLine(r.center(), QPointF(r.center().x() + w * 0.16, r.center().y() + w * 0.1));
}

void symbolBriefcase(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.left() + w * 0.1, r.top() + w * 0.3, w * 0.8, w * 0.55), w * 0.08, w * 0.08);
    // The handle's lower edge lies at 0.14 + 0.16 = 0.3 of the width, on the case's upper edge, so
    // the two outlines share that line.
    p.drawRoundedRect(QRectF(r.left() + w * 0.36, r.top() + w * 0.14, w * 0.28, w * 0.16), w * 0.04, w * 0.04);
    p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.55), QPointF(r.right() - w * 0.1, r.top() + w * 0.55));
}

void symbolTray(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(r.left() + w * 0.1, r.top() + w * 0.55);
    path.lineTo(r.left() + w * 0.22, r.top() + w * 0.2);
    path.lineTo(r.right() - w * 0.22, r.top() + w * 0.2);
    path.lineTo(r.right() - w * 0.1, r.top() + w * 0.55);
    path.lineTo(r.right() - w * 0.1, r.bottom() - w * 0.15);
    path.lineTo(r.left() + w * 0.1, r.bottom() - w * 0.15);
    path.closeSubpath();
    p.drawPath(path);
    // The lip is drawn in five strokes: level from each side to 0.36, a short slope down to 0.66,
    // and a level floor between. Their ends coincide, so the round caps make them look like one
    // line with a dip.
    p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.55), QPointF(r.left() + w * 0.36, r.top() + w * 0.55));
    p.drawLine(QPointF(r.right() - w * 0.36, r.top() + w * 0.55), QPointF(r.right() - w * 0.1, r.top() + w * 0.55));
    p.drawLine(QPointF(r.left() + w * 0.36, r.top() + w * 0.55), QPointF(r.left() + w * 0.4, r.top() + w * 0.66));
    p.drawLine(QPointF(r.right() - w * 0.36, r.top() + w * 0.55), QPointF(r.right() - w * 0.4, r.top() + w * 0.66));
    p.drawLine(QPointF(r.left() + w * 0.4, r.top() + w * 0.66), QPointF(r.right() - w * 0.4, r.top() + w * 0.66));
}

// The cloth of a flag on its pole at the left.
QPainterPath symbolFlagCloth(const QRectF& r) {
    const double w = r.width();
    QPainterPath flag;
    // The lower edge repeats the upper one, 0.38 of the width further down and in the opposite
    // direction, so the cloth has the same height along its wave. The path is left open at the
    // pole: stroked, that side shows no second line beside the pole, while a fill closes it by
    // itself.
    flag.moveTo(r.left() + w * 0.22, r.top() + w * 0.14);
    flag.cubicTo(QPointF(r.left() + w * 0.45, r.top() + w * 0.04), QPointF(r.left() + w * 0.55, r.top() + w * 0.26),
                 QPointF(r.right() - w * 0.14, r.top() + w * 0.16));
    flag.lineTo(r.right() - w * 0.14, r.top() + w * 0.54);
    flag.cubicTo(QPointF(r.left() + w * 0.55, r.top() + w * 0.64), QPointF(r.left() + w * 0.45, r.top() + w * 0.42),
                 QPointF(r.left() + w * 0.22, r.top() + w * 0.52));
    return flag;
}

void symbolFlag(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    // The pole stands at 0.22 of the width, the x at which symbolFlagCloth() begins and ends; the
    // two have to move together.
    p.drawLine(QPointF(r.left() + w * 0.22, r.top() + w * 0.12), QPointF(r.left() + w * 0.22, r.bottom() - w * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawPath(symbolFlagCloth(r));
}

void symbolCheckOutline(QPainter& p, const QRectF& r, const QColor& c) {
    symbolCircle(p, r, c, false);
    const double w = r.width();
    // symbolCircle() has left its own pen set, of the same thickness but without round ends; this
    // one gives the tick its round caps and corner.
    p.setPen(symbolStroke(c, r, 0.09));
    p.drawPolyline(QPolygonF{} << QPointF(r.left() + w * 0.3, r.top() + w * 0.52) << QPointF(r.left() + w * 0.45, r.top() + w * 0.66)
                               << QPointF(r.right() - w * 0.28, r.top() + w * 0.36));
}

void symbolMinusOutline(QPainter& p, const QRectF& r, const QColor& c) {
    symbolCircle(p, r, c, false);
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.09));
    // The bar spans the middle 0.4 of the width, well clear of the ring on both sides.
    p.drawLine(QPointF(r.left() + w * 0.3, r.center().y()), QPointF(r.right() - w * 0.3, r.center().y()));
}

void symbolBell(QPainter& p, const QRectF& r, const QColor& c, bool slashed) {
    const double w = r.width();
    QPainterPath bell;
    bell.moveTo(r.left() + w * 0.14, r.top() + w * 0.74);
    bell.quadTo(r.left() + w * 0.26, r.top() + w * 0.6, r.left() + w * 0.26, r.top() + w * 0.42);
    // The dome's control points lie at 0.1, but the curve does not reach them. Halfway along it
    // stands at (0.42 + 3 × 0.1 + 3 × 0.1 + 0.42) / 8 = 0.18 of the width below the top, which is
    // the bell's highest point.
    bell.cubicTo(r.left() + w * 0.26, r.top() + w * 0.1, r.right() - w * 0.26, r.top() + w * 0.1, r.right() - w * 0.26,
                 r.top() + w * 0.42);
    bell.quadTo(r.right() - w * 0.26, r.top() + w * 0.6, r.right() - w * 0.14, r.top() + w * 0.74);
    bell.closeSubpath();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bell);
    // Only the lower half of the small ellipse is drawn, as the clapper showing under the rim.
    p.drawArc(QRectF(r.center().x() - w * 0.1, r.top() + w * 0.72, w * 0.2, w * 0.16), 180 * 16, 180 * 16);
    // The slash is laid over the bell in the same colour and cuts nothing out.
    if (slashed) p.drawLine(QPointF(r.left() + w * 0.12, r.top() + w * 0.1), QPointF(r.right() - w * 0.12, r.bottom() - w * 0.08));
}

// The table holds functions of three parameters, so each form of the bell gets a wrapper that
// fixes the last argument.
void symbolBellPlain(QPainter& p, const QRectF& r, const QColor& c) { symbolBell(p, r, c, false); }
void symbolBellSlash(QPainter& p, const QRectF& r, const QColor& c) { symbolBell(p, r, c, true); }

void symbolEllipsis(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The dots are 0.28 of the width apart and 0.16 across, which leaves gaps of 0.12.
    for (double x : {0.22, 0.5, 0.78}) p.drawEllipse(QPointF(r.left() + r.width() * x, r.center().y()), r.width() * 0.08, r.width() * 0.08);
}

void symbolBooks(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    // The two upright books differ in height but both end at 0.86 of the width, as if standing on
    // one shelf.
    p.drawRect(QRectF(r.left() + w * 0.12, r.top() + w * 0.14, w * 0.2, w * 0.72));
    p.drawRect(QRectF(r.left() + w * 0.38, r.top() + w * 0.2, w * 0.2, w * 0.66));
    p.save();
    p.translate(r.left() + w * 0.66, r.top() + w * 0.24);
    // The third book turns anticlockwise about its upper left corner, so its foot swings out to
    // the right by about 0.64 × sin 14°, or 0.15 of the width, and it seems to lean on the others.
    // The restore ends the turn.
    p.rotate(-14);
    p.drawRect(QRectF(0, 0, w * 0.18, w * 0.64));
    p.restore();
}

void symbolRange(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    // The band is filled with a fainter version of the ink while the pen keeps it in full, so its
    // edges stand out from its inside.
    p.setBrush(symbolFaded(c));
    p.drawRect(QRectF(r.left() + w * 0.3, r.top() + w * 0.18, w * 0.4, w * 0.64));
    p.drawLine(QPointF(r.left() + w * 0.08, r.center().y()), QPointF(r.left() + w * 0.3, r.center().y()));
    p.drawLine(QPointF(r.right() - w * 0.3, r.center().y()), QPointF(r.right() - w * 0.08, r.center().y()));
}

void symbolNumbered(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r));
    for (double y : {0.25, 0.5, 0.75}) {
        // In place of the dots of symbolList(), each row begins with a short upright tick, 0.12 of
        // the width high and centred on its line.
        p.drawLine(QPointF(r.left() + w * 0.12, r.top() + w * y - w * 0.06), QPointF(r.left() + w * 0.12, r.top() + w * y + w * 0.06));
        p.drawLine(QPointF(r.left() + w * 0.34, r.top() + w * y), QPointF(r.right() - w * 0.1, r.top() + w * y));
    }
}

void symbolCells(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.07));
    p.setBrush(Qt::NoBrush);
    const QRectF box(r.left() + w * 0.1, r.top() + w * 0.16, w * 0.8, w * 0.68);
    p.drawRect(box);
    // Lines at one and two thirds of the height and one down the middle divide the frame into
    // three rows and two columns.
    p.drawLine(QPointF(box.left(), box.top() + box.height() / 3), QPointF(box.right(), box.top() + box.height() / 3));
    p.drawLine(QPointF(box.left(), box.top() + box.height() * 2 / 3), QPointF(box.right(), box.top() + box.height() * 2 / 3));
    p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
}

void symbolWaves(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(c);
    p.drawEllipse(r.center(), w * 0.08, w * 0.08);
    p.setBrush(Qt::NoBrush);
    for (double k : {0.26, 0.42}) {
        const QRectF ring(r.center().x() - w * k, r.center().y() - w * k, 2 * w * k, 2 * w * k);
        // An arc of 80 degrees centred on the right side, from -40 to 40; the next call draws its
        // counterpart on the left, from 140 to 220. Two radii give two waves on each side, all
        // about the dot in the middle.
        p.drawArc(ring, -40 * 16, 80 * 16);
        p.drawArc(ring, 140 * 16, 80 * 16);
    }
}

// The plain glass, with the same lens and handle as the overload that takes `plus`. The bare name
// in symbolTable() picks this one, because only this signature matches SymbolPainter.
void symbolMagnifier(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(r.left() + w * 0.42, r.top() + w * 0.42), w * 0.28, w * 0.28);
    p.drawLine(QPointF(r.left() + w * 0.63, r.top() + w * 0.63), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.1));
}

void symbolBook(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    // Each page is an open path that starts and ends at the spine, and the right one mirrors the
    // left. The spine itself is a separate line drawn once, so it is not stroked again by each
    // page.
    QPainterPath left, right;
    left.moveTo(r.center().x(), r.top() + w * 0.28);
    left.quadTo(QPointF(r.left() + w * 0.3, r.top() + w * 0.14), QPointF(r.left() + w * 0.08, r.top() + w * 0.22));
    left.lineTo(r.left() + w * 0.08, r.bottom() - w * 0.16);
    left.quadTo(QPointF(r.left() + w * 0.3, r.bottom() - w * 0.24), QPointF(r.center().x(), r.bottom() - w * 0.1));
    right.moveTo(r.center().x(), r.top() + w * 0.28);
    right.quadTo(QPointF(r.right() - w * 0.3, r.top() + w * 0.14), QPointF(r.right() - w * 0.08, r.top() + w * 0.22));
    right.lineTo(r.right() - w * 0.08, r.bottom() - w * 0.16);
    right.quadTo(QPointF(r.right() - w * 0.3, r.bottom() - w * 0.24), QPointF(r.center().x(), r.bottom() - w * 0.1));
    p.drawPath(left);
    p.drawPath(right);
    p.drawLine(QPointF(r.center().x(), r.top() + w * 0.28), QPointF(r.center().x(), r.bottom() - w * 0.1));
}

// ---- Symbols of the run's rules ----

void symbolBars(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The bars grow upwards from a common base line: the top is the base less the bar's height.
    // Bars of 0.13 at a pitch of 0.19 leave gaps of 0.06, and the last one ends at 0.84 of the
    // width.
    const double bottom = r.bottom() - w * 0.12;
    const double heights[] = {0.35, 0.6, 0.45, 0.75};
    for (int i = 0; i < 4; ++i) {
        const double x = r.left() + w * (0.14 + 0.19 * i);
        p.drawRoundedRect(QRectF(x, bottom - w * heights[i], w * 0.13, w * heights[i]), w * 0.03, w * 0.03);
    }
}

void symbolPie(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    const QRectF disc = r.adjusted(w * 0.12, w * 0.12, -w * 0.12, -w * 0.12);
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The slice starts at the top and runs clockwise, since its sweep is negative, for 100
    // degrees: a little more than a quarter of the disc. It shares the outline's box, so its rim
    // lies on the ring.
    p.drawPie(disc, 90 * 16, -100 * 16);
}

void symbolUpDown(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r));
    p.setBrush(Qt::NoBrush);
    // The two arrows stand at a third of the width from either side. The second is the first
    // upside down: distances from the top become distances from the bottom.
    const double up = r.left() + w * 0.33, down = r.right() - w * 0.33;
    p.drawLine(QPointF(up, r.top() + w * 0.15), QPointF(up, r.bottom() - w * 0.2));
    p.drawPolyline(QPolygonF{{up - w * 0.14, r.top() + w * 0.29}, {up, r.top() + w * 0.15}, {up + w * 0.14, r.top() + w * 0.29}});
    p.drawLine(QPointF(down, r.top() + w * 0.2), QPointF(down, r.bottom() - w * 0.15));
    p.drawPolyline(QPolygonF{{down - w * 0.14, r.bottom() - w * 0.29}, {down, r.bottom() - w * 0.15}, {down + w * 0.14, r.bottom() - w * 0.29}});
}

void symbolXmarkCircleOutline(QPainter& p, const QRectF& r, const QColor& c) {
    symbolCircle(p, r, c, false);
    // The cross is inset slightly more than the 0.34 that would be needed to clear the ring's
    // stroke, so it keeps open space around it in small sizes.
    const double a = r.width() * 0.34;
    p.setPen(symbolStroke(c, r));
    p.drawLine(QPointF(r.left() + a, r.top() + a), QPointF(r.right() - a, r.bottom() - a));
    p.drawLine(QPointF(r.right() - a, r.top() + a), QPointF(r.left() + a, r.bottom() - a));
}

void symbolCopy(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.left() + w * 0.3, r.top() + w * 0.1, w * 0.5, w * 0.62), w * 0.07, w * 0.07);
    // Of the sheet behind, only the left and lower edges are drawn, as an L that stays 0.1 and
    // 0.18 of the width clear of the front sheet. That hints at the covered page without having to
    // erase anything.
    p.drawPolyline(QPolygonF{{r.left() + w * 0.2, r.top() + w * 0.3}, {r.left() + w * 0.2, r.bottom() - w * 0.1},
                             {r.right() - w * 0.3, r.bottom() - w * 0.1}});
}

// ---- Symbols of data ages, trust marks and the rules' kinds ----

// A short mark of text centred in `box`, at a height that suits a symbol of width `w`.
void symbolGlyph(QPainter& p, const QRectF& box, const QColor& c, const QString& text, double size) {
    QFont f = p.font();
    // Qt wants a pixel size above zero, and the conversion drops the fraction, so very small
    // symbols are raised to 1. In a rectangle 15 wide, a factor of 0.52 gives 7.8 and so a font of
    // 7.
    f.setPixelSize(std::max(1, int(size)));
    f.setBold(true);
    p.save();
    p.setFont(f);
    p.setPen(c);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

// A glyph inside an outlined circle: "?", "$", "₿", "=".
void symbolGlyphCircle(QPainter& p, const QRectF& r, const QColor& c, const QString& text) {
    // The ring comes first; the glyph then sets its own pen and font and puts the painter back as
    // it found it.
    symbolCircle(p, r, c, false);
    symbolGlyph(p, r, c, text, r.width() * 0.52);
}

// A glyph cut out of a filled shape.
void symbolGlyphCut(QPainter& p, const QRectF& r, const QString& text) {
    // The text is drawn in the clear mode, so the letter becomes a hole in the shape below. That
    // shape has to be painted before this is called.
    symbolCut(p, [&] { symbolGlyph(p, r, Qt::black, text, r.width() * 0.56); });
}

void symbolCircleFill(QPainter& p, const QRectF& r, const QColor& c) {
    // An inset of 0.22 on each side leaves a disc of 0.56 of the width, the same size as
    // symbolDot(): this symbol and the one for unknown names look alike.
    const double i = r.width() * 0.22;
    symbolCircle(p, r.adjusted(i, i, -i, -i), c, true);
}

void symbolCirclePattern(QPainter& p, const QRectF& r, const QColor& c, Qt::PenStyle style) {
    QPen pen = symbolStroke(c, r, 0.08);
    // Dashes and dots are measured in pen widths, and the pen grows with the symbol, so the
    // pattern keeps its number of marks around the circle at different sizes.
    pen.setStyle(style);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double i = r.width() * 0.1;
    p.drawEllipse(r.adjusted(i, i, -i, -i));
}

void symbolSquareLetter(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(r.adjusted(w * 0.08, w * 0.08, -w * 0.08, -w * 0.08), w * 0.18, w * 0.18);
    // The letter is centred in the full rectangle, which has the same centre as the inset square.
    symbolGlyphCut(p, r, QStringLiteral("S"));
}

void symbolDiamondQuestion(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The corners are the midpoints of the frame's sides, 0.04 of the width inside it, so the
    // shape is a square standing on its tip.
    p.drawPolygon(QPolygonF{{r.center().x(), r.top() + w * 0.04}, {r.right() - w * 0.04, r.center().y()},
                            {r.center().x(), r.bottom() - w * 0.04}, {r.left() + w * 0.04, r.center().y()}});
    symbolGlyphCut(p, r, QStringLiteral("?"));
}

void symbolFlagFill(QPainter& p, const QRectF& r, const QColor& c) {
    symbolFlag(p, r, c);
    // symbolFlag() has drawn the pole and the outline; the fill uses the same path, so it meets
    // that outline exactly. fillPath takes its own colour and ignores the pen and brush left
    // behind.
    p.fillPath(symbolFlagCloth(r), c);
}

void symbolArrowDownRight(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r));
    p.setBrush(Qt::NoBrush);
    // The shaft and both barbs share this one point. The barbs run straight left and straight up
    // from it, which gives a head turned toward the lower right corner.
    const QPointF tip(r.right() - w * 0.2, r.bottom() - w * 0.2);
    p.drawLine(QPointF(r.left() + w * 0.22, r.top() + w * 0.22), tip);
    p.drawPolyline(QPolygonF{{tip.x() - w * 0.34, tip.y()}, tip, {tip.x(), tip.y() - w * 0.34}});
}

void symbolArrowsLeftRight(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r));
    p.setBrush(Qt::NoBrush);
    // The upper arrow points left and the lower one right. Each shaft stops 0.2 from the side away
    // from its head but 0.12 from the side of its head, so the pair looks staggered.
    const double top = r.top() + w * 0.34, bottom = r.top() + w * 0.66;
    p.drawLine(QPointF(r.left() + w * 0.12, top), QPointF(r.right() - w * 0.2, top));
    p.drawPolyline(QPolygonF{{r.left() + w * 0.26, top - w * 0.13}, {r.left() + w * 0.12, top}, {r.left() + w * 0.26, top + w * 0.13}});
    p.drawLine(QPointF(r.left() + w * 0.2, bottom), QPointF(r.right() - w * 0.12, bottom));
    p.drawPolyline(QPolygonF{{r.right() - w * 0.26, bottom - w * 0.13}, {r.right() - w * 0.12, bottom}, {r.right() - w * 0.26, bottom + w * 0.13}});
}

void symbolBranch(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r));
    p.setBrush(Qt::NoBrush);
    const double x = r.center().x();
    // The stem and both arms meet at the middle of the frame, and each arm ends in a corner-shaped
    // head whose barbs run along the frame's sides.
    p.drawLine(QPointF(x, r.bottom() - w * 0.1), QPointF(x, r.top() + w * 0.5));
    p.drawLine(QPointF(x, r.top() + w * 0.5), QPointF(r.left() + w * 0.2, r.top() + w * 0.18));
    p.drawLine(QPointF(x, r.top() + w * 0.5), QPointF(r.right() - w * 0.2, r.top() + w * 0.18));
    p.drawPolyline(QPolygonF{{r.left() + w * 0.2, r.top() + w * 0.36}, {r.left() + w * 0.2, r.top() + w * 0.18}, {r.left() + w * 0.38, r.top() + w * 0.18}});
    p.drawPolyline(QPolygonF{{r.right() - w * 0.2, r.top() + w * 0.36}, {r.right() - w * 0.2, r.top() + w * 0.18}, {r.right() - w * 0.38, r.top() + w * 0.18}});
}

void symbolColumns(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF{{r.left() + w * 0.1, r.top() + w * 0.34}, {r.center().x(), r.top() + w * 0.1}, {r.right() - w * 0.1, r.top() + w * 0.34}});
    // Four columns placed evenly about the middle: 0.24 and 0.76, then 0.41 and 0.59, each pair
    // adding up to 1.
    for (double x : {0.24, 0.41, 0.59, 0.76})
        p.drawLine(QPointF(r.left() + w * x, r.top() + w * 0.42), QPointF(r.left() + w * x, r.bottom() - w * 0.22));
    p.drawLine(QPointF(r.left() + w * 0.1, r.bottom() - w * 0.12), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.12));
}

void symbolCalendar(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.07));
    p.setBrush(Qt::NoBrush);
    // The sheet ends at 0.74 of the width in x and 0.82 in y and leaves the lower right free,
    // since symbolCalendarBadge() builds on this drawing.
    p.drawRoundedRect(QRectF(r.left() + w * 0.08, r.top() + w * 0.16, w * 0.66, w * 0.66), w * 0.08, w * 0.08);
    p.drawLine(QPointF(r.left() + w * 0.08, r.top() + w * 0.34), QPointF(r.left() + w * 0.74, r.top() + w * 0.34));
}

// A calendar with a small filled badge at its lower right holding `mark`.
void symbolCalendarBadge(QPainter& p, const QRectF& r, const QColor& c, const QString& mark) {
    symbolCalendar(p, r, c);
    const double w = r.width();
    const QRectF badge(r.right() - w * 0.44, r.bottom() - w * 0.44, w * 0.44, w * 0.44);
    // Clears a disc 0.05 of the width larger than the badge all round, so that a ring of empty
    // space separates the badge from the calendar's lines. This has to come after the calendar and
    // before the badge.
    symbolCut(p, [&] { p.setBrush(Qt::black); p.setPen(Qt::NoPen); p.drawEllipse(badge.adjusted(-w * 0.05, -w * 0.05, w * 0.05, w * 0.05)); });
    symbolCircle(p, badge, c, true);
    // The mark is cut last: cut any earlier, it would be filled again by the badge's disc.
    symbolCut(p, [&] { symbolGlyph(p, badge, Qt::black, mark, w * 0.34); });
}

void symbolFlatTrend(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r));
    p.setBrush(Qt::NoBrush);
    // The axes are those of symbolChart(); only the curve differs. It stays between 0.44 and 0.54
    // of the width, too little movement to read as a rise or a fall.
    p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.1), QPointF(r.left() + w * 0.1, r.bottom() - w * 0.1));
    p.drawLine(QPointF(r.left() + w * 0.1, r.bottom() - w * 0.1), QPointF(r.right() - w * 0.08, r.bottom() - w * 0.1));
    p.drawPolyline(QPolygonF{{r.left() + w * 0.22, r.top() + w * 0.52}, {r.left() + w * 0.4, r.top() + w * 0.44},
                             {r.left() + w * 0.58, r.top() + w * 0.54}, {r.right() - w * 0.12, r.top() + w * 0.48}});
}

void symbolMoon(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    QPainterPath moon;
    moon.addEllipse(QRectF(r.left() + w * 0.08, r.top() + w * 0.26, w * 0.62, w * 0.62));
    QPainterPath bite;
    bite.addEllipse(QRectF(r.left() + w * 0.3, r.top() + w * 0.14, w * 0.56, w * 0.56));
    // The crescent is what remains of one disc after a second, shifted to the upper right, is
    // taken away. The subtraction is done on the paths, so no pixels have to be cleared, and the
    // freed corner holds the letter.
    p.fillPath(moon.subtracted(bite), c);
    symbolGlyph(p, QRectF(r.right() - w * 0.42, r.top(), w * 0.42, w * 0.36), c, QStringLiteral("z"), w * 0.3);
}

void symbolPin(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(r.center().x() - w * 0.2, r.top() + w * 0.08, w * 0.4, w * 0.4));
    p.setPen(symbolStroke(c, r, 0.09));
    // The needle starts at 0.46, just inside the head that ends at 0.48, so no gap can open
    // between the two.
    p.drawLine(QPointF(r.center().x(), r.top() + w * 0.46), QPointF(r.center().x(), r.bottom() - w * 0.08));
}

void symbolFolderQuestion(QPainter& p, const QRectF& r, const QColor& c) {
    symbolFolder(p, r, c);
    symbolGlyph(p, r.adjusted(0, r.width() * 0.12, 0, 0), c, QStringLiteral("?"), r.width() * 0.4);
}

void symbolScissors(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(r.left() + w * 0.08, r.bottom() - w * 0.36, w * 0.26, w * 0.26));
    p.drawEllipse(QRectF(r.right() - w * 0.34, r.bottom() - w * 0.36, w * 0.26, w * 0.26));
    // Each blade rises from one finger ring to the opposite side at the top, so the blades cross
    // on the centre line, about 0.39 of the width below the top.
    p.drawLine(QPointF(r.left() + w * 0.3, r.bottom() - w * 0.32), QPointF(r.right() - w * 0.3, r.top() + w * 0.1));
    p.drawLine(QPointF(r.right() - w * 0.3, r.bottom() - w * 0.32), QPointF(r.left() + w * 0.3, r.top() + w * 0.1));
}

void symbolTrayDown(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    // The tray of symbolShareUp() in a lower form: again an open line with a gap in its upper edge
    // for the arrow, which here points down into it and ends at 0.6.
    p.drawPolyline(QPolygonF{{r.left() + w * 0.28, r.top() + w * 0.36}, {r.left() + w * 0.12, r.top() + w * 0.36},
                             {r.left() + w * 0.12, r.bottom() - w * 0.08}, {r.right() - w * 0.12, r.bottom() - w * 0.08},
                             {r.right() - w * 0.12, r.top() + w * 0.36}, {r.right() - w * 0.28, r.top() + w * 0.36}});
    const double x = r.center().x();
    p.drawLine(QPointF(x, r.top() + w * 0.06), QPointF(x, r.top() + w * 0.6));
    p.drawPolyline(QPolygonF{{x - w * 0.14, r.top() + w * 0.46}, {x, r.top() + w * 0.6}, {x + w * 0.14, r.top() + w * 0.46}});
}

void symbolStackSlash(QPainter& p, const QRectF& r, const QColor& c) {
    symbolStack(p, r, c);
    // The slash gets a slightly thicker pen than the 0.08 of the layers, so that it stands out
    // from the outlines it crosses.
    p.setPen(symbolStroke(c, r, 0.09));
    const double w = r.width();
    p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.1), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.1));
}

void symbolPulse(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    const double y = r.center().y();
    // The line is level at both ends and swings once up by 0.3 and once down by 0.32 of the width
    // about the middle, like one beat of a trace.
    p.drawPolyline(QPolygonF{{r.left() + w * 0.04, y}, {r.left() + w * 0.3, y}, {r.left() + w * 0.4, y - w * 0.3},
                             {r.left() + w * 0.54, y + w * 0.32}, {r.left() + w * 0.64, y}, {r.right() - w * 0.04, y}});
}

void symbolCircleArrowsAlert(QPainter& p, const QRectF& r, const QColor& c) {
    symbolCircleArrows(p, r, c);
    // The ring's middle is empty, so the mark needs no cut and is drawn in the same colour.
    symbolGlyph(p, r, c, QStringLiteral("!"), r.width() * 0.42);
}

void symbolArchive(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.left() + w * 0.08, r.top() + w * 0.14, w * 0.84, w * 0.2), w * 0.04, w * 0.04);
    // The box begins at 0.34 of the width, where the lid ends (0.14 + 0.2), and is narrower than
    // it by 0.06 on each side, so the lid overhangs.
    p.drawRoundedRect(QRectF(r.left() + w * 0.14, r.top() + w * 0.34, w * 0.72, w * 0.52), w * 0.06, w * 0.06);
    p.drawLine(QPointF(r.left() + w * 0.4, r.top() + w * 0.5), QPointF(r.right() - w * 0.4, r.top() + w * 0.5));
}

void symbolTagShape(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(symbolStroke(c, r, 0.08));
    p.setBrush(Qt::NoBrush);
    // A square corner at the upper left, where the hole sits, with the long sides cut at 45
    // degrees toward the lower right.
    p.drawPolygon(QPolygonF{{r.left() + w * 0.1, r.top() + w * 0.12}, {r.left() + w * 0.5, r.top() + w * 0.12},
                            {r.right() - w * 0.08, r.top() + w * 0.52}, {r.left() + w * 0.52, r.bottom() - w * 0.08},
                            {r.left() + w * 0.1, r.top() + w * 0.5}});
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.left() + w * 0.3, r.top() + w * 0.32), w * 0.07, w * 0.07);
}

// ---- Symbols of study kinds ----

void symbolDice(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(w * 0.1, w * 0.1, -w * 0.1, -w * 0.1), w * 0.16, w * 0.16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Three pips on the diagonal, evenly spaced by 0.18 in both directions, form the face of a
    // three.
    for (auto [x, y] : {std::pair{0.32, 0.32}, std::pair{0.5, 0.5}, std::pair{0.68, 0.68}})
        p.drawEllipse(QPointF(r.left() + w * x, r.top() + w * y), w * 0.07, w * 0.07);
}

void symbolScope(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.center(), w * 0.34, w * 0.34);
    // Each of the four hairs runs from 0.04 to 0.3 of the width and crosses the circle, which
    // meets the axis at 0.5 - 0.34 = 0.16. The centre stays open.
    p.drawLine(QPointF(r.center().x(), r.top() + w * 0.04), QPointF(r.center().x(), r.top() + w * 0.3));
    p.drawLine(QPointF(r.center().x(), r.bottom() - w * 0.3), QPointF(r.center().x(), r.bottom() - w * 0.04));
    p.drawLine(QPointF(r.left() + w * 0.04, r.center().y()), QPointF(r.left() + w * 0.3, r.center().y()));
    p.drawLine(QPointF(r.right() - w * 0.3, r.center().y()), QPointF(r.right() - w * 0.04, r.center().y()));
}

// A speech bubble, its tail at the lower left, holding an exclamation mark.
void symbolAlertBubble(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    const QRectF body(r.left() + w * 0.06, r.top() + w * 0.1, w * 0.88, w * 0.64);
    QPainterPath path;
    path.addRoundedRect(body, w * 0.2, w * 0.2);
    QPainterPath tail;
    // The tail's base lies 0.06 of the width inside the body so that the two shapes really
    // overlap; shapes that only touched could keep a line between them.
    tail.moveTo(r.left() + w * 0.24, body.bottom() - w * 0.06);
    tail.lineTo(r.left() + w * 0.18, r.bottom() - w * 0.06);
    tail.lineTo(r.left() + w * 0.46, body.bottom() - w * 0.06);
    tail.closeSubpath();
    p.setPen(QPen(c, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // United and simplified, bubble and tail have one common outline. Stroked one by one, the
    // bubble's lower edge would run across the mouth of the tail.
    p.drawPath(path.united(tail).simplified());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.center().x() - w * 0.05, body.top() + w * 0.13, w * 0.1, w * 0.26), w * 0.03, w * 0.03);
    p.drawEllipse(QPointF(r.center().x(), body.bottom() - w * 0.14), w * 0.055, w * 0.055);
}

// Maps symbol names to painter functions; it is built at the first call and then kept for the life
// of the program. Several names may share a drawing, as the list symbols do, so a change to one
// function can show under many names. Entries that need an extra argument are lambdas without
// captures, because only those convert to the plain function pointer stored here.
const QHash<QString, SymbolPainter>& symbolTable() {
    static const QHash<QString, SymbolPainter> table = {
        {"info.circle.fill", [](QPainter& p, const QRectF& r, const QColor& c) { symbolInfo(p, r, c, true); }},
        {"info.circle", [](QPainter& p, const QRectF& r, const QColor& c) { symbolInfo(p, r, c, false); }},
        {"exclamationmark.triangle.fill", symbolTriangle},
        {"exclamationmark.bubble", symbolAlertBubble},
        {"xmark.octagon.fill", symbolOctagon},
        {"checkmark.circle.fill", symbolCheck},
        {"checkmark.seal.fill", symbolCheck},
        {"lock.fill", [](QPainter& p, const QRectF& r, const QColor& c) { symbolLock(p, r, c, false); }},
        {"lock.open.fill", [](QPainter& p, const QRectF& r, const QColor& c) { symbolLock(p, r, c, true); }},
        {"chevron.right", symbolChevron},
        {"chevron.left", symbolChevronLeft},
        {"checkmark", symbolTick},
        {"xmark", symbolCross},
        {"square.and.arrow.up", symbolShareUp},
        {"line.3.horizontal.decrease", symbolFunnelLines},
        {"chevron.down", [](QPainter& p, const QRectF& r, const QColor& c) { symbolChevronTurned(p, r, c, 90); }},
        {"chevron.up", [](QPainter& p, const QRectF& r, const QColor& c) { symbolChevronTurned(p, r, c, 270); }},
        {"plus.magnifyingglass", [](QPainter& p, const QRectF& r, const QColor& c) { symbolMagnifier(p, r, c, true); }},
        {"minus.magnifyingglass", [](QPainter& p, const QRectF& r, const QColor& c) { symbolMagnifier(p, r, c, false); }},
        {"exclamationmark.triangle", symbolTriangle},
        {"arrow.down.to.line", symbolArrowDown},
        {"arrow.right.circle.fill", symbolArrowRightCircle},
        {"folder", symbolFolder},
        {"hourglass", symbolHourglass},
        {"doc", symbolDoc},
        {"doc.text", symbolDoc},
        {"chart.xyaxis.line", symbolChart},
        {"chart.line.uptrend.xyaxis", symbolChart},
        {"list.bullet", symbolList},
        {"cylinder", symbolCylinder},
        {"cylinder.split.1x2", symbolCylinder},
        {"gearshape", symbolGear},
        {"slider.horizontal.3", symbolList},
        {"play.fill", symbolPlay},
        {"folder.fill", symbolFolder},
        {"stop.fill", symbolStop},
        {"sidebar.trailing", symbolSidebarTrailing},
        {"arrow.up.left.and.arrow.down.right", [](QPainter& p, const QRectF& r, const QColor& c) { symbolDiagonal(p, r, c, true); }},
        {"arrow.down.right.and.arrow.up.left", [](QPainter& p, const QRectF& r, const QColor& c) { symbolDiagonal(p, r, c, false); }},
        {"arrow.triangle.2.circlepath", symbolCircleArrows},
        {"square.stack.3d.up", symbolStack},
        {"square.grid.3x3", symbolGrid},
        {"clock", symbolClock},
        {"doc.text.fill", symbolDoc},
        {"text.line.last.and.arrowtriangle.forward", symbolList},
        {"xmark.circle.fill", symbolXmarkCircle},
        {"xmark.circle", symbolXmarkCircleOutline},
        {"chart.bar", symbolBars},
        {"chart.pie", symbolPie},
        {"arrow.up.and.down", symbolUpDown},
        {"doc.on.doc", symbolCopy},
        {"circle.fill", symbolCircleFill},
        {"circle.dashed", [](QPainter& p, const QRectF& r, const QColor& c) { symbolCirclePattern(p, r, c, Qt::DashLine); }},
        {"circle.dotted", [](QPainter& p, const QRectF& r, const QColor& c) { symbolCirclePattern(p, r, c, Qt::DotLine); }},
        {"questionmark.circle", [](QPainter& p, const QRectF& r, const QColor& c) { symbolGlyphCircle(p, r, c, QStringLiteral("?")); }},
        {"dollarsign.circle", [](QPainter& p, const QRectF& r, const QColor& c) { symbolGlyphCircle(p, r, c, QStringLiteral("$")); }},
        {"bitcoinsign.circle", [](QPainter& p, const QRectF& r, const QColor& c) { symbolGlyphCircle(p, r, c, QStringLiteral("\u20BF")); }},
        {"equal.circle", [](QPainter& p, const QRectF& r, const QColor& c) { symbolGlyphCircle(p, r, c, QStringLiteral("=")); }},
        {"s.square.fill", symbolSquareLetter},
        {"questionmark.diamond.fill", symbolDiamondQuestion},
        {"flag.fill", symbolFlagFill},
        {"chart.bar.fill", symbolBars},
        {"arrow.down.right", symbolArrowDownRight},
        {"arrow.left.arrow.right", symbolArrowsLeftRight},
        {"arrow.triangle.branch", symbolBranch},
        {"building.columns", symbolColumns},
        {"calendar.badge.exclamationmark", [](QPainter& p, const QRectF& r, const QColor& c) { symbolCalendarBadge(p, r, c, QStringLiteral("!")); }},
        {"calendar.badge.minus", [](QPainter& p, const QRectF& r, const QColor& c) { symbolCalendarBadge(p, r, c, QStringLiteral("\u2212")); }},
        {"chart.line.flattrend.xyaxis", symbolFlatTrend},
        {"moon.zzz", symbolMoon},
        {"pin.fill", symbolPin},
        {"questionmark.folder", symbolFolderQuestion},
        {"scissors.badge.ellipsis", symbolScissors},
        {"scissors", symbolScissors},
        {"archivebox", symbolArchive},
        {"tag", symbolTagShape},
        {"square.and.arrow.down.fill", symbolTrayDown},
        {"square.stack.3d.up.slash", symbolStackSlash},
        {"waveform.path.ecg", symbolPulse},
        {"exclamationmark.arrow.triangle.2.circlepath", symbolCircleArrowsAlert},
        {"plus", symbolPlus},
        {"line.3.horizontal.decrease.circle", symbolFunnelCircle},
        {"square.grid.3x3.topleft.filled", symbolGrid},
        {"calendar.day.timeline.right", symbolTimeline},
        {"clock.arrow.circlepath", symbolHistory},
        {"briefcase", symbolBriefcase},
        {"tray.full", symbolTray},
        {"flag", symbolFlag},
        {"checkmark.circle", symbolCheckOutline},
        {"minus.circle", symbolMinusOutline},
        {"bell", symbolBellPlain},
        {"bell.slash", symbolBellSlash},
        {"ellipsis", symbolEllipsis},
        {"books.vertical", symbolBooks},
        {"selection.pin.in.out", symbolRange},
        {"list.number", symbolNumbered},
        {"tablecells", symbolCells},
        {"dot.radiowaves.left.and.right", symbolWaves},
        {"magnifyingglass", symbolMagnifier},
        {"book", symbolBook},
        {"list.bullet.rectangle", symbolList},
        {"list.bullet.clipboard", symbolList},
        {"chart.bar.doc.horizontal", symbolChart},
        {"chart.bar.xaxis", symbolChart},
        {"gauge.with.dots.needle.33percent", symbolClock},
        {"checkmark.shield", symbolCheckOutline},
        {"note.text", symbolDoc},
        {"dice", symbolDice},
        {"scope", symbolScope},
    };
    return table;
}

}  // namespace

// Tells a drawn symbol from one that would come out as the fallback dot, since pixmap() itself
// gives no sign of an unknown name.
bool Symbols::known(const QString& name) { return symbolTable().contains(name); }

void Symbols::paint(QPainter& p, const QString& name, const QColor& color, const QRectF& rect) {
    // Glyphs cut their marks with the clear mode, so they are drawn on a layer of their own.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The symbol is drawn as a square on the longer side, rounded up: a rectangle of 15.2 by 12
    // gives 16. It is anchored at the rectangle's upper left corner and not centred, so an oblong
    // rectangle is exceeded on its shorter side.
    const int size = int(std::ceil(std::max(rect.width(), rect.height())));
    if (size <= 0) return;
    // The empty source rectangle stands for the whole pixmap. The target is in logical units, so
    // the pixmap made for the device's ratio lands on its pixels without being scaled up.
    p.drawPixmap(QRectF(rect.topLeft(), QSizeF(size, size)), pixmap(name, color, size, dpr), QRectF());
}

// Makes the layer on which a symbol may clear pixels. `size` is in logical units and `dpr`
// multiplies the real pixels: 16 at a ratio of 2 gives a pixmap of 32 by 32.
QPixmap Symbols::pixmap(const QString& name, const QColor& color, int size, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    // Set before the painter is opened, so that the painter works in logical units and the drawing
    // below need not know the ratio.
    pm.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined, and the symbols rely on an empty ground, both around
    // them and in their cut marks.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a unit stays free on each side for the soft edges of shapes that touch their frame. At
    // a size of 16 the symbol's width is therefore 15, and that is the width all its fractions
    // refer to.
    const QRectF r(0.5, 0.5, size - 1.0, size - 1.0);
    // A name that is not in the table is no error: the dot is drawn in its place.
    auto it = symbolTable().find(name);
    (it != symbolTable().end() ? it.value() : symbolDot)(p, r, color);
    return pm;
}

QString Symbols::themeName(const QString& name) {
    static const QHash<QString, QString> names = {
    };
    return names.value(name);
}

namespace {

// A symbol's icon that follows a change of appearance: drawn in its colour while the application's
// palette is the one it was made in, and in the same design colour as the palette now resolves it
// (AppearanceInks) once the appearance has changed, so a button's or a row's symbol never keeps the
// light palette's ink on the dark ground. Sizes, the disabled look and the pixmaps added for other
// modes are those of the plain icon of the glyph in that colour.
class SymbolIconEngine : public QIconEngine {
public:
    // Remembers the application's palette at the moment of creation. The colour has to belong to
    // that palette, because it is later translated from there to the palette in force.
    SymbolIconEngine(QString name, QColor color, int size)
        : name_(std::move(name)), color_(std::move(color)), size_(size), madeIn_(QGuiApplication::palette()) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return shown().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The scale is passed on as the icon's device pixel ratio, with the size staying in
        // logical units.
        return shown().pixmap(size, scale, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        shown().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return shown().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return shown().availableSizes(mode, state);
    }
    // Kept in the list as well as added to the icon, because shown() builds a new icon when the
    // colour changes and would otherwise lose it. Before the first drawing there is no icon yet;
    // the pixmap then waits in the list until shown() adds it.
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
        added_.push_back({pixmap, mode, state});
        if (!icon_.isNull()) icon_.addPixmap(pixmap, mode, state);
    }
    QString key() const override { return QStringLiteral("QuillmarSymbol"); }
    // The copy takes the first palette and the added pixmaps with it, so it goes on following
    // changes of appearance from the same starting point.
    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }

private:
    struct Added {
        QPixmap pixmap;
        QIcon::Mode mode;
        QIcon::State state;
    };

    // The plain icon in the colour that stands for the symbol's in the application's palette now.
    const QIcon& shown() {
        const QPalette now = QGuiApplication::palette();
        // Comparing cache keys is cheap and settles the usual case, an unchanged palette, without
        // translating any colour.
        if (icon_.isNull() || now.cacheKey() != seen_) {
            seen_ = now.cacheKey();
            // Translated from the first colour and palette each time, not from the colour last
            // drawn, so repeated switches do not drift. A colour that has no counterpart is used
            // as it is.
            const QColor color = AppearanceInks::follow(color_, QPalette::WindowText, madeIn_, now).value_or(color_);
            // A palette can change without altering this ink, as when only some other role is new.
            // The key then differs but the colour does not, and the pixmaps already made are kept.
            if (icon_.isNull() || color.rgba() != drawn_.rgba()) {
                drawn_ = color;
                icon_ = QIcon();
                // Drawn at twice the pixels, whatever the screen: a symbol of 16 becomes a pixmap
                // of 32 by 32.
                icon_.addPixmap(Symbols::pixmap(name_, color, size_, 2.0));
                // The pixmaps for other modes go back in just as they were given, after the plain
                // one.
                for (const Added& a : added_) icon_.addPixmap(a.pixmap, a.mode, a.state);
            }
        }
        return icon_;
    }

    QString name_;
    QColor color_;
    int size_;
    QPalette madeIn_;
    // Source for refilling `icon_`; it keeps the order in which the pixmaps were added.
    std::vector<Added> added_;
    QIcon icon_;
    // The colour `icon_` was last built with; it has a meaning only once `icon_` is not null.
    QColor drawn_;
    // Cache key of the palette last checked; shown() also tests for a null icon, so the starting
    // value need not differ from every real key.
    qint64 seen_ = 0;
};

}  // namespace

QIcon Symbols::icon(const QString& name, const QColor& color, int size) {
    // The icon takes ownership of the engine and deletes it with its last copy.
    return QIcon(new SymbolIconEngine(name, color, size));
}

// An icon for a list row: the plain look follows the appearance, and a second pixmap in the
// selection's text colour serves the selected mode, where the row's own ink could vanish against
// the highlight. It is added through the engine, which keeps it across rebuilds.
QIcon Symbols::rowIcon(const QString& name, const QColor& color, const QPalette& palette, int size) {
    QIcon icon = Symbols::icon(name, color, size);
    icon.addPixmap(pixmap(name, palette.color(QPalette::HighlightedText), size, 2.0), QIcon::Selected);
    return icon;
}

// Prefers the desktop theme's icon when the name has a counterpart there and the current theme
// holds it. `fallback` colours only the symbol drawn here; a theme icon keeps its own colours.
QIcon Symbols::themed(const QString& name, const QColor& fallback, int size) {
    const QString theme = themeName(name);
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) return QIcon::fromTheme(theme);
    return icon(name, fallback, size);
}

}  // namespace qm::app
