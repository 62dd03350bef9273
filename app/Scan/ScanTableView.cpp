#include "app/Scan/ScanTableView.h"

#include "app/Design/TableStyle.h"
#include "app/Design/EditCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <algorithm>
#include <QThreadPool>
#include <utility>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "kit/Results/ScanFormat.h"

namespace qm::app {

namespace {

// The check mark or cross, drawn in the selection's text colour on a selected row.
QIcon scanTruthIcon(bool truth) {
    const QPalette palette = QApplication::palette();
    const QString name = truth ? "checkmark" : "xmark";
    const QColor ink = truth ? Palette::accent(palette) : Palette::secondary(palette);
    QIcon icon;
    icon.addPixmap(Symbols::pixmap(name, ink, 14, 2.0), QIcon::Normal);
    icon.addPixmap(Symbols::pixmap(name, palette.color(QPalette::HighlightedText), 14, 2.0), QIcon::Selected);
    return icon;
}

}  // namespace

std::vector<ScanTableModel::Column> ScanTableModel::shownColumns(const kit::ScanTable& table, bool oneDay) {
    std::vector<Column> out;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const auto& c = table.columns[i];
        if (c.name == "id" || (oneDay && c.name == "date")) continue;
        out.push_back({static_cast<int>(i), c, kit::ScanFormat::digits(table, i)});
    }
    return out;
}

void ScanTableModel::show(std::vector<Column> columns, std::shared_ptr<const kit::ScanTable> table,
                          std::vector<uint32_t> order) {
    beginResetModel();
    auto previous = std::exchange(table_, std::move(table));
    columns_ = std::move(columns);
    order_ = std::move(order);
    endResetModel();
    // A year of rows takes a while to free; when this was its last holder, it goes on a worker.
    if (previous && previous.use_count() == 1 && previous != table_)
        QThreadPool::globalInstance()->start([previous = std::move(previous)]() mutable { previous.reset(); });
}

std::optional<size_t> ScanTableModel::place(int64_t id) const {
    for (size_t i = 0; i < order_.size(); ++i)
        if (static_cast<int64_t>(order_[i]) == id) return i;
    return std::nullopt;
}

int ScanTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int ScanTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ScanTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto& column = columns_[static_cast<size_t>(index.column())];
    const auto cell = this->cell(static_cast<size_t>(index.row()), column.index);
    using Kind = kit::ScanTable::Cell::Kind;
    switch (role) {
    case Qt::DisplayRole:
        if (cell.kind() == Kind::truth) return {};
        if (cell.kind() == Kind::unknown) return QStringLiteral("–");
        return QString::fromStdString(kit::ScanFormat::cell(cell, column.column, QLocale(), column.digits));
    case Qt::DecorationRole:
        if (cell.kind() != Kind::truth) return {};
        return scanTruthIcon(*cell.truth());
    case Qt::ForegroundRole:
        if (cell.kind() == Kind::unknown) return Palette::tertiary(QApplication::palette());
        return {};
    case Qt::AccessibleTextRole:
        if (cell.kind() == Kind::unknown) return QStringLiteral("Unknown");
        return QString::fromStdString(kit::ScanFormat::cell(cell, column.column, QLocale(), column.digits));
    case Qt::TextAlignmentRole:
        if (cell.kind() == Kind::truth) return int(Qt::AlignCenter);
        return int((kit::ScanFormat::isNumeric(column.column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ScanTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) return {};
    const auto& column = columns_[static_cast<size_t>(section)].column;
    if (role == Qt::DisplayRole) return QString::fromStdString(kit::ScanFormat::title(column));
    if (role == Qt::TextAlignmentRole)
        return int((kit::ScanFormat::isNumeric(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

std::string ScanTableModel::text(int64_t id) const {
    const auto at = place(id);
    if (!at) return {};
    std::string out;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) out += '\t';
        out += kit::ScanFormat::cell(cell(*at, columns_[i].index), columns_[i].column, QLocale(), columns_[i].digits);
    }
    return out;
}

ScanTableView::ScanTableView(std::shared_ptr<kit::ScanState> state, QWidget* parent)
    : QTableView(parent), state_(std::move(state)) {
    setModel(&model_);
    setAccessibleName(QStringLiteral("Matches"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFont(Fonts::figures(font()));
    TableStyle::apply(this);
    horizontalHeader()->setSectionsClickable(true);
    // Every column sorts by a click on its title: the mark shows on the one sorted by (none while
    // the rows keep the scan's order), and every title keeps room for it.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(true);
    EditCommands::of(this).take(EditCommand::copy, [this] { copySelected(); }, [this] {
        return state_->selectedRow() && !model_.text(*state_->selectedRow()).empty();
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ScanTableView::headerClicked);
    // A width the user gives a column is the one it goes back to whenever the pane has room.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (fitting_ || size <= 0 || section < 0 || size_t(section) >= rooms_.size() || isColumnHidden(section)) return;
        const QHeaderView* header = horizontalHeader();
        int last = -1;
        for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
            if (!header->isSectionHidden(header->logicalIndex(visual))) last = header->logicalIndex(visual);
        if (section != last) rooms_[size_t(section)].ideal = size;
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (selecting_) return;
        if (!current.isValid()) return;
        state_->setSelectedRow(model_.id(static_cast<size_t>(current.row())));
    });
}

void ScanTableView::refresh(bool oneDay) {
    if (!state_->table()) return;
    // The state's table version changes exactly when a scan brings other content, so a scan
    // answering the same rows again keeps the sort and the place in the table.
    const uint64_t version = state_->tableVersion();
    if (shownOnce_ && version == shownVersion_ && state_->sortOrder() == shownSort_ && oneDay == oneDay_) {
        showSelection();
        return;
    }
    auto columns = ScanTableModel::shownColumns(*state_->table(), oneDay);
    std::vector<std::string> names;
    for (const auto& c : columns) names.push_back(c.column.name);
    const bool newColumns = !shownOnce_ || names != shownNames_;
    shownOnce_ = true;
    shownVersion_ = version;
    shownSort_ = state_->sortOrder();
    oneDay_ = oneDay;
    selecting_ = true;
    model_.show(std::move(columns), state_->sharedTable(), state_->order());
    selecting_ = false;
    if (newColumns) {
        shownNames_ = names;
        for (const int c : steppedAside_) setColumnHidden(c, false);
        steppedAside_.clear();
    }
    measureColumns(newColumns);
    fitColumns();
    // The header shows the first sort key.
    const auto& sort = state_->sortOrder();
    int section = -1;
    if (!sort.empty()) {
        for (size_t i = 0; i < model_.columns().size(); ++i)
            if (model_.columns()[i].index == sort.front().column) section = static_cast<int>(i);
    }
    horizontalHeader()->setSortIndicator(section, section >= 0 && sort.front().forward ? Qt::AscendingOrder : Qt::DescendingOrder);
    showSelection();
}

// Each column's widths: its ideal and least from the scan's own widths (no wider than 360 points),
// never narrower than its title, and the width its widest text takes, measured on an even sample of
// the rows and on the rows that hold each column's largest and smallest figures. A column of
// figures, dates, tickers or marks keeps its text whole: its least is that width; a column of
// words (a name, a script's text) may cut its text down to its least. A fresh table opens at the
// ideals; otherwise each column keeps the ideal it had (the user's, when they widened it).
void ScanTableView::measureColumns(bool fresh) {
    const auto& columns = model_.columns();
    const kit::ScanTable* table = state_->table();
    std::vector<Room> rooms(columns.size());
    if (!table) return;
    const size_t rows = table->size();
    constexpr size_t sampled = 500;
    const size_t step = std::max<size_t>(1, rows / sampled);
    const int margins = 2 * TableStyle::cellMargin + 2;
    const int iconRoom = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 4;
    const QFontMetrics metrics(font());
    const QLocale locale;
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto& column = columns[i];
        const auto at = size_t(column.index);
        std::vector<size_t> measured;
        for (size_t r = 0; r < rows; r += step) measured.push_back(r);
        if (kit::ScanFormat::isNumeric(column.column) && rows > 0) {
            size_t most = 0, fewest = 0;
            for (size_t r = 0; r < rows; ++r) {
                if (table->kind(r, at) != kit::ScanTable::Cell::Kind::number) continue;
                if (table->value(r, at) > table->value(most, at) || table->kind(most, at) != kit::ScanTable::Cell::Kind::number) most = r;
                if (table->value(r, at) < table->value(fewest, at) || table->kind(fewest, at) != kit::ScanTable::Cell::Kind::number) fewest = r;
            }
            measured.push_back(most);
            measured.push_back(fewest);
        }
        int need = 0;
        for (const size_t r : measured) {
            const auto cell = table->cell(r, at);
            if (cell.kind() == kit::ScanTable::Cell::Kind::truth) {
                need = std::max(need, iconRoom + margins);
                continue;
            }
            const QString text = cell.kind() == kit::ScanTable::Cell::Kind::unknown
                                     ? QStringLiteral("–")
                                     : QString::fromStdString(kit::ScanFormat::cell(cell, column.column, locale, column.digits));
            need = std::max(need, metrics.horizontalAdvance(text) + margins);
        }
        const auto w = kit::ScanFormat::width(column.column);
        // The title with its sort mark's room beside it, and without, the least a squeezed column
        // keeps (its mark then over its title).
        const int title = TableStyle::titleWidth(horizontalHeader(), int(i));
        const int bareTitle = TableStyle::titleWidth(horizontalHeader(), int(i), false);
        // Words cut at their end; figures, dates, tickers, marks and the short words of kind, side and
        // currency never are.
        const bool words = column.column.name == "name" ||
                           (column.column.source == core::ScanColumnSource::binding && !kit::ScanFormat::isNumeric(column.column) &&
                            column.column.unit != std::optional<std::string>("Bool"));
        Room& room = rooms[i];
        room.need = std::max(need, title);
        // No column is narrower than the header lets a section be.
        const int floor = std::max(bareTitle, horizontalHeader()->minimumSectionSize());
        room.least = words ? std::max(w.min, floor) : std::max({w.min, floor, need});
        room.floor = words ? std::max(floor, std::min(need, w.min / 2)) : std::max(floor, need);
        room.ideal = std::max({room.least, std::min(360, std::max(w.ideal, room.need))});
        if (!fresh && i < rooms_.size()) room.ideal = rooms_[i].ideal;
    }
    rooms_ = std::move(rooms);
}

// A table never scrolls sideways in a pane that could hold it. Every column opens at its ideal and
// the last takes the width to spare; short of room, the columns first give up the blank beside
// their texts, then the columns of words cut theirs down to their least; shorter still, columns
// step aside (ScanFormat::stepsAside) until the rest fit at their least, and come back, the last
// to go first, once there is room again; where even the columns that stay don't fit at their
// least, they narrow to their floors. Only a pane too narrow for the titles and figures of the
// columns that stay scrolls sideways.
void ScanTableView::fitColumns() {
    if (fitting_ || rooms_.size() != size_t(model_.columnCount())) return;
    fitting_ = true;
    const int room = viewport()->width();
    const auto& columns = model_.columns();
    std::vector<int> leastOf;
    std::vector<std::optional<int>> order;
    for (size_t i = 0; i < columns.size(); ++i) {
        leastOf.push_back(rooms_[i].least);
        order.push_back(kit::ScanFormat::stepsAside(columns[i].column));
    }
    const std::set<int> aside = TableStyle::stepAside(leastOf, order, room);
    const auto least = [&] {
        int sum = 0;
        for (size_t i = 0; i < rooms_.size(); ++i)
            if (!aside.count(int(i))) sum += rooms_[i].least;
        return sum;
    };
    for (size_t i = 0; i < rooms_.size(); ++i) setColumnHidden(int(i), aside.count(int(i)) > 0);
    steppedAside_ = aside;
    // Where even the columns that stay don't fit at their least, they go down to their floors: a
    // figure's column to its widest figure and title, a column of words further.
    const bool floors = least() > room;
    std::vector<int> shown, ideal, leastWidths, need;
    for (size_t i = 0; i < rooms_.size(); ++i) {
        if (aside.count(int(i))) continue;
        shown.push_back(int(i));
        ideal.push_back(rooms_[i].ideal);
        leastWidths.push_back(floors ? rooms_[i].floor : rooms_[i].least);
        need.push_back(rooms_[i].need);
    }
    const std::vector<int> widths = TableStyle::shareWidth(ideal, leastWidths, need, room);
    for (size_t k = 0; k < shown.size(); ++k)
        if (columnWidth(shown[k]) != widths[k]) setColumnWidth(shown[k], widths[k]);
    fitting_ = false;
}

bool ScanTableView::viewportEvent(QEvent* event) {
    const bool done = QTableView::viewportEvent(event);
    // The viewport narrows with the table and also when the vertical scroll bar comes.
    if (event->type() == QEvent::Resize) fitColumns();
    return done;
}

void ScanTableView::showSelection() {
    selecting_ = true;
    const auto& id = state_->selectedRow();
    const auto found = id ? model_.place(*id) : std::nullopt;
    if (!found) clearSelection();
    else selectRow(static_cast<int>(*found));
    selecting_ = false;
}

void ScanTableView::headerClicked(int section) {
    if (section < 0 || section >= static_cast<int>(model_.columns().size())) return;
    const int column = model_.columns()[static_cast<size_t>(section)].index;
    auto order = state_->sortOrder();
    kit::ScanSort key{column, true};
    if (!order.empty() && order.front().column == column) key.forward = !order.front().forward;
    std::erase_if(order, [column](const kit::ScanSort& s) { return s.column == column; });
    order.insert(order.begin(), key);
    state_->setSortOrder(order);
}

void ScanTableView::copyText(const std::string& text) {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void ScanTableView::copySelected() {
    if (!state_->selectedRow()) return;
    const auto text = model_.text(*state_->selectedRow());
    if (!text.empty()) copyText(text);
}

void ScanTableView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelected();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ScanTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex at = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!at.isValid()) return;
    const int64_t id = model_.id(static_cast<size_t>(at.row()));
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, [this, id] { copyText(model_.text(id)); });
    menu.exec(event->globalPos());
}

}  // namespace qm::app
