#pragma once
// One page that shows the design system's pieces on a finished run: colours, callouts, notice
// bars, the run's fingerprint and lockbox tags, its metric table, a figure list, an inspector form,
// pane, path and selector bars, the equity and drawdown charts (hover readout and a measured span)
// in a vertical split, glance graphics from its trades and a highlighted drop target.
#include <QWidget>
#include <filesystem>
#include <map>
#include <string>

class QChartView;

namespace qm::kit {
class ChartHover;
}

namespace qm::app {

class Crosshair;
class MetricTable;

class DesignGallery : public QWidget {
    Q_OBJECT
public:
    // What the windows call the run and its data: the run's name ("Run 3 of rsi2_pullback"; its
    // folder's name when empty) and the data library's entry of each fingerprint.
    struct Names {
        std::string run;
        std::map<std::string, std::string> data;
    };
    // Reads the run folder; a folder that can't be read shows its error in a callout instead.
    explicit DesignGallery(const std::filesystem::path& runFolder, const Names& names = {}, QWidget* parent = nullptr);

    kit::ChartHover* hover() const { return hover_; }
    MetricTable* metricTable() const { return metrics_; }
    Crosshair* equityCrosshair() const { return equityCrosshair_; }
    Crosshair* drawdownCrosshair() const { return drawdownCrosshair_; }
    // The equity and drawdown charts; null when the run has too few days for them.
    QChartView* equityChart() const { return equityChart_; }
    QChartView* drawdownChart() const { return drawdownChart_; }
    // Hovers a point and measures a span on the charts, as a user's pointer would.
    void showHoverAndSpan();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    kit::ChartHover* hover_ = nullptr;
    MetricTable* metrics_ = nullptr;
    Crosshair* equityCrosshair_ = nullptr;
    Crosshair* drawdownCrosshair_ = nullptr;
    QChartView* equityChart_ = nullptr;
    QChartView* drawdownChart_ = nullptr;
    size_t points_ = 0;
};

}  // namespace qm::app
