#pragma once
// The arithmetic of adaptive columns: as many equal columns of at least `minimum` as a width
// holds (never more than there are items), optionally lowered until every row is full; rows as tall
// as their tallest item.
#include <QRectF>
#include <QSizeF>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace qm::kit {

struct ColumnGrid {
    double minimum = 220;
    double spacing = 12;
    double rowSpacing = 12;
    bool balanced = false;

    static constexpr double unlimited = std::numeric_limits<double>::infinity();

    // The height an item takes at a width.
    using HeightOf = std::function<double(int index, double width)>;

    struct Rows {
        int columns = 1;
        double columnWidth = 0;
        std::vector<double> heights;
    };

    int columnCount(int items, double width) const;
    Rows rows(int items, double width, const HeightOf& heightOf) const;
    // The size for a proposed width (`unlimited` when none is proposed).
    QSizeF sizeThatFits(int items, double width, const HeightOf& heightOf) const;
    // Each item's cell (its row's height) inside `bounds`.
    std::vector<QRectF> place(int items, const QRectF& bounds, const HeightOf& heightOf) const;
};

}  // namespace qm::kit
