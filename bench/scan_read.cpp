// Reading a scan's output as the scan pane does once the engine has answered: a last day over the
// sample's ~450 members read, typed and sorted by score; a year with Every Member (114,078 rows,
// about 19 MB) read; and the largest output a scan may write, a million rows (read off the GUI
// thread). Targets: 100 ms, 400 ms and 3 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/io/Files.h"
#include "kit/Model/ScanState.h"

namespace {

namespace fs = std::filesystem;
using Source = qm::core::ScanColumnSource;

const std::vector<qm::core::ScanResult::Column>& scanColumns() {
    static const std::vector<qm::core::ScanResult::Column> columns = {
        {"date", Source::bar, std::nullopt},      {"id", Source::security, std::nullopt},
        {"ticker", Source::security, std::nullopt}, {"name", Source::security, std::nullopt},
        {"sector", Source::security, std::nullopt}, {"industry", Source::security, std::nullopt},
        {"open", Source::bar, std::nullopt},
        {"high", Source::bar, std::nullopt},      {"low", Source::bar, std::nullopt},
        {"close", Source::bar, std::nullopt},     {"volume", Source::bar, std::nullopt},
        {"score", Source::rank, std::nullopt},    {"rsi2", Source::binding, std::nullopt},
        {"trend", Source::binding, std::nullopt}, {"oversold", Source::condition, std::string("Bool")}};
    return columns;
}

// `rows` rows spread over days of `members` members each, as the engine writes them.
fs::path scanFile(int64_t rows, int members, const char* name) {
    const fs::path file = fs::temp_directory_path() / name;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    const char* words[] = {"Ember", "Delta", "Cedar", "Zenith", "Granite", "Meridian", "Summit", "Foxglove", "Atlas"};
    const char* kinds[] = {"Partners Corp.", "Capital Inc.", "Labs Inc.", "Technologies Inc.", "Brands Inc."};
    const char* sectors[] = {"Technology", "Health Care", "Financials", "Energy", "Industrials", "Utilities"};
    const char* industries[] = {"Semiconductor Equipment and Materials", "Regional Banks and Thrifts",
                                "Oil and Gas Exploration and Production", "Electric Utilities and Power"};
    std::string text = "date,id,ticker,name,sector,industry,open,high,low,close,volume,score,rsi2,trend,oversold\n";
    text.reserve(size_t(rows) * 170);
    char line[400];
    for (int64_t i = 0; i < rows; ++i) {
        const int member = int(i % members);
        const auto day = qm::core::Day::fromDaysSinceEpoch(qm::core::Day{2024, 1, 2}.daysSinceEpoch() + i / members);
        const double close = 20 + 300 * unit(random), rsi = 100 * unit(random);
        std::snprintf(line, sizeof line,
                      "%s,%d,T%04d,\"%s %s %d\",%s,%s,%.2f,%.2f,%.2f,%.2f,%lld,%.6f,%.6f,%.6f,%s\n", day.iso().c_str(),
                      member + 1, member, words[member % 9], kinds[(member / 9) % 5], member, sectors[member % 6],
                      industries[member % 4],
                      close * 0.99, close * 1.01, close * 0.98, close, (long long)(100000 + member * 997),
                      -rsi, rsi, close * 0.95, rsi < 10 ? "true" : "false");
        text += line;
    }
    qm::core::writeFileAtomically(file, text);
    return file;
}

void BM_ScanLastDayShown(benchmark::State& s) {
    const fs::path file = scanFile(451, 451, "qm-bench-scan-day.csv");
    for (auto _ : s) {
        qm::kit::ScanState state;
        state.finished(qm::core::ScanResult{}, qm::kit::ScanTable::read(file, scanColumns()));
        state.setSortOrder({{11, true}});
        benchmark::DoNotOptimize(state.rows());
    }
}

void readWhole(benchmark::State& s, int64_t rows, const char* name) {
    const fs::path file = scanFile(rows, 451, name);
    s.counters["MB"] = double(fs::file_size(file)) / 1e6;
    for (auto _ : s) benchmark::DoNotOptimize(qm::kit::ScanTable::read(file, scanColumns()));
}

void BM_ScanYearOfEveryMemberRead(benchmark::State& s) { readWhole(s, 114'078, "qm-bench-scan-year.csv"); }
void BM_ScanMillionRowsRead(benchmark::State& s) { readWhole(s, qm::kit::ScanTable::maxRows, "qm-bench-scan-million.csv"); }

}  // namespace

BENCHMARK(BM_ScanLastDayShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanYearOfEveryMemberRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMillionRowsRead)->Unit(benchmark::kMillisecond)->Iterations(2);
