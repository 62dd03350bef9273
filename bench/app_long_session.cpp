// A day's work in one project window: the sample project open offscreen, and run after run of one
// script, each run waited for until its Summary is drawn, as Ctrl+R does it. Reports the
// application's resident memory after the first few runs and after them all, and how long a run
// takes at the start and at the end (target: 200 runs end within 1.5x of the memory after five,
// and the last runs take no longer than the first). The run count is the argument.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "kit/Model/ProjectModel.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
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
    auto target = m.runTarget();
    if (!target || !m.canRun()) return -1;
    m.runCurrent(*target, m.file().run);
    auto* pane = window->view()->pane()->results()->pane();
    const bool shown = spinUntil(
        [&] {
            if (m.activeRun() || !m.selectedRun() || before.count(m.selectedRun()->id())) return false;
            return !pane->loading() && pane->tabWidget() != nullptr;
        },
        300000);
    if (!shown) return -1;
    QPixmap painted = window->grab();
    benchmark::DoNotOptimize(painted.cacheKey());
    return t.nsecsElapsed() / 1e9;
}

void BM_RunsInOneWindow(benchmark::State& state) {
    const int64_t runs = state.range(0);
    constexpr int64_t early = 5;
    fs::path home = fs::temp_directory_path() / ("qm-bench-session-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath("s.ini"), QSettings::IniFormat);
    app::QuillmarApp app({{{"QUILLMAR_HOME", home.string()}}, QString(QM_QLM_PATH), std::nullopt}, settings);
    app.setQuitAction([] {});
    auto made = app.model().createSampleProject(home / "Projects" / "Sample");
    spinUntil([&] { return made.isFinished(); }, 300000);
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
        if (!spinUntil([&] { return m.openData().has_value(); }, 120000)) {
            state.SkipWithError("the data did not open");
            return;
        }
        m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
        state.ResumeTiming();
        double afterEarly = 0, firstSeconds = 0, lastSeconds = 0;
        for (int64_t i = 1; i <= runs; ++i) {
            const double seconds = runAndShow(window, m);
            if (seconds < 0) {
                state.SkipWithError(("run " + std::to_string(i) + " never showed").c_str());
                return;
            }
            if (i <= early) firstSeconds += seconds / double(early);
            if (i > runs - early) lastSeconds += seconds / double(early);
            if (i == early) afterEarly = residentMB();
        }
        const double atEnd = residentMB();
        state.counters["rss_after_5_MB"] = afterEarly;
        state.counters["rss_at_end_MB"] = atEnd;
        state.counters["growth_x"] = afterEarly > 0 ? atEnd / afterEarly : 0;
        state.counters["first_runs_s"] = firstSeconds;
        state.counters["last_runs_s"] = lastSeconds;
        state.PauseTiming();
        auto stopped = window->session()->shutdown();
        window->closeForQuit();
        spinUntil([&] { return stopped.isFinished(); }, 5000);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    auto stopped = app.model().engine().shutdown();
    spinUntil([&] { return stopped.isFinished(); }, 5000);
    fs::remove_all(home);
}

}  // namespace

BENCHMARK(BM_RunsInOneWindow)->Arg(200)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
