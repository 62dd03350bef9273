// The Runs pane over a big project: 2,000 copies of an engine-made ten-year run (each with its own
// "summary.json" and "params.json", stamped in its own manifest), their digests read cold with
// every folder checked against its stamps (targets: the first 32 rows within 200 ms, every digest
// within 1.5 s, every sparkline within 4 s more, the GUI thread never stalled over 50 ms; 500 runs
// listed whole within a second) and warm (every row within 100 ms; the digests held by an open
// pane checked again within 50 ms for 500 runs); 5,000 rows in the table rebuilt (30 ms) and a
// screenful painted (8 ms); eight runs compared from their folders, chart and metrics (300 ms).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "OffscreenApp.h"
#include "app/History/RunTable.h"
#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/run/RunManifest.h"
#include "kit/History/HistoryModel.h"
#include "kit/History/RunDigestCache.h"
#include "kit/Model/Project.h"

// Defined ahead of the include below, since a header sees only the macros that already exist where
// it is included.
#define QM_SOURCE_DIR QM_BENCH_SOURCE_DIR
#include "tests/support/SampleRun.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

// One engine run on the sample data, linked into 2,000 run folders whose small files differ.
struct BigHistory {
    // Carries the process id, so two bench processes running at once keep apart. Everything made
    // here sits below it, and the destructor removes it whole.
    fs::path root;
    // Oldest first, seven minutes apart. Empty when the engine step failed.
    std::vector<kit::RunEntry> runs;
    // True only once all 2,000 folders are written. The benchmarks check it before they touch
    // `runs`, because `begin() + 500` on an empty vector is undefined.
    bool ok = false;

    BigHistory() {
        root = fs::temp_directory_path() / ("qm-bench-history-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        const fs::path store = root / "store";
        const fs::path made = root / "made";
        // The second command reads the store that the first one makes, so `||` stops at the first
        // failure. Returning early leaves `ok` false, and the destructor still clears the folder.
        if (!test::runQlm("synth sample '" + store.string() + "'") || !test::runRsi2Pullback(store, made)) return;
        auto project = kit::Project::create(root / "Big", kit::ProjectFile{});
        // The last run falls 7 * 1999 = 13,993 minutes after this, not quite ten days, so every
        // start time lies in the past.
        const auto start = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
        const std::string summary = core::readFile(made / "summary.json"), params = core::readFile(made / "params.json");
        core::Json manifest = core::parseJson(core::readFile(made / "manifest.json"));
        for (int i = 0; i < 2000; ++i) {
            const auto when = start + std::chrono::minutes(7 * i);
            const fs::path folder = project.newRunFolder("rsi2_pullback", when);
            fs::create_directories(folder);
            for (const auto& entry : fs::directory_iterator(made)) {
                const auto name = entry.path().filename();
                // These three are written separately for each copy below, so they are not linked.
                // Anything that isn't a regular file is left out too.
                if (name == "summary.json" || name == "params.json" || name == "manifest.json" || !entry.is_regular_file())
                    continue;
                // A hard link shares the file's data, so the large files take up disk space once
                // and not 2,000 times. Both names must be on one file system; the made run and the
                // project are both created under `root`.
                fs::create_hard_link(entry.path(), folder / name);
            }
            // Varied small files: a space more per copy changes nothing a reader takes from them;
            // the copy's manifest stamps them as they are.
            const std::string mySummary = summary + std::string(size_t(i % 7), ' ');
            // The two lengths together repeat every 35 copies: run 8 gets 1 space in its summary
            // and 3 in its params, and so does run 43.
            const std::string myParams = params + std::string(size_t(i % 5), ' ');
            core::writeFileAtomically(folder / "summary.json", mySummary);
            core::writeFileAtomically(folder / "params.json", myParams);
            // One manifest object serves all copies: each pass overwrites just these two stamps
            // and the rest stays as the engine wrote it. The stamps come from the very strings
            // written above, so they must follow any change to that text.
            manifest["files"]["summary.json"] = core::FileStamp::of(mySummary).toJson();
            manifest["files"]["params.json"] = core::FileStamp::of(myParams).toJson();
            core::writeFileAtomically(folder / "manifest.json", core::dumpCompact(manifest));
            runs.push_back(kit::RunEntry{folder, when, "rsi2_pullback"});
        }
        ok = true;
    }
    ~BigHistory() { fs::remove_all(root); }
};

// The application is set up before the history is built. The static is built on the first call
// alone, so whichever benchmark comes first pays for it, ahead of its timed loop; the others share
// the same folders.
BigHistory& history() {
    bench::offscreenApp();
    static BigHistory h;
    return h;
}

std::vector<fs::path> folders(const std::vector<kit::RunEntry>& runs) {
    std::vector<fs::path> out;
    for (const auto& r : runs) out.push_back(r.url);
    return out;
}

// The longest the GUI thread went without turning its event loop, while `done` is false.
double spinWatching(const std::function<bool()>& done, const std::function<void(double)>& tick, int limitMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    double last = 0, longest = 0;
    // `done` is asked before the first turn, so a condition already met returns 0 without a tick.
    // Running into the limit ends the loop quietly: the return value doesn't tell it from success,
    // and callers that care must look at the model again.
    while (!done() && clock.elapsed() < limitMs) {
        // The 5 ms bounds how long a turn goes on taking events, but it can't cut short a handler
        // already running. A slow handler therefore shows up as a long gap.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double now = double(clock.nsecsElapsed()) / 1e6;
        // Gaps run from the end of one turn to the end of the next: turns ending at 3, 9 and 70 ms
        // give 3, 6 and 61, and 61 is returned.
        longest = std::max(longest, now - last);
        last = now;
        // Called before `done` is asked again, so a tick also sees the state that ends the loop.
        tick(now);
    }
    return longest;
}

void BM_DigestsCold(benchmark::State& state) {
    auto& h = history();
    if (!h.ok) {
        state.SkipWithError("the engine could not make the run");
        return;
    }
    double first32 = 0, every = 0, sparks = 0, stall = 0;
    for (auto _ : state) {
        // The cache is shared by the whole process, so a new model alone would still find the
        // digests of the pass before. Evicting them sends each pass back to the folders.
        kit::RunDigestCache::shared().evict(folders(h.runs));
        kit::HistoryModel model;
        QElapsedTimer clock;
        clock.start();
        // -1 means not reached yet, so each mark is set once, at the first turn that meets its
        // condition.
        double at32 = -1, atAll = -1;
        model.load(h.runs);
        const double longest = spinWatching(
            [&] { return model.sparklines().size() + model.failures().size() >= h.runs.size(); },
            [&](double now) {
                if (at32 < 0 && model.digests().size() >= kit::HistoryModel::batch) at32 = now;
                // Failures count as answered here and in the end condition above, so a run that
                // can't be read doesn't hold the loop until its limit.
                if (atAll < 0 && model.digests().size() + model.failures().size() >= h.runs.size()) atAll = now;
            });
        const double total = double(clock.nsecsElapsed()) / 1e6;
        // The benchmark's own time is that of the first batch, turned from milliseconds to the
        // seconds the library expects. The later phases are reported as counters.
        state.SetIterationTime(at32 / 1e3);
        first32 += at32;
        every += atAll;
        sparks += total - atAll;
        // The worst stall of all passes is kept, while the other figures are averaged below: one
        // long freeze must not be thinned out by smoother passes.
        stall = std::max(stall, longest);
    }
    const double n = double(state.iterations());
    state.counters["first32_ms"] = first32 / n;
    state.counters["digests_ms"] = every / n;
    state.counters["sparklines_after_ms"] = sparks / n;
    state.counters["longest_stall_ms"] = stall;
}
// Manual time makes the library use SetIterationTime in place of its own clock, which leaves the
// eviction out of the result.
BENCHMARK(BM_DigestsCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 500 runs listed cold, each folder checked against its manifest's stamps: every row's digest
// read and found whole (target: under a second).
void BM_FiveHundredRunsListedWithChecks(benchmark::State& state) {
    auto& h = history();
    if (!h.ok) {
        state.SkipWithError("the engine could not make the run");
        return;
    }
    const std::vector<kit::RunEntry> runs(h.runs.begin(), h.runs.begin() + 500);
    for (auto _ : state) {
        kit::RunDigestCache::shared().evict(folders(runs));
        kit::HistoryModel model;
        QElapsedTimer clock;
        clock.start();
        model.load(runs);
        spinWatching([&] { return model.digests().size() + model.failures().size() >= runs.size(); }, [](double) {});
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // A damaged run also ends the wait, so without this check a pass that failed to read its
        // folders would still report a time.
        if (!model.failures().empty()) {
            state.SkipWithError(("a run read as damaged: " + model.failures().begin()->second).c_str());
            return;
        }
    }
}
BENCHMARK(BM_FiveHundredRunsListedWithChecks)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// An open pane's 500 digests looked at again against their folders, as after a change under the
// runs folder (target: 50 ms on the GUI thread).
void BM_FiveHundredHeldDigestsCheckedAgain(benchmark::State& state) {
    auto& h = history();
    if (!h.ok) {
        state.SkipWithError("the engine could not make the run");
        return;
    }
    const std::vector<kit::RunEntry> runs(h.runs.begin(), h.runs.begin() + 500);
    // Made outside the loop on purpose: this one model keeps its digests from pass to pass, as an
    // open pane does.
    kit::HistoryModel model;
    model.load(runs);
    spinWatching([&] { return !model.isLoading(); }, [](double) {});
    for (auto _ : state) {
        model.load(runs);
        // Asked straight after load(), with no event loop turn between. Still loading at this
        // point means that some digest was not accepted as held, and the pass would be timing a
        // different thing.
        if (model.isLoading()) {
            state.SkipWithError("a held digest was read again");
            return;
        }
    }
}
BENCHMARK(BM_FiveHundredHeldDigestsCheckedAgain)->Unit(benchmark::kMillisecond);

void BM_DigestsWarm(benchmark::State& state) {
    auto& h = history();
    if (!h.ok) {
        state.SkipWithError("the engine could not make the run");
        return;
    }
    {
        // Fills the shared cache, then goes out of scope. The timed models below start empty and
        // get their digests from that cache.
        kit::HistoryModel first;
        first.load(h.runs);
        spinWatching([&] { return !first.isLoading(); }, [](double) {});
    }
    for (auto _ : state) {
        kit::HistoryModel model;
        QElapsedTimer clock;
        clock.start();
        model.load(h.runs);
        spinWatching([&] { return model.digests().size() >= h.runs.size(); }, [](double) {});
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_DigestsWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

// 5,000 rows with digests and sparklines in memory.
struct FiveThousandRows {
    app::RunTable::Input input;
    // `input.sparklines` points at this map, and so does every copy of `input`. The map must
    // outlive them, and a copied struct would still point into the original.
    std::map<std::string, std::vector<double>> lines;
    FiveThousandRows() {
        const auto start = std::chrono::system_clock::from_time_t(1600000000);
        for (int i = 0; i < 5000; ++i) {
            const std::string name = "2020-run-" + std::to_string(i);
            // About 205 rows fall on a day (1,440 / 7), so the 5,000 rows span some 25 days when
            // grouped by day.
            kit::RunEntry run{"/p/runs/" + name, start + std::chrono::minutes(i * 7), i % 3 ? "rsi2_pullback" : "ma_trend"};
            kit::RunDigest d;
            d.manifest.dataFingerprint = "fp";
            core::Metrics m;
            // Runs from -0.05 to 0.149 and repeats every 200 rows, so the sort on this column
            // meets 25 rows with each value.
            m.cagr = 0.001 * (i % 200) - 0.05;
            m.sharpe = 0.01 * (i % 150);
            m.maxDrawdown = -0.001 * (i % 400);
            m.closedTrades = i % 900;
            d.metrics = m;
            d.params = std::map<std::string, double>{{"entry_level", double(5 + i % 25)}, {"stop_pct", double(4 + i % 12)}};
            input.rows.push_back(kit::HistoryRow{run, d, std::nullopt, {}});
            std::vector<double> spark;
            // 7 and 13 share no factor, so any 13 points in a row take each level from 1.00 to
            // 1.12 once, and `i` shifts the pattern from row to row.
            for (int k = 0; k < kit::HistoryModel::sparklinePoints; ++k) spark.push_back(1.0 + 0.01 * ((k * 7 + i) % 13));
            lines.emplace(run.id(), std::move(spark));
        }
        input.sparklines = &lines;
        input.paramNames = {"entry_level", "stop_pct"};
        input.sortOrder = {kit::RunSortKey{kit::RunSortKey::Column::cagr, false}};
    }
};

void BM_RunTableRebuild(benchmark::State& state) {
    bench::offscreenApp();
    // Static because the library may call this function several times while it settles on an
    // iteration count; the rows are built once.
    static FiveThousandRows rows;
    app::RunTable table;
    table.resize(1100, 700);
    int flip = 0;
    for (auto _ : state) {
        // setInput() takes its argument by move, so each pass hands over a copy and `rows` stays
        // whole. The copying is part of the measured time.
        auto input = rows.input;
        // Alternates none, day, none, so no pass gives the table the same input as the one before.
        input.grouping = (flip++ % 2) ? kit::RunGrouping::day : kit::RunGrouping::none;
        table.setInput(std::move(input));
        // Work the table has posted for the event loop is carried out inside the timed pass.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RunTableRebuild)->Unit(benchmark::kMillisecond);

void BM_RunTableScreenfulPaint(benchmark::State& state) {
    bench::offscreenApp();
    static FiveThousandRows rows;
    app::RunTable table;
    table.resize(1100, 700);
    table.setInput(rows.input);
    QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // render() draws the widget into the image before it returns, so no paint event has to be
        // waited for.
        table.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RunTableScreenfulPaint)->Unit(benchmark::kMillisecond);

void BM_CompareEightFromFolders(benchmark::State& state) {
    auto& h = history();
    if (!h.ok) {
        state.SkipWithError("the engine could not make the run");
        return;
    }
    std::vector<kit::RunEntry> eight(h.runs.begin(), h.runs.begin() + 8);
    std::set<std::string> selected;
    for (const auto& r : eight) selected.insert(r.id());
    for (auto _ : state) {
        // Only these eight are dropped; the other runs' digests stay as they are in the cache.
        kit::RunDigestCache::shared().evict(folders(eight));
        kit::HistoryModel model;
        QElapsedTimer clock;
        clock.start();
        model.compare(selected, eight, {});
        spinWatching([&] { return model.comparison().has_value() && !model.isComparing(); }, [](double) {});
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The wait may have ended at its limit, so the result is checked for being there before
        // its runs are counted.
        if (!model.comparison() || model.comparison()->runs.size() != 8) state.SkipWithError("the comparison is short");
    }
}
BENCHMARK(BM_CompareEightFromFolders)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
