/*
 * Draws a drop target and turns a drop that carries URLs into the dropped signal. The drag
 * handlers and setRefusal change highlighted_ or refusal_ and request a repaint; paintEvent reads
 * both to pick colours and the lower text. URLs are passed on unchecked, and a refusal stays until
 * setRefusal gets an empty string.
 */
#include "app/Shell/DropArea.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace qm::app {

PlainDropArea::PlainDropArea(QWidget* parent) : DropArea(parent) {
    setAcceptDrops(true);
    setAccessibleName(QString::fromUtf8(invitation));
    setMinimumSize(360, 180);
}

void PlainDropArea::setRefusal(const QString& message) {
    refusal_ = message;
    setAccessibleDescription(message);
    update();
}

void PlainDropArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the outer half of the 2-wide pen, which would otherwise be clipped
    // at the edge.
    QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QPalette& pal = palette();
    QColor accent = pal.color(QPalette::Highlight);
    QColor stroke = highlighted_ ? accent : pal.color(QPalette::WindowText);
    if (!highlighted_) stroke.setAlphaF(0.35);
    if (highlighted_) {
        QColor fill = accent;
        fill.setAlphaF(0.12);
        p.setBrush(fill);
    } else {
        p.setBrush(Qt::NoBrush);
    }
    QPen pen(stroke, 2, Qt::DashLine);
    // Dash lengths count in pen widths: 8 drawn, 6 blank.
    pen.setDashPattern({4, 3});
    p.setPen(pen);
    p.drawRoundedRect(box, radius, radius);

    QColor text = pal.color(QPalette::WindowText);
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 15.0 / 13.0);
    title.setBold(true);
    p.setFont(title);
    p.setPen(text);
    QRectF inner = box.adjusted(24, 24, -24, -24);
    QRectF top = inner;
    // A refusal raises the split to give the message more room: at height 220 the title ends at y
    // 106 instead of 122, and the note starts 8 below.
    top.setBottom(inner.center().y() + (refusal_.isEmpty() ? 12 : -4));
    p.drawText(top, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, QString::fromUtf8(invitation));
    QFont note = font();
    p.setFont(note);
    QRectF bottom = inner;
    bottom.setTop(top.bottom() + 8);
    if (!refusal_.isEmpty()) {
        p.setPen(QColor(0xd7, 0x3a, 0x2f));
        p.drawText(bottom, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, refusal_);
    } else {
        QColor secondary = text;
        secondary.setAlphaF(0.55);
        p.setPen(secondary);
        p.drawText(bottom, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("Drop a project folder, or CSV or text files of prices."));
    }
}

void PlainDropArea::dragEnterEvent(QDragEnterEvent* event) {
    // Left unaccepted, the drag brings no drop here.
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    highlighted_ = true;
    update();
}

void PlainDropArea::dragLeaveEvent(QDragLeaveEvent*) {
    highlighted_ = false;
    update();
}

void PlainDropArea::dropEvent(QDropEvent* event) {
    // A drop arrives without a dragLeaveEvent, so the highlight must be cleared here too.
    highlighted_ = false;
    update();
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    emit dropped(event->mimeData()->urls());
}

}  // namespace qm::app
