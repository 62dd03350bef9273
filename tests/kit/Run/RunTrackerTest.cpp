// Following a job to its end: outcomes, progress in order, and what is left on disk.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>

#include "../Engine/EngineTestSupport.h"
#include "kit/Run/ActiveRun.h"
#include "kit/Run/RunTracker.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
namespace fs = std::filesystem;

namespace {

// Follows jobs whose promise the test holds, so that the test decides when and how they end.
// RunTracker::follow takes the job's handle, the folder it writes to and a progress callback, and
// gives a future with the outcome: finished, failed or cancelled. The tests push progress, end the
// job, wait for that future and then look at what is left on disk. A folder without a
// manifest.json is removed after an unfinished job, unless the caller says that the job only
// writes into it.
struct FakeJob {
    std::shared_ptr<QPromise<int>> promise = std::make_shared<QPromise<int>>();
    JobHandle<int> handle;
    FakeJob() {
        // The promise has to be started before it can take a result.
        promise->start();
        handle = JobHandle<int>{promise->future(), std::make_shared<JobProgress>()};
    }
    // The progress is closed first, and the result is added before finish(), because a finished
    // promise takes no more results.
    void finish(int v) {
        handle.progress->end();
        promise->addResult(v);
        promise->finish();
    }
    // The exception too must be set before finish(); whoever reads the future gets it thrown
    // there.
    void fail(std::exception_ptr e) {
        handle.progress->end();
        promise->setException(e);
        promise->finish();
    }
};

// Creates the file but not its folder, which must exist already.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

}  // namespace

TEST(RunTracker, OutcomesOfEveryEnding) {
    // A row names an ending, the code that brings it about, the expected outcome and the expected
    // error code. An empty code means that the code is not checked.
    struct Case {
        const char* what;
        std::function<void(FakeJob&)> end;
        JobOutcome<int>::Case expected;
        std::string code;
    } cases[] = {
        {"finished", [](FakeJob& j) { j.finish(7); }, JobOutcome<int>::Case::finished, ""},
        {"engine cancelled",
         [](FakeJob& j) {
             // The engine reports its own cancellation as an error; it must still come out as
             // cancelled and not as failed.
             j.fail(std::make_exception_ptr(EngineError::failure({core::EngineErrorCode::cancelled, "Cancelled.", {}})));
         },
         JobOutcome<int>::Case::cancelled, ""},
        {"engine failure",
         [](FakeJob& j) {
             j.fail(std::make_exception_ptr(EngineError::failure({core::EngineErrorCode::scriptError, "Bad.", {}})));
         },
         JobOutcome<int>::Case::failed, "SCRIPT_ERROR"},
        {"stopped", [](FakeJob& j) { j.fail(std::make_exception_ptr(EngineError::stopped())); },
         JobOutcome<int>::Case::failed, ""},
        {"unknown error", [](FakeJob& j) { j.fail(std::make_exception_ptr(std::runtime_error("odd thing"))); },
         JobOutcome<int>::Case::failed, "INTERNAL"},
        {"task cancelled", [](FakeJob& j) { j.handle.cancel(); j.promise->finish(); }, JobOutcome<int>::Case::cancelled, ""},
    };
    for (auto& c : cases) {
        // A new folder for each case, as the tracker may have removed the last one.
        test::ScratchDir dir("tracker");
        fs::path folder = dir / "run";
        fs::create_directories(folder);
        // Output without a manifest.json, as a run leaves it when it is cut short.
        touch(folder / "trades.csv");
        FakeJob job;
        QObject context;
        std::vector<core::RunProgress> seen;
        auto outcome = RunTracker::follow<int>(job.handle, folder, &context,
                                               [&](const core::RunProgress& p) { seen.push_back(p); });
        // Both steps are pushed before the job ends, and both must have arrived by the time the
        // outcome is there.
        job.handle.progress->push({core::RunPhase::simulate, 1, 4});
        job.handle.progress->push({core::RunPhase::simulate, 2, 4});
        c.end(job);
        // An ASSERT, because result() would block on a future that never finished.
        ASSERT_TRUE(waitFor(outcome)) << c.what;
        auto o = outcome.result();
        EXPECT_EQ(o.kind, c.expected) << c.what;
        EXPECT_EQ(seen.size(), 2u) << c.what;
        if (o.isFinished()) { EXPECT_EQ(o.value, 7); }
        if (!c.code.empty()) {
            ASSERT_TRUE(o.error && o.error->code()) << c.what;
            EXPECT_EQ(o.error->code()->rawValue, c.code);
        }
        // An exception that is not the engine's gets the code INTERNAL and keeps its own text.
        if (c.code == "INTERNAL") {
            EXPECT_STREQ(o.error->what(), "odd thing");
        }
        // A job that did not finish leaves no folder without a manifest; a finished one is kept.
        EXPECT_EQ(fs::exists(folder), o.isFinished()) << c.what;
    }
}

TEST(RunTracker, AFolderTheJobOnlyWritesIntoOutlivesItsFailureAndCancellation) {
    // A check writes into a saved run: even a folder without "manifest.json" is the user's.
    for (bool cancel : {false, true}) {
        test::ScratchDir dir("writes-into");
        fs::path folder = dir / "saved";
        fs::create_directories(folder);
        touch(folder / "trades.csv");
        FakeJob job;
        QObject context;
        // The final false tells the tracker to leave the folder alone; with the default, as in the
        // test above, it would be removed. No progress callback is given.
        auto outcome = RunTracker::follow<int>(job.handle, folder, &context, nullptr, false);
        if (cancel) {
            // A cancelled job finishes without a result, so the outcome has to come from the
            // cancellation itself.
            job.handle.cancel();
            job.promise->finish();
        } else {
            job.fail(std::make_exception_ptr(EngineError::stopped()));
        }
        ASSERT_TRUE(waitFor(outcome));
        EXPECT_FALSE(outcome.result().isFinished());
        EXPECT_TRUE(fs::exists(folder / "trades.csv")) << (cancel ? "cancelled" : "failed");
    }
}

TEST(RunTracker, RemoveUnfinishedKeepsSavedRuns) {
    test::ScratchDir dir("unfinished");
    // The three cases are a folder with a manifest, one without, and a path that was never
    // created, which must pass without an error.
    fs::path saved = dir / "saved", partial = dir / "partial", missing = dir / "missing";
    fs::create_directories(saved);
    // The nested folder makes sure that the removal takes subfolders and their files along.
    fs::create_directories(partial / "lines");
    touch(saved / "manifest.json");
    touch(partial / "lines" / "a.csv");
    RunTracker::removeUnfinished(saved);
    RunTracker::removeUnfinished(partial);
    RunTracker::removeUnfinished(missing);
    EXPECT_TRUE(fs::exists(saved / "manifest.json"));
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(missing));
}

TEST(JobKinds, NamesAndWhatWritesIntoARun) {
    EXPECT_EQ(jobKindNamed("walkForward"), JobKind::walkForward);
    EXPECT_EQ(jobKindNamed("run"), JobKind::run);
    // Names are matched by exact case, so only "run" is the run kind.
    EXPECT_FALSE(jobKindNamed("Run"));
    EXPECT_FALSE(jobKindNamed(""));
    // The first three kinds make a run folder of their own, while the others add to one that is
    // already saved, the case in which the folder must outlive a failure.
    for (auto [kind, writes] : {std::pair{JobKind::run, false}, {JobKind::search, false}, {JobKind::walkForward, false},
                                {JobKind::random, true}, {JobKind::stress, true}, {JobKind::capacity, true}})
        EXPECT_EQ(writesIntoRun(kind), writes) << jobKindName(kind);
}
