#pragma once
// One capacity test drawn: each scaled run a column, its CAGR a dot on a line in the upper band,
// the share of its buying the volume cap cut a bar in the lower band, its starting cash beneath;
// a dashed line marks the saved run's own CAGR when the test imposed the cap. Hovering a column
// tells its figures; the chart copies itself as tab-separated text.
#include <QWidget>
#include <vector>

#include "core/results/CapacityTest.h"
#include "core/values/Currency.h"

namespace qm::app {

class CapacityChart : public QWidget {
    Q_OBJECT
public:
    CapacityChart(core::CapacityTest result, core::Currency currency, QWidget* parent = nullptr);
    QString copyText() const;
    // The hover sentence of the column under a point of the widget; empty outside the columns.
    QString helpAt(QPoint point) const;
    // Where the CAGR label of a column is drawn, in the widget's points: above its dot, or below it
    // where the line to a neighbour or the dashed line would run through it above; empty for a
    // column without a CAGR.
    QRectF cagrLabelBox(size_t column) const;
    // Where "no cap" and the run's own CAGR are drawn under the dashed line, in the widget's
    // points: at the chart's right end, or its left end where the last column's figure sits
    // there; empty without the run's CAGR.
    QRectF noCapLabelBox() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    static constexpr int captionWidth = 52;
    // The label boxes of every column, in the plot's points (from the caption column's edge).
    std::vector<QRectF> cagrLabelBoxes() const;
    // The same in the plot's points, given its label boxes.
    QRectF noCapBox(const std::vector<QRectF>& labelBoxes) const;
    core::CapacityTest result_;
    core::Currency currency_;
};

}  // namespace qm::app
