/*
 * The placing is done in arrange(), which works out one frame per item in order, from (0, 0),
 * without moving anything. sizeHint() and heightForWidth() measure those frames, and setGeometry()
 * shifts them to the layout's corner and applies them, so the height promised for a width is the
 * height used. The layout owns its items until takeAt() hands one over.
 */
#include "app/Design/FlowLayout.h"

#include <algorithm>

namespace qm::app {

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<QRect> FlowLayout::arrange(int width) const {
    std::vector<QRect> frames;
    int x = 0, y = 0, line = 0;
    for (QLayoutItem* item : items_) {
        QSize size = item->sizeHint();
        if (size.width() > width)
            size = QSize(width, item->hasHeightForWidth() ? item->heightForWidth(width) : size.height());
        // x already includes the gap after the previous item. With width 100 and spacing 10, items
        // of 50 and 40 share a line (60 + 40 is not above 100), while a 41 goes to the next. The x
        // > 0 test keeps the first item of a line from wrapping again.
        if (x > 0 && x + size.width() > width) {
            y += line + lineSpacing_;
            x = 0;
            line = 0;
        }
        frames.emplace_back(x, y, size.width(), size.height());
        line = std::max(line, size.height());
        x += size.width() + spacing_;
    }
    return frames;
}

QSize FlowLayout::sizeHint() const {
    int right = 0, bottom = 0;
    for (const QRect& r : arrange(1 << 20)) {
        right = std::max(right, r.x() + r.width());
        bottom = std::max(bottom, r.y() + r.height());
    }
    return {right, bottom};
}

QSize FlowLayout::minimumSize() const {
    int widest = 0;
    for (QLayoutItem* item : items_) widest = std::max(widest, item->minimumSize().width());
    // The height is left at 0 because it depends on the width, which heightForWidth() answers.
    return {widest, 0};
}

int FlowLayout::heightForWidth(int width) const {
    int bottom = 0;
    for (const QRect& r : arrange(width)) bottom = std::max(bottom, r.y() + r.height());
    return bottom;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto frames = arrange(rect.width());
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->setGeometry(frames[i].translated(rect.topLeft()));
}

}  // namespace qm::app
