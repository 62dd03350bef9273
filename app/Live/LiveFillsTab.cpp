#include "app/Live/LiveFillsTab.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/Design/Bars.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "kit/Design/DateText.h"
#include "kit/Model/LiveState.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Results/ChartModel.h"
#include "kit/Results/FillsTexts.h"

namespace qm::app {

namespace {

QString fillsText(const std::string& s) { return QString::fromStdString(s); }

enum FillsColumn { dateColumn, tickerColumn, sideColumn, statusColumn, strategyColumn, youColumn, gapColumn };

}  // namespace

LiveFillsTab::LiveFillsTab(const kit::LiveLoaded& loaded, kit::LiveAccountEntry entry, kit::ProjectModel& project,
                           QWidget* parent)
    : QWidget(parent),
      loaded_(loaded),
      entry_(std::move(entry)),
      project_(project),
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
            const int64_t number = r.number;
            connect(menu->addAction(fillsText(kit::FillsTexts::putBack(r, currency_))), &QAction::triggered, this,
                    [this, number] { project_.restoreLiveFills({number}, entry_); });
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

    table_ = new QTableWidget(0, 7, this);
    table_->setObjectName(QStringLiteral("fillsTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Ticker"), QStringLiteral("Side"),
                                       QStringLiteral("Status"), QStringLiteral("Strategy"), QStringLiteral("You"),
                                       QStringLiteral("Price gap")});
    table_->setAlternatingRowColors(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSortingEnabled(false);
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    auto* header = table_->horizontalHeader();
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    // Each column starts at its ideal width, widened to its longest cell once filled; Side is fixed.
    const int widths[] = {96, 64, 40, 110, 120, 120, 84};
    header->setMinimumSectionSize(40);
    for (int c = 0; c < 7; ++c) table_->setColumnWidth(c, widths[c]);
    header->setSectionResizeMode(sideColumn, QHeaderView::Fixed);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = table_->rowAt(at.y());
        if (row < 0) return;
        QMenu* menu = menuFor(selectedLines(row));
        menu->exec(table_->viewport()->mapToGlobal(at));
        menu->deleteLater();
    });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        auto rows = rowsOf(selectedLines(row));
        if (!rows.empty() && loaded_.replay) showOnChart(*rows.front());
    });
    col->addWidget(table_, 1);

    connect(filter_, &QComboBox::activated, this, [this] {
        const int status = filter_->currentData().toInt();
        filterStatus_ = status < 0 ? std::nullopt : std::optional(core::MatchRow::Status(status));
        fill();
    });
    connect(&project_.liveState(), &kit::LiveState::changed, this, [this](const QString& member) {
        if (member == QStringLiteral("updating")) followUpdating();
    });
    fill();
    followUpdating();
}

void LiveFillsTab::fill() {
    shown_ = kit::FillsTexts::rows(loaded_.matches, filterStatus_);
    table_->clearContents();
    table_->setRowCount(int(shown_.size()));
    const QPalette pal = palette();
    const QFont figures = Fonts::figures(font());
    for (size_t i = 0; i < shown_.size(); ++i) {
        const core::MatchRow& m = *shown_[i];
        const int r = int(i);
        auto cell = [&](int column, const QString& text, bool trailing = false) {
            auto* item = new QTableWidgetItem(text);
            item->setData(Qt::UserRole, qlonglong(m.line));
            if (trailing) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(r, column, item);
            return item;
        };
        cell(dateColumn, fillsText(kit::DateText::day(m.day)))->setFont(figures);
        cell(tickerColumn, fillsText(kit::FillsTexts::ticker(m, loaded_.replay.get())));
        cell(sideColumn, m.buySide ? QStringLiteral("Buy") : QStringLiteral("Sell"));
        auto* status = cell(statusColumn, fillsText(kit::FillsTexts::status(m)));
        switch (kit::FillsTexts::statusInk(m.status)) {
            case kit::FillsTexts::StatusInk::primary: break;
            case kit::FillsTexts::StatusInk::secondary: status->setForeground(Palette::secondary(pal)); break;
            case kit::FillsTexts::StatusInk::warning: status->setForeground(Palette::warningInk(pal)); break;
        }
        cell(strategyColumn, fillsText(kit::FillsTexts::strategy(m, currency_)), true)->setFont(figures);
        cell(youColumn, fillsText(kit::FillsTexts::yours(m, currency_)), true)->setFont(figures);
        auto* gap = cell(gapColumn, fillsText(kit::FillsTexts::priceGap(m, currency_)), true);
        gap->setFont(figures);
        gap->setForeground(toneInk(kit::FillsTexts::priceGapTone(m), pal));
        gap->setData(Qt::UserRole + 1, int(kit::FillsTexts::priceGapTone(m)));
    }
    table_->resizeColumnsToContents();
    const int ideal[] = {96, 64, 40, 110, 120, 120, 84};
    for (int c : {dateColumn, tickerColumn, statusColumn, strategyColumn, youColumn, gapColumn})
        table_->setColumnWidth(c, std::max(ideal[c], table_->columnWidth(c) + 8));
    table_->setColumnWidth(sideColumn, ideal[sideColumn]);
    count_->setText(fillsText(kit::FillsTexts::rowCount(shown_.size())));
}

std::vector<const core::MatchRow*> LiveFillsTab::rowsOf(const std::vector<int64_t>& lines) const {
    const std::set<int64_t> wanted(lines.begin(), lines.end());
    std::vector<const core::MatchRow*> out;
    for (const auto& m : loaded_.matches)
        if (wanted.count(m.line)) out.push_back(&m);
    return out;
}

std::vector<int64_t> LiveFillsTab::selectedLines(int clickedRow) const {
    auto lineAt = [this](int row) { return int64_t(table_->item(row, dateColumn)->data(Qt::UserRole).toLongLong()); };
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
    remove->setEnabled(!numbers.empty() && !updating());
    connect(remove, &QAction::triggered, this, [this, numbers] { project_.removeLiveFills(numbers, entry_); });
    if (!rows.empty() && loaded_.replay) {
        const core::MatchRow first = *rows.front();
        connect(menu->addAction(QStringLiteral("Show on Chart")), &QAction::triggered, this,
                [this, first] { showOnChart(first); });
    }
    return menu;
}

void LiveFillsTab::showOnChart(const core::MatchRow& row) {
    if (!loaded_.replay) return;
    if (project_.liveState().tab() != kit::LiveTab::account) project_.liveState().setTab(kit::LiveTab::account);
    kit::ChartModel::model(*loaded_.replay)->show(row.security, std::nullopt, kit::ChartModel::Days{row.day, row.day});
    project_.setRunTab(kit::RunTab::chart);
}

bool LiveFillsTab::updating() const { return project_.liveState().updating().count(entry_.id()) > 0; }

void LiveFillsTab::followUpdating() {
    if (removed_) removed_->setEnabled(!updating());
}

}  // namespace qm::app
