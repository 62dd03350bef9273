// The project window on the sample project, offscreen: from asking for the window to the engine
// started, the data open and the activity strip showing the securities count (target: under
// 500 ms), and then the window closed and its engine shut down (not timed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/App/QuillmarApp.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowToolbar.h"
#include "kit/App/AppModel.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

// Turns the calling thread's event loop until done() holds or ms milliseconds have passed. done()
// is asked first, so a condition already met costs no turn. Nothing tells the caller which of the
// two ended the wait.
void spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_ProjectWindowReady(benchmark::State& state) {
    // The process id keeps the folders of two benchmarks running at once apart.
    fs::path home = fs::temp_directory_path() / ("qm-bench-window-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath("s.ini"), QSettings::IniFormat);
    app::QuillmarApp app({{{"QUILLMAR_HOME", home.string()}}, QString(QM_QLM_PATH), std::nullopt}, settings);
    app.setQuitAction([] {});
    auto made = app.model().createSampleProject(home / "Projects" / "Sample");
    // The sample project is made once, before the loop, so its cost stays out of the measure.
    spinUntil([&] { return made.isFinished(); }, 300000);
    const fs::path folder = made.result();
    for (auto _ : state) {
        auto* window = app.showProject(folder);
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        auto* strip = window->findChild<app::ProjectToolbar*>()->activity();
        // Readiness is read off the strip's text. If its wording changed, each iteration would run
        // to the 60 s limit and be timed as such.
        spinUntil([strip] { return strip->statusText().endsWith(QStringLiteral(" securities")); }, 60000);
        // grab() lays out and paints at once, which puts the first frame inside the timed part.
        QPixmap painted = window->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        // The session is reached through the window, so the shutdown is asked for before the
        // window closes; the wait below needs only what was returned.
        auto stopped = window->session()->shutdown();
        window->closeForQuit();
        spinUntil([&] { return stopped.isFinished(); }, 5000);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The app model's own engine is stopped before the home folder is removed.
    auto stopped = app.model().engine().shutdown();
    spinUntil([&] { return stopped.isFinished(); }, 5000);
    fs::remove_all(home);
}

}  // namespace

BENCHMARK(BM_ProjectWindowReady)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before this line, and the benchmarks' widgets need the application to exist first.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
