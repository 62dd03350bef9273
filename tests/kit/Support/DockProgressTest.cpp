// The progress the launcher, the tray and the titles show for running jobs.
#include <gtest/gtest.h>

#include "kit/Support/DockProgress.h"

using namespace qm;
using namespace qm::kit;
using namespace std::chrono_literals;
using core::RunPhase;

namespace {

// Job ages are exact here because the clock is replaced by a lambda that reads the member now, so
// no test has to wait for a job to grow old.
class Progress : public ::testing::Test {
protected:
    DockProgress dock;
    DockProgress::Clock::time_point now = DockProgress::Clock::time_point(std::chrono::seconds(2'000'000'000));
    std::vector<std::optional<double>> shown;
    void SetUp() override {
        dock.setClock([this] { return now; });
        // Every emission is kept in order, including the empty value that means nothing is shown,
        // so a test can check how often the value changed as well as what it is.
        QObject::connect(&dock, &DockProgress::shownChanged, [this](std::optional<double> v) { shown.push_back(v); });
    }
    void event(const std::string& job, DockProgress::Clock::time_point started, RunPhase phase, int64_t done,
               int64_t total) {
        dock.report(job, started, core::RunProgress{phase, done, total});
    }
};

TEST_F(Progress, YoungJobsShowNothing) {
    event("/p/runs/a", now - 1s, RunPhase::simulate, 5, 10);
    // Each event carries the start time, so the job ages by an earlier start while the clock
    // stands still. 1499 ms is still too young; exactly 1500 ms counts, and 9 of 10 gives 0.9.
    event("/p/runs/a", now - 1499ms, RunPhase::simulate, 9, 10);
    EXPECT_EQ(dock.shown(), std::nullopt);
    EXPECT_TRUE(shown.empty());
    event("/p/runs/a", now - 1500ms, RunPhase::simulate, 9, 10);
    EXPECT_EQ(dock.shown(), std::optional(0.9));
}

TEST_F(Progress, TheJobFurthestBehindIsShownUntilItEnds) {
    event("/p/runs/a", now - 5s, RunPhase::simulate, 3, 10);
    event("/p/searches/b", now - 5s, RunPhase::trials, 8, 10);
    EXPECT_EQ(dock.shown(), std::optional(0.3));
    EXPECT_EQ(dock.runningJobs(), 2);
    dock.finish("/p/runs/a");
    EXPECT_EQ(dock.shown(), std::optional(0.8));
    dock.finish("/p/searches/b");
    EXPECT_EQ(dock.shown(), std::nullopt);
    // The smallest fraction wins: 0.3 against 0.8. The report of 0.8 therefore emits nothing while
    // the first job runs, and 0.8 appears only once that job finishes.
    EXPECT_EQ(shown, (std::vector<std::optional<double>>{0.3, 0.8, std::nullopt}));
}

TEST_F(Progress, FractionsAreRoundedToHundredths) {
    // Halves go up (0.375 to 0.38), and values outside 0 to 1 are clamped, so -0.2 gives 0 and 1.7
    // gives 1.0.
    const std::pair<double, double> cases[] = {{0.375, 0.38}, {0.996, 1.0}, {-0.2, 0}, {0, 0}, {1.7, 1.0}, {0.004, 0}};
    for (auto [m, expected] : cases) EXPECT_DOUBLE_EQ(DockProgress::rounded(m), expected) << m;
    event("/p/runs/a", now - 5s, RunPhase::simulate, 5, 0);
    EXPECT_EQ(dock.shown(), std::optional(0.0)) << "a measured event without a total is the bare track";
}

TEST_F(Progress, UnmeasuredStagesKeepTheLastFraction) {
    // A stage without a measure gives no value at all, unlike a simulate event with a zero total,
    // which gives 0.0.
    event("/p/runs/a", now - 5s, RunPhase::evaluate, 0, 0);
    EXPECT_EQ(dock.shown(), std::nullopt) << "no fraction yet";
    event("/p/runs/a", now - 5s, RunPhase::simulate, 1, 2);
    event("/p/runs/a", now - 5s, RunPhase::write, 0, 0);
    EXPECT_EQ(dock.shown(), std::optional(0.5));
    EXPECT_EQ(dock.shown("/p/runs/a"), std::optional(0.5));
}

TEST_F(Progress, AJobCausesAtMostAHundredUpdates) {
    int jobUpdates = 0;
    QObject::connect(&dock, &DockProgress::jobShownChanged, [&] { ++jobUpdates; });
    for (int i = 0; i <= 100000; ++i) event("/p/searches/s", now - 10s, RunPhase::trials, i, 100000);
    dock.finish("/p/searches/s");
    // Rounding to hundredths leaves 101 distinct values from 0.00 to 1.00, and finishing adds the
    // empty one, which makes the upper bound 102 for 100001 events.
    EXPECT_LE(shown.size(), 102u);
    EXPECT_GE(shown.size(), 100u);
    EXPECT_LE(jobUpdates, 102);
}

}  // namespace
