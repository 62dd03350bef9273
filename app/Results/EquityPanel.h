#pragma once
// A run's equity over its drawdown: two stacked time charts sharing one hover state, with a
// readout of the hovered day and, after a drag, of the measured stretch.
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/Design/ChartHover.h"
#include "kit/Results/EquityAxes.h"
#include "kit/Results/Series.h"

namespace qm::app {

class Crosshair;
class RunChart;
class StackedPlots;
struct HoverReadout;

class EquityPanel : public QWidget {
    Q_OBJECT
public:
    struct Compared {
        kit::EquityCurve curve;
        QString title;
    };
    using Inspect = std::function<void(kit::IndexSpan)>;

    EquityPanel(kit::EquityCurve curve, std::optional<QString> benchmarkName, bool logScale, kit::ChartHover* hover,
                std::optional<Compared> compared, Inspect inspect, const core::Currency& currency,
                QWidget* parent = nullptr);

    RunChart* equityChart() const { return equity_; }
    RunChart* drawdownChart() const { return drawdown_; }
    // Lines the two plots up; a chart stacked under the panel elsewhere on the page joins it.
    StackedPlots* stackedPlots() const { return stacked_; }
    Crosshair* equityCrosshair() const { return equityHair_; }
    Crosshair* drawdownCrosshair() const { return drawdownHair_; }
    const kit::EquityAxes& axes() const { return axes_; }

    HoverReadout readout(int64_t index) const;
    HoverReadout measureReadout(kit::IndexSpan span) const;
    // "From $100,000 on Jan 2, 2015 to $182,340 on Dec 31, 2024."
    QString accessibilitySummary() const;

    // Whether a measure readout has ever been shown (the "measuredOnAChart" setting).
    static bool hasMeasured();

private:
    std::optional<double> comparedAt(int64_t date) const;
    kit::EquityCurve curve_;
    QString benchmarkName_;
    kit::ChartHover* hover_;
    std::optional<Compared> compared_;
    Inspect inspect_;
    core::Currency currency_;
    kit::EquityAxes axes_;
    RunChart* equity_ = nullptr;
    RunChart* drawdown_ = nullptr;
    StackedPlots* stacked_ = nullptr;
    Crosshair* equityHair_ = nullptr;
    Crosshair* drawdownHair_ = nullptr;
};

}  // namespace qm::app
