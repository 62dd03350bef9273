/*
 * Holds one content widget at a time and places it beside an anchor given in another widget's
 * coordinates. present() takes in or re-measures the content, puts it in a scroll area if the room
 * is too short, then positions, shows and raises the panel. dismiss() hides the panel and gives
 * the content up for deletion, so a dismissed widget must not be presented again.
 */
#include "app/Editor/OverlayPanel.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/Design/Palette.h"
#include "kit/Editor/OverlayPlacement.h"

namespace qm::app {

OverlayPanel::OverlayPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // An explicit hide keeps the parent's own show() from bringing up an empty panel.
    hide();
}

void OverlayPanel::present(QWidget* content, const QRect& anchor, QWidget* over, bool above) {
    QWidget* window = over->window();
    // Anchor and bounds are both worked out in window coordinates, so the panel must be a direct
    // child of that window. setParent() also hides the panel; the show() at the end brings it
    // back.
    if (parentWidget() != window) setParent(window);
    if (content != content_) {
        release();
        content_ = content;
        // This reaches only the children that exist now; one added to the content later keeps its
        // own focus policy.
        for (QWidget* w : content->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
        content->setFocusPolicy(Qt::NoFocus);
        layout()->addWidget(content);
    } else if (scroll_) {
        // Measured afresh at its own size: it may fit whole now.
        layout()->removeWidget(scroll_);
        // A scroll area deletes the widget it holds, so the content is taken out first. Deleting
        // the area also sets the guarded scroll_ to null.
        scroll_->takeWidget();
        delete scroll_;
        layout()->addWidget(content);
    }
    content->show();  // a child added to a panel already on screen stays hidden otherwise
    adjustSize();
    const QRect inWindow(over->mapTo(window, anchor.topLeft()), anchor.size());
    const QRectF bounds(0, 0, window->width(), window->height());
    QSizeF size(sizeHint());
    const QSizeF room = kit::OverlayPlacement::fitted(size, QRectF(inWindow), bounds, 2);
    // Content 400 tall with room for 250 gets a panel 250 tall, widened by the scroll bar so the
    // bar does not cut into the content's width, but no wider than the window.
    if (room.height() < size.height()) {
        layout()->removeWidget(content);
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setFocusPolicy(Qt::NoFocus);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll_->setBackgroundRole(QPalette::ToolTipBase);
        scroll_->viewport()->setBackgroundRole(QPalette::ToolTipBase);
        scroll_->setWidgetResizable(true);
        scroll_->setWidget(content);
        content->setAutoFillBackground(false);  // on the panel's own ground
        layout()->addWidget(scroll_);
        size = QSizeF(std::min(bounds.width(), size.width() + scroll_->verticalScrollBar()->sizeHint().width()), room.height());
    }
    setGeometry(kit::OverlayPlacement::frame(size, QRectF(inWindow), bounds, above, 2).toRect());
    show();
    raise();
}

void OverlayPanel::release() {
    if (scroll_) {
        layout()->removeWidget(scroll_);
        scroll_->takeWidget();
        delete scroll_;
    }
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        // Deletion waits for the event loop, because the call may come from an event the content
        // itself is still handling.
        content_->deleteLater();
    }
    content_ = nullptr;
}

void OverlayPanel::dismiss() {
    hide();
    release();
}

void OverlayPanel::announce(const QString& text) {
    setAccessibleName(text);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void OverlayPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!Palette::isDark(palette())) return;
    // On a dark palette the style draws the panel's edge as dark as the text behind it: an edge of
    // its own, from the panel's text colour, sets it off.
    QPainter p(this);
    p.setPen(QPen(Palette::withAlpha(palette().color(QPalette::ToolTipText), 0.3), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the one-pixel pen on the outermost pixels: a panel 100 wide
    // gets its edges at 0.5 and 99.5, both inside the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void OverlayPanel::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    emit hovered(true);
}

void OverlayPanel::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    emit hovered(false);
}

}  // namespace qm::app
