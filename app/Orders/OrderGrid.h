#pragma once
// A list of next-session orders laid out as a grid, one row per order in list order: ticker (with
// its contract or currency pair and its name below), action, quantity, order type, estimated
// value, the strategy when asked for, and the reason with a late warning. The text of each cell
// can be selected; rows are selected by clicking (Ctrl to add, Shift for a range) and copied as
// tab-separated lines with their header (Ctrl+C, or the context menu).
#include <QWidget>
#include <vector>

#include "core/results/NextOrders.h"

class QGridLayout;
class QMenu;

namespace qm::app {

class OrderGrid : public QWidget {
    Q_OBJECT
public:
    OrderGrid(std::vector<core::NextOrders::Order> orders, bool showsStrategy, QWidget* parent = nullptr);

    const std::vector<core::NextOrders::Order>& orders() const { return orders_; }
    bool showsStrategy() const { return showsStrategy_; }
    QStringList headers() const { return headers_; }
    int columnCount() const { return int(headers_.size()); }
    int rowCount() const { return int(orders_.size()); }
    // The texts of a row's cells, a cell's lines joined by a line break.
    QStringList cellTexts(int row) const;
    // The widget holding a cell (a label, or a column of labels, or the action's tag).
    QWidget* cell(int row, int column) const;

    // Rows chosen by the user, in list order.
    std::vector<int> selectedRows() const;
    void selectRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void selectAll();
    void clearSelection();
    // The header and the selected rows (every row when none is selected), a tab between cells.
    QString copyText() const;
    void copy() const;
    // The context menu for a press on `row` (-1 outside the rows): "Copy", "Copy All Orders", "Select All".
    QMenu* contextMenu(int row);
    // The row under a point of the grid, or -1.
    int rowAt(const QPoint& point) const;

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect rowRect(int row) const;
    void press(int row, Qt::KeyboardModifiers modifiers);
    QString rowLine(int row) const;

    std::vector<core::NextOrders::Order> orders_;
    bool showsStrategy_;
    QStringList headers_;
    QGridLayout* layout_;
    std::vector<std::vector<QWidget*>> cells_;
    std::vector<bool> selected_;
    int anchor_ = -1;
};

}  // namespace qm::app
