#include "app/Design/Symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace qm::app {

namespace {

using SymbolPainter = void (*)(QPainter&, const QRectF&, const QColor&);

void symbolCircle(QPainter& p, const QRectF& r, const QColor& c, bool fill) {
    if (fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
    } else {
        p.setPen(QPen(c, r.width() * 0.09));
        p.setBrush(Qt::NoBrush);
    }
    const double inset = fill ? 0 : r.width() * 0.05;
    p.drawEllipse(r.adjusted(inset, inset, -inset, -inset));
}

// Cuts a mark out of a filled shape by drawing it in the clear composition mode.
void symbolCut(QPainter& p, const std::function<void()>& draw) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    draw();
    p.restore();
}

void symbolInfo(QPainter& p, const QRectF& r, const QColor& c, bool fill) {
    symbolCircle(p, r, c, fill);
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
    p.setPen(QPen(c, w * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPath(path);
    symbolCut(p, [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(r.center().x() - w * 0.055, r.top() + w * 0.32, w * 0.11, w * 0.33), w * 0.03, w * 0.03);
        p.drawEllipse(QPointF(r.center().x(), r.top() + w * 0.76), w * 0.065, w * 0.065);
    });
}

void symbolOctagon(QPainter& p, const QRectF& r, const QColor& c) {
    QPolygonF oct;
    const double w = r.width(), k = w * 0.29;
    oct << QPointF(r.left() + k, r.top()) << QPointF(r.right() - k, r.top()) << QPointF(r.right(), r.top() + k)
        << QPointF(r.right(), r.bottom() - k) << QPointF(r.right() - k, r.bottom()) << QPointF(r.left() + k, r.bottom())
        << QPointF(r.left(), r.bottom() - k) << QPointF(r.left(), r.top() + k);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(oct);
    symbolCut(p, [&] {
        p.setPen(QPen(Qt::black, w * 0.12, Qt::SolidLine, Qt::RoundCap));
        const double a = w * 0.32;
        p.drawLine(QPointF(r.left() + a, r.top() + a), QPointF(r.right() - a, r.bottom() - a));
        p.drawLine(QPointF(r.right() - a, r.top() + a), QPointF(r.left() + a, r.bottom() - a));
    });
}

void symbolCheck(QPainter& p, const QRectF& r, const QColor& c) {
    symbolCircle(p, r, c, true);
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

void symbolLock(QPainter& p, const QRectF& r, const QColor& c, bool open) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.11, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QRectF shackle(r.left() + w * 0.28, r.top() + w * 0.08, w * 0.44, w * 0.5);
    if (open) shackle.translate(w * 0.2, -w * 0.04);
    QPainterPath arc;
    arc.moveTo(shackle.left(), shackle.center().y() + w * 0.12);
    arc.lineTo(shackle.left(), shackle.center().y());
    arc.arcTo(shackle.left(), shackle.top(), shackle.width(), shackle.width(), 180, -180);
    if (!open) arc.lineTo(shackle.right(), shackle.center().y() + w * 0.12);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + w * 0.16, r.top() + w * 0.45, w * 0.68, w * 0.5), w * 0.08, w * 0.08);
}

void symbolChevron(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF v;
    v << QPointF(r.left() + w * 0.35, r.top() + w * 0.15) << QPointF(r.left() + w * 0.7, r.center().y())
      << QPointF(r.left() + w * 0.35, r.bottom() - w * 0.15);
    p.drawPolyline(v);
}

// The chevron turned by `degrees` about its centre (90: down, 180: left, 270: up).
void symbolChevronTurned(QPainter& p, const QRectF& r, const QColor& c, double degrees) {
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
    p.drawLine(QPointF(r.left() + w * 0.63, r.top() + w * 0.63), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.1));
    p.drawLine(QPointF(lens.x() - w * 0.13, lens.y()), QPointF(lens.x() + w * 0.13, lens.y()));
    if (plus) p.drawLine(QPointF(lens.x(), lens.y() - w * 0.13), QPointF(lens.x(), lens.y() + w * 0.13));
}

void symbolArrowDown(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double x = r.center().x();
    p.drawLine(QPointF(x, r.top() + w * 0.08), QPointF(x, r.top() + w * 0.68));
    QPolygonF head;
    head << QPointF(x - w * 0.26, r.top() + w * 0.44) << QPointF(x, r.top() + w * 0.7) << QPointF(x + w * 0.26, r.top() + w * 0.44);
    p.drawPolyline(head);
    p.drawLine(QPointF(r.left() + w * 0.14, r.bottom() - w * 0.08), QPointF(r.right() - w * 0.14, r.bottom() - w * 0.08));
}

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
    for (double y : {0.35, 0.5, 0.65}) p.drawLine(QPointF(r.left() + w * 0.33, r.top() + w * y), QPointF(r.right() - w * 0.33, r.top() + w * y));
}

void symbolChart(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.1), QPointF(r.left() + w * 0.1, r.bottom() - w * 0.1));
    p.drawLine(QPointF(r.left() + w * 0.1, r.bottom() - w * 0.1), QPointF(r.right() - w * 0.08, r.bottom() - w * 0.1));
    QPolygonF line;
    line << QPointF(r.left() + w * 0.22, r.top() + w * 0.7) << QPointF(r.left() + w * 0.45, r.top() + w * 0.45)
         << QPointF(r.left() + w * 0.6, r.top() + w * 0.58) << QPointF(r.right() - w * 0.12, r.top() + w * 0.22);
    p.drawPolyline(line);
}

void symbolList(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.09, Qt::SolidLine, Qt::RoundCap));
    for (double y : {0.25, 0.5, 0.75}) {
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
    p.drawLine(top.bottomLeft() - QPointF(0, top.height() / 2), QPointF(top.left(), r.bottom() - w * 0.2));
    p.drawLine(top.bottomRight() - QPointF(0, top.height() / 2), QPointF(top.right(), r.bottom() - w * 0.2));
    p.drawArc(QRectF(top.left(), r.bottom() - w * 0.32, top.width(), top.height()), 180 * 16, 180 * 16);
}

void symbolGear(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width();
    p.setPen(QPen(c, w * 0.14, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(r.center());
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, -w * 0.28), QPointF(0, -w * 0.44));
        p.restore();
    }
    p.setPen(QPen(c, w * 0.12));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.center(), w * 0.24, w * 0.24);
}

void symbolDot(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r.center(), r.width() * 0.28, r.width() * 0.28);
}

const QHash<QString, SymbolPainter>& symbolTable() {
    static const QHash<QString, SymbolPainter> table = {
        {"info.circle.fill", [](QPainter& p, const QRectF& r, const QColor& c) { symbolInfo(p, r, c, true); }},
        {"info.circle", [](QPainter& p, const QRectF& r, const QColor& c) { symbolInfo(p, r, c, false); }},
        {"exclamationmark.triangle.fill", symbolTriangle},
        {"xmark.octagon.fill", symbolOctagon},
        {"checkmark.circle.fill", symbolCheck},
        {"lock.fill", [](QPainter& p, const QRectF& r, const QColor& c) { symbolLock(p, r, c, false); }},
        {"lock.open.fill", [](QPainter& p, const QRectF& r, const QColor& c) { symbolLock(p, r, c, true); }},
        {"chevron.right", symbolChevron},
        {"chevron.down", [](QPainter& p, const QRectF& r, const QColor& c) { symbolChevronTurned(p, r, c, 90); }},
        {"chevron.left", [](QPainter& p, const QRectF& r, const QColor& c) { symbolChevronTurned(p, r, c, 180); }},
        {"chevron.up", [](QPainter& p, const QRectF& r, const QColor& c) { symbolChevronTurned(p, r, c, 270); }},
        {"plus.magnifyingglass", [](QPainter& p, const QRectF& r, const QColor& c) { symbolMagnifier(p, r, c, true); }},
        {"minus.magnifyingglass", [](QPainter& p, const QRectF& r, const QColor& c) { symbolMagnifier(p, r, c, false); }},
        {"exclamationmark.triangle", symbolTriangle},
        {"arrow.down.to.line", symbolArrowDown},
        {"arrow.right.circle.fill", symbolArrowRightCircle},
        {"folder", symbolFolder},
        {"doc", symbolDoc},
        {"doc.text", symbolDoc},
        {"chart.xyaxis.line", symbolChart},
        {"chart.line.uptrend.xyaxis", symbolChart},
        {"list.bullet", symbolList},
        {"cylinder", symbolCylinder},
        {"cylinder.split.1x2", symbolCylinder},
        {"gearshape", symbolGear},
        {"slider.horizontal.3", symbolList},
    };
    return table;
}

}  // namespace

bool Symbols::known(const QString& name) { return symbolTable().contains(name); }

void Symbols::paint(QPainter& p, const QString& name, const QColor& color, const QRectF& rect) {
    // Glyphs cut their marks with the clear mode, so they are drawn on a layer of their own.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int size = int(std::ceil(std::max(rect.width(), rect.height())));
    if (size <= 0) return;
    p.drawPixmap(QRectF(rect.topLeft(), QSizeF(size, size)), pixmap(name, color, size, dpr), QRectF());
}

QPixmap Symbols::pixmap(const QString& name, const QColor& color, int size, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, size - 1.0, size - 1.0);
    auto it = symbolTable().find(name);
    (it != symbolTable().end() ? it.value() : symbolDot)(p, r, color);
    return pm;
}

QString Symbols::themeName(const QString& name) {
    static const QHash<QString, QString> names = {
        {"info.circle.fill", "dialog-information"}, {"exclamationmark.triangle.fill", "dialog-warning"},
        {"xmark.octagon.fill", "dialog-error"},     {"folder", "folder"},
        {"doc", "text-x-generic"},                  {"gearshape", "preferences-system"},
    };
    return names.value(name);
}

QIcon Symbols::icon(const QString& name, const QColor& color, int size) {
    QIcon icon;
    icon.addPixmap(pixmap(name, color, size, 2.0));
    return icon;
}

QIcon Symbols::themed(const QString& name, const QColor& fallback, int size) {
    const QString theme = themeName(name);
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) return QIcon::fromTheme(theme);
    return icon(name, fallback, size);
}

}  // namespace qm::app
