#pragma once
// What a styled table draws, measured against the room it has: the cells and titles whose text is
// wider than their column leaves it (the view cuts them with an ellipsis), how far its columns
// reach across its viewport, and the look every table shares (row height, title weight, grid).
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Design/DesignStyle.h"
#include "app/Design/TableStyle.h"

namespace qm::test {

// While it lives the application draws in its own style, as the window does (the room in a table's
// cells is the style's); then the test's plain style and palette come back.
class InTheApplicationsStyle {
public:
    InTheApplicationsStyle() : palette_(QApplication::palette()) {
        QApplication::setStyle(new app::DesignStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        QApplication::setPalette(palette_);
    }
    ~InTheApplicationsStyle() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(palette_);
    }
    InTheApplicationsStyle(const InTheApplicationsStyle&) = delete;
    InTheApplicationsStyle& operator=(const InTheApplicationsStyle&) = delete;

private:
    QPalette palette_;
};

// The texts of the shown cells of the first `rows` rows and of the shown titles that don't fit in
// their columns, each as "title: text".
inline std::vector<std::string> cutTexts(const QTableView& table, int rows = 200) {
    std::vector<std::string> out;
    const QAbstractItemModel* model = table.model();
    const QHeaderView* header = table.horizontalHeader();
    const int iconRoom = table.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &table) + 4;
    // The room the style leaves either side of a cell's text and of a title.
    const int cellMargin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    const int titleMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (table.isColumnHidden(c)) continue;
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        const int width = table.columnWidth(c);
        // The room the style gives the title in its section, less any it keeps for the sort mark.
        QStyleOptionHeader option;
        option.initFrom(header);
        option.orientation = Qt::Horizontal;
        option.section = c;
        option.rect = QRect(0, 0, width, header->height());
        option.state |= QStyle::State_Horizontal;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == c)
            option.sortIndicator = QStyleOptionHeader::SortDown;
        const int titleRoom = std::min(width - 2 * titleMargin,
                                       header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width());
        int titleWidth = 0;  // its widest line
        for (const QString& line : title.split(QChar('\n')))
            titleWidth = std::max(titleWidth, QFontMetrics(header->font()).horizontalAdvance(line));
        if (titleWidth > titleRoom)
            out.push_back("title: " + title.toStdString());
        for (int r = 0; r < std::min(rows, model->rowCount()); ++r) {
            const QModelIndex index = model->index(r, c);
            const QString text = index.data().toString();
            if (text.isEmpty()) continue;
            const QVariant f = index.data(Qt::FontRole);
            const QFont font = f.canConvert<QFont>() ? f.value<QFont>() : table.font();
            const bool icon = !index.data(Qt::DecorationRole).isNull();
            const int room = width - 2 * cellMargin - (icon ? iconRoom : 0);
            if (QFontMetrics(font).horizontalAdvance(text) > room) out.push_back(title.toStdString() + ": " + text.toStdString());
        }
    }
    return out;
}

// The cut texts for a failure's message.
inline std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : " | ") + t;
    return out;
}

// Where the last shown column ends, in the viewport's coordinates.
inline int columnsEnd(const QTableView& table) {
    const QHeaderView* header = table.horizontalHeader();
    int end = 0;
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c)) end = std::max(end, header->sectionViewportPosition(c) + header->sectionSize(c));
    return end;
}

// Whether the table's rows run to its pane's edge: the second row's shade is drawn at the viewport's
// right edge, by the last column's cell when it takes the spare width or past the last column.
inline bool rowsReachThePanesEdge(const QTableView& table) {
    if (!table.model() || table.model()->rowCount() < 2) return false;
    const QImage image = const_cast<QWidget*>(static_cast<const QWidget*>(table.viewport()))->grab().toImage();
    const QColor at = image.pixelColor(image.width() - 2, table.rowViewportPosition(1) + table.rowHeight(1) / 2);
    return at == table.palette().color(QPalette::Active, QPalette::AlternateBase) ||
           at == table.palette().color(QPalette::Inactive, QPalette::AlternateBase);
}

// Where the last shown column's figures and its title end, as drawn (the rightmost inked column of
// the first row and of the header inside that column), and where the column itself ends.
struct LastColumnInk {
    int figures = -1, title = -1, columnEnd = 0;
};
inline LastColumnInk lastColumnInk(const QTableView& table) {
    LastColumnInk out;
    const QHeaderView* header = table.horizontalHeader();
    int last = -1;
    for (int v = header->count() - 1; v >= 0 && last < 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v))) last = header->logicalIndex(v);
    if (last < 0) return out;
    const int left = header->sectionViewportPosition(last);
    out.columnEnd = left + header->sectionSize(last);
    const auto rightmost = [&](const QImage& image, int top, int bottom, const QColor& ground) {
        int found = -1;
        for (int x = std::max(0, left); x < std::min(out.columnEnd, image.width()); ++x)
            for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
                if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 70) found = x;
        return found;
    };
    const QImage cells = const_cast<QWidget*>(static_cast<const QWidget*>(table.viewport()))->grab().toImage();
    const int y = table.rowViewportPosition(0);
    out.figures = rightmost(cells, y + 2, y + table.rowHeight(0) - 2, table.palette().color(QPalette::Base));
    const QImage titles = const_cast<QHeaderView*>(header)->grab().toImage();
    out.title = rightmost(titles, 2, titles.height() - 3, header->palette().color(QPalette::Button));
    return out;
}

// The look every table shares: rows of the style's height, titles in the regular weight, no grid,
// no row numbers, alternate rows shaded.
inline bool hasTheTableLook(const QTableView& table) {
    return table.verticalHeader()->defaultSectionSize() == app::TableStyle::rowHeight(table.font()) &&
           !table.horizontalHeader()->font().bold() && !table.showGrid() && table.verticalHeader()->isHidden() &&
           table.alternatingRowColors();
}

// Where a sortable header draws a section's sort mark against its title, as drawn: the mark's ink
// (what the section draws sorted by it and not while sorted by none) and the title's ink, each as
// a box in the header's coordinates; `mark` is empty when sorting draws nothing.
struct SortMarkPlace {
    QRect mark;
    QRect title;
    // Beside the title, on its rows, with at least `gap` clear pixels between it and the letters.
    bool besideTitle(int gap = 2) const {
        if (mark.isEmpty() || title.isEmpty()) return false;
        const bool onItsRows = mark.top() >= title.top() - 1 && mark.bottom() <= title.bottom() + 1;
        return onItsRows && (mark.left() - title.right() - 1 >= gap || title.left() - mark.right() - 1 >= gap);
    }
};

inline SortMarkPlace sortMarkPlace(QHeaderView& header, int section, Qt::SortOrder order = Qt::DescendingOrder) {
    const int kept = header.sortIndicatorSection();
    const Qt::SortOrder keptOrder = header.sortIndicatorOrder();
    // Drawn without sorting the rows, so no column's width moves between the two pictures.
    const bool blocked = header.blockSignals(true);
    header.setSortIndicator(-1, order);
    QApplication::processEvents();
    const QImage plain = header.grab().toImage();
    header.setSortIndicator(section, order);
    QApplication::processEvents();
    const QImage sorted = header.grab().toImage();
    header.setSortIndicator(kept, keptOrder);
    header.blockSignals(blocked);
    QApplication::processEvents();
    SortMarkPlace place;
    const int left = header.sectionViewportPosition(section), right = left + header.sectionSize(section);
    for (int y = 0; y < std::min(plain.height(), sorted.height()); ++y) {
        // The section's ground on this row, just inside its leading edge.
        const QColor ground = plain.pixelColor(std::max(0, left + 2), y);
        for (int x = std::max(0, left + 2); x < std::min({right - 2, plain.width(), sorted.width()}); ++x) {
            const QColor p = plain.pixelColor(x, y), s = sorted.pixelColor(x, y);
            if (std::abs(p.lightness() - ground.lightness()) > 60) place.title |= QRect(x, y, 1, 1);
            if (std::abs(p.red() - s.red()) + std::abs(p.green() - s.green()) + std::abs(p.blue() - s.blue()) > 90)
                place.mark |= QRect(x, y, 1, 1);
        }
    }
    return place;
}

}  // namespace qm::test
