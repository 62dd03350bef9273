#pragma once
// What a styled table draws, measured against the room it has: the cells and titles whose text is
// wider than their column leaves it (the view cuts them with an ellipsis), how far its columns
// reach across its viewport, and the look every table shares (row height, title weight, grid).
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <algorithm>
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
        int titleRoom = width - 2 * titleMargin;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == c)
            titleRoom -= header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + titleMargin;
        if (QFontMetrics(header->font()).horizontalAdvance(title) > titleRoom)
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

// The look every table shares: rows of the style's height, titles in the regular weight, no grid,
// no row numbers, alternate rows shaded.
inline bool hasTheTableLook(const QTableView& table) {
    return table.verticalHeader()->defaultSectionSize() == app::TableStyle::rowHeight(table.font()) &&
           !table.horizontalHeader()->font().bold() && !table.showGrid() && table.verticalHeader()->isHidden() &&
           table.alternatingRowColors();
}

}  // namespace qm::test
