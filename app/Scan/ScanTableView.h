#pragma once
// The rows of a script's last scan: one column per output column ("id" hidden, and "date" on one
// day), sorted by a click on a header, one selectable row, and Copy of a row as tab-separated text.
// Rows are sorted once per change of the table's content or the sort keys, not at each redraw.
#include <QAbstractTableModel>
#include <QTableView>
#include <memory>
#include <set>
#include <vector>

#include "kit/Model/ScanState.h"

namespace qm::app {

class ScanTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        int index = 0;  // the column's position in the table, and of its cell in every row
        core::ScanResult::Column column;
        std::optional<int> digits;  // a column of plain numbers: its fraction digits in every row
    };

    explicit ScanTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // The table's columns to show, "id" left out, and "date" too on one day.
    static std::vector<Column> shownColumns(const kit::ScanTable& table, bool oneDay);
    // Shows the table's rows at the positions of `order`, in that order; the table is shared, not copied.
    void show(std::vector<Column> columns, std::shared_ptr<const kit::ScanTable> table, std::vector<uint32_t> order);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<Column>& columns() const { return columns_; }
    size_t size() const { return order_.size(); }
    // The id of the shown row at a place in the display order (its position in the table).
    int64_t id(size_t at) const { return order_[at]; }
    // The cell of the shown row at a place in the display order, in the table's column.
    kit::ScanTable::Cell cell(size_t at, int column) const { return table_->cell(order_[at], static_cast<size_t>(column)); }
    // The place of the first shown row with the id.
    std::optional<size_t> place(int64_t id) const;
    // The row's shown cells as text, joined by tabs; empty when no shown row has the id.
    std::string text(int64_t id) const;

private:
    std::vector<Column> columns_;
    std::shared_ptr<const kit::ScanTable> table_;
    std::vector<uint32_t> order_;
};

class ScanTableView : public QTableView {
    Q_OBJECT
public:
    ScanTableView(std::shared_ptr<kit::ScanState> state, QWidget* parent = nullptr);
    // Shows the state's table again when its content, the sort keys or the one-day flag changed.
    void refresh(bool oneDay);
    ScanTableModel& rowsModel() { return model_; }
    // Copies the selected row; nothing without one.
    void copySelected();
    // Edit ▸ Copy (Ctrl+C) with the table focused.
    void copy() { copySelected(); }
    // The columns set aside while the pane is too narrow to show them all (see fitColumns).
    const std::set<int>& steppedAside() const { return steppedAside_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void headerClicked(int section);
    void showSelection();
    static void copyText(const std::string& text);
    // The widths each shown column takes from the rows now shown (see measureColumns).
    struct Room {
        int ideal = 0;  // the width it opens at, or the one the user gave it
        int least = 0;  // the narrowest it becomes before columns step aside
        int need = 0;   // its widest text whole, with the cell's room either side
        int floor = 0;  // the narrowest it becomes at all: its title and figures whole
    };
    void measureColumns(bool fresh);
    void fitColumns();

    std::shared_ptr<kit::ScanState> state_;
    ScanTableModel model_;
    uint64_t shownVersion_ = 0;
    std::vector<kit::ScanSort> shownSort_;
    std::vector<std::string> shownNames_;
    bool shownOnce_ = false;
    bool oneDay_ = false;
    bool selecting_ = false;
    std::vector<Room> rooms_;
    std::set<int> steppedAside_;
    bool fitting_ = false;
};

}  // namespace qm::app
