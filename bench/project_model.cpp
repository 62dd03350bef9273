// A project window's model on a generated project of 2,000 runs, 200 studies and 50 scripts:
// opening it, refresh batches, the reads views make on every redraw, the end of a job up to its
// run being selected, and a parameter's tries over 1,000 run digests.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>
#include <cstdio>
#include <filesystem>
#include <random>

#include "core/io/Files.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Run/ParamTries.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Must run before any model or engine client is made; openModel() and idleEngine() both call it
// first. Its statics make repeated calls harmless.
void ensureApplication() {
    // Qt keeps referring to argc and argv for as long as the application object lives, so they are
    // static rather than locals of this call.
    static int argc = 1;
    static char name[] = "bench_project_model";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is kept. One made here is
    // never deleted.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    // The remembered item of the generated project goes to a settings folder of its own.
    static const bool settingsAside = [] {
        // A new path doesn't reach QSettings objects that already exist, so it has to be set
        // before a model is opened.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((fs::temp_directory_path() / "qlm-bench-settings").string()));
        return true;
    }();
    (void)settingsAside;
}

// Spreads a serial over date, time and a hexadecimal tail: 5000 with "script1" gives
// "20240913-082023-script1-0388". The tail repeats after 4,096 serials, but minute, second and
// tail together stay distinct for 921,600.
std::string folderName(int serial, const std::string& script) {
    // Date, time, tail and dashes take 21 characters, which leaves 74 for the script name.
    // snprintf would cut a longer one and lose the tail that keeps names apart.
    char text[96];
    std::snprintf(text, sizeof text, "2024%02d%02d-%02d%02d%02d-%s-%04x", 1 + serial / 600 % 12, 1 + serial / 24 % 28,
                  serial % 24, serial % 60, serial / 60 % 60, script.c_str(), serial % 0x1000);
    return text;
}

// Made once per process, removed at exit.
struct GeneratedProject {
    fs::path root;
    fs::path home;
    GeneratedProject() {
        // A random suffix keeps processes running at the same time out of each other's folder,
        // which the destructor removes.
        std::random_device rd;
        root = fs::temp_directory_path() / ("qlm-bench-project-" + std::to_string(rd()));
        home = root / "home";
        fs::create_directories(home);
        const fs::path project = root / "P";
        Project::create(project, ProjectFile{});
        for (int i = 0; i < 50; ++i)
            core::writeFileAtomically(project / ("script" + std::to_string(i) + ".qlm"),
                                      "language 1\nstrategy \"S\" {\n  param fast = 10 in 5..50 step 5\n}\n");
        for (int i = 0; i < 2000; ++i) {
            // Serials 0 to 1999 are taken here, 40 runs for each of the 50 scripts. The benchmarks
            // that add runs start at 5000 and 9000 to stay clear of them.
            const fs::path run = project / "runs" / folderName(i, "script" + std::to_string(i % 50));
            fs::create_directories(run);
            core::writeFileAtomically(run / "manifest.json", "{}");
        }
        for (int i = 0; i < 200; ++i) {
            const fs::path study = project / "searches" / folderName(i, "script" + std::to_string(i % 50));
            fs::create_directories(study);
            core::writeFileAtomically(study / "manifest.json", "{}");
        }
    }
    ~GeneratedProject() {
        // With an error code the removal doesn't throw; an exception leaving a destructor would
        // end the process.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path folder() const { return root / "P"; }
};

GeneratedProject& generated() {
    static GeneratedProject project;
    return project;
}

EngineClient& idleEngine() {
    ensureApplication();
    // The path names no program, so no engine can be started from it. Calling generated() in these
    // arguments finishes the project before the client, so at exit the client is destroyed first,
    // while the folder of its log still exists.
    static EngineClient client(QStringLiteral("/nonexistent/qlm"),
                               QString::fromStdString((generated().home / "engine.log").string()));
    return client;
}

// Each call loads the project from disk into a new model. All models share the one idle engine and
// the one generated folder.
std::unique_ptr<ProjectModel> openModel() {
    ensureApplication();
    auto m = std::make_unique<ProjectModel>(Project::load(generated().folder()), DataLibrary::inHome(generated().home),
                                            idleEngine());
    m->home = generated().home;
    return m;
}

void BM_ModelConstruction(benchmark::State& state) {
    // Makes the project's files before timing starts. Otherwise the first openModel() would write
    // them inside the loop.
    generated();
    for (auto _ : state) {
        auto m = openModel();
        // The model is destroyed at the end of each pass, so closing it counts in the time too.
        benchmark::DoNotOptimize(m->runs().size());
    }
}
BENCHMARK(BM_ModelConstruction)->Unit(benchmark::kMillisecond);

void BM_RefreshAddingOneRun(benchmark::State& state) {
    auto m = openModel();
    const fs::path runs = generated().folder() / "runs";
    int serial = 5000;
    for (auto _ : state) {
        // Making the folder and its manifest isn't timed, only the model's answer to the change.
        state.PauseTiming();
        const fs::path run = runs / folderName(serial++, "script1");
        fs::create_directories(run);
        core::writeFileAtomically(run / "manifest.json", "{}");
        state.ResumeTiming();
        // The path is built on watchRoot(), so it starts with the root that the refresh itself
        // reports.
        m->refresh().filesChanged({m->refresh().watchRoot() + "/runs/" + run.filename().string() + "/manifest.json"});
    }
    // The runs added stay: removing folders from the listing would time the file system's
    // bookkeeping of deleted entries rather than the model.
}
BENCHMARK(BM_RefreshAddingOneRun)->Unit(benchmark::kMillisecond);

void BM_RefreshChangingNothingListed(benchmark::State& state) {
    auto m = openModel();
    // Lies outside the runs and searches folders. The file is never created; only its change is
    // reported.
    const std::string path = m->refresh().watchRoot() + "/notes/readme.txt";
    for (auto _ : state) m->refresh().filesChanged({path});
}
BENCHMARK(BM_RefreshChangingNothingListed)->Unit(benchmark::kMicrosecond);

void BM_DerivedReads(benchmark::State& state) {
    auto m = openModel();
    // script7 is one of the generated scripts and has 40 runs: serials 7, 57 and so on up to 1957.
    m->setSelection(SidebarItem::script("script7.qlm"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(m->selectedRun());
        benchmark::DoNotOptimize(m->running().runTarget());
        benchmark::DoNotOptimize(m->running().canRun());
        benchmark::DoNotOptimize(m->tabs().runStep(false));
    }
}
BENCHMARK(BM_DerivedReads)->Unit(benchmark::kMicrosecond);

void BM_JobEndToRunSelected(benchmark::State& state) {
    auto m = openModel();
    std::string said;
    m->jobs().announcement = [&](const std::string& s) { said = s; };
    const fs::path runs = generated().folder() / "runs";
    // Together with the other script name, this keeps the folders apart from those added by
    // BM_RefreshAddingOneRun, which remain in the shared project.
    int serial = 9000;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path run = runs / folderName(serial++, "script3");
        fs::create_directories(run);
        core::writeFileAtomically(run / "manifest.json", "{}");
        state.ResumeTiming();
        // The runs are reloaded before the selection because the new folder is so far only on
        // disk, and the selection refers to it by name.
        m->contents().reloadRuns();
        m->setSelection(SidebarItem::run(run.filename().string()));
        m->jobs().announce("script3 finished. CAGR +1.0%.");
    }
}
BENCHMARK(BM_JobEndToRunSelected)->Unit(benchmark::kMillisecond);

void BM_ParamTriesOverDigests(benchmark::State& state) {
    std::vector<RunDigest> digests;
    for (int i = 0; i < 1000; ++i) {
        RunDigest d;
        d.url = fs::path("/runs") / ("run" + std::to_string(i));
        d.manifest.dataFingerprint = "fp";
        d.manifest.scriptHash = "h";
        // fast takes the ten values 5 to 50, and slow is 60 for every third run. That leaves 666
        // of the 1,000 digests with the current slow of 50.
        d.params = std::map<std::string, double>{{"fast", double(5 + i % 10 * 5)}, {"slow", double(i % 3 == 0 ? 60 : 50)}};
        d.metrics = core::Metrics{};
        // Rises with the index, so no two digests tie.
        d.metrics->sharpe = 0.001 * i;
        digests.push_back(std::move(d));
    }
    const std::map<std::string, double> current{{"fast", 10}, {"slow", 50}};
    for (auto _ : state) {
        ParamTries tries("fast", digests, current);
        benchmark::DoNotOptimize(tries.tries.size());
    }
}
BENCHMARK(BM_ParamTriesOverDigests)->Unit(benchmark::kMicrosecond);

}  // namespace
