// A pointer move over a 5,000-day chart of two series, to the overlay repainted (target: under
// 2 ms); the chart beneath is not painted again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <cmath>
#include <cstdlib>

#include "OffscreenApp.h"
#include "app/Design/Crosshair.h"
#include "app/Design/Palette.h"

using namespace qm::app;

// The chart is built and first painted before the timed loop, so only the pointer event and the
// overlay's repaint are measured.
static void BM_ChartPointerMove(benchmark::State& state) {
    qm::bench::offscreenApp();
    const int days = 5000;
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* equity = new QLineSeries;
    auto* benchmarkSeries = new QLineSeries;
    std::vector<double> xs;
    QList<QPointF> a, b;
    const qint64 start = QDateTime(QDate(2004, 1, 2), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < days; ++i) {
        // Widened to 64 bits before multiplying, as 5,000 days in milliseconds do not fit in an
        // int. Here xs, a and b share one index, which the callbacks below use.
        xs.push_back(double(start + qint64(i) * 86'400'000));
        a.append(QPointF(xs.back(), 100 + 30 * std::sin(i / 200.0) + i * 0.01));
        b.append(QPointF(xs.back(), 100 + 20 * std::cos(i / 300.0)));
    }
    // Replacing all points at once signals the change once, where appending would do so for each
    // point.
    equity->replace(a);
    benchmarkSeries->replace(b);
    chart->addSeries(equity);
    chart->addSeries(benchmarkSeries);
    auto* x = new QDateTimeAxis;
    auto* y = new QValueAxis;
    x->setRange(QDateTime::fromMSecsSinceEpoch(qint64(xs.front())), QDateTime::fromMSecsSinceEpoch(qint64(xs.back())));
    // Holds both curves whole: equity stays below 100 + 30 + 50 = 180 and the other series between
    // 80 and 120.
    y->setRange(50, 200);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // An axis can be attached only once it and the series belong to the same chart.
    for (auto* s : {equity, benchmarkSeries}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    QChartView view(chart);
    view.resize(1000, 400);
    view.show();
    qm::kit::ChartHover hover;
    Crosshair overlay(
        &view, equity, xs, &hover,
        [&](int64_t i) {
            return std::vector<HoverDot>{{QStringLiteral("equity"), a[qsizetype(i)].y(), Qt::blue},
                                         {QStringLiteral("benchmark"), b[qsizetype(i)].y(), Qt::gray}};
        },
        [&](int64_t i) {
            HoverReadout r;
            r.title = QDateTime::fromMSecsSinceEpoch(qint64(xs[size_t(i)])).date().toString();
            r.rows.push_back({QStringLiteral("Strategy"), Qt::blue, {QString::number(a[qsizetype(i)].y(), 'f', 2)}});
            r.rows.push_back({QStringLiteral("Benchmark"), Qt::gray, {QString::number(b[qsizetype(i)].y(), 'f', 2)}});
            return r;
        });
    // Lets the pending show and layout events run and paints once, so that the first chart paints
    // fall before the count taken as the baseline.
    QApplication::processEvents();
    overlay.repaint();
    const int chartPaints = overlay.chartPaints();
    const QRectF plot = overlay.plot();
    int step = 0;
    for (auto _ : state) {
        // Moves 7.3 pixels a time and wraps at the right edge, so the pointer stays in the plot
        // and lands on another day each time. In a plot 900 wide, step 124 is 905.2, which becomes
        // 5.2.
        const QPointF pos(plot.left() + std::fmod(step++ * 7.3, plot.width()), plot.center().y());
        QMouseEvent move(QEvent::MouseMove, pos, overlay.mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // Sending handles the event before returning, and repaint draws at once where update would
        // wait for the event loop, so both costs fall inside the iteration.
        QApplication::sendEvent(&overlay, &move);
        overlay.repaint();
    }
    // The total over all iterations, not a mean: zero means that no move painted the chart again.
    state.counters["chart_paints"] = double(overlay.chartPaints() - chartPaints);
}
BENCHMARK(BM_ChartPointerMove)->Unit(benchmark::kMillisecond);
