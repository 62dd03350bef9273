// The data library window's work on large inputs. Targets (release build): a library of 200
// entries listed within 50 ms; an import report of 10,000 issues sorted within 30 ms; the excerpt
// of an issue near the end of a 100 MB bars.csv read within 300 ms; a quality report of 10,000
// findings grouped by code within 20 ms.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>

#include "core/io/Files.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ImportReportWords.h"
#include "kit/Model/QualityGroups.h"
#include "kit/Support/FileLines.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// The entries are written before the loop, so only the listing is timed. The temporary folder is
// deleted with `dir` when the function ends.
void LibraryOf200Entries(benchmark::State& state) {
    QTemporaryDir dir;
    auto library = DataLibrary::inHome(fs::path(dir.path().toStdString()));
    for (int i = 0; i < 200; ++i) {
        DataEntry e;
        e.name = "Entry " + std::to_string(i);
        e.fingerprint = std::string(64, 'a');
        e.securities = 500;
        e.bars = 1'000'000;
        e.dates = 2516;
        e.source = DataSource::csv("/data/prices/" + e.name);
        e.exchanges = std::vector<std::string>{"NYSE", "NASDAQ"};
        fs::create_directories(library.entryFolder(e.name));
        library.write(e);
    }
    for (auto _ : state) {
        auto entries = library.entries();
        // A listing that dropped entries would look faster than it is, so a wrong count turns the
        // result into an error.
        if (entries.size() != 200) state.SkipWithError("not every entry was listed");
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(LibraryOf200Entries)->Unit(benchmark::kMillisecond);

void ReportOf10000IssuesSorted(benchmark::State& state) {
    ImportOutcome outcome;
    outcome.report = core::ImportReport{};
    for (int i = 0; i < 10'000; ++i)
        outcome.report->issues.push_back(core::ImportIssue{"bars.csv", i + 2,
                                                           i % 7 == 0 ? core::Severity::error : core::Severity::warning,
                                                           "BAD_PRICE", "The high is below the low."});
    for (auto _ : state) {
        auto issues = ImportReportWords::issues(outcome);
        benchmark::DoNotOptimize(issues);
    }
}
BENCHMARK(ReportOf10000IssuesSorted)->Unit(benchmark::kMillisecond);

void ExcerptNearTheEndOf100MB(benchmark::State& state) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "bars.csv";
    int64_t lines = 0;
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fputs("id,date,open,high,low,close,volume\n", out);
        const std::string row = "1234,2024-01-02,100.25,101.5,99.75,100.125,1234567\n";
        // A row is 51 bytes, and the loop stops once 100,000,000 are reached, which takes
        // 1,960,785 rows. `lines` counts these rows without the header, so the file has one line
        // more than `lines`.
        for (int64_t written = 0; written < 100'000'000; written += static_cast<int64_t>(row.size()), ++lines)
            std::fputs(row.c_str(), out);
        // Closing flushes the buffered tail; the lines asked for below lie within the last few
        // hundred bytes.
        std::fclose(out);
    }
    for (auto _ : state) {
        // Asks for two lines in one call, the first and number 1,960,780, hence the expected size
        // of 2. Lines are found by their line breaks, so the second one makes the reader go
        // through nearly the whole file.
        auto found = FileLines::read(file, {1, static_cast<int>(lines - 5)});
        if (!found || found->size() != 2) state.SkipWithError("the lines were not read");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(ExcerptNearTheEndOf100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The report's three parts are filled by hand and must agree: eight codes in turn give 1,250
// findings each, `byCode` counts the same 1,250, and `total` is their sum. The modulus 8 must stay
// equal to the number of codes, or the index leaves the array.
void QualityOf10000FindingsGrouped(benchmark::State& state) {
    core::QualityReport report;
    const char* codes[] = {"GAP", "OUTLIER", "ZERO_VOLUME", "STALE", "SPIKE", "NEGATIVE", "DUPLICATE", "JUMP"};
    for (int i = 0; i < 10'000; ++i) {
        const char* code = codes[i % 8];
        report.findings.push_back(core::QualityFinding{code, core::SecurityID{i % 500 + 1}, std::nullopt, "A finding.", std::nullopt, std::nullopt});
        report.byCode[code] += 1;
    }
    report.total = 10'000;
    for (auto _ : state) {
        auto groups = QualityGroups::of(report);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(QualityOf10000FindingsGrouped)->Unit(benchmark::kMillisecond);

}  // namespace
