#pragma once
// The sample project made in a scratch home and opened by a model with its own engine, as a
// project window holds it: the shared set-up of the benchmarks that need the real engine.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/SampleProject.h"

namespace qm::bench {

// Runs the event loop until `done` holds or `ms` have passed; tells whether it holds.
inline bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

struct SampleProjectBench {
    // What to do with the made project before the model opens it; a non-empty answer is the problem.
    using BeforeOpen = std::function<std::string(const kit::Project&, const kit::DataLibrary&)>;

    std::filesystem::path home;
    std::unique_ptr<kit::EngineClient> engine;
    std::unique_ptr<kit::ProjectModel> model;
    // Empty once the model has the sample's data open; else why it hasn't.
    std::string problem;

    explicit SampleProjectBench(const std::string& tag, const BeforeOpen& beforeOpen = {}) {
        namespace fs = std::filesystem;
        home = fs::temp_directory_path() / ("qm-bench-" + tag + "-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        ::setenv("QUILLMAR_HOME", home.c_str(), 1);
        engine = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH), QString::fromStdString((home / "engine.log").string()));
        const auto library = kit::DataLibrary::inHome(home);
        auto made = kit::SampleProject::create(home / "Sample", fs::path(QM_BENCH_SOURCE_DIR) / "resources" / "examples",
                                               library, *engine);
        if (!spinUntil([&] { return made.isFinished(); }, 300000) || made.resultCount() == 0) {
            problem = "the sample project could not be made";
            return;
        }
        const auto project = made.result();
        if (beforeOpen) problem = beforeOpen(project, library);
        if (!problem.empty()) return;
        model = std::make_unique<kit::ProjectModel>(project, library, *engine);
        auto started = model->start();
        if (!spinUntil([&] { return started.isFinished(); }, 120000) || !model->projectData().openData())
            problem = "the data did not open";
    }
    ~SampleProjectBench() {
        if (engine) {
            auto stopped = engine->shutdown();
            spinUntil([&] { return stopped.isFinished(); }, 5000);
        }
        model.reset();
        engine.reset();
        std::filesystem::remove_all(home);
    }
};

}  // namespace qm::bench
