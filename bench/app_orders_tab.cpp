// The Orders tab of a sample run: from the tab being chosen (made and asked to load) to the next
// session's orders laid out and painted (target: within 300 ms; the engine's "run.orders" takes
// about 140 ms of it). The run is rsi2_pullback on the sample project's data, made once by the
// engine; the project has that data open in its own engine, as a project window does. The
// candidates at the last close load beside the orders and are not waited for.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>

#include "OffscreenApp.h"
#include "app/Orders/CandidatesSection.h"
#include "app/Orders/OrdersTab.h"
#include "SampleProjectBench.h"

namespace {

namespace fs = std::filesystem;

using qm::bench::spinUntil;

// The sample project with an rsi2_pullback run on its data, made by the engine before the model
// opens the project.
struct OrdersProject {
    fs::path run;
    qm::bench::SampleProjectBench sample{"orders", [this](const qm::kit::Project& project, const qm::kit::DataLibrary& library) {
        const auto entries = library.entries();
        if (entries.empty()) return std::string("the sample project has no data");
        run = project.runsFolder() / "rsi2_pullback bench";
        const std::string command = std::string("'") + QM_QLM_PATH + "' run '" + QM_BENCH_SOURCE_DIR +
                                    "/resources/examples/rsi2_pullback.qlm' --store '" + library.store(entries.front()).string() +
                                    "' --out '" + run.string() + "' > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return std::string("the engine could not run rsi2_pullback");
        return std::string();
    }};
    qm::kit::ProjectModel* model() const { return sample.model.get(); }
};

// The parts the window hands an Orders tab.
qm::app::OrdersTabModels ordersModels(qm::kit::ProjectModel& m) {
    qm::kit::ProjectModel* model = &m;
    return {m.projectData(), m.contents(), m.folders(), m.library(), m.engine(), m.live(),
            [model] { return model->canRunSelection(); }, [model] { model->runSelection(); }};
}

OrdersProject& ordersProject() {
    qm::bench::offscreenApp();
    static OrdersProject p;
    return p;
}

void BM_OrdersTabFilled(benchmark::State& state) {
    auto& p = ordersProject();
    if (!p.sample.problem.empty()) {
        state.SkipWithError(p.sample.problem.c_str());
        return;
    }
    // The engine's first answer on a fresh connection warms its caches; a window has had it too.
    {
        qm::app::OrdersTab warm(ordersModels(*p.model()), p.run, qm::core::Currency::usd());
        warm.setAttribute(Qt::WA_DontShowOnScreen);
        warm.show();
        warm.load();
        spinUntil([&] { return warm.orders() || warm.failure(); }, 60000);
        if (auto* c = warm.candidates()) spinUntil([c] { return !c->loading(); }, 60000);
        if (!warm.orders()) {
            state.SkipWithError(warm.failure() ? warm.failure()->c_str() : "no orders");
            return;
        }
    }
    int64_t orders = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qm::app::OrdersTab tab(ordersModels(*p.model()), p.run, qm::core::Currency::usd());
        tab.resize(1100, 800);
        tab.setAttribute(Qt::WA_DontShowOnScreen);
        tab.show();
        tab.load();
        spinUntil([&] { return tab.orders() || tab.failure(); }, 60000);
        QPixmap painted = tab.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (tab.orders()) orders = int64_t(tab.orders()->orders.size());
        state.PauseTiming();
        // The candidates' simulation ends before the next tab asks, as a user reading the orders lets it.
        if (auto* c = tab.candidates()) spinUntil([c] { return !c->loading(); }, 60000);
        tab.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["orders"] = double(orders);
}
BENCHMARK(BM_OrdersTabFilled)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The engine's "run.orders" answer alone, for the share of the tab's time that is the engine's.
void BM_OrdersEngineAnswer(benchmark::State& state) {
    auto& p = ordersProject();
    if (!p.sample.problem.empty()) {
        state.SkipWithError(p.sample.problem.c_str());
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto answer = p.model()->engine().orders(QString::fromStdString(p.run.string()));
        spinUntil([&] { return answer.isFinished(); }, 60000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_OrdersEngineAnswer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
