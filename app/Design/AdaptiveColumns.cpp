/*
 * Answers Qt's layout queries by leaving the column arithmetic to `grid_` and giving it item
 * heights through the callback from `heightOf()`. Size queries go through `sizeThatFits` and
 * placement through `place`, so both measure items by the same rule. The layout owns the items in
 * `items_`, and their order there is the order of the cells.
 */
#include "app/Design/AdaptiveColumns.h"

#include <QWidget>
#include <cmath>

namespace qm::app {

AdaptiveColumns::AdaptiveColumns(kit::ColumnGrid grid, QWidget* parent) : QLayout(parent), grid_(grid) {
    setContentsMargins(0, 0, 0, 0);
}

// `takeAt` detaches each item before it is deleted, and its null on an empty list ends the loop.
AdaptiveColumns::~AdaptiveColumns() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void AdaptiveColumns::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* AdaptiveColumns::itemAt(int index) const {
    // Qt walks a layout by raising the index until it gets null, so an index past the end must not
    // assert.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* AdaptiveColumns::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

kit::ColumnGrid::HeightOf AdaptiveColumns::heightOf() const {
    return [this](int i, double width) {
        QLayoutItem* item = items_[i];
        // Rounded down as in `setGeometry`, so a 200.7 wide column is measured at the 200 its item
        // will get.
        if (item->hasHeightForWidth()) return double(item->heightForWidth(int(std::floor(width))));
        return double(item->sizeHint().height());
    };
}

QSize AdaptiveColumns::sizeHint() const {
    const QSizeF s = grid_.sizeThatFits(count(), kit::ColumnGrid::unlimited, heightOf());
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

// The least height is that of the most columns the items can take; at a given width the height
// comes from heightForWidth, so a page in a scroll area ends with its content.
QSize AdaptiveColumns::minimumSize() const {
    const auto m = contentsMargins();
    // Counts one spacing per item, slightly more than needed: 3 items of 200 with spacing 10 give
    // 630, where three columns take 620. The margins are added because `heightForWidth` takes them
    // off again.
    const double widest = double(count()) * (grid_.minimum + grid_.spacing) + m.left() + m.right();
    return QSize(0, heightForWidth(int(std::ceil(widest))));
}

int AdaptiveColumns::heightForWidth(int width) const {
    const auto m = contentsMargins();
    const QSizeF s = grid_.sizeThatFits(count(), width - m.left() - m.right(), heightOf());
    return int(std::ceil(s.height())) + m.top() + m.bottom();
}

void AdaptiveColumns::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // `contentsRect` reads the rectangle stored by the base call above, so that call must come
    // first.
    const QRect inner = contentsRect();
    const auto cells = grid_.place(count(), QRectF(inner), heightOf());
    for (int i = 0; i < count() && i < int(cells.size()); ++i) {
        const QRectF& c = cells[size_t(i)];
        QLayoutItem* item = items_[i];
        // A child keeps the top-left of its cell and the column's width.
        QSize want(int(std::floor(c.width())), int(std::floor(c.height())));
        // An item that does not expand vertically keeps its own height in a taller cell: 80 in a
        // cell of 120.
        if (!(item->expandingDirections() & Qt::Vertical))
            want.setHeight(std::min(want.height(), item->hasHeightForWidth() ? item->heightForWidth(want.width())
                                                                            : item->sizeHint().height()));
        item->setGeometry(QRect(QPoint(int(std::round(c.left())), int(std::round(c.top()))), want));
    }
}

}  // namespace qm::app
