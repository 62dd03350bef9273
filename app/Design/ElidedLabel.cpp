/*
 * Chooses what to draw from the width the label has at that moment. shownText() makes the choice
 * and stores no result, so painting and the hover check both follow a resize or a new font.
 * setRoom() changes what the label asks of its layout, while the elide mode and the shorter forms
 * change only what is painted.
 */
#include "app/Design/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace qm::app {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setRoom(int room) {
    room = std::max(0, room);
    if (room == room_) return;
    room_ = room;
    updateGeometry();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    update();
}

void ElidedLabel::setShorterForms(const QStringList& forms) {
    if (forms == forms_) return;
    forms_ = forms;
    update();
}

// The whole text wins when it fits, then the first form that does, so the forms have to come
// longest first or a shorter one would hide a longer one that fits too.
QString ElidedLabel::shownText() const {
    const QFontMetrics metrics = fontMetrics();
    const int room = contentsRect().width();
    if (metrics.horizontalAdvance(text()) <= room) return text();
    for (const QString& form : forms_)
        if (metrics.horizontalAdvance(form) <= room) return form;
    return metrics.elidedText(forms_.isEmpty() ? text() : forms_.back(), mode_, room);
}

QSize ElidedLabel::sizeHint() const {
    const QSize whole = QLabel::sizeHint();
    return {std::min(whole.width(), room_), whole.height()};
}

// A least width of 0 lets a layout squeeze the label below its text; QLabel's own minimum would
// hold it at the text's width.
QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
    // A text cut short shows whole on hover, over any tooltip of its own that doesn't say it whole.
    if (event->type() == QEvent::ToolTip && shownText() != text() && !toolTip().contains(text())) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

}  // namespace qm::app
