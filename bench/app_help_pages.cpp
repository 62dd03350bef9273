// What a reader of the help waits for: the longest section of the engine's reference drawn as
// block views and laid out as far as it shows at first (target 150 ms), the longest pause while
// the rest of it is made behind (a frame, 16 ms), and the sidebar's results for a search keystroke
// (target 30 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "OffscreenApp.h"
#include "app/Help/DocViews.h"
#include "kit/App/HelpModel.h"
#include "kit/Engine/EngineClient.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

// The reference as the engine serves it, loaded once.
struct LoadedHelp {
    std::unique_ptr<kit::EngineClient> engine;
    std::unique_ptr<kit::HelpModel> model;
    kit::DocSection longest;
    fs::path log = fs::temp_directory_path() / ("qm-bench-help-" + std::to_string(::getpid()) + ".log");

    LoadedHelp() {
        engine = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH), QString::fromStdString(log.string()));
        model = std::make_unique<kit::HelpModel>(*engine, fs::path(QM_BENCH_SOURCE_DIR) / "resources" / "examples");
        bool done = false;
        model->load([&] { done = true; });
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The section with the most blocks, counting those nested in lists.
        size_t most = 0;
        for (size_t t = 0; t < model->topics().size(); ++t)
            for (const auto& s : model->sections(t))
                if (const size_t n = app::DocBlocksView::count(s.blocks); n > most) {
                    most = n;
                    longest = s;
                }
    }
    ~LoadedHelp() {
        model.reset();
        engine.reset();
        fs::remove(log);
    }
};

LoadedHelp& help() {
    bench::offscreenApp();
    static LoadedHelp loaded;
    return loaded;
}

void BM_HelpSectionShown(benchmark::State& state) {
    LoadedHelp& h = help();
    for (auto _ : state) {
        app::DocBlocksView view(h.longest.blocks);
        view.resize(780, 600);
        view.adjustSize();
        benchmark::DoNotOptimize(view.sizeHint());
    }
    state.counters["blocks"] = double(app::DocBlocksView::count(h.longest.blocks));
}
BENCHMARK(BM_HelpSectionShown)->Unit(benchmark::kMillisecond);

// The page on screen while the rest of the section is made batch by batch: the time of the whole
// and the longest single turn of the event loop (each batch and the layout it causes).
void BM_HelpSectionCompleted(benchmark::State& state) {
    LoadedHelp& h = help();
    double longest = 0;
    for (auto _ : state) {
        app::DocBlocksView view(h.longest.blocks);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(780, 600);
        view.show();
        QCoreApplication::processEvents();
        while (!view.complete()) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        }
        benchmark::DoNotOptimize(view.sizeHint());
    }
    state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_HelpSectionCompleted)->Unit(benchmark::kMillisecond);

void BM_HelpSearchKeystroke(benchmark::State& state) {
    LoadedHelp& h = help();
    const QString queries[] = {QStringLiteral("w"), QStringLiteral("wa"), QStringLiteral("wal"), QStringLiteral("walk")};
    size_t i = 0;
    for (auto _ : state) {
        h.model->setQuery(queries[i++ % 4]);
        benchmark::DoNotOptimize(h.model->results());
    }
}
BENCHMARK(BM_HelpSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
