// A day's work in one project window: the sample project open offscreen, and run after run of one
// script, each run waited for until its Summary is drawn, as Ctrl+R does it. Reports the
// application's resident memory (and its heap in use) after the first few runs and after them
// all, and how long a run takes at the start and at the end (target: 200 runs end within 1.5x of
// the memory after ten, and the last runs take no longer than the first). The run count is the
// argument: 200, or QM_SESSION_RUNS.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <set>
#include <string>
#include <unistd.h>

#include "app/App/QuillmarApp.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "kit/App/AppModel.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

// Waits in an event loop of its own, as the application waits in its main loop: a step begun from
// the loop (`start`) is an event like a key press, and the widgets it retires with deleteLater go
// when the loop comes round again. (Events processed from outside any loop never delete what was
// retired outside an event: a session driven that way keeps every page it ever showed.)
bool loopUntil(const std::function<bool()>& done, int ms, const std::function<void()>& start = {}) {
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    bool started = !start;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((started && done()) || t.elapsed() >= ms) loop.quit();
    });
    if (start)
        QTimer::singleShot(0, &loop, [&] {
            start();
            started = true;
        });
    poll.start();
    loop.exec();
    return started && done();
}

// The heap's bytes in use in MB: what the process holds, whatever the allocator keeps beside it.
double heapInUseMB() {
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024 * 1024);
}

// The process's resident memory in MB, as the system monitor shows it.
double residentMB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        std::getline(status, key);
    }
    return 0;
}

// One Ctrl+R: the selected script run, then its Summary drawn in the results pane. Seconds taken,
// or a negative number when the run never showed.
double runAndShow(app::ProjectWindow* window, kit::ProjectModel& m) {
    std::set<std::string> before;
    for (const auto& r : m.runs()) before.insert(r.id());
    QElapsedTimer t;
    t.start();
    auto target = m.running().runTarget();
    if (!target || !m.running().canRun()) return -1;
    auto* pane = window->view()->pane()->results()->pane();
    const bool shown = loopUntil(
        [&] {
            if (m.jobs().activeRun() || !m.selectedRun() || before.count(m.selectedRun()->id())) return false;
            return !pane->loading() && pane->tabWidget() != nullptr;
        },
        300000, [&] { m.running().runCurrent(*target, m.file().run); });
    if (!shown) return -1;
    QPixmap painted = window->grab();
    benchmark::DoNotOptimize(painted.cacheKey());
    return t.nsecsElapsed() / 1e9;
}

void BM_RunsInOneWindow(benchmark::State& state) {
    const int64_t runs = state.range(0);
    // The first and last runs timed; the memory taken once the window's caches of the last eight
    // runs used are full.
    constexpr int64_t early = 5, settled = 10;
    fs::path home = fs::temp_directory_path() / ("qm-bench-session-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath("s.ini"), QSettings::IniFormat);
    app::QuillmarApp app({{{"QUILLMAR_HOME", home.string()}}, QString(QM_QLM_PATH), std::nullopt}, settings);
    app.setQuitAction([] {});
    auto made = app.model().createSampleProject(home / "Projects" / "Sample");
    loopUntil([&] { return made.isFinished(); }, 300000);
    if (made.resultCount() == 0) {
        state.SkipWithError("the sample project could not be made");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto* window = app.showProject(made.result());
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1280, 800);
        window->show();
        kit::ProjectModel& m = *window->session()->model();
        if (!loopUntil([&] { return m.projectData().openData().has_value(); }, 120000)) {
            state.SkipWithError("the data did not open");
            return;
        }
        m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
        state.ResumeTiming();
        double afterEarly = 0, heapAfterEarly = 0, firstSeconds = 0, lastSeconds = 0;
        for (int64_t i = 1; i <= runs; ++i) {
            const double seconds = runAndShow(window, m);
            if (seconds < 0) {
                state.SkipWithError(("run " + std::to_string(i) + " never showed").c_str());
                return;
            }
            if (i <= early) firstSeconds += seconds / double(early);
            if (i > runs - early) lastSeconds += seconds / double(early);
            if (i == settled) {
                afterEarly = residentMB();
                heapAfterEarly = heapInUseMB();
            }
        }
        const double atEnd = residentMB(), heapAtEnd = heapInUseMB();
        state.counters["rss_after_10_MB"] = afterEarly;
        state.counters["rss_at_end_MB"] = atEnd;
        state.counters["growth_x"] = afterEarly > 0 ? atEnd / afterEarly : 0;
        state.counters["heap_after_10_MB"] = heapAfterEarly;
        state.counters["heap_at_end_MB"] = heapAtEnd;
        state.counters["heap_growth_x"] = heapAfterEarly > 0 ? heapAtEnd / heapAfterEarly : 0;
        state.counters["first_runs_s"] = firstSeconds;
        state.counters["last_runs_s"] = lastSeconds;
        state.PauseTiming();
        auto stopped = window->session()->shutdown();
        window->closeForQuit();
        loopUntil([&] { return stopped.isFinished(); }, 5000);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    auto stopped = app.model().engine().shutdown();
    loopUntil([&] { return stopped.isFinished(); }, 5000);
    fs::remove_all(home);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // QM_SESSION_RUNS makes the session shorter (or longer) than its 200 runs.
    int64_t runs = 200;
    if (const char* asked = std::getenv("QM_SESSION_RUNS"); asked && std::atoll(asked) > 0) runs = std::atoll(asked);
    benchmark::RegisterBenchmark("BM_RunsInOneWindow", BM_RunsInOneWindow)
        ->Arg(runs)
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
