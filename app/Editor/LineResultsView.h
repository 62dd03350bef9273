#pragma once
// The column "What each line did" beside a script's text: level with each visible line, the
// slider of a param declared there or the line's result in the shown run (a spark and the figure
// in words), following the text as it scrolls.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "kit/Editor/LineResultsColumn.h"

class QAbstractButton;
class QLabel;
class QSlider;

namespace qm::kit {
class ProjectContents;
}

namespace qm::app {

// The spread of a line's values: how many, a histogram, the range and three percentiles.
class ValuesChart : public QWidget {
    Q_OBJECT
public:
    explicit ValuesChart(const core::LineResults::Values& values, QWidget* parent = nullptr);
};

// What closed the run's trades: a bar split by exit reason and a row per reason.
class ExitSplit : public QWidget {
    Q_OBJECT
public:
    explicit ExitSplit(std::vector<kit::ExitTally> tallies, QWidget* parent = nullptr);
    static QColor color(int index, const QPalette& palette);
    const std::vector<kit::ExitTally>& tallies() const { return tallies_; }

private:
    std::vector<kit::ExitTally> tallies_;
};

// Shows a binding of a run on the run's chart (set by the host window).
using ShowOnChart = std::function<void(std::shared_ptr<const core::RunFolder> run, const std::string& line)>;

// One line's result: a warning mark for a missing ticker, the spark, the figure in words. The spark
// of a line of values or of exits is a button that opens a chart beside it.
class LineCellView : public QWidget {
    Q_OBJECT
public:
    LineCellView(const kit::LineCell& cell, std::shared_ptr<const core::RunFolder> run,
                 std::optional<kit::ResolvedThreshold> threshold, ShowOnChart showOnChart = {},
                 QWidget* parent = nullptr);
    ~LineCellView() override;
    // The chart button (none when the spark does not open a chart), and the open chart.
    QAbstractButton* chartButton() const { return chartButton_; }
    QWidget* popover() const { return popover_; }
    bool showsChart() const;
    void toggleChart();
    // The series used for the spark: the cell's, when it has one value per period of the run.
    static std::optional<std::vector<std::optional<double>>> series(const kit::LineCell& cell, const core::RunFolder& run);
    static bool hasSpark(const kit::LineCell& cell, const core::RunFolder& run);
    static QString tooltip(const kit::LineCell& cell, const core::RunFolder& run,
                           const std::optional<kit::ResolvedThreshold>& threshold);
    // The shaded part of a values histogram (fractions of its width) where the comparison passes,
    // and the median's mark.
    static std::optional<std::pair<double, double>> shaded(const core::LineResults::Values& values,
                                                           const std::optional<kit::ResolvedThreshold>& threshold);
    static std::optional<double> medianMark(const core::LineResults::Values& values);
    // The centre of a fill gap's dot in a spark `width` wide: ±0.5 % or more reaches the ends.
    static double gapDotX(double gap, double width);
    QWidget* spark() const { return spark_; }
    QString text() const;
    const kit::LineCell& cell() const { return cell_; }

private:
    void openChart();
    kit::LineCell cell_;
    std::shared_ptr<const core::RunFolder> run_;
    ShowOnChart showOnChart_;
    QWidget* spark_ = nullptr;
    QLabel* label_ = nullptr;
    QAbstractButton* chartButton_ = nullptr;
    QWidget* popover_ = nullptr;
};

// A param's slider: lo, the slider, hi and the shown value; saves when a drag ends on a new value.
class ParamSliderCell : public QWidget {
    Q_OBJECT
public:
    ParamSliderCell(const kit::ParamSheet::Row& row, std::function<void(double)> commit, QWidget* parent = nullptr);
    QSlider* slider() const { return slider_; }
    QString shownValue() const;
    std::optional<double> dragging() const { return dragging_; }

private:
    double valueAt(int position) const;
    int positionOf(double value) const;
    void showValue();
    kit::ParamSheet::Row row_;
    std::function<void(double)> commit_;
    std::optional<double> dragging_;
    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
    int positions_ = 1000;
};

class LineResultsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 248;
    // Lays the rows out again as the editor's text, check or visible lines change, and as the
    // project's file in `contents` changes.
    LineResultsView(kit::ScriptEditor& editor, const kit::ProjectContents& contents, QWidget* parent = nullptr);

    kit::LineResultsColumn& column() { return column_; }
    void setRun(std::shared_ptr<const core::RunFolder> run);
    // Lays the rows out again from the editor's lines, the check, the saved params and the run.
    void refresh();
    // The row shown for a line, if any.
    QWidget* rowWidget(int64_t line) const;
    // Set by the host: shows a binding of the run on the run's chart.
    ShowOnChart showOnChart;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::LineResultsColumn column_;
    struct Shown {
        kit::LineRow row;
        QWidget* widget = nullptr;
    };
    std::map<int64_t, Shown> shown_;
};

}  // namespace qm::app
