/*
 * Makes a project from the example scripts in a chain of asynchronous steps: find or create the
 * synthetic sample data, open its store in the engine, resolve the benchmark's ticker, then create
 * the project and copy the scripts. Each step starts in the callback of the one before, and the
 * project folder is written to only in the last. Failures of the awaited steps all go to the one
 * flow whose future the caller holds.
 */
#include "kit/Model/SampleProject.h"

#include "kit/Engine/EngineClient.h"
#include "kit/Model/Flow.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

bool sampleExists(const fs::path& p) {
    std::error_code ec;
    // Doesn't follow links, so a dangling link counts as taken.
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

fs::path SampleProject::availableFolder(const fs::path& parent, const std::string& name) {
    fs::path candidate = parent / name;
    // The plain name is tried first, then "name 2", "name 3" and so on. Nothing is reserved.
    for (int64_t n = 2; sampleExists(candidate); ++n) candidate = parent / (name + " " + std::to_string(n));
    return candidate;
}

QFuture<Project> SampleProject::create(const fs::path& folder, const fs::path& examples, const DataLibrary& library,
                                       EngineClient& engine) {
    auto flow = Flow<Project>::start();
    auto failed = [flow](std::exception_ptr e) { flow->fail(e); };
    // The callbacks capture by copy, and copying a reference would copy the client itself; the
    // pointer avoids that, but the engine must outlive the steps.
    EngineClient* client = &engine;
    flow->run(
        [&] {
            std::vector<fs::path> scripts;
            // Not recursive, so scripts in subfolders such as "scans" are not picked up here.
            for (fs::directory_iterator it(examples), end; it != end; ++it)
                if (it->path().extension() == ".qlm") scripts.push_back(it->path());
            if (scripts.empty()) throw ProjectError("No example scripts in " + examples.string() + ".");

            // Steps after the sample data is known: open it, resolve the benchmark, make the project.
            auto withData = [=](DataEntry entry) {
                const QString store = QString::fromStdString(library.store(entry.name).string());
                flow->await(
                    client->ensureOpen(store),
                    [=](core::OpenInfo) {
                        flow->await(
                            client->resolve({benchmarkTicker}),
                            [=](core::TickerResolution resolved) {
                                ProjectFile file;
                                file.data = entry.name;
                                file.run.account = core::Account::regT();
                                // The benchmark is optional: without a resolved id the project is
                                // made without one.
                                if (!resolved.results.empty() && resolved.results.front().id) {
                                    file.run.benchmark = resolved.results.front().id;
                                    file.benchmarkTicker = BenchmarkTicker{*file.run.benchmark, resolved.results.front().ticker};
                                }
                                Project project = Project::create(folder, file);
                                // copy_file needs the folder to be there and throws if the target
                                // file exists.
                                for (const auto& script : scripts) fs::copy_file(script, folder / script.filename());
                                const fs::path scanScript = examples / "scans" / scan;
                                if (sampleExists(scanScript)) fs::copy_file(scanScript, folder / scan);
                                flow->succeed(project);
                            },
                            failed);
                    },
                    failed);
            };
            // Reuses the first sample data set in the library, so another sample project doesn't
            // generate it again.
            for (const auto& e : library.entries()) {
                if (e.source.kind == DataSource::Kind::synthetic && e.source.preset == core::SynthPreset::sample) {
                    withData(e);
                    return;
                }
            }
            flow->await(library.createSynthetic(library.availableName(dataName), core::SynthPreset::sample, *client),
                        withData, failed);
        },
        failed);
    return flow->future();
}

}  // namespace qm::kit
