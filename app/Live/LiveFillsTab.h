#pragma once
// A live account's Fills tab: the user's fills beside the orders the replay of the account placed,
// one row per line of the replay's match file (the last line first), filtered by status. From it
// the user shows a row's security on the account's chart, removes fills of theirs and puts removed
// fills back; the engine replays the account after each change.
#include <QWidget>
#include <optional>
#include <vector>

#include "kit/Model/LiveAccount.h"
#include "kit/Results/LiveLoaded.h"

class QComboBox;
class QLabel;
class QMenu;
class QTableView;
class QToolButton;

namespace qm::kit {
class ProjectLive;
class ProjectTabs;
}

namespace qm::app {

class LiveFillsTab : public QWidget {
    Q_OBJECT
public:
    // `live` removes and restores fills and picks the account's page; `tabs` picks the run tab a
    // row's chart shows on.
    LiveFillsTab(const kit::LiveLoaded& loaded, kit::LiveAccountEntry entry, kit::ProjectLive& live, kit::ProjectTabs& tabs,
                 QWidget* parent = nullptr);

    QComboBox* filterPicker() const { return filter_; }
    // The rows' view; its model gives each cell's text, its price gap's tone (Qt::UserRole + 1) and
    // the row's line in the match file (Qt::UserRole).
    QTableView* table() const { return table_; }
    QLabel* countLabel() const { return count_; }
    // The removed fills' menu button; null without removed fills.
    QToolButton* removedButton() const { return removed_; }

    // The match rows shown, in table order.
    const std::vector<const core::MatchRow*>& shownRows() const { return shown_; }
    // The context menu for these match lines (every loaded row whose line is among them).
    QMenu* menuFor(const std::vector<int64_t>& lines);
    // Opens the replay's chart on the row's security and day ("Your Account", Chart).
    void showOnChart(const core::MatchRow& row);

private:
    void fill();
    std::vector<const core::MatchRow*> rowsOf(const std::vector<int64_t>& lines) const;
    std::vector<int64_t> selectedLines(int clickedRow) const;
    bool updating() const;
    void followUpdating();

    const kit::LiveLoaded& loaded_;
    kit::LiveAccountEntry entry_;
    kit::ProjectLive& live_;
    kit::ProjectTabs& tabs_;
    core::Currency currency_;
    std::optional<core::MatchRow::Status> filterStatus_;
    std::vector<const core::MatchRow*> shown_;
    QComboBox* filter_ = nullptr;
    QToolButton* removed_ = nullptr;
    QLabel* count_ = nullptr;
    QTableView* table_ = nullptr;
    class LiveFillsModel* model_ = nullptr;
};

}  // namespace qm::app
