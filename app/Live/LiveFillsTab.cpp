/*
 * Shows a live account's match rows in a filtered table and turns choices made there into fill
 * removals, restores and chart views. LiveFillsModel points at the tab's list of shown rows and
 * makes each cell's text, font and colour on request; fill() replaces that list when the filter
 * changes. A click travels as line numbers: selectedLines() reads them from the model, rowsOf()
 * finds their match rows, and menuFor() or showOnChart() acts on those. Removals and restores go
 * to the ProjectLive object, whose updating state decides whether their controls are enabled.
 */
#include "app/Live/LiveFillsTab.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QAbstractTableModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/Design/TableStyle.h"
#include "app/Design/Bars.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "kit/Design/DateText.h"
#include "kit/Model/LiveState.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ChartModel.h"
#include "kit/Results/FillsTexts.h"

namespace qm::app {

namespace {

QString fillsText(const std::string& s) { return QString::fromStdString(s); }

// The values are the table's column indexes. The titles in headerData(), both width lists and the
// literal 7s follow this order and count, so a new or moved column has to be changed in all of
// them.
enum FillsColumn { dateColumn, tickerColumn, sideColumn, statusColumn, strategyColumn, youColumn, gapColumn };

}  // namespace

// The shown match rows as table cells, worked out when the view asks for them, so that a filter
// over tens of thousands of rows only swaps the list.
class LiveFillsModel : public QAbstractTableModel {
public:
    // The loaded data and the widget are held by reference and pointer, so both must outlive the
    // model; the currency is the model's own.
    LiveFillsModel(const kit::LiveLoaded& loaded, core::Currency currency, QWidget* palettes, QObject* parent)
        : QAbstractTableModel(parent), loaded_(loaded), currency_(std::move(currency)), palettes_(palettes) {}

    // Takes a pointer, not a copy: the list must stay alive while the model shows it. The reset
    // makes the view drop its old indexes and selection, which would otherwise refer to rows of
    // the previous list. Null counts as no rows.
    void setRows(const std::vector<const core::MatchRow*>* rows) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    // A valid parent means a cell, and cells have no children in a flat table, hence 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() || !rows_ ? 0 : int(rows_->size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 7; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* titles[] = {"Date", "Ticker", "Side", "Status", "Strategy", "You", "Price gap"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 7)
            return QString::fromLatin1(titles[section]);
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!rows_ || !index.isValid() || index.row() >= int(rows_->size())) return {};
        const core::MatchRow& m = *(*rows_)[size_t(index.row())];
        const int c = index.column();
        switch (role) {
            case Qt::DisplayRole: return text(m, c);
            // Given for every column. selectedLines() reads it back to get from a table row to its
            // match line, whatever the filter shows.
            case Qt::UserRole: return qlonglong(m.line);
            case Qt::UserRole + 1:
                if (c == gapColumn) return int(kit::FillsTexts::priceGapTone(m));
                return {};
            case Qt::FontRole:
                if (c == dateColumn || c == strategyColumn || c == youColumn || c == gapColumn) return Fonts::figures(palettes_->font());
                return {};
            case Qt::TextAlignmentRole:
                if (c == strategyColumn || c == youColumn || c == gapColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            case Qt::ForegroundRole: {
                // Palette and font are read from the widget at each request, so the cells take up
                // a change of theme or font without the model storing anything.
                const QPalette pal = palettes_->palette();
                if (c == gapColumn) return QBrush(toneInk(kit::FillsTexts::priceGapTone(m), pal));
                if (c != statusColumn) return {};
                switch (kit::FillsTexts::statusInk(m.status)) {
                    // An empty value leaves the view's own text colour in place.
                    case kit::FillsTexts::StatusInk::primary: return {};
                    case kit::FillsTexts::StatusInk::secondary: return QBrush(Palette::secondary(pal));
                    case kit::FillsTexts::StatusInk::warning: return QBrush(Palette::warningInk(pal));
                }
                return {};
            }
            default: return {};
        }
    }

private:
    QString text(const core::MatchRow& m, int column) const {
        switch (column) {
            case dateColumn: return fillsText(kit::DateText::day(m.day));
            case tickerColumn: return fillsText(kit::FillsTexts::ticker(m, loaded_.replay.get(), loaded_.backtest.get()));
            case sideColumn: return m.buySide ? QStringLiteral("Buy") : QStringLiteral("Sell");
            case statusColumn: return fillsText(kit::FillsTexts::status(m));
            case strategyColumn: return fillsText(kit::FillsTexts::strategy(m, currency_));
            case youColumn: return fillsText(kit::FillsTexts::yours(m, currency_));
            case gapColumn: return fillsText(kit::FillsTexts::priceGap(m, currency_));
        }
        return {};
    }

    const kit::LiveLoaded& loaded_;
    core::Currency currency_;
    QWidget* palettes_;
    const std::vector<const core::MatchRow*>* rows_ = nullptr;
};

LiveFillsTab::LiveFillsTab(const kit::LiveLoaded& loaded, kit::LiveAccountEntry entry, kit::ProjectLive& live,
                           kit::ProjectTabs& tabs, QWidget* parent)
    : QWidget(parent),
      loaded_(loaded),
      entry_(std::move(entry)),
      live_(live),
      tabs_(tabs),
      currency_(loaded.currency()) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new PaneBar(this);
    auto* show = new QLabel(QStringLiteral("Show"));
    bar->addWidget(show);
    filter_ = new QComboBox;
    filter_->setObjectName(QStringLiteral("statusFilter"));
    filter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // -1 stands for no filter. Each status is stored as its integer value, and the handler below
    // treats only negative data as All, so a status with the value 0 would still filter.
    filter_->addItem(QStringLiteral("All"), -1);
    for (auto s : core::MatchRow::allStatuses) filter_->addItem(fillsText(std::string(core::MatchRow::title(s))), int(s));
    show->setBuddy(filter_);
    bar->addWidget(filter_);
    bar->addStretch();
    if (loaded_.show && !loaded_.show->removed.empty()) {
        removed_ = new QToolButton;
        removed_->setObjectName(QStringLiteral("removedFills"));
        removed_->setText(QStringLiteral("Removed (%1)").arg(loaded_.show->removed.size()));
        removed_->setToolTip(QStringLiteral("Fills you removed stay out when a broker file is read again. Choose one "
                                            "to put it back."));
        removed_->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(removed_);
        for (const auto& r : loaded_.show->removed) {
            // Copied out because the action fires long after the loop's reference is gone.
            const int64_t number = r.number;
            connect(menu->addAction(fillsText(kit::FillsTexts::putBack(r, currency_))), &QAction::triggered, this,
                    [this, number] { live_.restoreLiveFills({number}, entry_); });
        }
        removed_->setMenu(menu);
        bar->addWidget(removed_);
    }
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("rowCount"));
    count_->setFont(Fonts::style(TextStyle::callout));
    QPalette secondary = count_->palette();
    secondary.setColor(QPalette::WindowText, Palette::secondary(palette()));
    count_->setPalette(secondary);
    bar->addWidget(count_);
    col->addWidget(bar);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("fillsTable"));
    table_->setAccessibleName(QStringLiteral("Fills"));
    model_ = new LiveFillsModel(loaded_, currency_, this, this);
    table_->setModel(model_);
    TableStyle::apply(table_);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows keep the order of shown_, so a row number in the view is also an index into that list.
    table_->setSortingEnabled(false);
    auto* header = table_->horizontalHeader();
    header->setSectionsClickable(false);
    // Each column starts at its ideal width, widened to its longest cell once filled; Side is fixed.
    const int widths[] = {96, 64, 40, 110, 120, 120, 84};
    header->setMinimumSectionSize(40);
    for (int c = 0; c < 7; ++c) table_->setColumnWidth(c, widths[c]);
    header->setSectionResizeMode(sideColumn, QHeaderView::Fixed);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = table_->rowAt(at.y());
        // rowAt() gives -1 below the last row, where there is nothing to act on.
        if (row < 0) return;
        QMenu* menu = menuFor(selectedLines(row));
        menu->exec(table_->viewport()->mapToGlobal(at));
        // exec() returns once the menu closes. The menu is a child of the tab, so without this
        // each right click would leave one behind until the tab goes.
        menu->deleteLater();
    });
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        auto rows = rowsOf(selectedLines(index.row()));
        if (!rows.empty() && loaded_.replay) showOnChart(*rows.front());
    });
    col->addWidget(table_, 1);

    // activated comes from the user's choice, not from code, so the first fill has to be called
    // explicitly at the end of the constructor.
    connect(filter_, &QComboBox::activated, this, [this] {
        const int status = filter_->currentData().toInt();
        filterStatus_ = status < 0 ? std::nullopt : std::optional(core::MatchRow::Status(status));
        fill();
    });
    // The signal names the member that changed, not the account; followUpdating() looks up this
    // account itself.
    connect(&live_.liveState(), &kit::LiveState::changed, this, [this](const QString& member) {
        if (member == QStringLiteral("updating")) followUpdating();
    });
    fill();
    followUpdating();
}

void LiveFillsTab::fill() {
    shown_ = kit::FillsTexts::rows(loaded_.matches, filterStatus_);
    model_->setRows(&shown_);
    // Widths from the header and the first rows' cells (the view samples them), never narrower than
    // each column's ideal; Side keeps its own where its title and words fit in it.
    table_->horizontalHeader()->setResizeContentsPrecision(200);
    table_->resizeColumnsToContents();
    const int ideal[] = {96, 64, 40, 110, 120, 120, 84};
    // The larger of the ideal and the measured width plus 8 wins. For Status, with an ideal of
    // 110, a measured 130 gives 138, while a measured 90 gives 98 and so stays at 110.
    for (int c : {dateColumn, tickerColumn, statusColumn, strategyColumn, youColumn, gapColumn})
        table_->setColumnWidth(c, std::max(ideal[c], table_->columnWidth(c) + 8));
    table_->setColumnWidth(sideColumn, ideal[sideColumn]);
    TableStyle::widenToContents(table_);
    count_->setText(fillsText(kit::FillsTexts::rowCount(shown_.size())));
}

std::vector<const core::MatchRow*> LiveFillsTab::rowsOf(const std::vector<int64_t>& lines) const {
    const std::set<int64_t> wanted(lines.begin(), lines.end());
    std::vector<const core::MatchRow*> out;
    for (const auto& m : loaded_.matches)
        if (wanted.count(m.line)) out.push_back(&m);
    return out;
}

// A click inside the selection acts on the whole selection, a click outside it on the clicked row
// alone. With rows 2 to 4 selected, clicking row 3 gives three lines and clicking row 8 gives one.
// selectedRows() counts only rows selected across all columns.
std::vector<int64_t> LiveFillsTab::selectedLines(int clickedRow) const {
    auto lineAt = [this](int row) { return int64_t(model_->index(row, dateColumn).data(Qt::UserRole).toLongLong()); };
    std::vector<int64_t> lines;
    const auto selected = table_->selectionModel()->selectedRows();
    bool clickedIsSelected = false;
    for (const auto& index : selected) clickedIsSelected |= index.row() == clickedRow;
    if (clickedIsSelected)
        for (const auto& index : selected) lines.push_back(lineAt(index.row()));
    else
        lines.push_back(lineAt(clickedRow));
    return lines;
}

QMenu* LiveFillsTab::menuFor(const std::vector<int64_t>& lines) {
    auto* menu = new QMenu(this);
    const auto rows = rowsOf(lines);
    const auto numbers = loaded_.fillNumbers(rows);
    QAction* remove = menu->addAction(fillsText(kit::FillsTexts::removeTitle(numbers.size())));
    // Checked once, as the menu is made: there must be a fill number to remove, and the account
    // must not be updating already.
    remove->setEnabled(!numbers.empty() && !updating());
    connect(remove, &QAction::triggered, this, [this, numbers] { live_.removeLiveFills(numbers, entry_); });
    if (!rows.empty() && loaded_.replay) {
        // The action keeps its own copy of the row, so it does not depend on the pointer list
        // after this method returns. With several rows, the first in match order is the one shown.
        const core::MatchRow first = *rows.front();
        connect(menu->addAction(QStringLiteral("Show on Chart")), &QAction::triggered, this,
                [this, first] { showOnChart(first); });
    }
    return menu;
}

// Moves to the account's page, sets the replay's chart model to the security with the one day as
// both ends of the range, then picks the chart run tab. The chart model is set before the tab
// changes, so the chart's range is already in place when listeners to that change react. Does
// nothing without a replay.
void LiveFillsTab::showOnChart(const core::MatchRow& row) {
    if (!loaded_.replay) return;
    if (live_.liveState().tab() != kit::LiveTab::account) live_.liveState().setTab(kit::LiveTab::account);
    kit::ChartModel::model(*loaded_.replay)->show(row.security, std::nullopt, kit::ChartModel::Days{row.day, row.day});
    tabs_.setRunTab(kit::RunTab::chart);
}

bool LiveFillsTab::updating() const { return live_.liveState().updating().count(entry_.id()) > 0; }

void LiveFillsTab::followUpdating() {
    // The button exists only if there were removed fills when the tab was built, hence the null
    // check.
    if (removed_) removed_->setEnabled(!updating());
}

}  // namespace qm::app
