#pragma once
// A time chart of a run: dates across, a value axis on the right whose labels are sized by the
// widest label of every chart stacked with it, so stacked plots end at the same x. Values may be
// drawn on a log axis (plotted as log10, labelled in the original values).
#include <QChartView>
#include <functional>
#include <string>
#include <vector>

class QAreaSeries;
class QCategoryAxis;
class QLineSeries;

namespace qm::app {

class RunChart : public QChartView {
    Q_OBJECT
public:
    using Label = std::function<std::string(double)>;

    // `xs` ascending milliseconds since 1970; the date axis spans `lower`…`upper` (milliseconds).
    RunChart(double lower, double upper, bool labelsX, bool log, QWidget* parent = nullptr);

    // A line over the points (non-finite values and, on a log axis, values ≤ 0 leave a gap).
    QLineSeries* addLine(const std::vector<double>& xs, const std::vector<double>& ys, const QPen& pen,
                         const QString& name);
    // An area between `floor` and the values.
    QAreaSeries* addArea(const std::vector<double>& xs, const std::vector<double>& ys, double floor,
                         const QColor& fill, const QString& name);
    // The value axis: its range, ticks and their labels; `stacked` are the labels of the other
    // charts stacked with this one.
    void setValueAxis(double lower, double upper, const std::vector<double>& ticks, const Label& label,
                      const std::vector<std::string>& stacked);

    bool log() const { return log_; }
    // The value as plotted: log10 on a log axis.
    double plotted(double v) const;
    int labelWidth() const { return labelWidth_; }
    // The value axis's labels as laid out (padded), and as read.
    QStringList valueLabels() const;
    QStringList plainValueLabels() const;
    QAbstractSeries* anchor() const { return anchor_; }
    // The date labels drawn now (a label left out for room is not among them).
    QStringList dateLabels() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Another appearance: the ground, the axes and the series take its colours.
    void changeEvent(QEvent* event) override;

private:
    // Shows every n-th date label, n the least that lets each label stand whole beside the next
    // in the plot's width; the ticks and their grid lines all stay.
    void fitDateLabels();
    double lower_, upper_;
    std::vector<std::pair<QString, double>> dates_;
    int dateStride_ = 1;
    bool labelsX_, log_;
    int labelWidth_ = 46;
    std::vector<double> lone_;  // the plotted values of lines of one point, marked as dots
    QAbstractSeries* anchor_ = nullptr;
    QCategoryAxis* xAxis_ = nullptr;
    QCategoryAxis* yAxis_ = nullptr;
    QPalette shownIn_;  // the palette the chart's colours were resolved in
};

}  // namespace qm::app
