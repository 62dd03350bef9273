// Loading a finished search study of 10,000 trials over six axes, as the project window does when
// it shows the study.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/study/StudyFolder.h"
#include "kit/Search/StudyFolderLoad.h"

namespace fs = std::filesystem;

namespace {

// Writes the study on the first call and returns the same path afterwards, so both benchmarks load
// identical files. The process id in the name keeps two benchmark processes running at once from
// deleting each other's folder.
fs::path benchStudy() {
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / ("qlm-bench-study-" + std::to_string(::getpid()));
        fs::remove_all(f);
        fs::create_directories(f);
        const int axes = 6, trials = 10000;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement.
        std::ofstream(f / "manifest.json")
            << R"({"kind":"search","engine_version":"1.0.0","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":"fp","script_hash":"s"})";
        std::string space, declared, header = "trial";
        // One pass builds the searched space, the declared parameters and the CSV header, so the
        // names and order of the axes agree in search.json and trials.csv. The comma goes before
        // each entry but the first, as JSON allows none at the end.
        for (int a = 0; a < axes; ++a) {
            const std::string n = 'p' + std::to_string(a);
            space += std::string(a ? "," : "") + R"({"name":")" + n + R"(","lo":1,"hi":25,"step":1,"values":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]})";
            declared += std::string(a ? "," : "") + R"({"name":")" + n + R"(","default":1,"lo":1,"hi":25,"step":1})";
            header += "," + n;
        }
        // The 10000 in these literals doesn't follow the constant `trials`; change them together,
        // here and in luck.json.
        std::ofstream(f / "search.json") << R"({"method":{"random":{"samples":10000,"seed":1}},"fitness":"sharpe","space":[)" << space
                                         << R"(],"fixed":{},"declared":[)" << declared << R"(],"prior_trials":0,"n_trials":10000})";
        std::ofstream(f / "luck.json") << R"({"fitness":"sharpe","n_trials":10000,"prior_trials":0,"best_trial":17,"sharpe_trials":10000})";
        std::ofstream(f / "config.json") << R"({"run":{"initial_cash":100000000000}})";
        std::ofstream(f / "script.qlm") << "strategy \"S\" {\n}\n";
        std::ofstream t(f / "trials.csv");
        t << header << ",fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out\n";
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> u(-1, 2);
        for (int i = 0; i < trials; ++i) {
            t << i;
            // The remainder plus 1 lies in 1..25, so each setting is one of the axis's listed
            // values; a draw of 49 gives 24 + 1 = 25.
            for (int a = 0; a < axes; ++a) t << ',' << (rng() % 25 + 1);
            // Seven draws fill the columns from fitness to upi; a change to the header needs the
            // same change here.
            for (int k = 0; k < 7; ++k) t << ',' << u(rng);
            t << ',' << (rng() % 400) << ',' << u(rng) << ",0\n";
        }
        return f;
    }();
    return folder;
}

void BM_StudyFolderRead(benchmark::State& state) {
    const fs::path f = benchStudy();
    for (auto _ : state) benchmark::DoNotOptimize(qm::core::StudyFolder::read(f));
}
BENCHMARK(BM_StudyFolderRead)->Unit(benchmark::kMillisecond);

// The result is taken inside the timed expression, so the figure covers the load up to its value
// being there, not just its start. The folder is the one BM_StudyFolderRead reads, which makes the
// two comparable.
void BM_StudyFolderLoadOffThread(benchmark::State& state) {
    const fs::path f = benchStudy();
    for (auto _ : state) benchmark::DoNotOptimize(qm::kit::loadStudyFolder(f).result());
}
BENCHMARK(BM_StudyFolderLoadOffThread)->Unit(benchmark::kMillisecond);

}  // namespace
