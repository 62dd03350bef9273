#include "app/Design/TableStyle.h"

#include <QFontMetrics>
#include <algorithm>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>

namespace qm::app {

namespace {

constexpr const char* styledProperty = "qmTableStyle";

void styleHeader(QHeaderView* header) {
    header->setProperty(styledProperty, true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(true);
    header->setTextElideMode(Qt::ElideRight);
    QFont regular = header->font();
    regular.setBold(false);
    header->setFont(regular);
}

// The width a header's title takes with the room either side of it, and the sort mark's beside it
// when the column shows it. (The header's own size hint keeps room for a mark beside every title.)
int titleWidth(const QHeaderView* header, int section) {
    const QString title = header->model() ? header->model()->headerData(section, header->orientation()).toString() : QString();
    if (title.isEmpty()) return 0;
    QFont font = header->font();
    if (const QVariant f = header->model()->headerData(section, header->orientation(), Qt::FontRole); f.canConvert<QFont>())
        font = f.value<QFont>();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int width = QFontMetrics(font).horizontalAdvance(title) + 2 * margin;
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
        width += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
    return width;
}

}  // namespace

// 24 points, the height the fixed-height tables count with, or more for a large font.
int TableStyle::rowHeight(const QFont& font) { return std::max(24, QFontMetrics(font).height() + 6); }

std::optional<Qt::Alignment> TableStyle::titleAlignment(const QHeaderView* header, int section) {
    if (!header || header->orientation() != Qt::Horizontal || !header->property(styledProperty).toBool()) return std::nullopt;
    const auto* model = header->model();
    if (!model || section < 0 || section >= model->columnCount()) return std::nullopt;
    if (model->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).isValid()) return std::nullopt;
    if (model->rowCount() == 0) return std::nullopt;
    const auto cell = model->index(0, section).data(Qt::TextAlignmentRole);
    if (!cell.isValid() || !(Qt::Alignment(cell.toInt()) & Qt::AlignRight)) return std::nullopt;
    return Qt::AlignRight | Qt::AlignVCenter;
}

bool TableStyle::isStyled(const QWidget* widget) { return widget && widget->property(styledProperty).toBool(); }

void TableStyle::apply(QTableView* table) {
    table->setProperty(styledProperty, true);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(rowHeight(table->font()));
    styleHeader(table->horizontalHeader());
}

namespace {

// Widens the shown columns of `view` but the last (which takes the spare width) and those `keep`
// names to their widest cell and their title.
template <class View>
void widen(View* view, QHeaderView* header, const std::function<bool(int)>& keep) {
    int last = header->count() - 1;
    while (last >= 0 && header->isSectionHidden(header->logicalIndex(last))) --last;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column) || (visual == last && header->stretchLastSection())) continue;
        if (keep && keep(column)) continue;
        const int needed = std::max(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column),
                                    titleWidth(header, column));
        if (needed > view->columnWidth(column)) view->setColumnWidth(column, needed);
    }
}

}  // namespace

void TableStyle::widenToContents(QTableView* table) { widen(table, table->horizontalHeader(), {}); }

void TableStyle::widenToContents(QTreeView* tree, const std::function<bool(int column)>& keep) {
    widen(tree, tree->header(), keep);
}

int TableStyle::widestCell(const QTableWidget* table, int column) {
    const int margins = 2 * cellMargin + 2;
    int widest = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, column);
        if (!item) continue;
        const QVariant font = item->data(Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : table->font());
        widest = std::max(widest, metrics.horizontalAdvance(item->text()) + margins);
    }
    return widest;
}

void TableStyle::apply(QTreeView* tree) {
    tree->setProperty(styledProperty, true);
    tree->setAlternatingRowColors(true);
    tree->setWordWrap(false);
    tree->setTextElideMode(Qt::ElideRight);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    styleHeader(tree->header());
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace qm::app
