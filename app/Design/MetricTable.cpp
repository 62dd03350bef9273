/*
 * Shows metric rows in a table with a metric and a value column, plus change and benchmark columns
 * when their titles are given. The model turns rows into texts, alignments and tones, and its
 * columns() decides which column stands at which position for the model and the view alike. The
 * view sets a delegate and a fixed width for each figure column and lets the metric column
 * stretch. Copying goes through row labels, from the selection or from the row under a context
 * menu.
 */
#include "app/Design/TableStyle.h"
#include "app/Design/MetricTable.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/ViewCommands.h"

namespace qm::app {

MetricTableModel::MetricTableModel(std::vector<kit::MetricRow> rows, QString valueTitle,
                                   std::optional<QString> changeTitle, std::optional<QString> benchmarkTitle,
                                   QObject* parent)
    : QAbstractTableModel(parent), rows_(std::move(rows)), valueTitle_(std::move(valueTitle)),
      changeTitle_(std::move(changeTitle)), benchmarkTitle_(std::move(benchmarkTitle)) {}

// The order here is the order on screen, and a missing column leaves no gap: with a benchmark
// title but no change title, the benchmark is at position 2 instead of 3. Code that handles a
// column number should look it up here rather than assume a fixed position.
std::vector<MetricTableModel::Column> MetricTableModel::columns() const {
    std::vector<Column> c{Column::metric, Column::value};
    if (changeTitle_) c.push_back(Column::change);
    if (benchmarkTitle_) c.push_back(Column::benchmark);
    return c;
}

// The table is flat, so a valid parent, which would be a cell, has no rows or columns below it.
int MetricTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int MetricTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns().size()); }

// The index must belong to this model, as its column is used directly as a position in columns().
// Roles without a case, and metric cells without a help text, give an empty value.
QVariant MetricTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const kit::MetricRow& r = rows_[size_t(index.row())];
    const Column c = columns()[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case Column::metric: return QString::fromStdString(r.label);
        case Column::value: return QString::fromStdString(r.value);
        // A row without a change leaves the cell blank, while one without a benchmark shows a
        // dash.
        case Column::change: return QString::fromStdString(r.change.value_or(""));
        case Column::benchmark: return QString::fromStdString(r.benchmark.value_or("\u2014"));
        }
        break;
    case Qt::ToolTipRole:
        if (c == Column::metric && r.help) return QString::fromStdString(*r.help);
        break;
    case Qt::TextAlignmentRole:
        return c == Column::metric ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case ToneRole:
        if (c == Column::value) return int(r.tone);
        if (c == Column::change) return int(r.changeTone);
        if (c == Column::benchmark) return int(kit::Tone::missing);  // drawn in the secondary level
        break;
    }
    return {};
}

QVariant MetricTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= int(columns().size())) return {};
    switch (columns()[size_t(section)]) {
    case Column::metric: return QStringLiteral("Metric");
    case Column::value: return valueTitle_;
    // Reading the optional title is sound here because columns() lists this column only when the
    // title is set; the same goes for the benchmark below.
    case Column::change: return *changeTitle_;
    case Column::benchmark: return *benchmarkTitle_;
    }
    return {};
}

namespace {
// The benchmark column reads in the secondary level, not the tertiary one of a missing figure.
class MetricTableDelegate : public ToneDelegate {
public:
    using ToneDelegate::ToneDelegate;
    // While false, the delegate draws just as ToneDelegate does; the table sets it for the
    // benchmark column.
    bool secondaryColumn = false;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base fills the option first, so that the colour set below is the one that remains. A
        // selected cell keeps the base's colours.
        ToneDelegate::initStyleOption(option, index);
        if (secondaryColumn && !(option->state & QStyle::State_Selected))
            option->palette.setColor(QPalette::Text, Palette::secondary(option->palette));
    }
};
}  // namespace

MetricTable::MetricTable(std::vector<kit::MetricRow> rows, QString valueTitle, std::optional<QString> changeTitle,
                         std::optional<QString> benchmarkTitle, QWidget* parent)
    : QTableView(parent) {
    // Noted before the titles are moved into the model, for the minimum width set at the end.
    const bool change = bool(changeTitle), benchmark = bool(benchmarkTitle);
    setAccessibleName(QStringLiteral("Metrics"));
    model_ = new MetricTableModel(std::move(rows), std::move(valueTitle), std::move(changeTitle),
                                  std::move(benchmarkTitle), this);
    setModel(model_);
    TableStyle::apply(this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* header = horizontalHeader();
    // The metric's column takes the spare width; the figures keep theirs.
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    const auto cols = model_->columns();
    // The loop index is the column number the header and the delegates expect, since both follow
    // the order of columns().
    for (size_t i = 0; i < cols.size(); ++i) {
        const int col = int(i);
        switch (cols[i]) {
        case MetricTableModel::Column::metric:
            header->setSectionResizeMode(col, QHeaderView::Stretch);
            break;
        case MetricTableModel::Column::value:
            setItemDelegateForColumn(col, new ToneDelegate(this));
            header->setSectionResizeMode(col, QHeaderView::Fixed);
            header->resizeSection(col, 76 + 17);
            break;
        case MetricTableModel::Column::change:
            setItemDelegateForColumn(col, new ToneDelegate(this));
            header->setSectionResizeMode(col, QHeaderView::Fixed);
            header->resizeSection(col, 66 + 17);
            break;
        case MetricTableModel::Column::benchmark: {
            auto* d = new MetricTableDelegate(this);
            d->secondaryColumn = true;
            setItemDelegateForColumn(col, d);
            header->setSectionResizeMode(col, QHeaderView::Fixed);
            header->resizeSection(col, 68 + 17);
            break;
        }
        }
    }
    setMinimumWidth(width(change, benchmark));
    // The text is gathered when the callback runs, so it reflects the selection at that moment,
    // not the one at construction.
    copyCommand(this, [this] { return selectionText(); });
}

// selectedRows() reports rows selected across all their columns. Rows are identified by label, so
// two selected rows with the same label give one entry in the set.
std::set<std::string> MetricTable::selection() const {
    std::set<std::string> labels;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        labels.insert(model_->rows()[size_t(i.row())].label);
    return labels;
}

QString MetricTable::selectionText() const {
    return QString::fromStdString(kit::MetricRow::copyText(model_->rows(), selection()));
}

// Builds the menu without showing it; the table is its parent, and contextMenuEvent() pops it up.
// Away from any row, Copy is present but disabled.
QMenu* MetricTable::contextMenuAt(const QPoint& viewportPos) {
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    const QModelIndex at = indexAt(viewportPos);
    if (!at.isValid()) {
        copy->setEnabled(false);
        return menu;
    }
    std::set<std::string> labels;
    const std::string clicked = model_->rows()[size_t(at.row())].label;
    const auto selected = selection();
    // With A and B selected, a menu opened on B copies both, while one opened on C copies only C.
    labels = selected.count(clicked) ? selected : std::set<std::string>{clicked};
    // The labels are captured by value, so a selection that changes while the menu is open doesn't
    // alter what is copied. The rows themselves are read when Copy is triggered.
    connect(copy, &QAction::triggered, this, [this, labels] {
        copyToClipboard(QString::fromStdString(kit::MetricRow::copyText(model_->rows(), labels)));
    });
    return menu;
}

void MetricTable::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = contextMenuAt(event->pos());
    // Each request makes a new menu, so without this they would pile up as children of the table
    // until it is destroyed. popup() returns at once, which is why the menu can't simply be
    // deleted after the call.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace qm::app
