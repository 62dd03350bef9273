#pragma once
// A portfolio run taken apart by strategy: the table of each strategy's weight, P&L with a bar of
// its size against the largest, trades, win rate, a sleeve's CAGR and the cash rebalancing moved,
// then each strategy's value over the run and how their returns moved together.
#include <QWidget>
#include <optional>

#include "app/Design/AccessibleElement.h"
#include "core/run/RunFolder.h"

class QStandardItemModel;
class QTableView;

namespace qm::app {

// A legend key: a short stroke of the colour (three dashes when dashed) and the name, in the
// callout style and the secondary colour.
QWidget* legendKey(const QString& name, const QColor& color, bool dashed = false);

// The bar of a strategy's P&L against the largest one: a track 40 to 160 wide, filled by the share.
class ContributionBar : public QWidget {
    Q_OBJECT
public:
    ContributionBar(int64_t pnl, int64_t biggest, const QColor& color, QWidget* parent = nullptr);
    // The fill's width for the track's width: at least 3 for any P&L but zero.
    double fillWidth(double track) const;
    // On a chosen row the track takes the selection's text colour, so that a fill of the
    // selection's own hue still shows its length.
    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override { return {160, 8}; }
    QSize minimumSizeHint() const override { return {40, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t pnl_, biggest_;
    QColor color_;
    bool chosen_ = false;
};

// One cell of the correlation grid: the diverging fill for the value, its text, help and name.
class CorrelationCell : public QWidget {
    Q_OBJECT
public:
    CorrelationCell(std::optional<double> value, bool diagonal, const QString& help, QWidget* parent = nullptr);
    QString text() const { return text_; }
    // The widest the cell grows, and the width it asks for: 90 points, or wider for a column whose
    // strategy's name needs it.
    void setWidest(int width);
    QSize sizeHint() const override { return {widest_, 28}; }
    QSize minimumSizeHint() const override { return {36, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> value_;
    QString text_;
    int widest_ = 90;
};

// The strategy table: a styled table with a row per strategy, one chosen at a time, its rows running
// on to the pane's edge. Every column is as wide as its title and cells need; it never makes its
// section scroll sideways: as the pane narrows, columns step aside (the cash moved, the bar, the
// win rate, the weight, then the CAGR), keeping the strategy, its P&L and its trades, and come back
// as the pane widens.
class StrategyTable : public QWidget {
    Q_OBJECT
public:
    explicit StrategyTable(QWidget* parent = nullptr);
    QTableView* view() const { return view_; }
    QStandardItemModel* model() const { return model_; }
    // The column that holds the bars, and each column's place in the order in which columns step
    // aside (none: the column always stays); the caller fills the model first.
    void setColumns(int bar, std::vector<std::optional<int>> order);
    int barColumn() const { return bar_; }
    // Each column's width with its title and every cell whole (a name up to 220 points).
    std::vector<int> naturalWidths() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    void describe();
    int tableHeight() const;
    AccessibleParts parts_;
    QTableView* view_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    int bar_ = -1;
    std::vector<std::optional<int>> order_;
};

class StrategiesSection : public QWidget {
    Q_OBJECT
public:
    // `run` must hold a portfolio.
    explicit StrategiesSection(const core::RunFolder& run, QWidget* parent = nullptr);
    // The table's header cells and each strategy's row of cell texts, as shown.
    QStringList headers() const { return headers_; }
    const std::vector<QStringList>& rows() const { return rows_; }
    StrategyTable* strategyTable() const { return table_; }

private:
    QWidget* table(const core::RunFolder& run, const std::optional<std::vector<core::Money>>& moved);
    QWidget* valueChart(const core::RunFolder& run);
    QWidget* correlationGrid(const core::RunPortfolio& portfolio);

    QStringList headers_;
    std::vector<QStringList> rows_;
    StrategyTable* table_ = nullptr;
};

}  // namespace qm::app
