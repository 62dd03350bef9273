#pragma once
// A list of next-session orders laid out as a grid, one row per order in list order: ticker (with
// its contract or currency pair and its name below), action, quantity, order type, estimated
// value, the strategy when asked for, and the reason with a late warning. The grid is drawn as one
// widget, so that a thousand orders lay out at once. Rows are chosen by clicking (Ctrl to add or
// take away, Shift for a range) and their text copied as tab-separated lines under the header
// (Ctrl+C, or the context menu's Copy); with nothing chosen every row is copied.
#include <QFont>
#include <QWidget>
#include <vector>

#include "app/Design/AccessibleElement.h"
#include "core/results/NextOrders.h"

class QMenu;

namespace qm::app {

class OrderGrid : public QWidget {
    Q_OBJECT
public:
    // How a line of a cell is coloured.
    enum class Ink { primary, secondary, gain, loss, warning };

    OrderGrid(std::vector<core::NextOrders::Order> orders, bool showsStrategy, QWidget* parent = nullptr);

    const std::vector<core::NextOrders::Order>& orders() const { return orders_; }
    bool showsStrategy() const { return showsStrategy_; }
    QStringList headers() const { return headers_; }
    int columnCount() const { return int(headers_.size()); }
    int rowCount() const { return int(orders_.size()); }
    // The texts of a row's cells, a cell's lines joined by a line break.
    QStringList cellTexts(int row) const;
    // The ink of one line of a cell, and where the cell is drawn.
    Ink ink(int row, int column, int line = 0) const;
    QRect cellRect(int row, int column) const;
    // The pixel row of the rule under the header.
    int dividerTop() const;
    // The lines of a cell as they are drawn: a reason wider than its column wraps at its words
    // onto as many lines as it takes, a word too long for the column cut with "…"; a name under
    // its ticker wider than a column that gave way is cut with "…"; every other line is drawn as
    // it is.
    QStringList shownLines(int row, int column) const;
    // The least width of the Reason column: a grid narrower than its columns side by side cuts the
    // names under its tickers first, then gives the reasons what is left after the other columns,
    // and no less than this, then narrows the gaps between the columns.
    static constexpr int leastReasonWidth = 52;
    // The colour an ink takes in this grid's palette.
    QColor color(Ink ink) const;

    // Rows chosen by the user, in list order.
    std::vector<int> selectedRows() const;
    void selectRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void selectAll();
    void clearSelection();
    // The header and the chosen rows (every row when none is chosen), a tab between cells.
    QString copyText() const;
    // Edit ▸ Copy (Ctrl+C) with the grid focused.
    void copy() const;
    // The context menu for a press on `row` (-1 outside the rows): "Copy", "Copy All Orders",
    // "Select All". A press on a row outside the choice chooses that row first.
    QMenu* contextMenu(int row);
    // The row drawn at a point of the grid, or -1.
    int rowAt(const QPoint& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void describe();
    struct Line {
        QString text;
        int font = 0;  // index into fonts_
        Ink ink = Ink::primary;
    };
    struct Cell {
        std::vector<Line> lines;
    };
    // A line as drawn, and whether it was cut to its column.
    struct Shown {
        QString text;
        int font = 0;
        Ink ink = Ink::primary;
        bool cut = false;
    };
    // Where the rows stand at one width, and the reasons' lines wrapped to their column there.
    struct Arrangement {
        std::vector<int> tops, heights, ascents;
        std::vector<std::vector<Shown>> reasons;
        int height = 0;
    };

    void measure();
    // The rows' tops and heights for the width the grid has now.
    void layOut();
    Arrangement arrange(int width) const;
    // The width of every column side by side with the gaps between them.
    int fullWidth() const;
    // How wide a column is drawn in a grid `width` wide, where the Reason column begins there, and
    // how much the ticker column gives way there.
    int columnWidth(int column, int width) const;
    int reasonLeft(int width) const;
    int tickerGive(int width) const;
    // The gap between two columns there: its full width, or narrower where even the cut names and
    // the reasons at their least leave no room for it.
    int columnGap(int width) const;
    int tickerLeast_ = 0;
    bool trailing(int column) const { return column == 2 || column == 4; }
    int lineHeight(const Line& line) const;
    void press(int row, Qt::KeyboardModifiers modifiers);
    QString rowLine(int row) const;
    QString linesOf(int row) const;

    std::vector<core::NextOrders::Order> orders_;
    bool showsStrategy_;
    QStringList headers_;
    std::vector<std::vector<Cell>> cells_;
    // body, monospaced ticker, caption, semibold caption (headers), figures, action
    std::vector<QFont> fonts_;
    std::vector<int> widths_;   // per column
    // Per row: its top, its height and the tallest ascent of its cells' first lines, where their
    // baselines meet; and its reason as drawn.
    // (Made again on first use at another width: a grid resized before it is shown has had no
    // resize event yet.)
    mutable Arrangement arranged_;
    mutable int arrangedWidth_ = -1;
    const Arrangement& arranged() const;
    // How far a cell's lines stand below its row's top: its first line's baseline on the row's.
    int drop(int row, int column) const;
    // A cell's lines as drawn.
    std::vector<Shown> shown(int row, int column) const;
    int headerHeight_ = 0;
    std::vector<bool> selected_;
    int anchor_ = -1;
    AccessibleParts parts_;
};

}  // namespace qm::app
