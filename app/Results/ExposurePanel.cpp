/*
 * Plots a run's exposure samples as one line per entry of `lines_`, some with a shaded area down
 * to zero, and answers hover with dots and a readout. The constructor converts the samples to
 * chart points, sets the value axis and then attaches the crosshair. The chart, the dots and the
 * readout all go through `lines_` in the same order and take names, colours and values from
 * `ExposureLines`, so they agree.
 */
#include "app/Results/ExposurePanel.h"

#include <QAreaSeries>
#include <QLineSeries>

#include <QVBoxLayout>

#include "app/Design/ChartStyle.h"
#include "app/Design/Crosshair.h"
#include "app/Design/HoverReadout.h"
#include "app/Design/Palette.h"
#include "app/Design/ChartAccess.h"
#include "app/Results/RunChart.h"
#include "kit/Design/DateText.h"
#include "kit/Results/ChartWords.h"
#include "kit/Design/Format.h"
#include "kit/Results/ResultsFormat.h"

namespace qm::app {

// `lines_` is built from the member `exposure_`, not from the parameter, which has been moved from
// by then. This relies on `exposure_` being declared before `lines_` in the class.
ExposurePanel::ExposurePanel(kit::ExposureSeries exposure, double lowerMs, double upperMs,
                             const std::vector<std::string>& stacked, QWidget* parent)
    : QWidget(parent), exposure_(std::move(exposure)), lines_(kit::ExposureLines::lines(exposure_)),
      hover_(new kit::ChartHover(this)) {
    const QPalette pal = palette();
    std::vector<double> xs;
    xs.reserve(exposure_.samples.size());
    // The x values are scaled by 1000 to match the millisecond bounds: a date of 86400 becomes
    // 86400000.
    for (const auto& s : exposure_.samples) xs.push_back(double(s.date()) * 1000.0);
    chart_ = new RunChart(lowerMs, upperMs, true, false);
    QAbstractSeries* first = nullptr;
    for (auto line : lines_) {
        std::vector<double> ys;
        ys.reserve(xs.size());
        for (const auto& s : exposure_.samples) ys.push_back(kit::ExposureLines::value(line, s));
        const QColor c = Palette::series(kit::ExposureLines::colorIndex(line), pal);
        const QString name = QString::fromStdString(kit::ExposureLines::name(line));
        if (kit::ExposureLines::filled(line)) chart_->addArea(xs, ys, 0, Palette::withAlpha(c, 0.12), name);
        auto* s = chart_->addLine(xs, ys, ChartStyle::line(c), name);
        if (!first) first = s;
    }
    const auto domain = exposure_.domain();
    const auto ticks = kit::ChartScale::linearTicks(domain, 3);
    chart_->setValueAxis(domain.lower, domain.upper, ticks, kit::ResultsFormat::percentLabels(ticks), stacked);
    chart_->setFixedHeight(150);
    const QString words = QString::fromStdString(kit::ChartWords::exposure(exposure_));
    setChartAccess(chart_, QStringLiteral("Exposure chart"), words, words);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(chart_);
    const auto lines = lines_;
    // The dots index `exposure_.samples` with the same positions as `xs`, which has one entry per
    // sample.
    new Crosshair(
        chart_, first, xs, hover_,
        [this, lines, pal](int64_t i) {
            std::vector<HoverDot> dots;
            for (auto l : lines)
                dots.push_back({QString::fromStdString(kit::ExposureLines::name(l)),
                                kit::ExposureLines::value(l, exposure_.samples[size_t(i)]),
                                Palette::series(kit::ExposureLines::colorIndex(l), pal)});
            return dots;
        },
        [this](int64_t i) { return readout(i); }, false, {});
}

// `index` must be a position in `exposure_.samples`, from 0 to its size less one, as it is used
// without a check.
HoverReadout ExposurePanel::readout(int64_t index) const {
    const auto& s = exposure_.samples[size_t(index)];
    HoverReadout r;
    r.title = QString::fromStdString(kit::DateText::day(s.day));
    for (auto l : lines_)
        r.rows.push_back({QString::fromStdString(kit::ExposureLines::name(l)),
                          Palette::series(kit::ExposureLines::colorIndex(l), palette()),
                          {QString::fromStdString(kit::Format::percent(kit::ExposureLines::value(l, s), 1))}});
    return r;
}

}  // namespace qm::app
