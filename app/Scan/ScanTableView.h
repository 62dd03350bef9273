#pragma once
// The rows of a script's last scan: one column per output column ("id" hidden, and "date" on one
// day), sorted by a click on a header, one selectable row, and Copy of a row as tab-separated text.
// Rows are sorted once per change of the table's content or the sort keys, not at each redraw.
#include <QAbstractTableModel>
#include <QTableView>
#include <memory>

#include "kit/Model/ScanState.h"

namespace qm::app {

class ScanTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        int index = 0;  // the column's position in the table, and of its cell in every row
        core::ScanResult::Column column;
    };

    explicit ScanTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // The table's columns to show, "id" left out, and "date" too on one day.
    static std::vector<Column> shownColumns(const kit::ScanTable& table, bool oneDay);
    void show(std::vector<Column> columns, std::vector<kit::ScanTable::Row> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<Column>& columns() const { return columns_; }
    const std::vector<kit::ScanTable::Row>& rows() const { return rows_; }
    // The row's shown cells as text, joined by tabs; empty when no shown row has the id.
    std::string text(int64_t id) const;

private:
    std::vector<Column> columns_;
    std::vector<kit::ScanTable::Row> rows_;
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void headerClicked(int section);
    void showSelection();
    static void copyText(const std::string& text);

    std::shared_ptr<kit::ScanState> state_;
    ScanTableModel model_;
    size_t shownHash_ = 0;
    size_t tableHash_ = 0;
    std::optional<uint64_t> hashedVersion_;
    std::vector<kit::ScanSort> shownSort_;
    std::vector<std::string> shownNames_;
    bool shownOnce_ = false;
    bool oneDay_ = false;
    bool selecting_ = false;
};

}  // namespace qm::app
