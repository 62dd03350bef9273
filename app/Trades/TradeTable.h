#pragma once
// The trade list: one row per listed trade of the Trades tab's model, sortable by every column,
// columns shown and hidden from the header's menu, single selection bound to the model, a context
// menu with "Show on Chart" and "Copy", Ctrl+C copying the selected trade, and a notice over the
// table when nothing is listed.
#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kit/Design/Tone.h"
#include "kit/Trades/TradesModel.h"

class QLabel;
class QWidget;

namespace qm::app {

// The columns of the table, in order; the Strategy column only in a portfolio run.
enum class TradeColumn {
    strategy, ticker, side, entry, exit, pnl, ret, qty, entryPrice, exitPrice, bars, mae, mfe, exitReason, flags
};

class TradeTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TradeTableModel(std::shared_ptr<kit::TradesModel> model, QObject* parent = nullptr);

    const std::vector<TradeColumn>& columns() const { return columns_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    static QString title(TradeColumn c);
    // The column's key for stored choices; empty for Strategy, which is neither hidden nor moved.
    static QString identifier(TradeColumn c);
    // A column's width bounds in points: it opens at the ideal and is resized between min and max.
    struct Widths {
        int min = 0, ideal = 0, max = 0;
    };
    static Widths widths(TradeColumn c, const core::RunFolder& run);
    static bool startsHidden(TradeColumn c);
    // The tone of a return cell from its text: a leading plus is a gain, a minus (either sign) a
    // loss; otherwise missing without a return and neutral with one.
    static kit::Tone returnTone(const QString& text, bool hasReturn);
    // Row of the trade with this key among the listed rows, or -1.
    int rowOf(std::optional<int64_t> key) const;
    // Entry and exit in the locale's short figures ("3/5/24"), for a pane too narrow for their
    // compact text; their tooltips keep the whole date.
    void setShortDates(bool shortDates);
    bool shortDates() const { return shortDates_; }
    // The date text of a cell of the Entry or Exit column as the table shows it now.
    QString dateText(const core::Moment& moment) const;

private:
    std::shared_ptr<kit::TradesModel> model_;
    std::vector<TradeColumn> columns_;
    bool shortDates_ = false;
};

class TradeTable : public QTableView {
    Q_OBJECT
public:
    // Opens a trade's security on the Chart tab over the given days.
    using ShowOnChart = std::function<void(const kit::TradeItem& item, core::Day from, core::Day to)>;

    explicit TradeTable(std::shared_ptr<kit::TradesModel> model, QWidget* parent = nullptr);

    void setShowOnChart(ShowOnChart show) { showOnChart_ = std::move(show); }
    TradeTableModel* tableModel() const { return table_; }
    // The copy line of the selected trade, or empty text when none is selected.
    QString selectedText() const;
    // Edit ▸ Copy (Ctrl+C) with the table focused: the selected trade's line; nothing without one.
    void copy() { copyText(selectedText()); }
    // Runs "Show on Chart" for the trade with this key (nothing for an unknown key).
    void showOnChart(std::optional<int64_t> key);
    // The notice over the table: its title and description, empty when rows are listed.
    QString noticeTitle() const;
    QString noticeDescription() const;
    // The column choices (shown, order, widths) as stored under "trades.columns", and restoring
    // them; stored choices never hide or move the Strategy column.
    QByteArray columnState() const;
    void restoreColumnState(const QByteArray& state);
    // A column's width bounds for the trades listed when the table was made: the model's, widened
    // so that every cell's text shows whole at the ideal, and a column is never made narrower than its widest text
    // (a narrow pane takes short dates and sets columns aside instead, the exit reason giving way last, and
    // scrolls sideways only when even that is too wide: fitColumns);
    // Strategy and Flags, free text, keep the model's bounds and cut their text.
    TradeTableModel::Widths columnWidths(int logical) const;
    // The columns shown by the user's choice that stepped aside for a narrow pane (see fitColumns).
    const std::set<int>& steppedAside() const { return steppedAside_; }

    // The menu the header offers: each hideable column with a check mark.
    QMenu* columnMenu();
    // The context menu of a row; nothing for empty space.
    QMenu* rowMenu(const QPoint& viewportPos);
    // The doubtful mark after a ticker at this point of the viewport: the trade's key, when the
    // point lies right of the ticker's text in the cell of a trade with doubtful days. Clicking it
    // shows the first doubtful day on the Chart tab.
    std::optional<int64_t> doubtfulMarkAt(const QPoint& viewportPos) const;

signals:
    // The user changed which columns show, their order or a width.
    void columnsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void syncSelection(bool reveal = true);
    void updateNotice();
    void measureContent();
    // Keeps the shown columns inside the pane where they can be: see the definition.
    void fitColumns();
    // Short dates and the columns stepped aside for a pane `room` wide (the first part of fitColumns).
    void makeRoom(int room);
    // The widths of a column with its dates short or not.
    TradeTableModel::Widths widthsAt(int logical, bool shortDates) const;
    // The least a column of words takes whole in its title: where the last column gives way to.
    int leastWithTitle(int logical) const;
    void copyText(const QString& text);

    std::shared_ptr<kit::TradesModel> model_;
    TradeTableModel* table_;
    QWidget* notice_;
    QLabel* noticeTitle_;
    QLabel* noticeText_;
    ShowOnChart showOnChart_;
    bool syncing_ = false;
    std::string shownQuery_;  // the query of the rows shown
    std::vector<int> contentWidths_;  // per column: the widest cell text with the cell's margins
    std::vector<int> shortWidths_;    // the same for the date columns' short figures
    std::set<int> steppedAside_;      // columns the user shows, hidden while the pane is too narrow
    std::map<int, int> longDates_;    // the date columns' widths before their dates went short
    std::map<int, int> wanted_;       // columns narrowed to keep the table in its pane: the width each had
    int givenWay_ = -1;               // the last column, narrowed below its widest text to stay in the pane
    bool fitting_ = false;
};

}  // namespace qm::app
