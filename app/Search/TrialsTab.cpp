#include "app/Search/TrialsTab.h"

#include <QEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QStyle>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/Design/DesignStyle.h"
#include "app/Design/TableStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/ViewCommands.h"

namespace qm::app {

namespace {

// Colours signed figures by their tone, sets the fitness in semibold, and puts a star after the
// best trial's number.
class TrialsDelegate : public QStyledItemDelegate {
public:
    TrialsDelegate(const kit::TrialsTable* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font = Fonts::figures(option->font);
        const auto& column = model_->columns().at(size_t(index.column()));
        if (column.kind == kit::TrialsTable::Kind::fitness) option->font.setWeight(QFont::DemiBold);
        const auto tone = kit::Tone(index.data(kit::TrialsTable::toneRole).toInt());
        const QPalette& p = option->palette;
        QColor ink = Palette::primary(p);
        if (tone == kit::Tone::gain) ink = Palette::gainInk(p);
        if (tone == kit::Tone::loss) ink = Palette::lossInk(p);
        if (tone == kit::Tone::missing) ink = Palette::tertiary(p);
        option->palette.setColor(QPalette::Text, ink);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (model_->columns().at(size_t(index.column())).kind != kit::TrialsTable::Kind::trial) return;
        if (!index.data(kit::TrialsTable::bestRole).toBool()) return;
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const double textWidth = QFontMetricsF(o.font).horizontalAdvance(index.data().toString());
        const QRectF r = option.rect;
        painter->save();
        painter->setFont(o.font);
        painter->setPen(Palette::accent(option.palette));
        painter->drawText(QRectF(r.left() + 6 + textWidth + 4, r.top(), 16, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QString::fromUtf8("\u2605"));
        painter->restore();
    }

private:
    const kit::TrialsTable* model_;
};

}  // namespace

// The trials as the table shows them: the model's own, with the title of a column too narrow for it
// on one line set on two at a space, or, where a name has no space to break at or its lines still
// don't fit, shortened in its middle so it keeps its start and end; its tooltip then says it whole.
class TrialsTab::Titles : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Per column, the title as shown; an empty text shows the model's own.
    void setShown(std::vector<QString> shown) {
        if (shown == shown_) return;
        shown_ = std::move(shown);
        if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        const QVariant own = QIdentityProxyModel::headerData(section, orientation, Qt::DisplayRole);
        const bool changed = orientation == Qt::Horizontal && section >= 0 && size_t(section) < shown_.size() &&
                             !shown_[size_t(section)].isEmpty() && shown_[size_t(section)] != own.toString();
        if (changed && role == Qt::DisplayRole) return shown_[size_t(section)];
        if (orientation == Qt::Horizontal && role == Qt::ToolTipRole) {
            const QVariant tip = QIdentityProxyModel::headerData(section, orientation, role);
            if (tip.isValid()) return tip;
            return changed ? own : QVariant();
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    std::vector<QString> shown_;
};

TrialsTab::TrialsTab(std::shared_ptr<const core::SearchFolder> folder, kit::SearchEntry entry, kit::StudyActions& project,
                     QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), entry_(std::move(entry)), project_(project) {
    model_ = new kit::TrialsTable(*folder_, QLocale(), this);
    titles_ = new Titles(this);
    titles_->setSourceModel(model_);
    table_ = new QTableView(this);
    table_->setModel(titles_);
    table_->setItemDelegate(new TrialsDelegate(model_, table_));
    TableStyle::apply(table_);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSortingEnabled(true);
    table_->horizontalHeader()->setSortIndicator(model_->columnOf(kit::TrialsTable::Kind::fitness), Qt::DescendingOrder);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setAccessibleName("Trials");
    copiesSelectedRows(table_);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(table_);
    table_->viewport()->installEventFilter(this);
    table_->installEventFilter(this);
    fitColumns();
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { activate(i.row()); });
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        if (auto menu = menuFor(table_->indexAt(at).row())) menu->exec(table_->viewport()->mapToGlobal(at));
    });
}

namespace {

// The width each kind of column takes where the pane has room to spare, in points; where it has
// not, a column gives way down to what its title and figures need.
int kindIdeal(kit::TrialsTable::Kind kind, bool portfolio) {
    switch (kind) {
    case kit::TrialsTable::Kind::trial: return 56;
    case kit::TrialsTable::Kind::generation: return 90;
    case kit::TrialsTable::Kind::axis: return portfolio ? 150 : 70;
    case kit::TrialsTable::Kind::fitness: return 84;
    case kit::TrialsTable::Kind::cagr: return 70;
    case kit::TrialsTable::Kind::maxDrawdown: return 70;
    case kit::TrialsTable::Kind::sharpe: return 60;
    case kit::TrialsTable::Kind::trades: return 56;
    }
    return 70;
}

// The width of a title's widest line with the room the header leaves either side of it.
int titleRoom(const QHeaderView* header, const QString& title) {
    const QFontMetrics metrics(header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int widest = 0;
    for (const QString& line : title.split(QChar('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest + 2 * margin;
}

int headerMargin(const QHeaderView* header) { return header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header); }

// The least a title takes: its lines where it breaks at a space, or, for a name too long for that,
// its first and last two letters either side of an ellipsis.
int titleLeast(const QHeaderView* header, const QString& title) {
    const int lines = titleRoom(header, TableStyle::titleOnTwoLines(title));
    if (title.size() <= 5) return lines;
    return std::min(lines, titleRoom(header, title.left(2) + QChar(0x2026) + title.right(2)));
}

// A title as a column `width` wide shows it: whole on one line, on two at a space, or shortened in
// its middle.
QString shownTitle(const QHeaderView* header, const QString& title, int width) {
    if (titleRoom(header, title) <= width) return title;
    const QString two = TableStyle::titleOnTwoLines(title);
    if (two != title && titleRoom(header, two) <= width) return two;
    // As many letters of its start and its end as fit either side of an ellipsis, two at least.
    const QFontMetrics metrics(header->font());
    const int room = width - 2 * headerMargin(header);
    QString shown = title.left(2) + QChar(0x2026) + title.right(2);
    for (int k = 3; 2 * k < title.size(); ++k) {
        const QString longer = title.left(k) + QChar(0x2026) + title.right(k);
        if (metrics.horizontalAdvance(longer) > room) break;
        shown = longer;
    }
    return shown;
}

}  // namespace

TrialsTab::ColumnRoom TrialsTab::columnRoom(int column) const {
    if (column < 0 || column >= model_->columnCount()) return {};
    const QHeaderView* header = table_->horizontalHeader();
    const kit::TrialsTable::Kind kind = model_->columns()[size_t(column)].kind;
    const QString title = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // Every row's figures whole: the view samples the rows its header's precision asks for, so the
    // table is measured on all of them.
    int cells = 0;
    const int margins = 2 * TableStyle::cellMargin + 2;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QModelIndex index = titles_->index(r, column);
        const QVariant font = index.data(Qt::FontRole);
        QFont f = font.canConvert<QFont>() ? font.value<QFont>() : Fonts::figures(table_->font());
        if (kind == kit::TrialsTable::Kind::fitness) f.setWeight(QFont::DemiBold);
        int width = QFontMetrics(f).horizontalAdvance(index.data().toString()) + margins;
        // The best trial's star after its number, in the trials' column alone.
        if (kind == kit::TrialsTable::Kind::trial && index.data(kit::TrialsTable::bestRole).toBool())
            width += 4 + QFontMetrics(f).horizontalAdvance(QString::fromUtf8("\u2605"));
        cells = std::max(cells, width);
    }
    // Every column sorts: each keeps room for the sort mark beside its title, as a column with room
    // to spare has, rather than the mark pressed onto the title's letters above it, and sorting by
    // another column moves no width. Short of room only the fitness's column, which the trials
    // open sorted by, and the last, which the table fits to its title and figures, keep it; the
    // others' marks then stand over their titles.
    const int mark = DesignStyle::sortMarkRoom;
    const bool last = column == model_->columnCount() - 1;
    const int leastMark = kind == kit::TrialsTable::Kind::fitness || last ? mark : 0;
    ColumnRoom room;
    room.whole = std::max(cells, titleRoom(header, title) + mark);
    // A title breaks only at a space; a parameter's name, which may be as long as a script makes
    // it, is the one title that is ever shortened.
    room.least = std::max(cells, titleRoom(header, TableStyle::titleOnTwoLines(title)) + leastMark);
    room.floor = kind == kit::TrialsTable::Kind::axis ? std::max(cells, titleLeast(header, title)) : room.least;
    room.ideal = std::max(kindIdeal(kind, folder_->portfolio().has_value()), room.whole);
    return room;
}

bool TrialsTab::eventFilter(QObject* watched, QEvent* event) {
    if (table_ && watched == table_->viewport() && event->type() == QEvent::Resize) fitColumns();
    // Return on the chosen trial does what a double-click does, as it opens the chosen row of the
    // other tables.
    if (table_ && watched == table_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndexList chosen = table_->selectionModel()->selectedRows();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier &&
            !chosen.isEmpty()) {
            activate(chosen.first().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

const std::vector<TrialsTab::ColumnRoom>& TrialsTab::rooms() {
    const QHeaderView* header = table_->horizontalHeader();
    if (measured_.rooms.size() != size_t(model_->columnCount()) || measured_.font != table_->font() ||
        measured_.headerFont != header->font() || measured_.style != table_->style() ||
        measured_.rows != model_->rowCount()) {
        measured_.rooms.clear();
        for (int c = 0; c < model_->columnCount(); ++c) measured_.rooms.push_back(columnRoom(c));
        measured_.font = table_->font();
        measured_.headerFont = header->font();
        measured_.style = table_->style();
        measured_.rows = model_->rowCount();
    }
    return measured_.rooms;
}

void TrialsTab::fitColumns() {
    if (fitting_) return;
    fitting_ = true;
    const int n = model_->columnCount();
    const std::vector<ColumnRoom>& room = rooms();
    const int width = table_->viewport()->width();
    const auto isAxis = [this](int c) { return model_->columns()[size_t(c)].kind == kit::TrialsTable::Kind::axis; };
    std::vector<int> ideal, whole, least;
    int leastTotal = 0;
    for (const ColumnRoom& r : room) {
        ideal.push_back(r.ideal);
        whole.push_back(r.whole);
        least.push_back(r.least);
        leastTotal += r.least;
    }
    std::vector<int> widths;
    if (leastTotal <= width) {
        // The room beyond a column's title and figures goes first, each giving alike; then a title
        // with a space goes onto two lines.
        widths = TableStyle::shareWidth(ideal, least, whole, width);
    } else {
        // The parameters' names are shortened, the longest first, while every other title stays
        // whole; where even their starts and ends don't fit, the table scrolls.
        std::vector<int> axisWhole, axisFloor;
        int others = 0;
        for (int c = 0; c < n; ++c) {
            if (isAxis(c)) {
                axisWhole.push_back(room[size_t(c)].least);
                axisFloor.push_back(room[size_t(c)].floor);
            } else {
                others += room[size_t(c)].least;
            }
        }
        const std::vector<int> axisWidths = TableStyle::shareWidth(axisWhole, axisFloor, width - others);
        for (int c = 0, a = 0; c < n; ++c) widths.push_back(isAxis(c) ? axisWidths[size_t(a++)] : room[size_t(c)].least);
    }
    // A title goes onto two lines, or is shortened, only in a column too narrow for it on one.
    std::vector<QString> shown(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        table_->setColumnWidth(c, widths[size_t(c)]);
        shown[size_t(c)] = shownTitle(table_->horizontalHeader(), model_->headerData(c, Qt::Horizontal).toString(), widths[size_t(c)]);
    }
    titles_->setShown(std::move(shown));
    fitting_ = false;
}

std::unique_ptr<QMenu> TrialsTab::menuFor(int row) {
    auto menu = std::make_unique<QMenu>();
    if (row < 0 || row >= model_->rowCount()) return menu;
    const core::TrialRow trial = model_->line(row).row;
    QAction* run = menu->addAction("Run This Setting");
    run->setEnabled(kit::canRunTrial(project_, *folder_));
    connect(run, &QAction::triggered, this, [this, trial] { project_.runTrial(trial, *folder_, entry_); });
    if (!folder_->signalsFolder()) {
        QAction* use = menu->addAction("Use These Values");
        use->setEnabled(project_.studySubject(*folder_).has_value());
        connect(use, &QAction::triggered, this, [this, trial] { kit::useTrialValues(project_, trial, entry_); });
    }
    return menu;
}

void TrialsTab::activate(int row) {
    if (row < 0 || row >= model_->rowCount() || !kit::canRunTrial(project_, *folder_)) return;
    project_.runTrial(model_->line(row).row, *folder_, entry_);
}

}  // namespace qm::app
