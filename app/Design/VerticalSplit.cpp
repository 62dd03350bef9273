#include "app/Design/VerticalSplit.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace qm::app {

VerticalSplit::VerticalSplit(QWidget* top, QWidget* bottom, double bottomHeight, kit::SplitRule rule, QWidget* parent)
    : QWidget(parent), top_(top), bottom_(bottom), handle_(new QWidget(this)), stored_(bottomHeight), rule_(rule) {
    top_->setParent(this);
    bottom_->setParent(this);
    // The handle lies over both panes, takes the presses and shows the resize pointer.
    handle_->setCursor(Qt::SplitVCursor);
    handle_->installEventFilter(this);
    relayout();
}

void VerticalSplit::setBottomHeight(double h) {
    stored_ = h;
    relayout();
}

QRect VerticalSplit::handleRect() const {
    const int line = height() - int(std::round(shownBottom())) - 1;
    return QRect(0, line - 4, width(), 9);
}

void VerticalSplit::relayout() {
    // A split its owner has replaced may be resized on its way out; the panes it held belong to the
    // new one by then, and are left where that one put them.
    if (top_->parentWidget() != this || bottom_->parentWidget() != this) return;
    const int shown = int(std::round(shownBottom()));
    const int topHeight = std::max(0, height() - 1 - shown);
    top_->setGeometry(0, 0, width(), topHeight);
    bottom_->setGeometry(0, topHeight + 1, width(), shown);
    handle_->setGeometry(handleRect());
    handle_->raise();
    update();
}

kit::SplitRule VerticalSplit::rule() const {
    kit::SplitRule r = rule_;
    if (top_->parentWidget() == this) r.minTop = std::max(r.minTop, double(top_->minimumHeight()));
    return r;
}

bool VerticalSplit::event(QEvent* event) {
    // A pane's minimum height changed.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::event(event);
}

void VerticalSplit::resizeEvent(QResizeEvent*) { relayout(); }

void VerticalSplit::showEvent(QShowEvent*) { relayout(); }

void VerticalSplit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int line = height() - int(std::round(shownBottom())) - 1;
    p.fillRect(QRect(0, line, width(), 1), palette().color(QPalette::Mid));
}

bool VerticalSplit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != handle_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        pressY_ = e->globalPosition().y();
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressY_) return false;
        const double dy = e->globalPosition().y() - *pressY_;
        if (!dragStart_ && std::fabs(dy) < 1) return true;  // not a drag yet
        if (!dragStart_) dragStart_ = shownBottom();
        stored_ = rule().dragged(height(), *dragStart_, dy);
        relayout();
        emit bottomHeightChanged(stored_);
        return true;
    }
    case QEvent::MouseButtonRelease:
        pressY_.reset();
        dragStart_.reset();
        return true;
    default:
        return false;
    }
}

}  // namespace qm::app
