#include "app/Results/SideBySide.h"

#include <QWidget>

namespace qm::app {

SideBySide::SideBySide(int leading, int minTrailing, int spacing, QWidget* parent)
    : QLayout(parent), leading_(leading), minTrailing_(minTrailing), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

SideBySide::~SideBySide() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void SideBySide::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* SideBySide::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* SideBySide::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int SideBySide::heightOf(QLayoutItem* item, int width) {
    // An item narrower than offered (a fixed-width column) is measured at its own width.
    width = std::clamp(width, item->minimumSize().width(), std::max(item->minimumSize().width(), item->maximumSize().width()));
    if (item->hasHeightForWidth()) return item->heightForWidth(width);
    return std::max(item->sizeHint().height(), item->minimumSize().height());
}

int SideBySide::heightForWidth(int width) const {
    if (count() != 2) return 0;
    if (sideBySideAt(width))
        return std::max(heightOf(items_[0], leading_), heightOf(items_[1], width - leading_ - spacing_));
    return heightOf(items_[0], width) + spacing_ + heightOf(items_[1], width);
}

QSize SideBySide::sizeHint() const { return QSize(needed(), heightForWidth(needed())); }

// Stacked, the layout fits in the first column's width. Its least height is the side-by-side one:
// the height at a given width comes from heightForWidth, so a page in a scroll area is as tall as
// its content at its width, not as tall as it would be stacked.
QSize SideBySide::minimumSize() const {
    if (count() != 2) return QSize(leading_, 0);
    return QSize(leading_, std::min(heightForWidth(leading_), heightForWidth(needed())));
}

void SideBySide::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (count() != 2) return;
    const int w = rect.width();
    if (sideBySideAt(w)) {
        items_[0]->setGeometry(QRect(rect.x(), rect.y(), leading_, heightOf(items_[0], leading_)));
        const int trailing = w - leading_ - spacing_;
        items_[1]->setGeometry(QRect(rect.x() + leading_ + spacing_, rect.y(), trailing, heightOf(items_[1], trailing)));
    } else {
        const int h0 = heightOf(items_[0], w);
        items_[0]->setGeometry(QRect(rect.x(), rect.y(), w, h0));
        items_[1]->setGeometry(QRect(rect.x(), rect.y() + h0 + spacing_, w, heightOf(items_[1], w)));
    }
}

}  // namespace qm::app
