/*
 * Computes a grid from an item count and a width. columnCount settles the columns, rows adds their
 * width and the row heights by asking heightOf once for each item, and sizeThatFits and place both
 * build on rows, so measuring and placing agree when given the same finite width.
 */
#include "kit/Design/ColumnGrid.h"

#include <algorithm>

namespace qm::kit {

int ColumnGrid::columnCount(int items, double width) const {
    int c = items == 0 ? 1 : items;
    if (std::isfinite(width)) {
        // n columns need n minimums and n - 1 gaps, hence the extra spacing: a width of 700 with
        // the defaults gives 712 / 232, so 3. The cap below keeps the int conversion in range.
        const double fit = std::trunc((width + spacing) / (minimum + spacing));
        c = std::min(c, fit < 1 ? 1 : int(std::min(fit, double(1 << 30))));
    }
    // Six items in four columns drop to three; seven in three drop to one.
    if (balanced)
        while (c > 1 && items % c != 0) --c;
    return c;
}

ColumnGrid::Rows ColumnGrid::rows(int items, double width, const HeightOf& heightOf) const {
    Rows r;
    r.columns = columnCount(items, width);
    if (std::isfinite(width)) {
        const double w = (width - spacing * (r.columns - 1)) / r.columns;
        r.columnWidth = w > 0 ? w : 0;
    } else {
        r.columnWidth = minimum;
    }
    for (int start = 0; start < items; start += r.columns) {
        double h = 0;
        for (int i = start; i < std::min(items, start + r.columns); ++i) h = std::max(h, heightOf(i, r.columnWidth));
        r.heights.push_back(h);
    }
    return r;
}

QSizeF ColumnGrid::sizeThatFits(int items, double width, const HeightOf& heightOf) const {
    // With no width proposed the minimum stands in, which fits one column.
    const double w = std::isfinite(width) ? width : minimum;
    const Rows r = rows(items, w, heightOf);
    double h = 0;
    for (double rowHeight : r.heights) h += rowHeight;
    if (!r.heights.empty()) h += rowSpacing * double(r.heights.size() - 1);
    return QSizeF(w, h);
}

std::vector<QRectF> ColumnGrid::place(int items, const QRectF& bounds, const HeightOf& heightOf) const {
    const Rows r = rows(items, bounds.width(), heightOf);
    std::vector<QRectF> out;
    double y = bounds.top();
    for (size_t row = 0; row < r.heights.size(); ++row) {
        for (int i = 0; i < r.columns && int(row) * r.columns + i < items; ++i)
            out.emplace_back(bounds.left() + (r.columnWidth + spacing) * i, y, r.columnWidth, r.heights[row]);
        y += r.heights[row] + rowSpacing;
    }
    return out;
}

}  // namespace qm::kit
