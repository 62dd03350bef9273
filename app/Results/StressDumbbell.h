#pragma once
// A stress-test result drawn as one row per test on one scale of the figure picked: a line from the
// run's figure without the stress to the figure under it, the band of nine runs in ten and a dot per
// run for the tests that make many runs, the run's own figure dashed across every row, the change
// at the right and an axis underneath. Its table of figures copies as tab-separated text.
#include <QString>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/Design/AccessibleElement.h"
#include "core/results/StressTests.h"
#include "kit/Results/StressMove.h"

namespace qm::app {

class StressDumbbell : public QWidget {
    Q_OBJECT
public:
    StressDumbbell(core::StressTests result, kit::StressMetric metric, QWidget* parent = nullptr);

    static constexpr int headerHeight = 20, rowHeight = 48, axisHeight = 22;
    static constexpr int labelWidth = 150, changeWidth = 72, gap = 8;

    const std::vector<kit::StressMove>& moves() const { return moves_; }
    // The table of every stress figure, tab-separated, one line per row.
    QString copyText() const;
    // Where a value sits across the plot area, in the widget's coordinates.
    double xOf(double value) const;
    // The row a point is in, if any.
    std::optional<size_t> rowAt(QPointF point) const;
    QString rowHelp(size_t row) const;
    QString rowSpoken(size_t row) const;
    QRectF plotArea(size_t row) const;
    // The axis's figures and where each is drawn: up to five, fewer where their texts would stand
    // closer than two spaces apart.
    struct AxisLabel {
        double value = 0;
        QString text;
        QRectF rect;
    };
    std::vector<AxisLabel> axisLabels() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double plotLeft() const { return labelWidth + gap; }
    double plotWidth() const { return std::max(1.0, width() - plotLeft() - gap - changeWidth); }
    void paintRow(QPainter& p, size_t i, double top);
    // Each row one element, read by its test and figure, its help as the value.
    void describeRows();

    core::StressTests result_;
    kit::StressMetric metric_;
    std::vector<kit::StressMove> moves_;
    std::optional<double> run_;
    double lo_ = 0, hi_ = 1;
    AccessibleParts parts_{this};
};

}  // namespace qm::app
