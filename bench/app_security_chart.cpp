// The Chart tab on 5,000 days: the chart built from a trace, the bars and 5,000 fills (target:
// under 20 ms); the panes painted for the whole run as a close line and for 400 days as candles
// (under 8 ms each); a hover that changes the day, repainted with crosshair and readout (under
// 8 ms); an overview drag step (under 16 ms); the whole run painted with the time zone unset, set
// to a zone with summer time and to UTC, as desktops have it (under 8 ms each). Seeded data, the
// same every run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>

#include "OffscreenApp.h"
#include "app/Chart/ChartPlot.h"
#include "kit/Results/ChartModel.h"
#include "kit/Trades/BarHistoryCache.h"

using namespace qm;

namespace {

// The number of bars, trace dates and fills alike. The fixed windows and hovered days further down
// (2000 to 2399) are day indexes and must stay below it.
constexpr size_t kDays = 5000;

// Steps through calendar days from 5 January 2004 and keeps those whose weekday() is at most 5,
// until kDays are held. Holidays aren't left out, and the dates come out ascending without
// duplicates.
std::vector<core::Day> benchDays() {
    std::vector<core::Day> days;
    for (int64_t d = core::Day{2004, 1, 5}.daysSinceEpoch(); days.size() < kDays; ++d) {
        const core::Day x = core::Day::fromDaysSinceEpoch(d);
        if (x.weekday() <= 5) days.push_back(x);
    }
    return days;
}

// One security's bars, trace and fills, all lined up by index: entry i of the bars, the trace
// dates, both lines, the condition and the fills belongs to the same day. A series added here
// needs one value a day to keep that.
struct ChartFixture {
    core::Bars bars;
    core::RunTrace trace;
    core::RunFolder run;

    ChartFixture() {
        // The fixed seed repeats the series from run to run. The price steps, rsi values and entry
        // flags all draw from this one generator, so adding or reordering a draw changes every
        // value after it.
        std::mt19937_64 random(20241215);
        std::normal_distribution<double> step(0, 0.015);
        const auto days = benchDays();
        const core::SecurityID id{7};
        bars.id = id;
        trace.security = {id, "SYNA", "Synth A", "stock"};
        trace.sides.long_ = true;
        double close = 50;
        std::vector<std::optional<double>> trend, rsi;
        std::vector<std::optional<bool>> enter;
        double average = close;
        for (size_t i = 0; i < kDays; ++i) {
            // Each day opens at the close before it, the first at 50, so the series has no gaps
            // overnight.
            const double open = close;
            // The floor of 1 keeps a long losing streak from taking the price to zero or below.
            close = std::max(1.0, close * (1 + step(random)));
            // The range always encloses the open and the close: an open of 50 and a close of 51
            // give a high of 51.51 and a low of 49.5.
            const double high = std::max(open, close) * 1.01, low = std::min(open, close) * 0.99;
            bars.dates.push_back(days[i]);
            // Money is filled here with whole millionths, so 50 becomes 50,000,000; the cast drops
            // what is left of the fraction.
            bars.open.push_back(core::Money{int64_t(open * 1e6)});
            bars.high.push_back(core::Money{int64_t(high * 1e6)});
            bars.low.push_back(core::Money{int64_t(low * 1e6)});
            bars.close.push_back(core::Money{int64_t(close * 1e6)});
            bars.volume.push_back(1000);
            // A running average that moves 1/200 of the way to each close: from 50, a close of 52
            // takes it to 50.01. Starting at the first price gives it a value from day one, with
            // no empty stretch.
            average += (close - average) / 200;
            trace.dates.push_back({days[i], std::nullopt});
            trace.member.push_back(true);
            trend.push_back(average);
            rsi.push_back(double(random() % 100));
            enter.push_back(random() % 7 == 0);
            // The entry row repeats the date just added to the trace, so this has to come after
            // that push.
            if (*enter.back()) trace.rows.entryLong.push_back(trace.dates.back());
        }
        trace.lines = {{"trend", 4, "Price", trend}, {"rsi2", 5, "Number", rsi}};
        trace.conditions = {{"enter_long", 8, enter}, {"exit_long", 9, enter}};
        run.url = "/bench/security-chart";
        for (size_t i = 0; i < kDays; ++i) {
            core::FillRow f;
            f.seq = int64_t(i);
            f.security = id;
            f.moment = trace.dates[i];
            // Buys fall on even days and sells on odd ones with equal quantities, so each pair
            // cancels out. The price is that day's close, which puts the fill within its bar.
            f.side = i % 2 ? core::Side::sell : core::Side::buy;
            f.qty = core::Quantity{100, 0};
            f.price = bars.close[i];
            run.fills.push_back(f);
        }
    }
};

// Built on the first call and kept until exit. The benchmarks call it before their timed loop, so
// making the data isn't measured.
const ChartFixture& fixture() {
    static const ChartFixture f;
    return f;
}

// A model of the fixture's run with its chart loaded through an engine answering from memory.
std::shared_ptr<kit::ChartModel> loadedModel() {
    // The model is loaded once and shared by the benchmarks that paint, so each sets the zoom and
    // hover it needs and clears them when it ends.
    static std::shared_ptr<kit::ChartModel> model = [] {
        // The trace folder and the cache are static because the model is used long after this
        // lambda returns. They are finished before the model is, so they are destroyed after it.
        static QTemporaryDir traces;
        static kit::BarHistoryCache cache(4);
        auto m = kit::ChartModel::model(fixture().run);
        m->show(core::SecurityID{7});
        kit::ChartModel::Source s;
        s.bars = [](core::SecurityID) { return QtFuture::makeReadyFuture(fixture().bars); };
        s.trace = [](const QString&, core::SecurityID, std::optional<int64_t>, const QString& to) {
            // The temporary stream closes at the end of this statement, so the whole trace is on
            // disk before the future says it was written.
            std::ofstream(to.toStdString()) << core::dumpCompact(fixture().trace.toJson());
            return QtFuture::makeReadyFuture(core::TraceWritten{to.toStdString(), 1, int64_t(kDays)});
        };
        m->load(s, std::string("bench"), cache, traces.path().toStdString());
        // Events are processed until the load ends or 30 s pass. After a timeout the model is
        // returned as it is, which is why the callers check chart() first.
        QElapsedTimer t;
        t.start();
        while (m->loading() && t.elapsed() < 30000) QCoreApplication::processEvents();
        return m;
    }();
    return model;
}

// The painter ends with this function, which frees the image for the next frame's painter.
void paintPlot(app::ChartPlot& plot, QImage& image) {
    QPainter p(&image);
    plot.render(&p);
}

}  // namespace

static void BM_SecurityChartFromTraceBarsAndFills(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        kit::SecurityChart chart(f.trace, f.bars, f.run.fills);
        benchmark::DoNotOptimize(chart.candles.data());
    }
}
BENCHMARK(BM_SecurityChartFromTraceBarsAndFills)->Unit(benchmark::kMillisecond);

static void BM_ChartPanesPaint(benchmark::State& state) {
    bench::offscreenApp();
    auto model = loadedModel();
    if (!model->chart()) {
        state.SkipWithError("no chart");
        return;
    }
    const int64_t days = state.range(0);
    model->setHover(std::nullopt);
    // An argument of 5,000 clears the zoom and shows the whole run; 400 gives days 2000 to 2399,
    // both ends included.
    model->setZoom(days >= int64_t(kDays) ? std::nullopt : std::optional(kit::DayWindow{2000, 2000 + days - 1}));
    app::ChartPlot plot(model);
    plot.resize(1256, 600);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) paintPlot(plot, image);
    model->setZoom(std::nullopt);
}
BENCHMARK(BM_ChartPanesPaint)->Arg(5000)->Arg(400)->Unit(benchmark::kMillisecond);

// The whole run painted under the time zones a desktop has: no TZ (the C library then looks at
// /etc/localtime on every local-time conversion), a named zone with summer time, and UTC.
static void BM_ChartPanesPaintInZone(benchmark::State& state) {
    static const char* const zones[] = {nullptr, "Europe/Berlin", "UTC"};
    const char* zone = zones[state.range(0)];
    bench::offscreenApp();
    auto model = loadedModel();
    if (!model->chart()) {
        state.SkipWithError("no chart");
        return;
    }
    const char* before = std::getenv("TZ");
    // The old value is copied because setenv and unsetenv may invalidate the pointer that getenv
    // returned.
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    // A changed TZ is sure to take hold only after tzset, so the two go together, here and where
    // the old value is put back.
    zone ? ::setenv("TZ", zone, 1) : ::unsetenv("TZ");
    ::tzset();
    state.SetLabel(zone ? std::string("TZ=") + zone : std::string("TZ unset, /etc/localtime"));
    model->setHover(std::nullopt);
    model->setZoom(std::nullopt);
    app::ChartPlot plot(model);
    plot.resize(1256, 600);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) paintPlot(plot, image);
    // The zone belongs to the whole process, so it is restored for the benchmarks that run after
    // this one.
    kept ? ::setenv("TZ", kept->c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
}
BENCHMARK(BM_ChartPanesPaintInZone)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

static void BM_ChartHoverNewDay(benchmark::State& state) {
    bench::offscreenApp();
    auto model = loadedModel();
    if (!model->chart()) {
        state.SkipWithError("no chart");
        return;
    }
    model->setZoom(kit::DayWindow{2000, 2399});
    app::ChartPlot plot(model);
    plot.resize(1256, 600);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    int64_t day = 2100;
    for (auto _ : state) {
        // Switches between days 2101 and 2100, starting with 2101, so every frame has a new
        // hovered day. Both lie within the zoomed window.
        model->setHover(day = day == 2100 ? 2101 : 2100);
        paintPlot(plot, image);
    }
    model->setHover(std::nullopt);
    model->setZoom(std::nullopt);
}
BENCHMARK(BM_ChartHoverNewDay)->Unit(benchmark::kMillisecond);

static void BM_ChartOverviewDrag(benchmark::State& state) {
    bench::offscreenApp();
    auto model = loadedModel();
    if (!model->chart()) {
        state.SkipWithError("no chart");
        return;
    }
    model->setZoom(kit::DayWindow{2000, 2399});
    app::ChartOverview overview(model);
    overview.resize(1256, 36);
    app::ChartPlot plot(model);
    plot.resize(1256, 600);
    QImage strip(overview.size(), QImage::Format_ARGB32_Premultiplied);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    double x = 400;
    for (auto _ : state) {
        // The drag goes to 420 and back to 400 in turn, so no step repeats the position before it.
        overview.dragTo(x = x == 400 ? 420 : 400);
        QPainter p(&strip);
        overview.render(&p);
        paintPlot(plot, image);
    }
    model->setZoom(std::nullopt);
}
BENCHMARK(BM_ChartOverviewDrag)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench::offscreenApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
