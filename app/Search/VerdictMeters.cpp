#include "app/Search/VerdictMeters.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <algorithm>

namespace qm::app {

namespace {
// The space between the two when one stands above the other.
constexpr int stackedSpacing = 16;
}  // namespace

VerdictMeters::VerdictMeters(QWidget* first, QWidget* second, Room room, QWidget* parent)
    : QWidget(parent), first_(first), second_(second), room_(room) {
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(room_.spacing);
    layout_->addWidget(first, 1, Qt::AlignTop);
    if (second)
        layout_->addWidget(second, 1, Qt::AlignTop);
    else
        layout_->addStretch(1);
}

int VerdictMeters::least(QWidget* meter, int floor) const { return std::max(floor, meter->minimumSizeHint().width()); }

int VerdictMeters::sideBySideWidth() const {
    return least(first_, room_.firstLeast) + (second_ ? room_.spacing + least(second_, room_.secondLeast) : 0);
}

QSize VerdictMeters::minimumSizeHint() const {
    return {std::max(least(first_, room_.firstLeast), second_ ? least(second_, room_.secondLeast) : 0),
            layout_->minimumSize().height()};
}

void VerdictMeters::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    sideBySide_ = event->size().width() >= sideBySideWidth();
    layout_->setDirection(sideBySide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(sideBySide_ ? room_.spacing : stackedSpacing);
    // Side by side each keeps its least width and the two share what is more; one above the other
    // each takes the whole width.
    first_->setMinimumWidth(sideBySide_ ? least(first_, room_.firstLeast) : 0);
    if (second_) second_->setMinimumWidth(sideBySide_ ? least(second_, room_.secondLeast) : 0);
}

}  // namespace qm::app
