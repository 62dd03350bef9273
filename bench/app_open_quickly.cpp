// What a user waits for in a big project's side columns: Open Quickly ranking and redrawing after
// a keystroke over 50 scripts, 1,000 runs, 100 studies and the reference's headings; the panel
// shown; the navigator's Project and Runs tabs drawn; the run panel's texts worked out.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <filesystem>
#include <unistd.h>

#include "OffscreenApp.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/OpenQuicklyPanel.h"
#include "kit/App/HelpModel.h"
#include "core/io/Files.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Run/PanelNotes.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

// A project of 50 scripts, 1,000 runs and 100 studies (folders only: the panel reads their
// details off the GUI thread, which the keystroke does not wait for), and ~600 help headings.
struct BigProject {
    fs::path root;
    std::unique_ptr<kit::EngineClient> engine;
    std::unique_ptr<kit::ProjectModel> model;
    std::unique_ptr<kit::HelpModel> reference;

    // What the Open Quickly panel lists, from the model.
    kit::QuickModels quickParts() const {
        return {model->contents(), model->scriptChecks(), model->live(),       model->folders(),  model->projectData(),
                model->selectionState(), model->navigation(), model->tabs(), model->runsView()};
    }

    BigProject() {
        root = fs::temp_directory_path() / ("qm-bench-quick-" + std::to_string(::getpid()));
        fs::remove_all(root);
        auto project = kit::Project::create(root / "Big", kit::ProjectFile{});
        for (int i = 0; i < 50; ++i)
            core::writeFileAtomically(project.folder / ("strategy_" + std::to_string(i) + ".qlm"), "language 1\n");
        const auto start = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
        for (int i = 0; i < 1000; ++i)
            fs::create_directories(project.newRunFolder("strategy_" + std::to_string(i % 50), start + std::chrono::minutes(7 * i)));
        for (int i = 0; i < 100; ++i)
            fs::create_directories(project.newSearchFolder(kit::ScriptFile{"strategy_" + std::to_string(i % 50) + ".qlm", {}},
                                                           start + std::chrono::minutes(11 * i)));
        engine = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH), QString::fromStdString((root / "engine.log").string()));
        model = std::make_unique<kit::ProjectModel>(kit::Project::load(project.folder), kit::DataLibrary::inHome(root / "home"), *engine);
        std::vector<core::ReferenceTopic> topics;
        for (int t = 0; t < 12; ++t) {
            core::ReferenceTopic topic;
            topic.id = "topic" + std::to_string(t);
            topic.title = "Topic " + std::to_string(t);
            for (int h = 0; h < 50; ++h)
                topic.blocks.push_back(core::DocBlock::heading(2, "Heading " + std::to_string(t) + "." + std::to_string(h) +
                                                                      " on orders and fills", 'h' + std::to_string(h)));
            topics.push_back(topic);
        }
        reference = std::make_unique<kit::HelpModel>(*engine, root / "no-examples");
        reference->applyLoaded(std::move(topics));
    }
    ~BigProject() {
        reference.reset();
        model.reset();
        engine.reset();
        fs::remove_all(root);
    }
};

BigProject& big() {
    bench::offscreenApp();
    static BigProject p;
    return p;
}

void BM_OpenQuicklyKeystroke(benchmark::State& state) {
    auto& p = big();
    app::OpenQuicklyPanel panel(p.quickParts(), *p.reference, {});
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.showOver(nullptr);
    const QString queries[] = {"s", "st", "str", "stra", "strat", "strate", "strateg", "strategy_4"};
    size_t i = 0;
    for (auto _ : state) {
        panel.setQuery(queries[i++ % std::size(queries)]);
        QPixmap drawn = panel.grab();
        benchmark::DoNotOptimize(drawn.cacheKey());
    }
}
BENCHMARK(BM_OpenQuicklyKeystroke)->Unit(benchmark::kMillisecond);

void BM_OpenQuicklyShown(benchmark::State& state) {
    auto& p = big();
    for (auto _ : state) {
        app::OpenQuicklyPanel panel(p.quickParts(), *p.reference, {});
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.showOver(nullptr);
        QPixmap drawn = panel.grab();
        benchmark::DoNotOptimize(drawn.cacheKey());
    }
}
BENCHMARK(BM_OpenQuicklyShown)->Unit(benchmark::kMillisecond);

void BM_NavigatorProjectTab(benchmark::State& state) {
    auto& p = big();
    p.model->tabs().setNavigator(kit::NavigatorTab::project);
    app::Navigator nav(*p.model);
    nav.resize(260, 700);
    for (auto _ : state) {
        nav.setFilter(QString());
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(nav.list()->topLevelItemCount());
    }
}
BENCHMARK(BM_NavigatorProjectTab)->Unit(benchmark::kMillisecond);

void BM_NavigatorRunsTabCounts(benchmark::State& state) {
    auto& p = big();
    p.model->tabs().setNavigator(kit::NavigatorTab::runs);
    app::Navigator nav(*p.model);
    nav.resize(260, 700);
    for (auto _ : state) {
        nav.setFilter(QString());  // one change: the tab is drawn again with its counts
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(nav.list()->topLevelItemCount());
    }
    p.model->tabs().setNavigator(kit::NavigatorTab::project);
}
BENCHMARK(BM_NavigatorRunsTabCounts)->Unit(benchmark::kMillisecond);

// The Issues tab checking 50 scripts that have no check yet, one after another with the real
// engine, drawing itself again as each answer lands. The measure is the whole walk; the counter
// "longest_turn_ms" is the longest the event loop went without turning meanwhile (target: 16).
void BM_NavigatorIssuesWalk(benchmark::State& state) {
    auto& p = big();
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A window model of its own each time: none of its scripts has a check yet.
        kit::ProjectModel model(kit::Project::load(p.root / "Big"), kit::DataLibrary::inHome(p.root / "home"), *p.engine);
        model.tabs().setNavigator(kit::NavigatorTab::project);
        app::Navigator nav(model);
        nav.resize(260, 700);
        nav.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer turn;
        turn.start();
        model.tabs().setNavigator(kit::NavigatorTab::issues);
        const auto all = model.scripts().size();
        QElapsedTimer walk;
        walk.start();
        while (model.scriptChecks().checks().size() < all && walk.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
            turn.restart();
        }
        if (model.scriptChecks().checks().size() < all) state.SkipWithError("the walk did not check every script");
    }
    state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_NavigatorIssuesWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RunPanelNotes(benchmark::State& state) {
    auto& p = big();
    p.model->setSelection(kit::SidebarItem::script(p.model->scripts().front().relativePath));
    for (auto _ : state) {
        const kit::ProjectModel& m = *p.model;
        benchmark::DoNotOptimize(kit::PanelNotes::runNote({m.running(), m.selectionState(), m.scriptChecks(), m.projectData(), m.params()}));
        benchmark::DoNotOptimize(kit::PanelNotes::searchNote(m.studies(), m.projectData()));
        benchmark::DoNotOptimize(kit::PanelNotes::walkForwardNote(m.studies(), m.projectData()));
    }
}
BENCHMARK(BM_RunPanelNotes)->Unit(benchmark::kMicrosecond);

}  // namespace
