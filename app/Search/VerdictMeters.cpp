#include "app/Search/VerdictMeters.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <algorithm>

namespace qm::app {

namespace {
// The space between the two when one stands above the other.
constexpr int stackedSpacing = 16;

// A meter at the leading edge of a holder as wide as its place: a meter narrower than its place
// (one with a greatest width of its own) leaves the rest empty after it rather than standing in its
// middle.
QWidget* heldAtLeadingEdge(QWidget* meter, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(meter, 1);
    row->addStretch(0);
    return holder;
}
}  // namespace

VerdictMeters::VerdictMeters(QWidget* first, QWidget* second, Room room, QWidget* parent)
    : QWidget(parent), first_(first), second_(second), room_(room) {
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(room_.spacing);
    firstHolder_ = heldAtLeadingEdge(first, this);
    layout_->addWidget(firstHolder_, 1, Qt::AlignTop);
    if (second) {
        secondHolder_ = heldAtLeadingEdge(second, this);
        layout_->addWidget(secondHolder_, 1, Qt::AlignTop);
    } else {
        layout_->addStretch(1);
    }
    // What meters that keep to their own greatest widths leave, after them.
    layout_->addStretch(0);
}

int VerdictMeters::least(QWidget* meter, int floor) const { return std::max(floor, meter->minimumSizeHint().width()); }

int VerdictMeters::sideBySideWidth() const {
    return least(first_, room_.firstLeast) + (second_ ? room_.spacing + least(second_, room_.secondLeast) : 0);
}

QSize VerdictMeters::minimumSizeHint() const {
    return {std::max(least(first_, room_.firstLeast), second_ ? least(second_, room_.secondLeast) : 0),
            layout_->minimumSize().height()};
}

void VerdictMeters::place(QWidget* holder, QWidget* meter, int floor) {
    // Side by side each keeps its least width (never more than its own greatest) and the two share
    // what is more, each only up to its greatest width; one above the other each holder takes the
    // whole width, its meter as much of it as the meter may.
    holder->setMinimumWidth(0);
    holder->setMaximumWidth(sideBySide_ ? meter->maximumWidth() : QWIDGETSIZE_MAX);
    holder->setMinimumWidth(sideBySide_ ? std::min(least(meter, floor), meter->maximumWidth()) : 0);
}

void VerdictMeters::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    sideBySide_ = event->size().width() >= sideBySideWidth();
    layout_->setDirection(sideBySide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(sideBySide_ ? room_.spacing : stackedSpacing);
    place(firstHolder_, first_, room_.firstLeast);
    if (second_) place(secondHolder_, second_, room_.secondLeast);
}

}  // namespace qm::app
