// What a user waits for when Quillmar starts and runs jobs: the welcome window painted, the
// recent projects read, the menus' titles and states worked out, a project's folders watched
// and a written run folder reported, and job progress turned into title, launcher and tray
// updates.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/App/QuillmarApp.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/WelcomeWindow.h"
#include "core/io/Files.h"
#include "kit/App/AppModel.h"
#include "kit/App/MenuTable.h"
#include "kit/App/ProjectLink.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/Project.h"
#include "kit/Support/DockProgress.h"
#include "kit/Support/FolderWatch.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

// Makes an empty folder under the system's temporary one. The process id in its name keeps runs at
// the same time apart, and clearing it first removes what an earlier process with the same id
// left. A second call with the same tag wipes the first one's folder, so each caller uses its own.
fs::path scratch(const std::string& tag) {
    fs::path d = fs::temp_directory_path() / ("qm-bench-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Processes events until done() holds or about ms milliseconds pass, and doesn't say which, so
// callers check what they need afterwards. If done() already holds, no events are processed. With
// a condition that is always false it is a plain wait that keeps the event loop going.
void spin(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// From making the application to the welcome window painted; the engine's hello is not waited for.
void BM_LaunchToWelcomePainted(benchmark::State& state) {
    fs::path home = scratch("launch");
    QTemporaryDir settingsDir;
    // Settings go to an ini file in a temporary folder, so the benchmark neither reads nor changes
    // those of the user.
    QSettings settings(settingsDir.filePath("s.ini"), QSettings::IniFormat);
    for (auto _ : state) {
        app::QuillmarApp app({{{"QUILLMAR_HOME", home.string()}}, QString(QM_QLM_PATH), std::nullopt}, settings);
        auto* welcome = app.showWelcome();
        // grab() renders the window into a pixmap right away, so the paint is done when it returns
        // and needs no pass of the event loop.
        QPixmap painted = welcome->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        // With the clock stopped, the engine is given up to 10 s to leave its starting state and
        // then up to 3 s to shut down, so that it doesn't run on into the next iteration's launch.
        spin([&] { return app.model().engineStatus().state != kit::EngineStatus::State::starting; }, 10000);
        auto stopped = app.model().engine().shutdown();
        spin([&] { return stopped.isFinished(); }, 3000);
        state.ResumeTiming();
    }
    fs::remove_all(home);
}
BENCHMARK(BM_LaunchToWelcomePainted)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadRecentsOfTwelve(benchmark::State& state) {
    fs::path root = scratch("recents");
    fs::path home = root / "home";
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath("s.ini"), QSettings::IniFormat);
    kit::AppModel model({{{"QUILLMAR_HOME", home.string()}}, QString("/q"), std::nullopt}, settings);
    for (int i = 0; i < 12; ++i) {
        // Creates P0 to P11 and notes each as opened, which gives loadRecents() twelve real
        // project folders to read.
        kit::ProjectFile file;
        file.data = "Sample";
        model.noteOpened(kit::Project::create(root / ('P' + std::to_string(i)), file).folder);
    }
    for (auto _ : state) {
        auto recents = model.loadRecents();
        // A shorter list would make the time look better than it is, so the benchmark reports an
        // error instead.
        if (recents.size() != 12) state.SkipWithError("not all twelve read");
        benchmark::DoNotOptimize(recents.data());
    }
    fs::remove_all(root);
}
BENCHMARK(BM_LoadRecentsOfTwelve)->Unit(benchmark::kMicrosecond);

// A project in front that offers every command and runs a search.
struct BusyProject : kit::OpenProject {
    fs::path folder() const override { return "/p/Sample"; }
    bool hasStarted() const override { return true; }
    // Always reports a running search, so the menu states are worked out for a project with a job
    // under way.
    std::optional<kit::RunningJob> activeRun() const override {
        kit::RunningJob job;
        job.kind = kit::JobKind::search;
        job.name = "rsi2_pullback";
        return job;
    }
    bool canPerform(kit::Command) const override { return true; }
};

// Gathers commands depth first, leaving out separators. An item with children adds its own command
// as well as theirs, so a submenu of two items gives three. It appends to out without clearing it,
// which lets callers gather all menus into one list.
void collectCommands(const std::vector<kit::MenuItem>& items, std::vector<kit::Command>& out) {
    for (const auto& item : items) {
        if (item.kind == kit::MenuItem::Kind::separator) continue;
        out.push_back(item.command);
        collectCommands(item.children, out);
    }
}

void BM_AllMenuStates(benchmark::State& state) {
    std::vector<kit::Command> commands;
    for (const auto& menu : kit::MenuTable::menus()) collectCommands(menu.items, commands);
    BusyProject project;
    kit::AppCommandState app;
    for (auto _ : state) {
        size_t enabled = 0;
        // Each enabled state adds 0 or 1, and the sum is kept from the optimizer so that the calls
        // can't be dropped.
        for (auto c : commands) enabled += kit::MenuTable::state(c, &project, app).enabled;
        benchmark::DoNotOptimize(enabled);
    }
    state.counters["items"] = double(commands.size());
}
BENCHMARK(BM_AllMenuStates)->Unit(benchmark::kMicrosecond);

// A project of 2,000 runs and 50 scripts, as the project window's real model lists it.
const fs::path& projectOfTwoThousandRuns() {
    // Built on the first call and shared by the benchmarks that use it; main removes it at the
    // end. The project sits in P, so that the home folder and the engine log can lie beside it,
    // outside the project.
    static const fs::path root = [] {
        fs::path d = scratch("menus");
        kit::Project::create(d / "P", kit::ProjectFile{});
        for (int i = 0; i < 50; ++i)
            core::writeFileAtomically(d / "P" / ("script" + std::to_string(i) + ".qlm"),
                                      "language 1\nstrategy \"S\" {\n  param fast = 10 in 5..50 step 5\n}\n");
        for (int i = 0; i < 2000; ++i) {
            char name[64];
            // Every name must differ, or two runs would share a folder. Each block of 600 has its
            // own month, and within it the day and hour tell the runs apart, as 600 is 25 days of
            // 24 hours. Number 601 gives 20240226-010110-script1.
            std::snprintf(name, sizeof name, "2024%02d%02d-%02d%02d%02d-script%d", 1 + i / 600 % 12, 1 + i / 24 % 28,
                          i % 24, i % 60, i / 60 % 60, i % 50);
            fs::create_directories(d / "P" / "runs" / name);
            core::writeFileAtomically(d / "P" / "runs" / name / "manifest.json", "{}");
        }
        return d;
    }();
    return root;
}

// Every menu item's title and enabled state for the project in front, asked of the project
// window's own model with a run selected.
void BM_AllMenuStatesOfTwoThousandRuns(benchmark::State& state) {
    const fs::path& root = projectOfTwoThousandRuns();
    // The client gets a path with no engine behind it, as the menu states are to come from the
    // model alone.
    kit::EngineClient idle(QStringLiteral("/nonexistent/qlm"), QString::fromStdString((root / "engine.log").string()));
    kit::ProjectModel model(kit::Project::load(root / "P"), kit::DataLibrary::inHome(root / "home"), idle);
    if (model.runs().size() != 2000) state.SkipWithError("the runs weren't all listed");
    model.setSelection(kit::SidebarItem::run(model.runs().front().url.filename().string()));
    kit::ProjectLink project(model);
    std::vector<kit::Command> commands;
    for (const auto& menu : kit::MenuTable::menus()) collectCommands(menu.items, commands);
    kit::AppCommandState app;
    for (auto _ : state) {
        // The title lengths are summed along with the enabled states, so that making the titles
        // counts as used work too.
        size_t enabled = 0, letters = 0;
        for (auto c : commands) {
            auto s = kit::MenuTable::state(c, &project, app);
            enabled += s.enabled;
            letters += s.title.size();
        }
        benchmark::DoNotOptimize(enabled);
        benchmark::DoNotOptimize(letters);
    }
    state.counters["items"] = double(commands.size());
}
BENCHMARK(BM_AllMenuStatesOfTwoThousandRuns)->Unit(benchmark::kMicrosecond);

// The same through a project window's menu bar: every action's text and enabled state set.
void BM_MenuBarRefreshOfTwoThousandRuns(benchmark::State& state) {
    const fs::path& root = projectOfTwoThousandRuns();
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath("s.ini"), QSettings::IniFormat);
    app::QuillmarApp app({{{"QUILLMAR_HOME", (root / "home").string()}}, QString(QM_QLM_PATH), std::nullopt}, settings);
    auto* window = app.showProject(root / "P");
    if (!window || !window->project()) {
        state.SkipWithError("the project didn't open");
        return;
    }
    window->activateWindow();
    // Waits up to 2 s for the app to take this window as its active project window, so the
    // refreshes are timed with the project in front.
    spin([&] { return app.activeProjectWindow() == window; }, 2000);
    auto* bar = app::MenuBar::of(*window);
    for (auto _ : state) bar->refresh();
    window->close();
    // Lets the events left by the close run for 200 ms while the app and its settings still exist.
    spin([] { return false; }, 200);
}
BENCHMARK(BM_MenuBarRefreshOfTwoThousandRuns)->Unit(benchmark::kMicrosecond);

// A project of one script with 300 runs: the results menu lists them all.
const fs::path& projectOfThreeHundredOwnerRuns() {
    // Built once, like the project of 2,000 runs, but with every run named after the single
    // script, so that all 300 belong to it.
    static const fs::path root = [] {
        fs::path d = scratch("results-menu");
        kit::Project::create(d / "P", kit::ProjectFile{});
        core::writeFileAtomically(d / "P" / "script0.qlm",
                                  "language 1\nstrategy \"S\" {\n  param fast = 10 in 5..50 step 5\n}\n");
        for (int i = 0; i < 300; ++i) {
            char name[64];
            // The number in hex at the end makes each name unique whatever the date part gives:
            // number 299 becomes 20241120-115904-script0-012b.
            std::snprintf(name, sizeof name, "2024%02d%02d-%02d%02d%02d-script0-%04x", 1 + i / 28 % 12, 1 + i % 28,
                          i % 24, i % 60, i / 60 % 60, i);
            fs::create_directories(d / "P" / "runs" / name);
            core::writeFileAtomically(d / "P" / "runs" / name / "manifest.json", "{}");
        }
        return d;
    }();
    return root;
}

// Opening the results menu of a script with 300 runs: its items made (from what the model and
// the caches hold, no file read) and the menu laid out and shown.
void BM_ResultsMenuOfThreeHundredRuns(benchmark::State& state) {
    const fs::path& root = projectOfThreeHundredOwnerRuns();
    kit::EngineClient idle(QStringLiteral("/nonexistent/qlm"), QString::fromStdString((root / "engine.log").string()));
    kit::ProjectModel model(kit::Project::load(root / "P"), kit::DataLibrary::inHome(root / "home"), idle);
    if (model.runs().size() != 300) state.SkipWithError("the runs weren't all listed");
    // The selected run decides whose runs the menu lists; ownerRuns() is checked below to hold all
    // 300 before anything is timed.
    model.setSelection(kit::SidebarItem::run(model.runs().front().id()));
    QToolButton button;
    app::ResultsMenu menu(model, &button);
    spin([] { return false; }, 200);  // the digests asked for at start come in first
    if (model.ownerRuns().size() != 300) state.SkipWithError("the script doesn't own the runs");
    QMenu* popup = button.menu();
    // The popup is laid out and counts as shown, but no window appears on a screen.
    popup->setAttribute(Qt::WA_DontShowOnScreen);
    for (auto _ : state) {
        // popup() returns at once, where exec() would block until the menu closed. Hiding it
        // afterwards makes the next iteration open it afresh.
        popup->popup(QPoint(0, 0));
        benchmark::DoNotOptimize(popup->actions().size());
        popup->hide();
    }
    state.counters["items"] = double(popup->actions().size());
}
BENCHMARK(BM_ResultsMenuOfThreeHundredRuns)->Unit(benchmark::kMillisecond);

// A project folder with 2,000 run folders of a few files each.
const fs::path& projectOfRuns() {
    // Built once and shared by both watch benchmarks. The seconds run from 10 to 59 and repeat, so
    // it is the number at the end that keeps the names apart. The charts subfolders bring the tree
    // to over 4,000 folders.
    static const fs::path root = [] {
        fs::path d = scratch("watch");
        for (int i = 0; i < 2000; ++i) {
            fs::path run = d / "runs" / ("20240101-0000" + std::to_string(10 + i % 50) + "-rsi2_pullback-" + std::to_string(i));
            fs::create_directories(run / "charts");
            for (const char* name : {"manifest.json", "daily.csv", "trades.csv"}) std::ofstream(run / name) << "x";
        }
        fs::create_directories(d / "searches");
        return d;
    }();
    return root;
}

void BM_WatchStartOnTwoThousandRuns(benchmark::State& state) {
    const fs::path& root = projectOfRuns();
    for (auto _ : state) {
        // The watch is destroyed at the end of each iteration, so the next one starts from nothing
        // again. Its callback does nothing, since only the start matters here.
        auto watch = kit::FolderWatch::make(root, [](const std::vector<std::string>&) {});
        if (!watch) state.SkipWithError("no watch");
        benchmark::DoNotOptimize(watch.get());
    }
}
BENCHMARK(BM_WatchStartOnTwoThousandRuns)->Unit(benchmark::kMillisecond);

// An engine writing a run folder: the time from its first file to the one batch that reports it.
void BM_RunFolderArrivesAsOneBatch(benchmark::State& state) {
    const fs::path& root = projectOfRuns();
    // The callback holds a reference to this counter, so it is declared before the watch and
    // outlives it.
    int batches = 0;
    auto watch = kit::FolderWatch::make(root, [&](const std::vector<std::string>&) { ++batches; });
    int n = 0;
    for (auto _ : state) {
        batches = 0;
        // The rising number gives each iteration a folder that wasn't there before. The folders
        // stay, so the tree grows by one each time.
        fs::path run = root / "runs" / ("new-" + std::to_string(n++));
        QElapsedTimer t;
        t.start();
        fs::create_directories(run);
        for (const char* name : {"config.json", "daily.csv", "trades.csv", "fills.csv", "orders.csv", "manifest.json"})
            std::ofstream(run / name) << "written";
        spin([&] { return batches > 0; }, 2000);
        // The clock gives milliseconds and the library takes seconds. The time is set before the
        // wait below, which therefore doesn't count.
        state.SetIterationTime(t.elapsed() / 1000.0);
        // Another 300 ms of events gives a second batch the chance to arrive, so that the check
        // after it can tell one batch from several.
        spin([] { return false; }, 300);
        if (batches != 1) state.SkipWithError("the folder came in more than one batch");
    }
}
BENCHMARK(BM_RunFolderArrivesAsOneBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HundredThousandProgressEvents(benchmark::State& state) {
    kit::DockProgress dock;
    int launcherAndTray = 0, title = 0;
    // Both counters are raised by signals, so they show how many updates reach the launcher, tray
    // and title out of the 100,000 reports.
    QObject::connect(&dock, &kit::DockProgress::shownChanged, [&] { ++launcherAndTray; });
    QObject::connect(&dock, &kit::DockProgress::jobShownChanged, [&] { ++title; });
    auto started = std::chrono::system_clock::now() - std::chrono::seconds(10);
    int job = 0;
    for (auto _ : state) {
        // Starting from zero each time makes the counters reported at the end those of the last
        // iteration, not a total over all of them.
        launcherAndTray = title = 0;
        // A new folder each time makes this a new job to the progress object, not more reports on
        // the one just finished.
        fs::path folder = "/p/Sample/searches/s" + std::to_string(job++);
        // The last report is 99,999 of 100,000, so the job ends through finish() and not by
        // reaching its total.
        for (int i = 0; i < 100000; ++i) dock.report(folder, started, core::RunProgress{core::RunPhase::trials, i, 100000});
        dock.finish(folder);
    }
    state.counters["launcher_tray_updates"] = launcherAndTray;
    state.counters["title_updates"] = title;
}
BENCHMARK(BM_HundredThousandProgressEvents)->Unit(benchmark::kMillisecond);

}  // namespace

// Sets the platform before the application is made, because Qt reads it then. QApplication takes
// its own options out of the arguments first and the benchmark library parses the rest. The
// application lives on this stack frame, so it outlasts every benchmark.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The folders go only after the last benchmark, as the functions that build them do so once
    // and would keep returning a path that is gone. If a filter left out the benchmarks that use
    // one, this call builds it first.
    fs::remove_all(projectOfRuns());
    fs::remove_all(projectOfTwoThousandRuns());
    fs::remove_all(projectOfThreeHundredOwnerRuns());
    return 0;
}
