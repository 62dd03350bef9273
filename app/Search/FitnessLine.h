#pragma once
// The fitness of a one-axis stability grid as a line over the axis's values: blank settings
// skipped, the best setting marked "Best", and a faint rule at zero.
#include <QWidget>

#include "core/study/SearchFolder.h"
#include "kit/Results/ChartScale.h"
#include "kit/Search/StabilityText.h"

namespace qm::app {

class FitnessLine : public QWidget {
    Q_OBJECT
public:
    FitnessLine(const kit::StabilityGrid& grid, const core::SearchFolder& folder, QWidget* parent = nullptr);

    const kit::StabilityText::FitnessLine& line() const { return line_; }
    // A point (across value, fitness) in the widget's coordinates.
    QPointF toWidget(double x, double y) const;
    QRectF plotArea() const;

    QSize sizeHint() const override { return QSize(480, 180); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::StabilityText::FitnessLine line_;
    kit::ClosedRange xDomain_, yDomain_;
    QString xTitle_, yTitle_;
    core::SearchFitness fitness_;
};

}  // namespace qm::app
