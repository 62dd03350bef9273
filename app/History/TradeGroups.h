#pragma once
// The Trades block of What Changed: the trades of the two runs matched by strategy, security,
// side and entry day, in three groups that open and close (in both runs, only in the first, only
// in the second), each with its tally and a table of the listed trades. Double-clicking a trade,
// or "Show on Chart" from its menu, opens it on the Chart tab of the run it belongs to.
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>

#include "kit/History/ChangeWords.h"
#include "kit/History/HistoryModel.h"

class QLabel;
class QToolButton;

namespace qm::app {

class ChangedTrades : public QTableWidget {
    Q_OBJECT
public:
    // `show` opens a trade in the run it belongs to (the trade, its side there, that run).
    using Show = std::function<void(const core::RunChanges::Trade&, const core::RunChanges::Side&, const kit::RunEntry&)>;

    ChangedTrades(kit::TradeGroup which, const kit::ComparedChanges& state, const core::RunChanges& changes, Show show,
                  QWidget* parent = nullptr);

    kit::TradeGroup which() const { return which_; }
    const std::vector<core::RunChanges::Trade>& rows() const { return rows_; }
    // The selected row's identity, if any.
    std::optional<core::RunChanges::Trade::ID> selection() const;
    // Opens the row with this identity on the Chart of its run: the first run for a trade only in
    // the first run, else the second; nothing without that side.
    void show(const core::RunChanges::Trade::ID& id);
    // The menu for the selection: "Show on Chart", or nothing without a selection.
    QMenu* menuForSelection();
    // The column's index by its title; -1 when the table has no such column.
    int column(const QString& title) const;

    // The widest the columns of a table of trades stand together.
    static constexpr int widestRows = 900;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shares the table's width, up to `widestRows`, among its columns: with room to spare each keeps
    // its ideal width and the rows' shade runs on to the pane's edge; short of room the blank
    // beside the text goes first, then the strategy's name is cut; where the rest still don't fit
    // whole, columns step aside (TableStyle::stepAside).
    void fitColumns();

    kit::TradeGroup which_;
    kit::ComparedChanges state_;
    std::vector<int> ideal_, least_, need_;  // by column
    std::vector<std::optional<int>> aside_;  // each column's place in the order columns step aside
    bool fitting_ = false;
    std::vector<core::RunChanges::Trade> rows_;
    Show show_;
    QStringList titles_;
};

class TradeGroups : public QWidget {
    Q_OBJECT
public:
    TradeGroups(const kit::ComparedChanges& state, const core::RunChanges& changes, ChangedTrades::Show show,
                QWidget* parent = nullptr);

    // The open groups; every group starts open.
    const std::set<kit::TradeGroup>& expanded() const { return expanded_; }
    void setExpanded(kit::TradeGroup group, bool open);
    QToolButton* header(kit::TradeGroup group) const;
    QLabel* detail(kit::TradeGroup group) const;
    // The group's table; null when it lists no trade.
    ChangedTrades* table(kit::TradeGroup group) const;
    // The group's content: the table, or the empty group's sentence, and the truncation note.
    QWidget* content(kit::TradeGroup group) const;

    // The table's height for this many rows: min(rows, 10) × 24 + 32.
    static int tableHeight(size_t rows);

private:
    struct Parts {
        QToolButton* header = nullptr;
        QLabel* detail = nullptr;
        QWidget* content = nullptr;
        ChangedTrades* table = nullptr;
    };
    std::map<kit::TradeGroup, Parts> groups_;
    std::set<kit::TradeGroup> expanded_{kit::TradeGroup::both, kit::TradeGroup::onlyFirst, kit::TradeGroup::onlySecond};
};

}  // namespace qm::app
