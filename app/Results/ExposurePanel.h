#pragma once
// How much of a run's equity was invested over time: long, short, gross and net exposure, with a
// readout of the hovered day. Its value axis is sized by the labels of the charts stacked with it.
#include <QWidget>

#include "kit/Design/ChartHover.h"
#include "kit/Results/ExposureLine.h"

namespace qm::app {

class Crosshair;
class RunChart;
struct HoverReadout;

class ExposurePanel : public QWidget {
    Q_OBJECT
public:
    ExposurePanel(kit::ExposureSeries exposure, double lowerMs, double upperMs, const std::vector<std::string>& stacked,
                  QWidget* parent = nullptr);
    const std::vector<kit::ExposureLine>& lines() const { return lines_; }
    RunChart* chart() const { return chart_; }
    kit::ChartHover* hover() const { return hover_; }
    HoverReadout readout(int64_t index) const;

private:
    kit::ExposureSeries exposure_;
    std::vector<kit::ExposureLine> lines_;
    kit::ChartHover* hover_;
    RunChart* chart_ = nullptr;
};

}  // namespace qm::app
