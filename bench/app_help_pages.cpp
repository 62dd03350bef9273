// What a reader of the help waits for: the longest section of the engine's reference drawn as
// block views and laid out as far as it shows at first (target 150 ms), the longest pause while
// the rest of it is made behind (a frame, 16 ms), and the sidebar's results for a search keystroke
// (target 30 ms); and the help window itself, opened, loaded, walked through every section and
// searched, its longest section read a page at a time, with the longest turn of its event loop
// meanwhile (a frame, 16 ms).
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QTemporaryDir>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <functional>
#include <filesystem>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include "OffscreenApp.h"
#include "app/App/QuillmarApp.h"
#include "app/Help/DocViews.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/WelcomeWindow.h"
#include "kit/App/AppModel.h"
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

// The calling thread's processor time in milliseconds.
double threadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The page faults the calling thread has taken so far.
long threadPageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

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

// The page on screen, in a scroll area as a page of the help is, while the rest of the section is
// made batch by batch: the time of the whole and the longest single turn of the event loop (each
// batch and the layout and paint it causes), by the clock and in the thread's processor time.
void BM_HelpSectionCompleted(benchmark::State& state) {
    LoadedHelp& h = help();
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        app::DocPageScroll page;
        auto* view = new app::DocBlocksView(h.longest.blocks);
        page.setContent(view);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.resize(780, 600);
        page.show();
        QCoreApplication::processEvents();
        while (!view->complete()) {
            const double cpuBefore = threadCpuMs();
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
            longestCpu = std::max(longestCpu, threadCpuMs() - cpuBefore);
        }
        benchmark::DoNotOptimize(view->sizeHint());
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_turn_cpu_ms"] = longestCpu;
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

// The help window as a reader meets it: chosen from the Help menu of the running application and
// opened (the reference loading), each section of every topic chosen in turn, the longest section
// read from top to bottom a page at a time, then a search typed a letter at a time. The counter is
// the longest single turn of the event loop, a choice's own handling counted as one; the time is
// the whole walk.
void BM_HelpWindowLongestPause(benchmark::State& state) {
    bench::offscreenApp();
    const fs::path home = fs::temp_directory_path() / ("qm-bench-helpwindow-" + std::to_string(::getpid()));
    fs::create_directories(home);
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath("s.ini"), QSettings::IniFormat);
    // The longest turn by the clock, and by the GUI thread's own processor time (what the turn
    // cost, whatever else the machine was doing meanwhile).
    double longest = 0, longestCpu = 0;
    std::string where, whereCpu;
    auto timed = [&](const std::string& what, const std::function<void()>& act) {
#ifdef CALLGRIND_DUMP_STATS_AT
        // Run under callgrind, each turn's instructions are dumped under its name, a machine's
        // load leaving them as they are.
        if (RUNNING_ON_VALGRIND) CALLGRIND_ZERO_STATS;
#endif
        const double cpuBefore = threadCpuMs();
        QElapsedTimer t;
        t.start();
        act();
#ifdef CALLGRIND_DUMP_STATS_AT
        if (RUNNING_ON_VALGRIND) CALLGRIND_DUMP_STATS_AT(what.c_str());
#endif
        if (const double ms = t.nsecsElapsed() / 1e6; ms > longest) {
            longest = ms;
            where = what;
        }
        if (const double cpu = threadCpuMs() - cpuBefore; cpu > longestCpu) {
            longestCpu = cpu;
            whereCpu = what;
        }
    };
    auto turn = [&](const std::string& what) { timed(what, [] { QCoreApplication::processEvents(); }); };
    // A click or a keystroke is itself a turn of the loop: what it sets off at once is timed with
    // the events it leaves behind (the layout and the paint of what it made).
    auto step = [&](const std::string& what, const std::function<void()>& act) {
        timed(what + " chosen", [&] {
            act();
            QCoreApplication::processEvents();
        });
    };
    // A person waits a moment between clicks. So does the benchmark, and for some turns at the
    // least: under callgrind, where everything runs some fifty times slower, a wait by the clock
    // alone would leave the work one click set off to land in the turns of the next.
    auto turnsFor = [&](int ms, const std::string& what) {
        constexpr int leastTurns = 40;
        QElapsedTimer t;
        t.start();
        for (int turns = 0; t.elapsed() < ms || turns < leastTurns; ++turns) turn(what);
    };
    for (auto _ : state) {
        app::QuillmarApp app({{{"QUILLMAR_HOME", home.string()}}, QString(QM_QLM_PATH),
                              fs::path(QM_BENCH_SOURCE_DIR) / "resources" / "examples"},
                             settings);
        app.setQuitAction([] {});
        // Help is chosen in an application already running: its first window is drawn, with the
        // fonts and styles every window shares, and what the application makes ahead on idle
        // turns is made, before the clock starts.
        app.showWelcome()->setAttribute(Qt::WA_DontShowOnScreen);
        for (QElapsedTimer settled; !settled.isValid() || settled.elapsed() < app::QuillmarApp::helpAheadDelayMs + 1000;) {
            if (!settled.isValid()) settled.start();
            QCoreApplication::processEvents();
        }
        QElapsedTimer opened;
        opened.start();
        // Choosing Help makes the window and shows it: that, with its first layout and paint, is
        // one turn for the person who chose it.
        app::HelpWindow* window = nullptr;
        {
            QElapsedTimer shown;
            shown.start();
            const long faultsBefore = threadPageFaults();
            const double cpuBefore = threadCpuMs();
            step("the window", [&] {
                window = app.showHelp();
                window->setAttribute(Qt::WA_DontShowOnScreen);
            });
            state.counters["window_shown_ms"] = shown.nsecsElapsed() / 1e6;
            state.counters["window_shown_cpu_ms"] = threadCpuMs() - cpuBefore;
            // Memory the turn wrote for the first time (a window's new drawing surface, say): each
            // page costs the system a fault, on some machines a frame's time in all.
            state.counters["window_page_faults"] = double(threadPageFaults() - faultsBefore);
        }
        kit::HelpModel& model = app.model().helpModel();
        // The turn in which the reference arrives fills the sidebar and draws the first page.
        while (model.topics().empty() && opened.elapsed() < 60000) turn("the reference arriving");
        turnsFor(300, "the reference shown");
        for (size_t t = 0; t < model.topics().size(); ++t)
            for (const auto& top : model.sections(t)) {
                std::vector<const kit::DocSection*> shown{&top};
                for (const auto& child : top.children) shown.push_back(&child);
                for (const auto* s : shown) {
                    step("section " + s->id,
                         [&] { model.setSelection(kit::HelpItem::section(model.topics()[t].id, s->id)); });
                    turnsFor(60, "section " + s->id);
                }
            }
        // The longest section read from top to bottom a page at a time, as the Page Down key or a
        // click in the scroll bar's track moves it.
        {
            const std::string id = help().longest.id;
            for (size_t t = 0; t < model.topics().size(); ++t)
                if (model.section(model.topics()[t].id, id)) {
                    step("section " + id, [&] { model.setSelection(kit::HelpItem::section(model.topics()[t].id, id)); });
                    turnsFor(300, "section " + id);
                    break;
                }
            QScrollBar* bar = window->pageScroll()->verticalScrollBar();
            int pages = 0;
            for (; pages < 200 && bar->value() < bar->maximum(); ++pages) {
                step("page " + std::to_string(pages + 1) + " of section " + id,
                     [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
                turnsFor(20, "page " + std::to_string(pages + 1) + " of section " + id);
            }
            state.counters["pages_read"] = pages;
        }
        for (const QString& q : {QStringLiteral("w"), QStringLiteral("wa"), QStringLiteral("wal"), QStringLiteral("walk")}) {
            step("search " + q.toStdString(), [&] { model.setQuery(q); });
            turnsFor(60, "search " + q.toStdString());
        }
        step("search cleared", [&] { model.setQuery(QString()); });
        turnsFor(60, "search cleared");
        window->close();
        auto stopped = app.model().engine().shutdown();
        QElapsedTimer waited;
        waited.start();
        while (!stopped.isFinished() && waited.elapsed() < 5000) QCoreApplication::processEvents();
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_turn_cpu_ms"] = longestCpu;
    state.SetLabel("longest at " + where + "; by processor time at " + whereCpu);
    fs::remove_all(home);
}
BENCHMARK(BM_HelpWindowLongestPause)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
