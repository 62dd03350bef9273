#include "app/Design/SidewaysScroll.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace qm::app {

SidewaysScroll::SidewaysScroll(QWidget* content, bool indicators, QWidget* parent) : QScrollArea(parent) {
    setWidget(content);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(indicators ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Nothing of its own is drawn behind the content (no style sheet for it: one per table or code
    // block would more than double what a page of them costs to make).
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->adjustSize();
    content->installEventFilter(this);
}

QSize SidewaysScroll::sizeHint() const {
    const int room = testAttribute(Qt::WA_Resized) ? width() : widget()->sizeHint().width();
    return {widget()->sizeHint().width(), heightForWidth(room)};
}

QSize SidewaysScroll::minimumSizeHint() const { return {0, sizeHint().height()}; }

bool SidewaysScroll::hasHeightForWidth() const { return widget()->hasHeightForWidth(); }

int SidewaysScroll::heightForWidth(int room) const {
    const int wide = contentWidth(room);
    const int bar = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : horizontalScrollBar()->sizeHint().height();
    return contentHeight(wide) + (wide > room && room > 0 ? bar : 0);
}

void SidewaysScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fit();
}

void SidewaysScroll::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    fit();
}

bool SidewaysScroll::eventFilter(QObject* watched, QEvent* event) {
    // The content laid out again (shown, polished, given its fonts only once in a shown page): its
    // height may have changed, so take it again once the layout is done.
    if (watched == widget() && event->type() == QEvent::LayoutRequest && !fitDue_) {
        fitDue_ = true;
        QMetaObject::invokeMethod(this, [this] {
            fitDue_ = false;
            fit();
        }, Qt::QueuedConnection);
    }
    return QScrollArea::eventFilter(watched, event);
}

int SidewaysScroll::contentWidth(int room) const {
    const int least = widget()->hasHeightForWidth() ? widget()->minimumSizeHint().width() : widget()->sizeHint().width();
    return std::max(least, room);
}

int SidewaysScroll::contentHeight(int wide) const {
    return widget()->hasHeightForWidth() ? widget()->heightForWidth(wide) : widget()->sizeHint().height();
}

void SidewaysScroll::fit() {
    const int wide = contentWidth(viewport()->width());
    const QSize wanted(wide, contentHeight(wide));
    if (widget()->size() != wanted) widget()->resize(wanted);
    updateGeometry();
}

}  // namespace qm::app
