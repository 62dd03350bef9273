#pragma once
// The Returns tab of a run's results: the best and worst year, the yearly returns against the
// benchmark and the run set beside it, the monthly heatmap, the rolling 12-month figures and the
// worst falls.
#include <QWidget>
#include <optional>

#include "app/Design/AccessibleElement.h"
#include "kit/Results/ReturnsInputs.h"

class QCheckBox;
class QLabel;
class QMenu;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

namespace qm::app {

class AdaptiveColumns;
class ReturnsScaleKey;
class ReturnsYearTable;
class ReturnsHeatmap;
class YearHeader;
class YearDelegate;
class ReturnsRolling;
class ReturnsFallsModel;
class ConditionSplitSection;

class ReturnsTab : public QWidget {
    Q_OBJECT
public:
    explicit ReturnsTab(QWidget* parent = nullptr);
    void setInputs(kit::ReturnsInputs inputs);

    // The compared run's years shown now (nothing while comparisons on tabs are off).
    std::optional<kit::ComparedYears> shownCompared() const;
    std::optional<std::string> benchmark() const { return benchmark_; }

    // For tests: the parts of the tab.
    QCheckBox* comparedToggle() const { return toggle_; }
    ReturnsYearTable* yearTable() const { return years_; }
    ReturnsHeatmap* heatmap() const { return heatmap_; }
    QTableView* fallsTable() const { return falls_; }
    QStringList calloutTexts() const;
    // The colour-scale key beside "Monthly returns": its texts left to right, and its help.
    QStringList scaleKeyTexts() const;
    QString scaleKeyHelp() const;
    // The rolling section's legend keys and its figures (nothing shown without a breakdown).
    QStringList rollingLegend() const;
    ReturnsRolling* rolling() const { return rolling_; }
    // How many callouts stand side by side now.
    int calloutColumns() const;
    bool showsEmptyState() const;
    // Opens the Timeline on the fall of a row of the worst falls.
    void showFall(int row);
    // The falls' context menu over a point of the table's viewport: "Show on Timeline" for the row
    // under it (else the selected row); nothing over no row. The caller owns the menu.
    QMenu* fallsMenu(const QPoint& at);
    // The split of the shown run by the window's condition, the tab's last section.
    ConditionSplitSection* conditionSplit() const { return split_; }

private:
    void rebuild();
    kit::ReturnsInputs inputs_;
    std::optional<kit::ComparedYears> comparedYears_;
    std::optional<std::string> benchmark_;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* empty_ = nullptr;
    QVBoxLayout* bannerHolder_ = nullptr;
    QWidget* callouts_ = nullptr;
    AdaptiveColumns* calloutColumns_ = nullptr;
    ReturnsScaleKey* scaleKey_ = nullptr;
    QWidget* rollingLegend_ = nullptr;
    QLabel* best_ = nullptr;
    QLabel* worst_ = nullptr;
    QCheckBox* toggle_ = nullptr;
    ReturnsYearTable* years_ = nullptr;
    ReturnsHeatmap* heatmap_ = nullptr;
    QWidget* rollingSection_ = nullptr;
    ReturnsRolling* rolling_ = nullptr;
    QLabel* rollingSubtitle_ = nullptr;
    QWidget* fallsSection_ = nullptr;
    QTableView* falls_ = nullptr;
    ReturnsFallsModel* fallsModel_ = nullptr;
    QWidget* splitSection_ = nullptr;
    QVBoxLayout* splitHolder_ = nullptr;
    ConditionSplitSection* split_ = nullptr;
    std::string splitRun_;
};

// The yearly returns table, in the one table look: Year, Return, the bar, the compared run and
// Change, the benchmark and Difference, Max drawdown. The wide form (with the bar and Difference)
// where its columns fit whole, else the narrow form, squeezed below its natural width with its
// texts cut short. Read by a screen reader a row per year, each with its figures.
class ReturnsYearTable : public QWidget {
    Q_OBJECT
public:
    explicit ReturnsYearTable(QWidget* parent = nullptr);
    void setRows(std::vector<kit::YearRow> rows, std::optional<std::string> benchmark,
                 std::optional<kit::ComparedYears> compared);
    QStringList headers() const;
    // Whether the wide form (with the bar and Difference) fits the width now.
    bool wide() const;
    // The width the wide form needs, its frame included.
    double wideWidth() const;
    // Every cell's text, row by row (for tests and accessibility).
    std::vector<QStringList> cells() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The table shown (for tests), and its bar column (-1 in the narrow form).
    QTableView* view() const { return view_; }
    int barColumn() const;
    // The readable rows laid over the table.
    const std::vector<AccessibleElement*>& rowElements() const { return parts_.elements(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fill();
    void layoutColumns();
    void describe();
    int tableHeight() const;
    // Each column's width with its title and every figure whole, in the given form.
    std::vector<int> naturalWidths(bool wide) const;
    AccessibleParts parts_;
    QTableView* view_ = nullptr;
    YearHeader* header_ = nullptr;
    YearDelegate* delegate_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    std::optional<bool> filledWide_;
    std::vector<kit::YearRow> rows_;
    std::optional<std::string> benchmark_;
    std::optional<kit::ComparedYears> compared_;
};

class ReturnsHeatmap : public QWidget {
    Q_OBJECT
public:
    explicit ReturnsHeatmap(QWidget* parent = nullptr);
    void setGrid(const kit::MonthlyGrid& grid, const kit::PeriodRanges& periods,
                 std::function<void(kit::DayWindow)> inspect, std::optional<std::string> benchmarkName = {},
                 std::map<kit::YearMonth, double> benchmark = {});
    QSize sizeHint() const override;
    // The cell rectangle of a year's month (1–12; 13 for the year's total).
    QRectF cellRect(int row, int month) const;
    // The help of a cell, with the click hint when it opens the Timeline.
    QString helpAt(int row, int month) const;
    // The text drawn in a cell; empty when it has none or it doesn't fit.
    QString cellText(int row, int month) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void describe();
    AccessibleParts parts_;
    std::optional<std::pair<int, int>> cellAt(QPointF point) const;
    std::optional<kit::DayWindow> rangeOf(int row, int month) const;
    kit::MonthlyGrid grid_;
    std::optional<std::string> benchmarkName_;
    std::map<kit::YearMonth, double> benchmark_;
    std::optional<std::pair<int, int>> hovered_;
    kit::PeriodRanges periods_;
    std::function<void(kit::DayWindow)> inspect_;
};

class ReturnsRolling : public QWidget {
    Q_OBJECT
public:
    explicit ReturnsRolling(QWidget* parent = nullptr);
    void setRolling(const core::RunBreakdown::Rolling& rolling, std::optional<std::string> benchmark);
    QSize sizeHint() const override;
    // The sentence shown instead of the charts when the run is shorter than one window; empty else.
    QString shortRunText() const { return strategy_.empty() ? shortRun_ : QString(); }
    // The date labels under the lower chart.
    QStringList dateLabels() const;
    bool hasBenchmarkLine() const { return !benchmark_.empty(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<kit::RollingFigures::Point> strategy_, benchmark_, sharpe_;
    QString shortRun_;
};

// The colour scale of the monthly heatmap: −limit, a gradient through the diverging colours, +limit.
class ReturnsScaleKey : public QWidget {
    Q_OBJECT
public:
    explicit ReturnsScaleKey(QWidget* parent = nullptr);
    void setLimit(double limit);
    QStringList texts() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double limit_ = 0.01;
};

}  // namespace qm::app
